#pragma once

#include "imaging/mtobjects/mtobject.h"

// A straight line between two points; measures its length.
class TMTO_M_Line : public TMTObject {
public:
    static constexpr int MinPoints = 2;
    TMTO_M_Line(const QString& name, const TPoint* points, int count);

    int Pick(int x, int y) override;
    void Draw(unsigned char* frame, int width, int height) override;
    void Measure() override;

    float Length = 0;
    // Share of the strongest luma step above which AutoFitLine takes a step as an edge.
    float FitFactor = 0.55f;
};
