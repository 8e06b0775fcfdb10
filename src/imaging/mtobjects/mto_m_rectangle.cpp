/*
 * Handles a rectangle through four stored corners, of which two define it. Drawing and measuring
 * read corners 0 and 1 alone, while picking and the handles use all four, so whoever moves a
 * corner must keep corners 2 and 3 in step.
 */
#include "imaging/mtobjects/mto_m_rectangle.h"

#include "imaging/shapedrawing.h"

#include <cmath>

TMTO_M_Rectangle::TMTO_M_Rectangle(const QString& name, const TPoint* points, int count)
    : TMTObject(name, points, count) {
    Kind = KindRectangle;
    if (PointCount() < MinPoints) {
        Points.clear();
        return;
    }
    const TPoint p0 = Points[0], p1 = Points[1];
    // Corners (10, 20) and (50, 60) add (10, 60) and (50, 20); the order of the first two stays as
    // given.
    Points = {p0, p1, {p0.x, p1.y}, {p1.x, p0.y}};
}

int TMTO_M_Rectangle::Pick(int x, int y) {
    if (Points.empty())
        return -1;
    if (const int handle = PickHandle(x, y, false); handle > 0)
        return handle;
    // Walks the outline as 0, 3, 1, 2, since corners 0 and 1 are diagonal and storage order would
    // test the diagonal as a side.
    const TPoint sides[4][2] = {
        {Points[0], Points[3]}, {Points[3], Points[1]}, {Points[1], Points[2]}, {Points[2], Points[0]}};
    for (const auto& side : sides)
        if (OnSegment(side[0], side[1], x, y))
            return 0;
    return -1;
}

void TMTO_M_Rectangle::Draw(unsigned char* frame, int width, int height) {
    if (Points.empty())
        return;
    const std::array<unsigned char, 3> colour = ShapeColor();
    DrawRect(frame, width, height, Points[0].x, Points[0].y, Points[1].x, Points[1].y, colour[0], colour[1], colour[2]);
    if (IsSelected())
        for (const TPoint& corner : Points)
            DrawHandle(frame, width, height, corner);
}

void TMTO_M_Rectangle::Measure() {
    if (Points.empty())
        return;
    // Subtracting in double avoids integer overflow, and the absolute value accepts corners in
    // either order.
    RectWidth = float(std::abs(double(Points[1].x) - Points[0].x) * double(ScaleX));
    RectHeight = float(std::abs(double(Points[1].y) - Points[0].y) * double(ScaleY));
    Area = RectWidth * RectHeight;
    Perimeter = 2 * (RectWidth + RectHeight);
    WriteLabel({{ValueName::Width, RectWidth, UnitText},
                {ValueName::Height, RectHeight, UnitText},
                {ValueName::Area, Area, AreaUnitText},
                {ValueName::Perimeter, Perimeter, UnitText}});
}
