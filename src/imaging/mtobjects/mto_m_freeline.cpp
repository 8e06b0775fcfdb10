/*
 * Handles an open line through all the points it is given, leaving picking, drawing and length to
 * the base class's side helpers. Too few points leave it empty, and an empty line is neither
 * drawn, caught nor measured.
 */
#include "imaging/mtobjects/mto_m_freeline.h"

TMTO_M_FreeLine::TMTO_M_FreeLine(const QString& name, const TPoint* points, int count)
    : TMTObject(name, points, count) {
    Kind = KindFreeLine;
    if (PointCount() < MinPoints)
        Points.clear();
}

int TMTO_M_FreeLine::Pick(int x, int y) {
    if (Points.empty())
        return -1;
    return PickSides(x, y, false);
}

void TMTO_M_FreeLine::Draw(unsigned char* frame, int width, int height) {
    if (Points.empty())
        return;
    DrawSides(frame, width, height, false);
    if (IsSelected()) {
        DrawHandle(frame, width, height, Points.front());
        DrawHandle(frame, width, height, Points.back());
    }
}

void TMTO_M_FreeLine::Measure() {
    if (Points.empty())
        return;
    Length = float(OutlineLength(false));
    WriteLabel({{ValueName::Length, Length, UnitText}});
}
