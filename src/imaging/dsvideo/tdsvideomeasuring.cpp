#include "imaging/dsvideo/tdsvideo.h"

#include "imaging/mtobjects/autofitline.h"
#include "imaging/mtobjects/mto_m_line.h"
#include "imaging/paintpanel/paintpanel.h"

#include <QMouseEvent>

// What the operator measures with: the objects (kept by the object list), the mouse (edited by the mouse editing),
// the region and the cursor mark settings, on the main thread.

// ---- Measurement objects

TDSVideoObjects::Units TDSVideo::ObjectUnits() const {
    return {::MTUnitType(int(m_unit)), m_scaleValue, m_umPerPixelX, m_umPerPixelY};
}

TMTObject* TDSVideo::AddMTObject(TMTObject::ShapeKind kind, const TPoint* points, int count) {
    return DeviceOpened() ? m_objects.Add(kind, points, count, ObjectUnits()) : nullptr;
}

bool TDSVideo::AutoAdjustLineSize(TMTO_M_Line* line) {
    // The backup comes from the frame thread's next pass; without one running it would never come.
    if (!line || !m_threadControl.Running() || !StartBackup())
        return false;
    const int width = m_frameWidth.load();
    const int height = m_frameHeight.load();
    if (!WaitForBackup() || !BackupHolds(width, height)) {
        BackupOver();
        return false;
    }
    m_objects.Reshape(line, [&](TMTObject&) { AutoFitLine(line, BackupFrame().data(), width, height); });
    BackupOver();
    return true;
}

void TDSVideo::DeleteMTObjects(bool selectedOnly) {
    if (!DeviceOpened())
        return;
    const bool filtering = FilterEnabled();
    SetF_FilterEnabled(false);
    // The mouse handlers run on this thread too: MouseBusy is only set here
    // when a handler's own callback deletes, and then the handler finds its
    // drag forgotten below.
    m_mouse.SetEditing(false);
    // Parks a running frame thread between passes; the object list's guard keeps a
    // pass that does not park in time from drawing what is freed.
    HoldFrameThread();

    m_objects.Remove(selectedOnly);
    m_mouse.ForgetDrag();

    ReleaseFrameThread();
    m_mouse.SetEditing(true);
    SetF_FilterEnabled(filtering);
}

void TDSVideo::Paint_ModifyText(TPaintPanel* label, int index, const QString& text) {
    if (label)
        label->Modify(index, text);
}

void TDSVideo::Paint_Text_Add(TPaintPanel* label, const QString& text) {
    if (label)
        label->Add(text);
}

void TDSVideo::Paint_UpdateText(TPaintPanel* label) {
    if (label)
        label->ReAdjustSize();
}

// ---- Mouse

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

// ---- Cursor mark settings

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
    return left < x && x < left + image.width() && top < y && y < top + image.height();
}
