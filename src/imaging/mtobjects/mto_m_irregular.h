#pragma once

#include "imaging/mtobjects/mto_m_polygon.h"

// A closed freehand outline: measured as a polygon, caught only on its
// outline; while selected it shows two handles that cannot be caught.
class TMTO_M_Irregular : public TMTO_M_Polygon {
public:
    TMTO_M_Irregular(const QString& name, const TPoint* points, int count);

    int Pick(int x, int y) override;
    void Draw(unsigned char* frame, int width, int height) override;
};
