#pragma once

#include "imaging/mtobjects/mtobject.h"

// An axis-parallel rectangle: corner 0 and the opposite corner 1 as given,
// corner 2 = (x0, y1) and corner 3 = (x1, y0). Measures width, height, area
// and perimeter.
class TMTO_M_Rectangle : public TMTObject {
public:
    static constexpr int MinPoints = 2;
    TMTO_M_Rectangle(const QString& name, const TPoint* points, int count);

    int Pick(int x, int y) override;
    void Draw(unsigned char* frame, int width, int height) override;
    void Measure() override;

    float Area = 0;
    float Perimeter = 0;
    float RectWidth = 0;
    float RectHeight = 0;
};
