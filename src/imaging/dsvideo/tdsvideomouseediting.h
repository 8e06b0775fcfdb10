#pragma once

#include "camlet/media/point.h"

#include <Qt>

#include <atomic>
#include <mutex>
#include <vector>

class TDSVideo;
class TDSVideoObjects;
class TMTObject;
class TVtROI;

// The measuring panel's mouse editing: the current tool, the shape under
// construction, dragging the region's corners and margins, objects, their
// handles and their labels, and the cross-hair point.
//
// The handlers run only while the panel has a frame and editing is on, and
// mark themselves busy while they run. They change the region through the
// panel's region object and the objects through the object list, and make new
// objects through the panel's published adding members.
//
// Threads: DrawShapeUnderConstruction and CrossPointIn run on the frame
// thread and read the shape buffer and the cross point under this part's
// guard, under which the main thread changes them; Editing, Busy,
// AutoTrackCross and CrossPoint on any thread; every other member on the main
// thread.
class TDSVideoMouseEditing {
public:
    TDSVideoMouseEditing(TDSVideo& panel, TDSVideoObjects& objects, TVtROI& region);
    TDSVideoMouseEditing(const TDSVideoMouseEditing&) = delete;
    TDSVideoMouseEditing& operator=(const TDSVideoMouseEditing&) = delete;

    int Tool() const { return m_tool; }
    // Another tool drops the shape under construction.
    void SetTool(int tool);

    // The handlers, in picture coordinates.
    void MouseDown(Qt::MouseButton button, int x, int y);
    void MouseMove(Qt::MouseButtons held, int x, int y);
    void MouseUp(Qt::MouseButton button);
    // The same, with a press on an object's label selecting the object and dragging the label.
    void MouseDownOverLabels(Qt::MouseButton button, int x, int y);
    void MouseMoveOverLabels(Qt::MouseButtons held, int x, int y);
    void MouseUpOverLabels(Qt::MouseButton button);
    // Moves the selected object or its handle being dragged to (x, y); false without a frame or a selected object.
    bool DragObjectTo(int x, int y);
    // The hit code under (x, y), showing it as the mouse cursor; -1 without a frame or a hit.
    int CursorStatusAt(int x, int y);

    // Editing off: the handlers do nothing (the object deletion turns it off while it frees objects).
    bool Editing() const { return m_editing.load(); }
    void SetEditing(bool on) { m_editing = on; }
    bool Busy() const { return m_busy.load(); }
    // Forgets the object and label being dragged: they are about to be freed.
    void ForgetDrag();

    bool CannotAdjustRegionSize() const { return m_cannotAdjustRegionSize; }
    void SetCannotAdjustRegionSize(bool value) { m_cannotAdjustRegionSize = value; }
    bool AutoTrackCross() const { return m_autoTrackCross.load(); }
    void SetAutoTrackCross(bool value) { m_autoTrackCross = value; }
    TPoint CrossPoint() const;

    // Frame thread: the shape under construction, into a bottom-up 24-bit frame.
    void DrawShapeUnderConstruction(unsigned char* frame, int width, int height, unsigned char red, unsigned char green,
                                    unsigned char blue) const;
    // The cross point, first moved to the frame's middle on an axis where it lies outside the frame.
    TPoint CrossPointIn(int width, int height);

private:
    // Main thread, under m_guard.
    void ResetShapeBuffer();
    void AppendShapePoint(TPoint point);
    // Main thread.
    void DragRegionCorner(int corner, TPoint at);
    bool CanEdit() const;

    TDSVideo& m_panel;
    TDSVideoObjects& m_objects;
    TVtROI& m_region;
    std::atomic<bool> m_editing{true};
    std::atomic<bool> m_busy{false};
    int m_tool = -2;
    bool m_cannotAdjustRegionSize = false;
    std::atomic<bool> m_autoTrackCross{false};

    // The shape under construction and the cross point (read by the frame thread).
    mutable std::mutex m_guard;
    int m_actionInProgress = -2;
    std::vector<TPoint> m_shapePoints{{100, 100}, {100, 100}};
    int m_shapePointCount = -1;
    TPoint m_rubberPoint{100, 100};
    TPoint m_crossPoint{-1, -1};

    // Dragging (main thread).
    TMTObject* m_selectedObject = nullptr;
    int m_dragCode = -1;
    TPoint m_dragLast;
    int m_labelDragIndex = -1;
    TPoint m_labelDragLast;
};
