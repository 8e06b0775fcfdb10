/*
 * Holds a selected area of the picture as points, a bounding box, inner margins and an 8-bit mask.
 * The constructor derives the box and the mask from the points; afterwards the box and margins are
 * read and replaced under one lock. Inner combines the two into the inner rectangle, which corner
 * picking and outline drawing share. DrawOutline also moves the dash phase on when it runs to its
 * end, so repeated calls make the dashes travel.
 */
#include "imaging/vtroi.h"

#include "camlet/media/framedrawing.h"
#include "camlet/media/maskraster.h"

#include <algorithm>
#include <limits>

namespace {

// Index i maps to grey i, so a mask byte and the grey it shows as are the same number.
QList<QRgb> greyRamp() {
    QList<QRgb> colours;
    for (int i = 0; i < 256; ++i)
        colours << qRgb(i, i, i);
    return colours;
}

// Margins may be anything a host sets: the inner edges are kept within 32 bits.
int inset(std::int64_t edge, std::int64_t margin) {
    return int(
        std::clamp<std::int64_t>(edge + margin, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The range is half open: corner 100 with handle 5 accepts 95 to 104. A handle of 0 or less
// accepts nothing.
bool inHandle(int corner, int at, int handle) {
    return std::int64_t(corner) - handle <= at && std::int64_t(at) < std::int64_t(corner) + handle;
}

} // namespace

TVtROI::TVtROI(unsigned char selectionType, const TPoint* points, int pointCount, int maskWidth, int maskHeight)
    : SelectionType(selectionType), PointCount(std::max(pointCount, 0)) {
    // PointCount and Points must agree, since the count is later passed along with the list's
    // data. A null list therefore sets the count to 0, whatever the caller gave.
    if (points)
        Points.assign(points, points + PointCount);
    else
        PointCount = 0;
    // The box spans the smallest and largest coordinates, so the order of the points does not
    // matter. It is written without the lock because no other thread can have the object yet.
    if (!Points.empty()) {
        const auto [left, right] = std::minmax_element(Points.begin(), Points.end(),
                                                       [](const TPoint& a, const TPoint& b) { return a.x < b.x; });
        const auto [top, bottom] = std::minmax_element(Points.begin(), Points.end(),
                                                       [](const TPoint& a, const TPoint& b) { return a.y < b.y; });
        m_box = {left->x, top->y, right->x, bottom->y};
    }
    Mask = QImage(std::max(maskWidth, 0), std::max(maskHeight, 0), QImage::Format_Indexed8);
    Mask.setColorTable(greyRamp());
    // Must come before the fill: a new QImage does not initialise its pixels, and the fills below
    // touch only the inside.
    ClearMaskBitmap(Mask);
    if (SelectionType == RectangleSelection) {
        // The outline of a filled rectangle takes its outermost pixels (black, as outside); the
        // right and bottom edges lie outside it.
        const int left = inset(std::min(m_box.left, m_box.right), 1);
        const int right = inset(std::max(m_box.left, m_box.right), -1);
        const int top = inset(std::min(m_box.top, m_box.bottom), 1);
        const int bottom = inset(std::max(m_box.top, m_box.bottom), -1);
        // Points (10, 20) and (50, 80) give left 11, right 49, top 21 and bottom 79, so columns 11
        // to 48 and rows 21 to 78 are filled. A box too small to have an inside leaves the mask
        // cleared.
        if (left < right && top < bottom)
            FillMaskRect(Mask, left, top, right, bottom, MaskInside);
    } else if (PointCount >= 3) {
        FillMaskPolygon(Mask, Points.data(), PointCount, MaskInside, 0);
    }
}

TVtROI::~TVtROI() = default;

TVtROI::Edges TVtROI::Box() const {
    std::lock_guard lock(m_edgesGuard);
    return m_box;
}

// Replaces the box alone; Points and Mask stay as the constructor built them.
void TVtROI::SetBox(const Edges& box) {
    std::lock_guard lock(m_edgesGuard);
    m_box = box;
}

TVtROI::Edges TVtROI::Margins() const {
    std::lock_guard lock(m_edgesGuard);
    return m_margins;
}

void TVtROI::SetMargins(const Edges& margins) {
    std::lock_guard lock(m_edgesGuard);
    m_margins = margins;
}

// The colour is read channel by channel and does not take the lock of the box and margins.
std::array<unsigned char, 3> TVtROI::OutlineColor() const {
    return {m_outlineColor[0].load(), m_outlineColor[1].load(), m_outlineColor[2].load()};
}

void TVtROI::SetOutlineColor(unsigned char red, unsigned char green, unsigned char blue) {
    m_outlineColor[0] = red;
    m_outlineColor[1] = green;
    m_outlineColor[2] = blue;
}

TVtROI::InnerRect TVtROI::Inner() const {
    Edges box, margins;
    {
        // Both are copied under one lock, so the result never mixes a box with margins from
        // another moment. The arithmetic runs after the lock is released.
        std::lock_guard lock(m_edgesGuard);
        box = m_box;
        margins = m_margins;
    }
    // The box may be stored with its edges swapped, so they are sorted first: left 50, right 10
    // and margins of 5 give 15 to 45. The right and bottom margins are widened before the minus
    // sign, since negating the smallest int would overflow. Large margins can make the edges
    // cross, so callers test empty().
    return {inset(std::min(box.left, box.right), margins.left), inset(std::min(box.top, box.bottom), margins.top),
            inset(std::max(box.left, box.right), -std::int64_t(margins.right)),
            inset(std::max(box.top, box.bottom), -std::int64_t(margins.bottom))};
}

// Returns 1 to 4 for the outer corners, 101 to 104 for the inner ones, both in the order left-top,
// right-top, left-bottom, right-bottom, and -1 for no hit. Outer corners are tried first and so
// win where handles overlap. Their numbers follow the stored edges, even when left is greater than
// right.
int TVtROI::PickCorner(int x, int y) {
    const auto [left, top, right, bottom] = Box();
    if (left == right || top == bottom)
        return -1;
    const int handle = HandleSize();
    const int outer[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (int corner = 0; corner < 4; ++corner)
        if (inHandle(outer[corner][0], x, handle) && inHandle(outer[corner][1], y, handle))
            return corner + 1;
    if (!ShowInner())
        return -1;
    const InnerRect inner = Inner();
    if (inner.empty())
        return -1;
    const int corners[4][2] = {
        {inner.left, inner.top}, {inner.right, inner.top}, {inner.left, inner.bottom}, {inner.right, inner.bottom}};
    for (int corner = 0; corner < 4; ++corner)
        if (inHandle(corners[corner][0], x, handle) && inHandle(corners[corner][1], y, handle))
            return corner + 101;
    return -1;
}

void TVtROI::DrawOutline(unsigned char* frame, int width, int height) {
    const auto [left, top, right, bottom] = Box();
    if (left == right || top == bottom)
        return;
    // Period and phase are read once, so the outer and inner rectangles are drawn with the same
    // dash position.
    const int period = DashPeriod();
    const int phase = DashPhase();
    if (SelectionType == RectangleSelection) {
        DrawDashedRect(frame, width, height, left, top, right, bottom, period, phase);
        if (ShowInner()) {
            const InnerRect inner = Inner();
            if (inner.empty())
                return;
            DrawDashedRect(frame, width, height, inner.left, inner.top, inner.right, inner.bottom, period, phase);
        }
    } else if (PointCount > 2) {
        DrawDashedPolygon(frame, width, height, Points.data(), PointCount, period, phase);
    }
    // A period a host set below 1 keeps the phase at 0 instead of letting it grow without end.
    m_dashPhase = phase + 1 >= period ? 0 : phase + 1;
}
