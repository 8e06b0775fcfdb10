#pragma once

#include "imaging/mtobjects/mtobject.h"

// Two arms from a vertex: point 0 ends the first arm, point 1 is the vertex,
// point 2 ends the second arm. Measures the angle turned clockwise on the
// screen from the first arm to the second, 0 up to but excluding 360 degrees.
class TMTO_M_Angle : public TMTObject {
public:
    static constexpr int MinPoints = 3;
    TMTO_M_Angle(const QString& name, const TPoint* points, int count);

    int Pick(int x, int y) override;
    void Draw(unsigned char* frame, int width, int height) override;
    void Measure() override;

    float Angle = 0;
};
