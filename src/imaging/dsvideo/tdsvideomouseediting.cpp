/*
 * Turns mouse presses, moves and releases on a video panel into new measuring objects, object and
 * label drags, region changes and a cross point. MouseDown decides what a press takes, in the
 * order region corner, existing object, current tool, and leaves that choice in the drag code, the
 * selected object or the action in progress; MouseMove and MouseUp act on it. A shape grows in one
 * point buffer that the frame thread draws from under m_guard. Once finished, it is copied out and
 * handed to the panel after the lock is released.
 */
#include "imaging/dsvideo/tdsvideomouseediting.h"

#include "imaging/dsvideo/tdsvideo.h"
#include "imaging/dsvideo/tdsvideoobjects.h"
#include "imaging/mtobjects/mtobject.h"
#include "imaging/paintpanel/paintpanel.h"
#include "imaging/shapedrawing.h"
#include "imaging/vtroi.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int NoTool = -2;
constexpr int RegionTool = -1;
constexpr int LineTool = 0;
constexpr int RectangleTool = 1;
constexpr int PolygonTool = 2;
constexpr int CircleTool = 3;
constexpr int EllipseTool = 4;
constexpr int IrregularTool = 5;
constexpr int AngleTool = 6;
constexpr int FreeLineTool = 8;
constexpr int CrossTool = 9999;
constexpr int RegionDrag = 100000;

bool IsTwoPointTool(int tool) {
    return tool == LineTool || tool == RectangleTool || tool == CircleTool || tool == EllipseTool;
}

bool IsFreehandTool(int tool) {
    return tool == IrregularTool || tool == FreeLineTool;
}

// Marks MouseBusy for the life of a handler, on every way out.
class MouseBusyScope {
public:
    // exchange hands back the former value, so a scope opened inside another puts back true, and
    // the flag drops to false only when the outermost one ends.
    explicit MouseBusyScope(std::atomic<bool>& busy) : m_busy(busy), m_was(busy.exchange(true)) {}
    ~MouseBusyScope() { m_busy = m_was; }
    MouseBusyScope(const MouseBusyScope&) = delete;
    MouseBusyScope& operator=(const MouseBusyScope&) = delete;

private:
    std::atomic<bool>& m_busy;
    bool m_was;
};

} // namespace

TDSVideoMouseEditing::TDSVideoMouseEditing(TDSVideo& panel, TDSVideoObjects& objects, TVtROI& region)
    : m_panel(panel), m_objects(objects), m_region(region) {}

// ---- Tool and shape buffer

void TDSVideoMouseEditing::ResetShapeBuffer() {
    // DrawShapeUnderConstruction reads the first two points whatever the count is, so the buffer
    // must not get shorter than two. A count of -1 means no shape is begun.
    m_shapePoints.assign(2, TPoint{100, 100});
    m_shapePointCount = -1;
}

void TDSVideoMouseEditing::AppendShapePoint(TPoint point) {
    // From -1 the first point goes into slot 0 and the count becomes 1. The second overwrites the
    // other placeholder, and from the third on the vector grows.
    if (m_shapePointCount < 0)
        m_shapePointCount = 0;
    if (std::size_t(m_shapePointCount) >= m_shapePoints.size())
        m_shapePoints.push_back(point);
    else
        m_shapePoints[std::size_t(m_shapePointCount)] = point;
    ++m_shapePointCount;
}

void TDSVideoMouseEditing::SetTool(int tool) {
    if (tool == m_tool)
        return;
    std::lock_guard lock(m_guard);
    ResetShapeBuffer();
    m_tool = tool;
    m_actionInProgress = NoTool;
}

TPoint TDSVideoMouseEditing::CrossPoint() const {
    std::lock_guard lock(m_guard);
    return m_crossPoint;
}

bool TDSVideoMouseEditing::CanEdit() const {
    return m_panel.DeviceOpened() && m_editing.load();
}

void TDSVideoMouseEditing::ForgetDrag() {
    // Has to run before objects leave the list: the pointer would dangle, and a removal shifts the
    // label indexes of the objects behind it.
    m_selectedObject = nullptr;
    m_dragCode = -1;
    m_labelDragIndex = -1;
}

// ---- Mouse handlers

void TDSVideoMouseEditing::MouseDown(Qt::MouseButton button, int x, int y) {
    if (!CanEdit())
        return;
    MouseBusyScope busy(m_busy);
    if (button != Qt::LeftButton)
        return;
    // Needs a frame at least one pixel wide and high, as std::clamp is undefined when the upper
    // bound is below the lower. At a width of 640 an x of 700 becomes 639.
    const TPoint at{std::clamp(x, 0, m_panel.FrameWidth() - 1), std::clamp(y, 0, m_panel.FrameHeight() - 1)};

    if (const int corner = m_region.PickCorner(at.x, at.y); corner > 0) {
        // The offset keeps region corners apart from object hit codes: corner 2 is stored as
        // 100002, handle 2 of an object as 2. MouseMove tests for it first because
        // m_selectedObject may still be set from an earlier press.
        m_dragCode = RegionDrag + corner;
        m_dragLast = at;
        return;
    }
    int hit = -1;
    m_selectedObject = m_objects.PickAt(x, y, hit);
    m_dragCode = hit;
    if (m_selectedObject) {
        m_dragLast = {x, y};
        m_objects.Select(m_selectedObject);
        return;
    }

    const int tool = m_tool;
    if (tool == RegionTool) {
        m_region.SetBox({at.x, at.y, at.x, at.y});
    }
    std::vector<TPoint> finished; // a polygon or an angle completed by this press
    {
        std::lock_guard lock(m_guard);
        if (IsTwoPointTool(tool)) {
            m_shapePoints[0] = m_shapePoints[1] = at;
            m_actionInProgress = tool;
        } else if (tool == RegionTool || tool == CrossTool) {
            if (tool == CrossTool)
                m_crossPoint = at;
            m_actionInProgress = tool;
        } else if (IsFreehandTool(tool) || ((tool == PolygonTool || tool == AngleTool) && m_shapePointCount == -1)) {
            // A freehand press starts afresh each time, a polygon or an angle only while no point
            // has been taken.
            ResetShapeBuffer();
            AppendShapePoint(at);
            m_rubberPoint = at;
            m_actionInProgress = tool;
        } else if (tool == PolygonTool) {
            AppendShapePoint(at);
            m_actionInProgress = tool;
            // The number of points taken before this press, and the index of the one it just
            // added. With four points already down, added is 4 and the loop tests points 0 and 1.
            const int added = m_shapePointCount - 1;
            // A press within 2 pixels of a point that has at least two more after it closes the polygon there.
            for (int i = 0; added >= 3 && i <= added - 3; ++i) {
                const TPoint p = m_shapePoints[std::size_t(i)];
                if (std::abs(p.x - x) < 3 && std::abs(p.y - y) < 3) {
                    // The closing press is left out, and so are points before the one it met:
                    // closing on point 1 with added at 5 gives points 1 to 4.
                    finished.assign(m_shapePoints.begin() + i, m_shapePoints.begin() + added);
                    break;
                }
            }
        } else if (tool == AngleTool && m_shapePointCount == 1) {
            AppendShapePoint(at);
        } else if (tool == AngleTool) {
            // Reached on the third press, with two points in the buffer. The angle's last point is
            // the rubber point, which MouseMove keeps at the mouse.
            finished = {m_shapePoints[0], m_shapePoints[1], m_rubberPoint};
        }
        // The panel gets the shape only after this block, because m_guard isn't recursive and a
        // call back into a member that takes it would deadlock.
        if (!finished.empty()) {
            ResetShapeBuffer();
            m_actionInProgress = NoTool;
        }
    }
    if (tool == PolygonTool && !finished.empty())
        m_panel.MTObject_Add_Polygon(finished.data(), int(finished.size()));
    else if (tool == AngleTool && !finished.empty())
        m_panel.MTObject_Add_Angle(finished.data(), int(finished.size()));
}

void TDSVideoMouseEditing::MouseMove(Qt::MouseButtons held, int x, int y) {
    if (!CanEdit())
        return;
    MouseBusyScope busy(m_busy);
    const TPoint at{std::clamp(x, 0, m_panel.FrameWidth() - 1), std::clamp(y, 0, m_panel.FrameHeight() - 1)};

    if (m_panel.OnMouseMoveEx.assigned()) {
        unsigned char red = 0, green = 0, blue = 0;
        if (m_panel.FramePixel(at.x, at.y, red, green, blue))
            m_panel.OnMouseMoveEx(&m_panel, at.x, at.y, red, green, blue);
    }
    {
        std::lock_guard lock(m_guard);
        // Comes before the button test, so a tracking cross and the rubber line of a polygon or an
        // angle follow the mouse between presses too.
        if (m_panel.ShowCross() && m_autoTrackCross.load())
            m_crossPoint = at;
        if (m_actionInProgress == PolygonTool || m_actionInProgress == AngleTool)
            m_rubberPoint = at;
    }
    if (!(held & Qt::LeftButton)) {
        CursorStatusAt(x, y);
        return;
    }
    if (m_dragCode >= RegionDrag) {
        DragRegionCorner(m_dragCode - RegionDrag, at);
        return;
    }
    if (DragObjectTo(at.x, at.y))
        return;

    // Read without m_guard because only main-thread members write it; the lock is there for the
    // frame thread's reads.
    const int action = m_actionInProgress;
    if (action == RegionTool) {
        TVtROI::Edges box = m_region.Box();
        box.right = at.x;
        box.bottom = at.y;
        m_region.SetBox(box);
    } else {
        std::lock_guard lock(m_guard);
        if (IsTwoPointTool(action)) {
            m_shapePoints[1] = at;
        } else if (IsFreehandTool(action)) {
            if (m_shapePointCount == -1) {
                ResetShapeBuffer();
                m_rubberPoint = at;
            }
            AppendShapePoint(at);
        } else if (action == CrossTool && !m_autoTrackCross.load()) {
            m_crossPoint = at;
        }
    }
    CursorStatusAt(x, y);
}

void TDSVideoMouseEditing::MouseUp(Qt::MouseButton button) {
    if (!CanEdit())
        return;
    MouseBusyScope busy(m_busy);
    if (button != Qt::LeftButton)
        return;
    // Polygon, angle and region actions pass through unchanged: the first two end on a press, and
    // the region box was already set by the press and the moves.
    const int action = m_actionInProgress;
    std::vector<TPoint> shape;
    {
        std::lock_guard lock(m_guard);
        if (IsTwoPointTool(action)) {
            // Equal points make nothing, and the shape stays in progress.
            if (m_shapePoints[0] == m_shapePoints[1])
                return;
            shape.assign(m_shapePoints.begin(), m_shapePoints.begin() + 2);
            m_actionInProgress = NoTool;
        } else if (IsFreehandTool(action)) {
            if (m_shapePointCount > 2)
                shape.assign(m_shapePoints.begin(), m_shapePoints.begin() + m_shapePointCount);
            ResetShapeBuffer();
            m_actionInProgress = NoTool;
        } else if (action == CrossTool) {
            m_actionInProgress = NoTool;
        }
    }
    if (shape.empty())
        return;
    const int count = int(shape.size());
    switch (action) {
    case LineTool:
        m_panel.MTObject_Add_Line(shape.data(), count);
        break;
    case RectangleTool:
        m_panel.MTObject_Add_Rectangle(shape.data(), count);
        break;
    case CircleTool:
        m_panel.MTObject_Add_Circle(shape.data(), count);
        break;
    case EllipseTool:
        m_panel.MTObject_Add_Ellipse(shape.data(), count);
        break;
    case IrregularTool:
        m_panel.MTObject_Add_Irregular(shape.data(), count);
        break;
    default:
        m_panel.MTObject_Add_FreeLine(shape.data(), count);
        break;
    }
}

// ---- Dragging

void TDSVideoMouseEditing::DragRegionCorner(int corner, TPoint at) {
    // Corners 1 to 4 are the box's left-top, right-top, left-bottom and right-bottom; 101 to 104
    // are the inner corners formed by the margins, in the same order.
    TVtROI& roi = m_region;
    const auto [x1, y1, x2, y2] = roi.Box();
    const int w = x2 - x1, v = y2 - y1;
    const int frameWidth = m_panel.FrameWidth(), frameHeight = m_panel.FrameHeight();
    const auto setBox = [&](int left, int top, int right, int bottom) { roi.SetBox({left, top, right, bottom}); };
    const auto [mL, mT, mR, mB] = roi.Margins();
    switch (corner) {
    case 1:
        // With the size locked the box moves as a whole, or not at all if its far edges would
        // leave the frame. A box 200 wide in a 640-wide frame accepts at.x of 439, with a right
        // edge of 639, and refuses 440. The near edges need no test, as MouseMove has clamped the
        // point.
        if (!m_cannotAdjustRegionSize)
            setBox(at.x, at.y, x2, y2);
        else if (at.x + w < frameWidth && at.y + v < frameHeight)
            setBox(at.x, at.y, at.x + w, at.y + v);
        break;
    case 2:
        if (!m_cannotAdjustRegionSize)
            setBox(x1, at.y, at.x, y2);
        else if (at.x - w >= 0 && at.y + v < frameHeight)
            setBox(at.x - w, at.y, at.x, at.y + v);
        break;
    case 3:
        if (!m_cannotAdjustRegionSize)
            setBox(at.x, y1, x2, at.y);
        else if (at.x + w < frameWidth && at.y - v >= 0)
            setBox(at.x, at.y - v, at.x + w, at.y);
        break;
    case 4:
        if (!m_cannotAdjustRegionSize)
            setBox(x1, y1, at.x, at.y);
        else if (at.x - w >= 0 && at.y - v >= 0)
            setBox(at.x - w, at.y - v, at.x, at.y);
        break;
    case 101:
        // Strict comparisons keep the margin at 1 or more and short of the opposite one. With x1
        // 100, x2 300 and a right margin of 20, at.x may run from 101 to 279, giving left margins
        // of 1 to 179.
        if (!m_cannotAdjustRegionSize && x1 < at.x && at.x < x2 - mR && y1 < at.y && at.y < y2 - mB) {
            roi.SetMargins({at.x - x1, at.y - y1, mR, mB});
        }
        break;
    case 102:
        if (!m_cannotAdjustRegionSize && x1 + mL < at.x && at.x < x2 && y1 < at.y && at.y < y2 - mB) {
            roi.SetMargins({mL, at.y - y1, x2 - at.x, mB});
        }
        break;
    case 103:
        if (!m_cannotAdjustRegionSize && x1 < at.x && at.x < x2 - mR && y1 + mT < at.y && at.y < y2) {
            roi.SetMargins({at.x - x1, mT, mR, y2 - at.y});
        }
        break;
    case 104:
        if (!m_cannotAdjustRegionSize && x1 + mL < at.x && at.x < x2 && y1 + mT < at.y && at.y < y2) {
            roi.SetMargins({mL, mT, x2 - at.x, y2 - at.y});
        }
        break;
    default:
        break;
    }
}

bool TDSVideoMouseEditing::DragObjectTo(int x, int y) {
    TMTObject* object = m_selectedObject;
    if (!m_panel.DeviceOpened() || !object)
        return false;
    // Reshape runs this under the object list's own guard and measures the object afterwards, so
    // the frame thread doesn't draw a rectangle with only some corners moved.
    m_objects.Reshape(object, [&](TMTObject& shape) {
        std::vector<TPoint>& points = shape.Points;
        // Steps count from the last position, not from the press, so m_dragLast has to be renewed
        // after each one or the shape would run ahead of the mouse.
        const int dx = x - m_dragLast.x, dy = y - m_dragLast.y;
        const int d = m_dragCode;
        const auto moveAll = [&] {
            for (TPoint& p : points) {
                p.x += dx;
                p.y += dy;
            }
        };
        // Handle codes count from 1 and point indexes from 0, so code 3 is points[2]. A code
        // beyond the points gives null and moves nothing.
        const auto handle = [&](int k) -> TPoint* {
            return k >= 1 && k <= int(points.size()) ? &points[std::size_t(k - 1)] : nullptr;
        };
        // An object without points takes the default branch, which keeps the fixed indexes below
        // from reading an empty vector.
        switch (points.empty() ? -1 : shape.Kind) {
        case TMTObject::KindLine:
            if (d == 0)
                moveAll();
            else if (TPoint* p = handle(d))
                *p = {p->x + dx, p->y + dy};
            break;
        case TMTObject::KindRectangle:
            if (d == 0) {
                moveAll();
            } else if (d >= 1 && d <= 4) {
                // Points 0 and 1 are opposite corners; point 2 has the x of 0 and the y of 1,
                // point 3 the reverse. From (10,10), (50,40), (10,40), (50,10), dragging handle 1
                // to (20,15) also gives (20,40) and (50,15), so the sides stay upright.
                TPoint &p0 = points[0], &p1 = points[1], &p2 = points[2], &p3 = points[3];
                const TPoint at{x, y};
                if (d == 1)
                    p0 = at, p2.x = x, p3.y = y;
                else if (d == 2)
                    p1 = at, p2.y = y, p3.x = x;
                else if (d == 3)
                    p2 = at, p0.x = x, p1.y = y;
                else
                    p3 = at, p1.x = x, p0.y = y;
            }
            break;
        case TMTObject::KindPolygon:
        case TMTObject::KindAngle:
            if (d == 0)
                moveAll();
            else if (TPoint* p = handle(d))
                *p = {x, y};
            break;
        case TMTObject::KindCircle:
            if (d == 0 || d == 1)
                moveAll();
            else if (d == 2)
                points[1] = {points[1].x + dx, points[1].y + dy};
            break;
        case TMTObject::KindEllipse:
            if (d == 0 || d == 1)
                moveAll();
            else if (d == 2)
                points[1].x += dx;
            else if (d == 3)
                points[2].y += dy;
            break;
        case TMTObject::KindIrregular:
        case TMTObject::KindFreeLine:
            if (d == 0)
                moveAll();
            break;
        default:
            break;
        }
        m_dragLast = {x, y};
    });
    // True even when the code moved nothing, which stops MouseMove from also drawing with the
    // current tool.
    return true;
}

int TDSVideoMouseEditing::CursorStatusAt(int x, int y) {
    if (!m_panel.DeviceOpened())
        return -1;
    // Same order as in MouseDown, so the cursor shows what a press here would take.
    if (const int corner = m_region.PickCorner(x, y); corner > 0) {
        m_panel.setCursor(Qt::PointingHandCursor);
        return corner;
    }
    m_panel.setCursor(Qt::ArrowCursor);
    int hit = -1;
    if (m_objects.PickAt(x, y, hit))
        m_panel.setCursor(hit == 0 ? Qt::SizeAllCursor : Qt::PointingHandCursor);
    return hit;
}

// ---- Label dragging

void TDSVideoMouseEditing::MouseDownOverLabels(Qt::MouseButton button, int x, int y) {
    if (button == Qt::LeftButton) {
        // The label is kept by its index, and At gives null for -1, so the move and release
        // handlers tell a label drag from ordinary editing with one lookup.
        if (const int index = m_objects.LabelAt(x, y); index >= 0) {
            m_labelDragLast = {x, y};
            m_labelDragIndex = index;
            m_objects.Select(m_objects.At(index));
            return;
        }
    }
    MouseDown(button, x, y);
}

void TDSVideoMouseEditing::MouseMoveOverLabels(Qt::MouseButtons held, int x, int y) {
    if (const TMTObject* object = m_objects.At(m_labelDragIndex); object && object->LabelPanel) {
        object->LabelPanel->move(object->LabelPanel->pos() + QPoint(x - m_labelDragLast.x, y - m_labelDragLast.y));
        m_labelDragLast = {x, y};
        return;
    }
    MouseMove(held, x, y);
}

void TDSVideoMouseEditing::MouseUpOverLabels(Qt::MouseButton button) {
    if (m_objects.At(m_labelDragIndex)) {
        m_labelDragIndex = -1;
        return;
    }
    MouseUp(button);
}

// ---- Drawing (frame thread)

void TDSVideoMouseEditing::DrawShapeUnderConstruction(unsigned char* frame, int width, int height, unsigned char red,
                                                      unsigned char green, unsigned char blue) const {
    std::lock_guard lock(m_guard);
    const TPoint p0 = m_shapePoints[0], p1 = m_shapePoints[1];
    const auto takenLines = [&] {
        for (int k = 0; k + 1 < m_shapePointCount; ++k)
            DrawLine(frame, width, height, m_shapePoints[std::size_t(k)].x, m_shapePoints[std::size_t(k)].y,
                     m_shapePoints[std::size_t(k + 1)].x, m_shapePoints[std::size_t(k + 1)].y, red, green, blue);
    };
    const auto lineToRubber = [&] {
        if (m_shapePointCount < 1)
            return;
        const TPoint last = m_shapePoints[std::size_t(m_shapePointCount - 1)];
        DrawLine(frame, width, height, last.x, last.y, m_rubberPoint.x, m_rubberPoint.y, red, green, blue);
    };
    switch (m_actionInProgress) {
    case LineTool:
        DrawLine(frame, width, height, p0.x, p0.y, p1.x, p1.y, red, green, blue);
        break;
    case RectangleTool:
        DrawRect(frame, width, height, p0.x, p0.y, p1.x, p1.y, red, green, blue);
        break;
    case CircleTool:
    case EllipseTool:
        if (!(p0 == p1)) {
            const double dx = double(p1.x) - p0.x, dy = double(p1.y) - p0.y;
            // The first point is the centre and the distance to the second the radius: (100,100)
            // and (130,140) give 50. An ellipse is shown as this circle too while it is being
            // drawn.
            const int r = int(std::sqrt(dx * dx + dy * dy));
            DrawEllipse(frame, width, height, p0.x - r, p0.y - r, p0.x + r, p0.y + r, red, green, blue);
        }
        break;
    case PolygonTool:
    case IrregularTool:
    case AngleTool:
        // The polygon and the angle follow the mouse; the irregular outline is shown closed.
        takenLines();
        // For the irregular outline the rubber point still lies at the first press, as MouseMove
        // updates it only for the polygon and the angle; the line to it therefore closes the
        // outline.
        lineToRubber();
        break;
    case FreeLineTool:
        takenLines();
        break;
    default:
        break;
    }
}

TPoint TDSVideoMouseEditing::CrossPointIn(int width, int height) {
    std::lock_guard lock(m_guard);
    // The corrected value is stored, so CrossPoint returns it from then on. The starting (-1,-1)
    // becomes (320,240) in a 640 by 480 frame.
    if (m_crossPoint.x < 0 || m_crossPoint.x >= width)
        m_crossPoint.x = width / 2;
    if (m_crossPoint.y < 0 || m_crossPoint.y >= height)
        m_crossPoint.y = height / 2;
    return m_crossPoint;
}
