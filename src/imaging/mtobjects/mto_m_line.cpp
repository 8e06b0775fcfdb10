/*
 * Handles a line of exactly two points, or none when fewer were given; extra points are dropped.
 * Picking tries the handles before the line itself, so a click on an end returns that end.
 */
#include "imaging/mtobjects/mto_m_line.h"

#include <cmath>

TMTO_M_Line::TMTO_M_Line(const QString& name, const TPoint* points, int count) : TMTObject(name, points, count) {
    Kind = KindLine;
    Points.resize(PointCount() < MinPoints ? 0 : MinPoints);
}

int TMTO_M_Line::Pick(int x, int y) {
    if (Points.empty())
        return -1;
    if (const int handle = PickHandle(x, y, false); handle > 0)
        return handle;
    return OnSegment(Points[0], Points[1], x, y) ? 0 : -1;
}

void TMTO_M_Line::Draw(unsigned char* frame, int width, int height) {
    if (Points.empty())
        return;
    DrawLineTo(frame, width, height, Points[0], Points[1]);
    if (IsSelected()) {
        DrawHandle(frame, width, height, Points[0]);
        DrawHandle(frame, width, height, Points[1]);
    }
}

void TMTO_M_Line::Measure() {
    if (Points.empty())
        return;
    const double dx = double(ScaleX) * (double(Points[1].x) - Points[0].x);
    const double dy = double(ScaleY) * (double(Points[1].y) - Points[0].y);
    const double squared = dx * dx + dy * dy;
    // Coinciding ends store length 0 and leave the label as it was. Written as a negation, the
    // test also catches a squared length that is not a number.
    if (!(squared > 0)) {
        Length = float(squared);
        return;
    }
    Length = float(std::sqrt(squared));
    WriteLabel({{ValueName::Length, Length, UnitText}});
}
