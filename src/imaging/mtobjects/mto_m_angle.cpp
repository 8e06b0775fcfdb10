/*
 * Measures the angle between two arms that share a vertex. The constructor leaves either exactly
 * three points or none, and the other methods do nothing on an empty object, which lets them index
 * points 0 to 2 freely.
 */
#include "imaging/mtobjects/mto_m_angle.h"

#include <cmath>
#include <cstdint>

namespace {

// Takes the angle from the cross and dot products of the two arms. As y grows downwards, a
// positive cross product means a clockwise turn: arms to (10, 0) and (0, 10) from a vertex at (0,
// 0) give cross 100, dot 0 and so 90 degrees. An arm of zero length has no direction and gives 0.
double ClockwiseDegrees(TPoint first, TPoint vertex, TPoint second) {
    const std::int64_t ux = std::int64_t(first.x) - vertex.x, uy = std::int64_t(first.y) - vertex.y;
    const std::int64_t vx = std::int64_t(second.x) - vertex.x, vy = std::int64_t(second.y) - vertex.y;
    if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0))
        return 0;
    const std::int64_t cross = ux * vy - uy * vx;
    const std::int64_t dot = ux * vx + uy * vy;
    // Right angles and straight arms come out exact, without atan2's rounding.
    if (dot == 0)
        return cross > 0 ? 90 : 270;
    if (cross == 0)
        return dot > 0 ? 0 : 180;
    const double degrees = std::atan2(double(cross), double(dot)) * 180 / 3.141592653589793;
    return degrees < 0 ? degrees + 360 : degrees;
}

} // namespace

TMTO_M_Angle::TMTO_M_Angle(const QString& name, const TPoint* points, int count) : TMTObject(name, points, count) {
    Kind = KindAngle;
    Points.resize(PointCount() < MinPoints ? 0 : MinPoints);
}

int TMTO_M_Angle::Pick(int x, int y) {
    if (Points.empty())
        return -1;
    if (const int handle = PickHandle(x, y, false); handle > 0)
        return handle;
    return PickSides(x, y, true);
}

void TMTO_M_Angle::Draw(unsigned char* frame, int width, int height) {
    if (Points.empty())
        return;
    DrawSides(frame, width, height, false);
    if (IsSelected())
        for (const TPoint& point : Points)
            DrawHandle(frame, width, height, point);
}

void TMTO_M_Angle::Measure() {
    if (Points.empty())
        return;
    Angle = float(ClockwiseDegrees(Points[0], Points[1], Points[2]));
    WriteLabel({{ValueName::Angle, Angle, DegreeText}});
}
