#pragma once

#include "imaging/mtobjects/mtobject.h"

// A closed outline through n points; measures its area and perimeter.
class TMTO_M_Polygon : public TMTObject {
public:
    static constexpr int MinPoints = 3;
    TMTO_M_Polygon(const QString& name, const TPoint* points, int count);

    int Pick(int x, int y) override;
    void Draw(unsigned char* frame, int width, int height) override;
    void Measure() override;

    float Area = 0;
    float Perimeter = 0;
};
