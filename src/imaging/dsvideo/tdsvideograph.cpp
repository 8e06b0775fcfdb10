/*
 * Opens a capture device, builds the preview on it and takes it down again, with one panel holding
 * the process's capture at a time. InitDS frees what was open, claims the capture, wraps the
 * device in m_source and calls BuildPreview, which asks for a format, starts the source and then
 * the frame thread. TearPreview goes the other way, ending the thread before the source and the
 * buffers. FreeDS also drops the device, while RefreshDS keeps it and rebuilds the preview.
 */
#include "imaging/dsvideo/tdsvideo.h"

#include "imaging/dsvideo/tdsvideopreviewthread.h"

#include <QPointer>

#include <linux/videodev2.h>

using namespace platform::capture;

namespace {

// The panel holding the capture of the process (main thread only).
QPointer<TDSVideo>& processCaptureHolder() {
    // A QPointer turns null when its panel is destroyed, so TakeProcessCapture does not call
    // FreeDS on a panel that is gone.
    static QPointer<TDSVideo> holder;
    return holder;
}

// Device names are cut as a fixed 80-byte name field cuts them: 79 bytes, never inside a character.
QString cutDeviceName(const QString& name) {
    QString cut = name;
    // The UTF-8 length is measured again after each cut: 30 characters of three bytes are 90
    // bytes, and 26 remain with 78.
    while (cut.toUtf8().size() > 79)
        cut.chop(1);
    return cut;
}

} // namespace

void TDSVideo::TakeProcessCapture() {
    QPointer<TDSVideo>& holder = processCaptureHolder();
    if (holder && holder != this)
        holder->FreeDS();
    holder = this;
}

bool TDSVideo::RefreshVideoDeviceList() {
    m_videoDeviceList.clear();
    m_deviceEntries = DeviceList::list();
    for (const DeviceEntry& entry : m_deviceEntries)
        m_videoDeviceList << cutDeviceName(entry.name);
    return !m_deviceEntries.empty();
}

QString TDSVideo::VideoDeviceLocator(int index) const {
    return index >= 0 && index < int(m_deviceEntries.size()) ? m_deviceEntries[std::size_t(index)].locator : QString();
}

std::unique_ptr<CaptureDevice> TDSVideo::Link_VideoCapDevice(int index) {
    if (m_deviceEntries.empty())
        m_deviceEntries = DeviceList::list();
    // An entry that does not open gives way to the next: index 1 of three tries 1, then 2, but not
    // 0. A negative index starts at 0.
    for (int i = std::max(index, 0); i < int(m_deviceEntries.size()); ++i)
        if (auto device = DeviceList::open(m_deviceEntries[std::size_t(i)].locator))
            return device;
    return nullptr;
}

bool TDSVideo::InitDS(int deviceIndex, bool setFormat, int width, int height, bool setSubtype, const QString& subtype) {
    // Compares with the index last asked for, which may differ from the entry that opened; after
    // FreeDS, -1 returns here too.
    if (deviceIndex == m_videoDeviceIndex)
        return false;
    FreeDS();
    TakeProcessCapture();
    auto device = Link_VideoCapDevice(deviceIndex);
    if (!device) {
        FreeDS();
        return false;
    }
    m_source = std::make_unique<CaptureSource>(std::move(device));
    m_videoDeviceIndex = deviceIndex;
    return BuildPreview(setFormat, width, height, setSubtype, subtype);
}

bool TDSVideo::InitDS(std::unique_ptr<CaptureDevice> device) {
    FreeDS();
    if (!device)
        return false;
    TakeProcessCapture();
    m_source = std::make_unique<CaptureSource>(std::move(device));
    m_videoDeviceIndex = HostDeviceIndex;
    return BuildPreview(false, 0, 0, false, QString());
}

bool TDSVideo::BuildPreview(bool setFormat, int width, int height, bool /*setSubtype*/, const QString& /*subtype*/) {
    if (m_previewing)
        return false;
    if (!m_source) {
        FreeDS();
        return false;
    }
    CaptureDevice& device = m_source->device();
    const std::vector<FormatRecord> records = FormatRecords(device.formats());
    m_videoFormatCount = int(records.size());
    m_videoFormatSize = records.empty() ? 0 : 128;
    if (!records.empty()) {
        m_formatCaps = records;
        m_videoFormatGUIDList.clear();
        for (const FormatRecord& record : records)
            m_videoFormatGUIDList << record.subtype;
    }

    // Every frame of our sources is 24-bit BGR, so the subtype asked for and the
    // forced RGB of the named device hold without a conversion; only the size
    // and the frame time are asked for. A refusal keeps the device's format.
    CaptureFormat asked = device.format();
    if (setFormat) {
        asked.width = width;
        asked.height = height;
    }
    asked.frameTime = RequestedFrameTime;
    device.setFormat(asked);

    if (!m_source->start()) {
        FreeDS();
        return false;
    }
    // Both are set before the thread starts: FetchSample waits from m_lastSequence and gives
    // Grab::Failed while m_previewing is false.
    m_lastSequence = 0;
    m_previewing = true;
    m_thread = std::make_unique<TDSVideoPreviewThread>(this);
    m_thread->start();
    return true;
}

void TDSVideo::StopFrameThread() {
    if (m_thread)
        m_thread->stop();
    m_thread.reset();
    m_threadControl.Stopped();
}

bool TDSVideo::TearPreview() {
    if (!m_previewing)
        return false;
    // Must come first, since the frame thread uses m_source and m_frameBuffer without a lock and
    // would lose them in the middle of a pass.
    StopFrameThread();
    m_previewing = false;
    if (!m_source)
        return false;
    m_source->stop();
    FreeFormats();
    m_frameBuffer.clear();
    m_frameBuffer.shrink_to_fit();
    m_frameWidth = 0;
    m_frameHeight = 0;
    m_frameBytes = 0;
    {
        // The painting and copy methods read m_shown under this guard; once it is null, paintEvent
        // draws the logo.
        std::lock_guard lock(m_shownGuard);
        m_shown = QImage();
    }
    BackupOver();
    m_conditioning.Release();
    update();
    return true;
}

void TDSVideo::FreeFormats() {
    m_formatCaps.clear();
    m_videoFormatCount = 0;
    m_videoFormatSize = 0;
}

void TDSVideo::FreeDS() {
    TearPreview();
    // TearPreview returns early when no preview runs, so the thread is ended here as well; after a
    // full teardown m_thread is already null and only the flags are cleared again.
    StopFrameThread();
    m_source.reset();
    m_videoDeviceIndex = -1;
}

void TDSVideo::RefreshDS() {
    if (!m_previewing)
        return;
    TearPreview();
    // With setFormat false the 640 x 480 is not used: the device's current size is asked for
    // again, together with RequestedFrameTime.
    BuildPreview(false, 640, 480, true, SubtypeGuidOfPixelFormat(V4L2_PIX_FMT_BGR24));
}

bool TDSVideo::PauseDrawSurface() {
    if (!DeviceOpened() || !m_thread || !m_threadControl.Running())
        return false;
    m_threadControl.Pause(ThreadStopDeadline);
    return true;
}

bool TDSVideo::RunDrawSurface() {
    if (!DeviceOpened() || !m_thread || !m_threadControl.Running())
        return false;
    m_threadControl.Run();
    return true;
}

void TDSVideo::SetF_AutoVideoSize(bool value) {
    m_autoVideoSize = value;
    // FrameWidth() is the picture's width and frameWidth() the QFrame border, counted on both
    // sides: 640 with a border of 2 gives 644.
    if (value && DeviceOpened())
        resize(FrameWidth() + 2 * frameWidth(), FrameHeight() + 2 * frameWidth());
}

void TDSVideo::SetF_CurrentPenColor(const QColor& color) {
    if (color == m_currentPenColor)
        return;
    m_currentPenColor = color;
    m_currentPenRgb = color.rgb();
    m_penReload = true;
}
