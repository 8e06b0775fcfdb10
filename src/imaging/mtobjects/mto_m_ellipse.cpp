/*
 * Handles an axis-parallel ellipse through two half axes in whole pixels, cached apart from the
 * points. Drawing and measuring refresh them from the points, and picking uses the values last
 * stored. An object built from too few points stays empty, and each method then returns early.
 */
#include "imaging/mtobjects/mto_m_ellipse.h"

#include "imaging/shapedrawing.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

constexpr double Pi = 3.141592653589793;

} // namespace

TMTO_M_Ellipse::TMTO_M_Ellipse(const QString& name, const TPoint* points, int count) : TMTObject(name, points, count) {
    Kind = KindEllipse;
    if (PointCount() < MinPoints) {
        Points.clear();
        return;
    }
    const TPoint centre = Points[0];
    const float dx = float(Points[1].x) - float(centre.x), dy = float(Points[1].y) - float(centre.y);
    const int r = int(std::sqrt(dx * dx + dy * dy));
    m_halfAxisX = r;
    m_halfAxisY = r;
    // Three points come out of two: y counts from the top, so subtracting r puts point 2 above the
    // centre.
    Points = {centre, {centre.x + r, centre.y}, {centre.x, centre.y - r}};
}

// Only the x of point 1 and the y of point 2 count, so dragging a handle sideways off its axis
// changes nothing.
void TMTO_M_Ellipse::HalfAxesFromPoints() {
    m_halfAxisX = std::abs(Points[0].x - Points[1].x);
    m_halfAxisY = std::abs(Points[0].y - Points[2].y);
}

int TMTO_M_Ellipse::Pick(int x, int y) {
    if (Points.empty())
        return -1;
    if (const int handle = PickHandle(x, y, true); handle > 0)
        return handle;
    const float ax = float(HalfAxisX()), ay = float(HalfAxisY());
    // A flat ellipse has no outline equation to test, and the divisions below would be by zero.
    if (ax == 0 || ay == 0)
        return -1;
    const float dx = float(x) - float(Points[0].x), dy = float(y) - float(Points[0].y);
    // q is 1 on the outline. The band is relative to the size: with a half axis of 100, clicks 95
    // to 104 pixels from the centre along that axis are caught.
    const float q = dx * dx / (ax * ax) + dy * dy / (ay * ay);
    return q >= 0.9f && q <= 1.1f ? 0 : -1;
}

void TMTO_M_Ellipse::Draw(unsigned char* frame, int width, int height) {
    if (Points.empty())
        return;
    HalfAxesFromPoints();
    const TPoint centre = Points[0];
    const int ax = HalfAxisX(), ay = HalfAxisY();
    const std::array<unsigned char, 3> colour = ShapeColor();
    DrawEllipse(frame, width, height, centre.x - ax, centre.y - ay, centre.x + ax, centre.y + ay, colour[0], colour[1],
                colour[2]);
    if (IsSelected()) {
        DrawLineTo(frame, width, height, centre, Points[1]);
        DrawLineTo(frame, width, height, centre, Points[2]);
        for (const TPoint& point : Points)
            DrawHandle(frame, width, height, point);
    }
}

void TMTO_M_Ellipse::Measure() {
    if (Points.empty())
        return;
    HalfAxesFromPoints();
    double a = double(HalfAxisX()) * double(ScaleX);
    double b = double(HalfAxisY()) * double(ScaleY);
    // Compared after scaling, so unequal scales can make the shorter pixel axis the major one.
    if (a < b)
        std::swap(a, b);
    MajorHalfAxis = float(a);
    MinorHalfAxis = float(b);
    Area = float(Pi * a * b);
    // An approximation, exact when a = b; half axes 4 and 3 give 2 x Pi x sqrt(12.5), about 22.21.
    Perimeter = float(2 * Pi * std::sqrt((a * a + b * b) / 2));
    WriteLabel({{ValueName::MajorHalfAxis, MajorHalfAxis, UnitText},
                {ValueName::MinorHalfAxis, MinorHalfAxis, UnitText},
                {ValueName::Area, Area, AreaUnitText},
                {ValueName::Perimeter, Perimeter, UnitText}});
}
