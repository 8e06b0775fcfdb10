/*
 * Handles a circle through a whole-pixel radius that is cached apart from the points. Drawing and
 * measuring refresh the cache from the two points, while picking compares against the cached
 * value, so a moved handle affects picking only after one of those calls.
 */
#include "imaging/mtobjects/mto_m_circle.h"

#include "imaging/shapedrawing.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr double Pi = 3.141592653589793;

int TruncatedDistance(TPoint a, TPoint b) {
    const float dx = float(b.x) - float(a.x), dy = float(b.y) - float(a.y);
    return int(std::sqrt(dx * dx + dy * dy));
}

} // namespace

TMTO_M_Circle::TMTO_M_Circle(const QString& name, const TPoint* points, int count) : TMTObject(name, points, count) {
    Kind = KindCircle;
    if (PointCount() < MinPoints) {
        Points.clear();
        return;
    }
    // The radius is truncated and point 1 moved onto it: (0, 0) and (3, 5) are 5.83 apart, giving
    // radius 5 and a rim point at (5, 0).
    m_radiusPixels = TruncatedDistance(Points[0], Points[1]);
    Points = {Points[0], {Points[0].x + m_radiusPixels, Points[0].y}};
}

int TMTO_M_Circle::RadiusFromPoints() const {
    return TruncatedDistance(Points[0], Points[1]);
}

int TMTO_M_Circle::Pick(int x, int y) {
    if (Points.empty())
        return -1;
    // Rim handle first, so that a circle of radius 0, whose handles coincide, can still be pulled
    // open.
    if (const int handle = PickHandle(x, y, true); handle > 0)
        return handle;
    // Catches clicks whose truncated distance is within 1 pixel of the radius.
    return std::abs(TruncatedDistance(Points[0], {x, y}) - m_radiusPixels.load()) < 2 ? 0 : -1;
}

void TMTO_M_Circle::Draw(unsigned char* frame, int width, int height) {
    if (Points.empty())
        return;
    const int r = m_radiusPixels = RadiusFromPoints();
    const TPoint centre = Points[0];
    const std::array<unsigned char, 3> colour = ShapeColor();
    DrawEllipse(frame, width, height, centre.x - r, centre.y - r, centre.x + r, centre.y + r, colour[0], colour[1],
                colour[2]);
    if (IsSelected()) {
        DrawLineTo(frame, width, height, centre, Points[1]);
        DrawHandle(frame, width, height, Points[0]);
        DrawHandle(frame, width, height, Points[1]);
    }
}

void TMTO_M_Circle::Measure() {
    if (Points.empty())
        return;
    m_radiusPixels = RadiusFromPoints();
    // One radius has to serve both axes, so it takes the mean scale: 10 pixels at scales 2 and 4
    // give 30.
    Radius = float(double(m_radiusPixels.load()) * (double(ScaleX) + double(ScaleY)) * 0.5);
    Area = float(Pi * double(Radius) * double(Radius));
    Perimeter = float(2 * Pi * double(Radius));
    WriteLabel({{ValueName::Radius, Radius, UnitText},
                {ValueName::Area, Area, AreaUnitText},
                {ValueName::Perimeter, Perimeter, UnitText}});
}
