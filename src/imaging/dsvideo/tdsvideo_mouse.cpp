/*
 * Turns mouse input over the video into new measuring shapes, region changes and drags of existing
 * shapes. A press tries the region's corners first, then the shapes, and only when both miss does
 * it start or continue the current tool. Moves then feed either the drag or the shape buffer, and
 * a later press or release hands the finished points to an MTObject_Add_ method. The drag code,
 * the selected object and the action in progress carry the state between events. Buffer points are
 * written under the object guard, and shapes are added only after it is released.
 */
#include "imaging/dsvideo/tdsvideo.h"

#include "imaging/mtobjects/mtobject.h"
#include "imaging/paintpanel/paintpanel.h"

#include <QMouseEvent>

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
// Added to a region corner's code so that region drags and shape hits can share m_dragCode: corner
// 3 is stored as 100003, and the move handler subtracts it again. Shape hits have to stay below
// this value.
constexpr int RegionDrag = 100000;

bool IsTwoPointTool(int tool) {
    return tool == LineTool || tool == RectangleTool || tool == CircleTool || tool == EllipseTool;
}

bool IsFreehandTool(int tool) {
    return tool == IrregularTool || tool == FreeLineTool;
}

bool IsPickable(const TMTObject& object) {
    return (object.Kind >= TMTObject::KindLine && object.Kind <= TMTObject::KindAngle) ||
           object.Kind == TMTObject::KindFreeLine;
}

// Marks MouseBusy for the life of a handler, on every way out.
class MouseBusyScope {
public:
    // exchange sets the flag and returns its old value in one step. A handler entered from inside
    // another saves true and puts true back, so the flag falls only when the outermost one ends.
    explicit MouseBusyScope(std::atomic<bool>& busy) : m_busy(busy), m_was(busy.exchange(true)) {}
    ~MouseBusyScope() { m_busy = m_was; }
    MouseBusyScope(const MouseBusyScope&) = delete;
    MouseBusyScope& operator=(const MouseBusyScope&) = delete;

private:
    std::atomic<bool>& m_busy;
    bool m_was;
};

} // namespace

// ---- Tool and shape buffer

void TDSVideo::ResetShapeBuffer() {
    // Two slots exist even when nothing is drawn, so the two-point tools can write both directly.
    // The count of -1, not the size, marks the buffer as empty.
    m_shapePoints.assign(2, TPoint{100, 100});
    m_shapePointCount = -1;
}

// Fills the placeholder slots before growing the buffer: three appends after a reset store at 0, 1
// and 2, the third enlarges it, and the count ends at 3. After a single append the buffer still
// holds two points, so readers must stop at the count.
void TDSVideo::AppendShapePoint(TPoint point) {
    if (m_shapePointCount < 0)
        m_shapePointCount = 0;
    if (std::size_t(m_shapePointCount) >= m_shapePoints.size())
        m_shapePoints.push_back(point);
    else
        m_shapePoints[std::size_t(m_shapePointCount)] = point;
    ++m_shapePointCount;
}

void TDSVideo::SetF_mta_Action(int action) {
    // Choosing the tool that is already set keeps a half-drawn polygon or angle; a different tool
    // discards it.
    if (action == m_mtaAction)
        return;
    std::lock_guard lock(m_objectGuard);
    ResetShapeBuffer();
    m_mtaAction = action;
    m_actionInProgress = NoTool;
}

TPoint TDSVideo::CrossPoint() const {
    std::lock_guard lock(m_objectGuard);
    return m_crossPoint;
}

// ---- Mouse handlers

void TDSVideo::F_OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y) {
    if (!DeviceOpened() || !m_mouseEditing.load())
        return;
    MouseBusyScope busy(m_mouseBusy);
    if (button != Qt::LeftButton)
        return;
    // In a frame 640 pixels wide, x = 700 becomes 639. The frame must be at least one pixel each
    // way, since std::clamp needs its bounds in order.
    const TPoint at{std::clamp(x, 0, FrameWidth() - 1), std::clamp(y, 0, FrameHeight() - 1)};

    if (const int corner = m_roi->PickCorner(at.x, at.y); corner > 0) {
        m_dragCode = RegionDrag + corner;
        m_dragLast = at;
        return;
    }
    // New objects are appended, so walking backwards picks the newest of several overlapping
    // shapes.
    for (auto object = m_objects.rbegin(); object != m_objects.rend(); ++object) {
        if (!IsPickable(**object))
            continue;
        if (const int hit = (*object)->Pick(x, y); hit >= 0) {
            m_selectedObject = object->get();
            m_dragCode = hit;
            m_dragLast = {x, y};
            SelectMTObject(m_selectedObject);
            return;
        }
    }
    // Clearing this pointer is what lets later moves draw: while it is set, AdjustObjectPosition
    // consumes them.
    m_selectedObject = nullptr;
    m_dragCode = -1;

    const int tool = m_mtaAction;
    if (tool == RegionTool) {
        m_roi->SetBox({at.x, at.y, at.x, at.y});
    }
    std::vector<TPoint> finished; // a polygon or an angle completed by this press
    {
        std::lock_guard lock(m_objectGuard);
        if (IsTwoPointTool(tool)) {
            m_shapePoints[0] = m_shapePoints[1] = at;
            m_actionInProgress = tool;
        } else if (tool == RegionTool || tool == CrossTool) {
            if (tool == CrossTool)
                m_crossPoint = at;
            m_actionInProgress = tool;
        } else if (IsFreehandTool(tool) || ((tool == PolygonTool || tool == AngleTool) && m_shapePointCount == -1)) {
            // A freehand tool starts afresh with every press, while a polygon or an angle comes
            // here only for its first point, when the count is -1.
            ResetShapeBuffer();
            AppendShapePoint(at);
            m_rubberPoint = at;
            m_actionInProgress = tool;
        } else if (tool == PolygonTool) {
            AppendShapePoint(at);
            m_actionInProgress = tool;
            // Index of the point just added. With a fourth press near point 0, added is 3 and
            // finished gets points 0 to 2, without the closing press; a fifth press near point 1
            // gives points 1 to 3 and drops point 0.
            const int added = m_shapePointCount - 1;
            // A press within 2 pixels of a point that has at least two more after it closes the polygon there.
            for (int i = 0; added >= 3 && i <= added - 3; ++i) {
                const TPoint p = m_shapePoints[std::size_t(i)];
                if (std::abs(p.x - x) < 3 && std::abs(p.y - y) < 3) {
                    finished.assign(m_shapePoints.begin() + i, m_shapePoints.begin() + added);
                    break;
                }
            }
        } else if (tool == AngleTool && m_shapePointCount == 1) {
            AppendShapePoint(at);
        } else if (tool == AngleTool) {
            // The third point is the rubber point, which the moves keep at the pointer, so it
            // never enters the buffer.
            finished = {m_shapePoints[0], m_shapePoints[1], m_rubberPoint};
        }
        if (!finished.empty()) {
            ResetShapeBuffer();
            m_actionInProgress = NoTool;
        }
    }
    // The object is added after the guard is released, since AddMTObject takes the guard itself
    // and also works on widgets.
    if (tool == PolygonTool && !finished.empty())
        MTObject_Add_Polygon(finished.data(), int(finished.size()));
    else if (tool == AngleTool && !finished.empty())
        MTObject_Add_Angle(finished.data(), int(finished.size()));
}

void TDSVideo::F_OnMouseMove(Qt::MouseButtons held, Qt::KeyboardModifiers, int x, int y) {
    if (!DeviceOpened() || !m_mouseEditing.load())
        return;
    MouseBusyScope busy(m_mouseBusy);
    const TPoint at{std::clamp(x, 0, FrameWidth() - 1), std::clamp(y, 0, FrameHeight() - 1)};

    if (OnMouseMoveEx.assigned()) {
        unsigned char red = 0, green = 0, blue = 0;
        if (FramePixel(at.x, at.y, red, green, blue))
            OnMouseMoveEx(this, at.x, at.y, red, green, blue);
    }
    {
        std::lock_guard lock(m_objectGuard);
        if (ShowCross() && m_autoTrackCross.load())
            m_crossPoint = at;
        // A polygon or an angle is built from separate presses, so its loose end follows the
        // pointer with no button held.
        if (m_actionInProgress == PolygonTool || m_actionInProgress == AngleTool)
            m_rubberPoint = at;
    }
    if (!(held & Qt::LeftButton)) {
        GetCursorStatus(x, y);
        return;
    }
    // Tested before the shapes because a press on a region corner leaves m_selectedObject as it
    // was, and that shape must not move along.
    if (m_dragCode >= RegionDrag) {
        DragRegionCorner(m_dragCode - RegionDrag, at);
        return;
    }
    // Returns true whenever a shape is selected, so the drawing code below runs only while no
    // shape is held.
    if (AdjustObjectPosition(at.x, at.y))
        return;

    const int action = m_actionInProgress;
    if (action == RegionTool) {
        TVtROI::Edges box = m_roi->Box();
        box.right = at.x;
        box.bottom = at.y;
        m_roi->SetBox(box);
    } else {
        std::lock_guard lock(m_objectGuard);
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
    GetCursorStatus(x, y);
}

void TDSVideo::F_OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
    if (!DeviceOpened() || !m_mouseEditing.load())
        return;
    MouseBusyScope busy(m_mouseBusy);
    if (button != Qt::LeftButton)
        return;
    const int action = m_actionInProgress;
    std::vector<TPoint> shape;
    {
        std::lock_guard lock(m_objectGuard);
        if (IsTwoPointTool(action)) {
            // Equal points make nothing, and the shape stays in progress.
            if (m_shapePoints[0] == m_shapePoints[1])
                return;
            shape.assign(m_shapePoints.begin(), m_shapePoints.begin() + 2);
            m_actionInProgress = NoTool;
        } else if (IsFreehandTool(action)) {
            // A freehand shape needs at least three points; a shorter stroke is dropped, but the
            // buffer is reset either way.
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
        MTObject_Add_Line(shape.data(), count);
        break;
    case RectangleTool:
        MTObject_Add_Rectangle(shape.data(), count);
        break;
    case CircleTool:
        MTObject_Add_Circle(shape.data(), count);
        break;
    case EllipseTool:
        MTObject_Add_Ellipse(shape.data(), count);
        break;
    case IrregularTool:
        MTObject_Add_Irregular(shape.data(), count);
        break;
    // Only a two-point or freehand action fills shape, so FreeLineTool is the one that remains
    // here.
    default:
        MTObject_Add_FreeLine(shape.data(), count);
        break;
    }
}

// ---- Dragging

void TDSVideo::DragRegionCorner(int corner, TPoint at) {
    TVtROI& roi = *m_roi;
    const auto [x1, y1, x2, y2] = roi.Box();
    const int w = x2 - x1, v = y2 - y1;
    const int frameWidth = FrameWidth(), frameHeight = FrameHeight();
    const auto setBox = [&](int left, int top, int right, int bottom) { roi.SetBox({left, top, right, bottom}); };
    const auto [mL, mT, mR, mB] = roi.Margins();
    switch (corner) {
    case 1:
        // With a locked size the whole box follows the grabbed corner: 10, 10, 110, 60 taken by
        // its top-left to 30, 20 becomes 30, 20, 130, 70. A move that would push the far side out
        // of the frame is ignored.
        if (!m_cannotAdjustROIsize)
            setBox(at.x, at.y, x2, y2);
        else if (at.x + w < frameWidth && at.y + v < frameHeight)
            setBox(at.x, at.y, at.x + w, at.y + v);
        break;
    case 2:
        if (!m_cannotAdjustROIsize)
            setBox(x1, at.y, at.x, y2);
        else if (at.x - w >= 0 && at.y + v < frameHeight)
            setBox(at.x - w, at.y, at.x, at.y + v);
        break;
    case 3:
        if (!m_cannotAdjustROIsize)
            setBox(at.x, y1, x2, at.y);
        else if (at.x + w < frameWidth && at.y - v >= 0)
            setBox(at.x, at.y - v, at.x + w, at.y);
        break;
    case 4:
        if (!m_cannotAdjustROIsize)
            setBox(x1, y1, at.x, at.y);
        else if (at.x - w >= 0 && at.y - v >= 0)
            setBox(at.x - w, at.y - v, at.x, at.y);
        break;
    case 101:
        // The strict limits keep each changed margin at least 1 and the inner box at least one
        // pixel wide and high, the same rule that SetROIMargin applies. With x1 = 10, a pointer at
        // 25 gives a left margin of 15.
        if (!m_cannotAdjustROIsize && x1 < at.x && at.x < x2 - mR && y1 < at.y && at.y < y2 - mB) {
            roi.SetMargins({at.x - x1, at.y - y1, mR, mB});
        }
        break;
    case 102:
        if (!m_cannotAdjustROIsize && x1 + mL < at.x && at.x < x2 && y1 < at.y && at.y < y2 - mB) {
            roi.SetMargins({mL, at.y - y1, x2 - at.x, mB});
        }
        break;
    case 103:
        if (!m_cannotAdjustROIsize && x1 < at.x && at.x < x2 - mR && y1 + mT < at.y && at.y < y2) {
            roi.SetMargins({at.x - x1, mT, mR, y2 - at.y});
        }
        break;
    case 104:
        if (!m_cannotAdjustROIsize && x1 + mL < at.x && at.x < x2 && y1 + mT < at.y && at.y < y2) {
            roi.SetMargins({mL, mT, x2 - at.x, y2 - at.y});
        }
        break;
    default:
        break;
    }
}

bool TDSVideo::AdjustObjectPosition(int x, int y) {
    TMTObject* object = m_selectedObject;
    if (!DeviceOpened() || !object)
        return false;
    {
        std::lock_guard lock(m_objectGuard);
        std::vector<TPoint>& points = object->Points;
        // This is the distance since the last move, not since the press, because m_dragLast is
        // advanced at the end of each call.
        const int dx = x - m_dragLast.x, dy = y - m_dragLast.y;
        const int d = m_dragCode;
        const auto moveAll = [&] {
            for (TPoint& p : points) {
                p.x += dx;
                p.y += dy;
            }
        };
        // Handles are numbered from 1 and points from 0; a code beyond the points yields null and
        // changes nothing.
        const auto handle = [&](int k) -> TPoint* {
            return k >= 1 && k <= int(points.size()) ? &points[std::size_t(k - 1)] : nullptr;
        };
        switch (points.empty() ? -1 : object->Kind) {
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
                // p0 and p1 are opposite corners; p2 shares x with p0 and y with p1, and p3 the
                // reverse. Each case also updates the coordinates shared with the neighbours: from
                // p0 = 10, 10 and p1 = 50, 40, taking p2 to 5, 45 gives p0 = 5, 10 and p1 = 50,
                // 45.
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
            // Handle 2 changes only the x of its point and handle 3 only the y, so neither point
            // leaves its row or column.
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
    }
    MTObjectChange(object);
    return true;
}

// Checks in the same order as a press, so the cursor announces what a press would grab. Returns a
// corner code, a hit code or -1 for nothing; a result of 1 can mean either a corner or a handle.
int TDSVideo::GetCursorStatus(int x, int y) {
    if (!DeviceOpened())
        return -1;
    if (const int corner = m_roi->PickCorner(x, y); corner > 0) {
        setCursor(Qt::PointingHandCursor);
        return corner;
    }
    setCursor(Qt::ArrowCursor);
    for (auto object = m_objects.rbegin(); object != m_objects.rend(); ++object) {
        if (!IsPickable(**object))
            continue;
        if (const int hit = (*object)->Pick(x, y); hit >= 0) {
            setCursor(hit == 0 ? Qt::SizeAllCursor : Qt::PointingHandCursor);
            return hit;
        }
    }
    return -1;
}

// ---- Forwarding

void TDSVideo::DSdoMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    F_OnMouseDown(button, shift, x, y);
}

void TDSVideo::DSdoMouseMove(Qt::MouseButtons held, Qt::KeyboardModifiers shift, int x, int y) {
    F_OnMouseMove(held, shift, x, y);
}

void TDSVideo::DSdoMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    F_OnMouseUp(button, shift, x, y);
}

// Label positions are relative to the widget, so ClientOrigin is taken off to compare them with
// picture coordinates. The label's first column and first row don't count as inside.
int TDSVideo::OnMTObjectMouseDown(int x, int y) const {
    for (int i = 0; i < GetObjectCount(); ++i) {
        const TPaintPanel* label = m_objects[std::size_t(i)]->LabelPanel;
        if (!label)
            continue;
        const QPoint topLeft = label->pos() - ClientOrigin();
        if (topLeft.x() < x && x < topLeft.x() + label->width() && topLeft.y() < y && y < topLeft.y() + label->height())
            return i;
    }
    return -1;
}

void TDSVideo::DSdoMouseDown2(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (button == Qt::LeftButton) {
        if (const int index = OnMTObjectMouseDown(x, y); index >= 0) {
            m_labelDragLast = {x, y};
            m_labelDragIndex = index;
            SelectMTObject(m_objects[std::size_t(index)].get());
            return;
        }
    }
    F_OnMouseDown(button, shift, x, y);
}

void TDSVideo::DSdoMouseMove2(Qt::MouseButtons held, Qt::KeyboardModifiers shift, int x, int y) {
    if (const TMTObject* object = MTObject(m_labelDragIndex); object && object->LabelPanel) {
        object->LabelPanel->move(object->LabelPanel->pos() + QPoint(x - m_labelDragLast.x, y - m_labelDragLast.y));
        m_labelDragLast = {x, y};
        return;
    }
    F_OnMouseMove(held, shift, x, y);
}

// Ends a label drag whatever the button, and keeps the release to itself because the press was not
// passed on either.
void TDSVideo::DSdoMouseUp2(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
    if (MTObject(m_labelDragIndex)) {
        m_labelDragIndex = -1;
        return;
    }
    F_OnMouseUp(button, shift, x, y);
}

void TDSVideo::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint() - ClientOrigin();
    F_OnMouseDown(event->button(), event->modifiers(), at.x(), at.y());
}

void TDSVideo::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint() - ClientOrigin();
    F_OnMouseMove(event->buttons(), event->modifiers(), at.x(), at.y());
}

void TDSVideo::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint() - ClientOrigin();
    F_OnMouseUp(event->button(), event->modifiers(), at.x(), at.y());
}

// ---- Region

bool TDSVideo::SetROI(int left, int top, int right, int bottom) {
    if (left < 0 || top < 0 || right < 0 || bottom < 0 || left > right || top > bottom)
        return false;
    m_roi->SetBox({left, top, right, bottom});
    return true;
}

bool TDSVideo::SetROIMargin(int left, int top, int right, int bottom) {
    if (left <= 0 || top <= 0 || right <= 0 || bottom <= 0)
        return false;
    const TVtROI::Edges box = m_roi->Box();
    // The two margins together must be smaller than the box, which leaves an inner box of at least
    // one pixel: for a width of 100, 40 and 59 pass while 40 and 60 are refused.
    if (left + right >= box.right - box.left || top + bottom >= box.bottom - box.top)
        return false;
    m_roi->SetMargins({left, top, right, bottom});
    return true;
}

void TDSVideo::GetROIMargin(int* left, int* top, int* right, int* bottom) const {
    const TVtROI::Edges margins = m_roi->Margins();
    if (left)
        *left = margins.left;
    if (top)
        *top = margins.top;
    if (right)
        *right = margins.right;
    if (bottom)
        *bottom = margins.bottom;
}

// ---- Cursor mark

void TDSVideo::SetFCursorVisible(int value) {
    if (value >= -1 && value <= 4)
        m_settings.Set(&TDSVideoSettings::cursorVisible, value);
}

bool TDSVideo::isCursorOver(int x, int y) const {
    const TDSVideoSettings settings = m_settings.Snapshot();
    const int mark = settings.cursorVisible;
    if (mark < 0 || mark > 4)
        return false;
    const QImage& image = m_cursorMarks[std::size_t(mark)];
    const int left = settings.cursorX, top = settings.cursorY;
    // The comparison is strict on both sides: with left = 20 and a width of 16, x counts from 21
    // to 35. A null image has width 0 and so never matches.
    return left < x && x < left + image.width() && top < y && y < top + image.height();
}
