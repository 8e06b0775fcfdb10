#include "imaging/dsvideo/tdsvideo.h"

#include "imaging/histogram.h"
#include "imaging/mtobjects/autofitline.h"
#include "imaging/mtobjects/mto_m_line.h"
#include "imaging/objectlabelling.h"
#include "imaging/paintpanel/paintpanel.h"

#include <QMouseEvent>

#include <cmath>
#include <cstdlib>

// What the operator measures with, on the main thread: the units and the calibration, the objects (kept by the
// object list), the mouse (edited by the mouse editing), the region and the cursor mark settings.

namespace {

struct UnitEntry {
    const char* text;
    double factor; // length units per micrometre
};

// MT_um to MT_pixel; MT_pixel counts pixels and has no factor.
constexpr UnitEntry Units[] = {
    {" um", 1.0}, {" mm", 0.001}, {" cm", 0.0001}, {" inch", 0.001 * 0.0393700787401574825}, {" pixel", 0.0}};

} // namespace

// ---- Units

void TDSVideo::RecomputeUnitScales() {
    if (m_unit == MT_other)
        return;
    const UnitEntry& entry = Units[m_unit];
    m_unitText = QString::fromLatin1(entry.text);
    if (m_unit == MT_pixel) {
        m_unitScaleX = 1.0f;
        m_unitScaleY = 1.0f;
    } else {
        m_unitScaleX = float(m_umPerPixelX * entry.factor * m_scaleValue);
        m_unitScaleY = float(m_umPerPixelY * entry.factor * m_scaleValue);
    }
    std::lock_guard lock(m_unitTextGuard);
    m_areaUnitText = QStringLiteral(" sq") + m_unitText.trimmed();
}

template <typename Setting> void TDSVideo::ChangeUnitSetting(Setting& setting, Setting value) {
    if (value == setting)
        return;
    setting = value;
    RecomputeUnitScales();
    m_objects.ApplyUnits(ObjectUnits());
}

void TDSVideo::SetFunit(MTUnitType value) {
    ChangeUnitSetting(m_unit, value);
}

void TDSVideo::SetF_umPerPixel_X(float value) {
    ChangeUnitSetting(m_umPerPixelX, value);
}

void TDSVideo::SetF_umPerPixel_Y(float value) {
    ChangeUnitSetting(m_umPerPixelY, value);
}

void TDSVideo::SetFScaleValue(float value) {
    ChangeUnitSetting(m_scaleValue, value);
}

QString TDSVideo::UnitText() const {
    return m_unitText;
}

QString TDSVideo::AreaUnitText() const {
    std::lock_guard lock(m_unitTextGuard);
    // A copy of its own, not a share: a shared text is freed by whichever thread lets go of it last, and the main
    // thread's release happens inside Qt, where no lock of ours orders it after the frame thread's.
    return QString(m_areaUnitText.constData(), m_areaUnitText.size());
}

// ---- Calibration

bool TDSVideo::Calibration(float size) {
    // A scale value of 0 (or none at all) would give infinite or undefined micrometres per pixel.
    const float scale = m_scaleValue;
    if (!std::isfinite(size) || !std::isfinite(scale) || scale == 0.0f)
        return false;
    // One whole painted frame, copied under the frame guard.
    QImage picture;
    if (!CaptureVideoFrame(&picture))
        return false;
    if (!Histogram(&picture))
        return false;
    const int threshold = AutoThreshold();
    if (threshold < 0)
        return false;
    QImage mask(picture.size(), QImage::Format_Grayscale8);
    ZeroImage(&mask);
    RenderImage_ThresholdFull(&picture, &mask, true, false, false, false, 0, static_cast<unsigned char>(threshold), 0,
                              0, 0, 0, 0, 0);
    QImage labelled;
    int count = 0;
    if (!ObjectMarkerFull(&mask, &labelled, count))
        return false;
    int bestWidth = 0, bestHeight = 0;
    std::int64_t bestPixels = 0;
    for (const TLabelledObject& object : LabelledObjects(labelled, count)) {
        if (object.pixels == 0)
            continue;
        const int tolerance = std::min({10, object.width() / 10, object.height() / 10});
        if (object.pixels > bestPixels && std::abs(object.width() - object.height()) < tolerance) {
            bestWidth = object.width();
            bestHeight = object.height();
            bestPixels = object.pixels;
        }
    }
    if (bestPixels == 0)
        return false;
    SetF_umPerPixel_X(size / float(bestWidth) / scale);
    SetF_umPerPixel_Y(size / float(bestHeight) / scale);
    return true;
}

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
    // Parks a running frame thread between passes. The wait is short: the frame's
    // events may be waiting for this thread, and the object list's guard keeps a
    // pass that does not park in time from drawing what is freed.
    HoldFrameThread(PassWait);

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
