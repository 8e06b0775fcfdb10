#include "imaging/dsvideo/tdsvideo.h"

#include "imaging/defaultlogo.h"
#include "imaging/dsvideo/tdsvideopreviewthread.h"

#include <QPalette>
#include <QPointer>

#include <linux/videodev2.h>

#include <cstdio>
#include <cstdlib>

// The panel itself: its making and ending, the capture graph and the frame thread's life, the device controls
// and the recording.

using namespace platform::capture;

namespace {

// The region a new panel starts with: an empty rectangle at (100, 100).
std::unique_ptr<TVtROI> initialRegion() {
    const TPoint corners[2] = {{100, 100}, {100, 100}};
    return std::make_unique<TVtROI>(TVtROI::RectangleSelection, corners, 2, 0, 0);
}

// The panel holding the capture of the process (main thread only).
QPointer<TDSVideo>& processCaptureHolder() {
    static QPointer<TDSVideo> holder;
    return holder;
}

// Device names are cut as a fixed 80-byte name field cuts them: 79 bytes, never inside a character.
QString cutDeviceName(const QString& name) {
    QString cut = name;
    while (cut.toUtf8().size() > 79)
        cut.chop(1);
    return cut;
}

} // namespace

TDSVideo::TDSVideo(QWidget* parent) : QFrame(parent), m_logo(DefaultLogo()), m_roi(initialRegion()) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // The tools follow the mouse with no button held too (rubber bands, the colour under the mouse, the cursor).
    setMouseTracking(true);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    TakeProcessCapture();
}

TDSVideo::~TDSVideo() {
    // The frame thread works on this panel's memory: it ends before anything goes.
    FreeDS();
    RecodeVideo_Uninit();
}

void TDSVideo::CloseDS() {
    // A recording is finished before the capture stops, so its file has its sizes and index.
    RecodeVideo_Uninit();
    FreeDS();
    m_recorder.ClearCompressList();
    m_videoFormatGUIDList.clear();
    m_videoDeviceList.clear();
    std::fflush(nullptr);
    std::_Exit(0);
}

// ---- Capture graph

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
    for (int i = std::max(index, 0); i < int(m_deviceEntries.size()); ++i)
        if (auto device = DeviceList::open(m_deviceEntries[std::size_t(i)].locator))
            return device;
    return nullptr;
}

bool TDSVideo::InitDS(int deviceIndex, bool setFormat, int width, int height, bool setSubtype, const QString& subtype) {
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
    StopFrameThread();
    m_source.reset();
    m_videoDeviceIndex = -1;
}

void TDSVideo::RefreshDS() {
    if (!m_previewing)
        return;
    TearPreview();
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

// ---- Device controls: which source the shared members reach, and the two changes the frame thread must not see
// happen under it (the format dialog and the TV standard), for which the preview is torn down and built again.

platform::capture::CaptureSource* TDSVideo::CaptureSourceOfPanel() const {
    return m_previewing ? m_source.get() : nullptr;
}

bool TDSVideo::ApplyTvStandard(platform::capture::DeviceControls& controls, std::uint32_t standard) {
    if (!m_previewing)
        return controls.setTvStandard(standard);
    TearPreview();
    const bool set = controls.setTvStandard(standard);
    BuildPreview(false, 640, 480, false, QString());
    return set;
}

bool TDSVideo::Show_WDMCaptureDialog_Pin() {
    if (!F_HasWDMCaptureDialog_Pin() || !m_source)
        return false;
    TearPreview();
    if (const auto chosen = RunFormatDialog(m_source->device(), parentWidget() ? parentWidget() : this))
        m_source->setFormat(*chosen);
    BuildPreview(false, 640, 480, false, QString());
    return true;
}

// ---- Recording, over the panel's recorder

void TDSVideo::RefreshCompressList() {
    m_recorder.RefreshCompressList(FrameWidth(), FrameHeight());
}

void TDSVideo::SetF_CurrentCompressIndex(int value) {
    m_recorder.SetCurrentCompressIndex(value);
}

bool TDSVideo::ShowConfigureBox() {
    return false;
}

bool TDSVideo::ShowAboutBox() {
    return false;
}

QString TDSVideo::GetCompressName(int index) const {
    return m_recorder.CompressName(index);
}

bool TDSVideo::StartRecodeVideo(const QString& fileName) {
    if (!DeviceOpened() || m_recorder.Recording())
        return false;
    return RecodeVideo_Init(fileName);
}

bool TDSVideo::RecodeVideo_Init(const QString& fileName) {
    return DeviceOpened() && m_recorder.Start(fileName, FrameWidth(), FrameHeight());
}

bool TDSVideo::RecodeVideo_AddFrame() {
    // The frame is the frame thread's: its size is read from the same pass.
    if (m_frameBuffer.empty())
        return false;
    return m_recorder.AddFrame(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load());
}

bool TDSVideo::StopRecodeVideo() {
    if (!DeviceOpened() || !m_recorder.Recording())
        return false;
    return RecodeVideo_Uninit();
}

bool TDSVideo::RecodeVideo_Uninit() {
    m_recorder.Stop();
    return true;
}
