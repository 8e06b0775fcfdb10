/*
 * Reuses the polygon's construction and measurement, replacing only picking and drawing so that a
 * dense outline does not show a handle at each point.
 */
#include "imaging/mtobjects/mto_m_irregular.h"

TMTO_M_Irregular::TMTO_M_Irregular(const QString& name, const TPoint* points, int count)
    : TMTO_M_Polygon(name, points, count) {
    // Set after the base constructor, which has stored KindPolygon.
    Kind = KindIrregular;
}

int TMTO_M_Irregular::Pick(int x, int y) {
    if (Points.empty())
        return -1;
    return PickSides(x, y, true);
}

void TMTO_M_Irregular::Draw(unsigned char* frame, int width, int height) {
    if (Points.empty())
        return;
    DrawSides(frame, width, height, true);
    if (IsSelected()) {
        DrawHandle(frame, width, height, Points.front());
        DrawHandle(frame, width, height, Points[Points.size() / 2]);
    }
}
