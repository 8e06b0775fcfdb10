/*
 * Supplies what the measuring shapes share: points, colour, selection, units, picking, drawing and
 * the label. The unit setters store a value and call RecomputeUnit, which derives the scales and
 * unit texts that the length and area helpers and the labels rely on. Changing a unit does not
 * measure again, so results and label follow at the next measurement. Pick results share one code:
 * -1 for a miss, 0 for the body, and a point's index plus 1 for its handle.
 */
#include "imaging/mtobjects/mtobject.h"

#include "imaging/paintpanel/paintpanel.h"
#include "imaging/shapedrawing.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Factor from micrometres to the unit; the inch goes by way of millimetres, so 25400 micrometres x
// 0.001 x 0.03937 is about 1. Units without a case keep the value.
double UnitFactor(MTUnitType unit) {
    switch (unit) {
    case MT_mm:
        return 0.001;
    case MT_cm:
        return 0.0001;
    case MT_inch:
        return 0.001 * 0.03937007874015748;
    default:
        return 1.0;
    }
}

} // namespace

// Copies the points, so the caller's array may go afterwards; null points or a count of 0 or less
// give an empty object.
TMTObject::TMTObject(const QString& name, const TPoint* points, int count) : ObjectCaption(name) {
    if (points && count > 0)
        Points.assign(points, points + count);
}

TMTObject::~TMTObject() = default;

std::array<unsigned char, 3> TMTObject::ShapeColor() const {
    // Loaded once, so the three parts belong to the same colour even if another thread sets a new
    // one meanwhile.
    const std::uint32_t colour = m_shapeColor.load();
    return {static_cast<unsigned char>(colour >> 16), static_cast<unsigned char>(colour >> 8),
            static_cast<unsigned char>(colour)};
}

void TMTObject::SetShapeColor(unsigned char red, unsigned char green, unsigned char blue) {
    m_shapeColor = std::uint32_t(red) << 16 | std::uint32_t(green) << 8 | blue;
}

void TMTObject::SetSelected(bool flag) {
    m_isSelected = flag;
    if (LabelPanel) {
        LabelPanel->SetF_Selected(flag);
        LabelPanel->SetF_ShowAll(flag);
    }
}

int TMTObject::Pick(int, int) {
    return -1;
}

void TMTObject::SetUnit(MTUnitType unit) {
    // Ignored while either pixel size is 0, so the pixel sizes have to be set before the unit.
    if (umPerPixelX == 0 || umPerPixelY == 0 || unit == MeasureUnit)
        return;
    MeasureUnit = unit;
    RecomputeUnit();
}

void TMTObject::SetScaleValue(float value) {
    if (umPerPixelX == 0 || umPerPixelY == 0 || value == 0 || value == ScaleValue)
        return;
    ScaleValue = value;
    RecomputeUnit();
}

void TMTObject::SetumPerPixelX(float value) {
    if (value == 0 || value == umPerPixelX)
        return;
    umPerPixelX = value;
    RecomputeUnit();
}

void TMTObject::SetumPerPixelY(float value) {
    if (value == 0 || value == umPerPixelY)
        return;
    umPerPixelY = value;
    RecomputeUnit();
}

void TMTObject::RecomputeUnit() {
    if (MeasureUnit <= MT_inch) {
        const double factor = UnitFactor(MeasureUnit);
        UnitText = UnitTexts[MeasureUnit];
        ScaleX = float(double(umPerPixelX) * factor * double(ScaleValue));
        ScaleY = float(double(umPerPixelY) * factor * double(ScaleValue));
        DigitIndex = MeasureUnit;
    } else if (MeasureUnit == MT_pixel) {
        UnitText = QStringLiteral(" pixel");
        ScaleX = ScaleY = 1.0f;
        DigitIndex = MT_pixel;
    }
    // Trimmed because a unit text can start with a space, as the pixel one does.
    AreaUnitText = SquareText + UnitText.trimmed();
}

// Digits outside 0 to 9 fall back to 3. The longest float needs 39 digits, a sign, a point and 9
// decimals, 50 characters, so the buffer holds it.
QString TMTObject::FormatValue(int digits, float value) {
    const int precision = digits >= 0 && digits <= 9 ? digits : 3;
    // The C library's printf, not QString's: it rounds the exact binary value, an exact half to even.
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%10.*f", precision, double(value));
    return QString::fromLatin1(text.data()).trimmed();
}

void TMTObject::WriteLabel(std::initializer_list<LabelValue> values) {
    if (!LabelPanel)
        return;
    int index = 0;
    for (const LabelValue& entry : values) {
        const QString line = ValueNames[std::size_t(entry.name)] + QStringLiteral(" : ") +
                             FormatValue(Digits(), entry.value) + entry.suffix;
        // The panel's line count is fixed here; values beyond it are dropped.
        if (index >= LabelPanel->GetStrCount())
            break;
        // Writes a line only when its text has changed.
        if (LabelPanel->Lines().at(index) != line)
            LabelPanel->Modify(index, line);
        ++index;
    }
}

// Only a selected object has handles to catch. The order decides between overlapping handles, and
// lastFirst prefers the higher index.
int TMTObject::PickHandle(int x, int y, bool lastFirst) const {
    if (!IsSelected())
        return -1;
    const int count = PointCount();
    for (int i = 0; i < count; ++i) {
        const int k = lastFirst ? count - 1 - i : i;
        const TPoint p = Points[std::size_t(k)];
        // The square is half open: with the point at 100 and a HandleSize of 4 it would cover 96
        // to 103.
        if (p.x - HandleSize <= x && x < p.x + HandleSize && p.y - HandleSize <= y && y < p.y + HandleSize)
            return k + 1;
    }
    return -1;
}

// A point lies on the segment when the way over it is less than 0.2 longer than the segment. The
// tolerance widens with length: at the middle of a 10-pixel side 1 pixel off still counts
// (10.198), of a 100-pixel side 3 pixels off (100.18).
bool TMTObject::OnSegment(TPoint a, TPoint b, int x, int y) {
    const auto distance = [](float x1, float y1, float x2, float y2) {
        return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    };
    const float mx = float(x), my = float(y);
    const float ax = float(a.x), ay = float(a.y), bx = float(b.x), by = float(b.y);
    return std::fabs(distance(mx, my, ax, ay) + distance(mx, my, bx, by) - distance(ax, ay, bx, by)) < 0.2f;
}

int TMTObject::PickSides(int x, int y, bool closed) const {
    const int count = PointCount();
    for (int k = 0; k + 1 < count; ++k)
        if (OnSegment(Points[std::size_t(k)], Points[std::size_t(k + 1)], x, y))
            return 0;
    if (closed && count > 1 && OnSegment(Points.back(), Points.front(), x, y))
        return 0;
    return -1;
}

void TMTObject::DrawLineTo(unsigned char* frame, int width, int height, TPoint from, TPoint to) const {
    const std::array<unsigned char, 3> colour = ShapeColor();
    DrawLine(frame, width, height, from.x, from.y, to.x, to.y, colour[0], colour[1], colour[2]);
}

void TMTObject::DrawSides(unsigned char* frame, int width, int height, bool closed) const {
    const int count = PointCount();
    for (int k = 0; k + 1 < count; ++k)
        DrawLineTo(frame, width, height, Points[std::size_t(k)], Points[std::size_t(k + 1)]);
    if (closed && count > 1)
        DrawLineTo(frame, width, height, Points.back(), Points.front());
}

void TMTObject::DrawHandle(unsigned char* frame, int width, int height, TPoint at) const {
    const int h = HandleSize;
    DrawRect(frame, width, height, at.x - h, at.y - h, at.x + h, at.y + h, 255, 255, 255);
    // Drawn after the white box and one pixel inside it, so the handle shows on dark and light
    // pictures.
    DrawRect(frame, width, height, at.x - h + 1, at.y - h + 1, at.x + h - 1, at.y + h - 1, 0, 0, 0);
}

double TMTObject::ScaledLength(TPoint a, TPoint b) const {
    // Each axis is scaled before the root, as ScaleX and ScaleY may differ.
    const double dx = double(ScaleX) * (double(b.x) - a.x);
    const double dy = double(ScaleY) * (double(b.y) - a.y);
    return std::sqrt(dx * dx + dy * dy);
}

double TMTObject::OutlineLength(bool closed) const {
    double sum = 0;
    const int count = PointCount();
    for (int k = 0; k + 1 < count; ++k)
        sum += ScaledLength(Points[std::size_t(k)], Points[std::size_t(k + 1)]);
    if (closed && count > 1)
        sum += ScaledLength(Points.back(), Points.front());
    return sum;
}

// Sums the cross products of neighbouring points, which gives twice the area: (0, 0), (4, 0), (4,
// 3), (0, 3) add up to 24, so 12. The sign depends on the drawing direction and is dropped; in an
// outline that crosses itself, parts running opposite ways cancel.
double TMTObject::EnclosedArea() const {
    double twice = 0;
    const std::size_t count = Points.size();
    for (std::size_t k = 0; k < count; ++k) {
        const TPoint a = Points[k];
        // The remainder joins the last point to the first; without points the loop never runs, so
        // count is not 0 here.
        const TPoint b = Points[(k + 1) % count];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return std::fabs(twice) * double(ScaleX) * double(ScaleY) / 2;
}
