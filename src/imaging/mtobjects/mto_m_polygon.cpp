/*
 * Handles a closed outline whose last point joins the first. Picking, drawing and measuring all
 * pass that closing side to the base class's helpers, so the three agree on the shape.
 */
#include "imaging/mtobjects/mto_m_polygon.h"

TMTO_M_Polygon::TMTO_M_Polygon(const QString& name, const TPoint* points, int count) : TMTObject(name, points, count) {
    Kind = KindPolygon;
    if (PointCount() < MinPoints)
        Points.clear();
}

int TMTO_M_Polygon::Pick(int x, int y) {
    if (Points.empty())
        return -1;
    if (const int handle = PickHandle(x, y, false); handle > 0)
        return handle;
    return PickSides(x, y, true);
}

void TMTO_M_Polygon::Draw(unsigned char* frame, int width, int height) {
    // Needs no test for an empty object, as the helper and the loop then draw nothing.
    DrawSides(frame, width, height, true);
    if (IsSelected())
        for (const TPoint& point : Points)
            DrawHandle(frame, width, height, point);
}

void TMTO_M_Polygon::Measure() {
    if (Points.empty())
        return;
    Area = float(EnclosedArea());
    Perimeter = float(OutlineLength(true));
    WriteLabel({{ValueName::Area, Area, AreaUnitText}, {ValueName::Perimeter, Perimeter, UnitText}});
}
