/*
 * Drives a Qt panel whose mode, m_style, decides which operations are accepted: live preview,
 * capture to a file or media playback. Source frames arrive in onSourceFrame() on the frame
 * thread, go to the capture file, through BufferNotify() and into m_shown, from where the main
 * thread paints the newest one. m_shownGuard protects that shared picture. FreePlayer() is the
 * common teardown that runs before a new mode is set up and after a failed start, and it may be
 * called repeatedly.
 */
#include "imaging/dscap/tdscappanel.h"

#include "imaging/dscap/dscapstills.h"
#include "platform/capture/devicelist.h"
#include "platform/sound/sounddevicelist.h"
#include "platform/video/codec/compressortable.h"
#include "platform/video/codec/videocompressor.h"
#include "platform/video/player/mediaplayer.h"
#include "platform/video/player/videoview.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QSlider>
#include <QTimer>

#include <cstring>
#include <limits>

using platform::capture::CaptureDevice;
using platform::capture::CaptureEvent;
using platform::capture::CaptureFormat;
using platform::capture::CaptureSource;
using platform::capture::DeviceList;
using platform::video::MediaPlayer;
using platform::video::VideoView;

namespace {

constexpr int PositionTimerMs = 200;

// Creates the capture's file at the source's size and rate: uncompressed ("DIB ") for an empty handler, else
// coded by that installed compressor. False, with no file open, when the format has no size or rate a stream
// header holds, the compressor does not open for the size, or the file cannot be created.
bool openCaptureFile(platform::video::VideoFileWriter& writer, const QString& file, const CaptureFormat& format,
                     const QString& handler) {
    // The frame time is narrowed to 32 bits for the stream header below, so a larger value would
    // be cut, and one below 1 describes no rate.
    if (format.frameTime < 1 || format.frameTime > std::numeric_limits<quint32>::max())
        return false;
    std::unique_ptr<platform::video::VideoCompressor> compressor;
    platform::video::FourCC code = platform::video::fourCC("DIB ");
    if (!handler.isEmpty()) {
        compressor = platform::video::VideoCompressor::open(handler, format.width, format.height);
        if (!compressor)
            return false;
        // The stream code needs exactly four characters: a shorter handler is filled with spaces,
        // so "abc" becomes "abc ", and a longer one is cut.
        const QByteArray bytes = handler.toLatin1().leftJustified(4, ' ', true);
        code = {bytes[0], bytes[1], bytes[2], bytes[3]};
    }
    const auto header = platform::video::videoStreamHeader(code, quint32(format.frameTime),
                                                           quint32(platform::capture::FrameTimeUnitsPerSecond),
                                                           format.width, format.height);
    return writer.open(file, header, std::move(compressor));
}

} // namespace

TDScapPanel::TDScapPanel(QWidget* owner) : QFrame(owner), TDScapFrameCallback(this) {
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    // Without this flag a child widget does not paint its palette's window colour, and the black
    // set below would not show.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
}

TDScapPanel::~TDScapPanel() {
    // The frame thread ends first; then every file a capture or recording holds is finished.
    FreePlayer();
}

// ---- properties ----

void TDScapPanel::SetF_Loop(bool loop) {
    // Kept for Open() too, which applies it to the player it creates.
    m_loop = loop;
    if (m_player)
        m_player->setLooping(loop);
}

void TDScapPanel::SetF_AutoVideoSize(bool autoSize) {
    m_autoVideoSize = autoSize;
    if (autoSize)
        fitToVideo();
}

void TDScapPanel::SetF_VideoCompressIndex(int index) {
    // Index 0 is the uncompressed entry. The choice is only stored here and takes effect when
    // InitCapture() next opens a file.
    if (index == m_videoCompressIndex || index < 0 || index >= m_videoCompressors.size())
        return;
    m_videoCompressIndex = index;
}

void TDScapPanel::SetF_AudioCompressIndex(int index) {
    if (index == m_audioCompressIndex || index < 0 || index >= m_audioCompressors.size())
        return;
    m_audioCompressIndex = index;
}

void TDScapPanel::SetF_FileTrackBar(QSlider* bar) {
    m_trackBar = bar;
    // The unique connection keeps a bar that is set twice from seeking twice per change.
    if (bar)
        connect(bar, &QSlider::valueChanged, this, &TDScapPanel::F_FileTrackBarOnChange, Qt::UniqueConnection);
}

// ---- device lists and compressors ----

bool TDScapPanel::RefreshVideoDeviceList() {
    m_videoDevices.clear();
    for (const auto& entry : DeviceList::list())
        m_videoDevices << entry.name;
    return !m_videoDevices.isEmpty();
}

bool TDScapPanel::RefreshAudioDeviceList() {
    m_audioDevices.clear();
    const auto devices = platform::sound::SoundDeviceList::read(platform::sound::SoundDirection::Capture);
    // The list was cleared above, so a failed read leaves it empty rather than stale.
    if (!devices)
        return false;
    for (const auto& device : *devices)
        m_audioDevices << device.description;
    return !m_audioDevices.isEmpty();
}

// Builds two lists that stay one apart: the names start with the uncompressed entry, so the name
// at index n belongs to the handler at n - 1. The result tells whether an installed compressor was
// found, not whether the list has entries.
bool TDScapPanel::InitVideoCompress() {
    m_videoCompressors = {QStringLiteral("Uncompress")};
    m_videoCompressorHandlers.clear();
    m_videoCompressIndex = 0;
    for (const QString& handler :
         platform::video::CompressorTable::handlers(platform::video::CompressorTable::videoType)) {
        // A handler whose driver does not load offers nothing to choose, as a compressor without a name.
        const std::optional<QString> name = platform::video::VideoCompressor::driverDescription(handler);
        // Skipping before either list is touched keeps names and handlers in step.
        if (!name)
            continue;
        m_videoCompressors << name->left(MaxCompressorNameLength);
        m_videoCompressorHandlers << handler;
    }
    return !m_videoCompressorHandlers.isEmpty();
}

bool TDScapPanel::InitAudioCompress() {
    // No sound is captured, so no sound compressor is offered.
    m_audioCompressors = {QStringLiteral("Uncompress")};
    m_audioCompressIndex = 0;
    return false;
}

// Turns a list index into a handler: index 2 picks handler 1. Index 0 or one out of range leaves
// the handler empty, which openCaptureFile() takes as uncompressed. The result is true either way.
bool TDScapPanel::GetVideoCompressor(int index) {
    m_videoCompressor.clear();
    if (index > 0 && index <= m_videoCompressorHandlers.size())
        m_videoCompressor = m_videoCompressorHandlers[index - 1];
    return true;
}

bool TDScapPanel::GetAudioCompressor(int /*index*/) {
    return true;
}

std::unique_ptr<CaptureDevice> TDScapPanel::Link_VideoCapDevice(int index) {
    if (index < 0)
        return nullptr;
    // A set opener replaces the device list entirely and gets the index without an upper check.
    if (m_opener)
        return m_opener(index);
    // Read again because opening needs a locator, and m_videoDevices keeps only the names.
    const auto entries = DeviceList::list();
    if (std::size_t(index) >= entries.size())
        return nullptr;
    return DeviceList::open(entries[std::size_t(index)].locator);
}

// ---- preview ----

bool TDScapPanel::InitPreview(int videoIndex, int audioIndex, bool setFormat, int width, int height,
                              const QString& subtype) {
    // Everything held is released before the device is opened, so an index that opens nothing
    // leaves the panel in DScap_None. It also resets the indexes, which is why they are set
    // afterwards. Success means the preview is built; DSDevice_Play() starts the stream.
    FreePlayer();
    auto device = Link_VideoCapDevice(videoIndex);
    if (!device)
        return false;
    m_source = std::make_unique<CaptureSource>(std::move(device));
    m_source->setNotifyReceiver(this);
    // The m_last copies and the m_preview settings survive FreePlayer(), and CaptureVideo_Stop()
    // needs them to bring the preview back.
    m_videoIndex = m_lastVideoIndex = videoIndex;
    m_audioIndex = m_lastAudioIndex = audioIndex;
    m_previewSetFormat = setFormat;
    m_previewWidth = width;
    m_previewHeight = height;
    m_previewSubtype = subtype;
    return BuildPreview(setFormat, width, height, subtype);
}

// Sets up the view and frame callback on the source that is already open, so a preview can be
// rebuilt without reopening its device. It does not start the stream.
bool TDScapPanel::BuildPreview(bool setFormat, int width, int height, const QString& /*subtype*/) {
    if (!m_source) {
        FreePlayer();
        return false;
    }
    if (setFormat) {
        // A device that refuses the size keeps its own; frames carry their real size either way.
        CaptureFormat asked = m_source->device().format();
        asked.width = width;
        asked.height = height;
        m_source->setFormat(asked);
    }
    m_source->setFrameCallback([this](const unsigned char* bytes, int frameWidth, int frameHeight) {
        onSourceFrame(bytes, frameWidth, frameHeight);
    });
    createView();
    m_grabbing = true;
    m_style = DScap_Preview;
    return true;
}

// Stops the stream and removes the view but keeps the source and the mode, so that BuildPreview()
// can carry on with the same device.
bool TDScapPanel::TearPreview() {
    if (!m_source)
        return false;
    m_source->stop();
    m_grabbing = false;
    delete m_view;
    return true;
}

void TDScapPanel::FreePlayer() {
    // Stopped before the files are closed, since onSourceFrame() writes to them from the frame
    // thread.
    if (m_source)
        m_source->stop();
    m_grabbing = false;
    m_capturing = false;
    // Whatever ends the stream also finishes the files it was writing.
    m_captureWriter.close();
    m_recorder.Stop();
    m_source.reset();
    {
        std::lock_guard lock(m_shownGuard);
        // A showNewest() call still queued then finds nothing to paint, and GetData() cannot hand
        // out a picture of the old stream.
        m_shown.clear();
    }
    if (m_player) {
        // The player was given the view in Open(), so it is closed before the view is deleted.
        m_player->close();
        m_player.reset();
    }
    delete m_view;
    delete m_positionTimer;
    // Cleared because this method can run twice in a row, as in CaptureVideo_Stop(), and must not
    // delete the timer again.
    m_positionTimer = nullptr;
    m_style = DScap_None;
    m_videoIndex = -1;
    m_audioIndex = -1;
}

bool TDScapPanel::DSDevice_Play() {
    if (m_style != DScap_Preview || !m_source)
        return false;
    // A stream that already runs counts as success and is not started again.
    if (!m_source->isRunning() && !m_source->start())
        return false;
    if (m_autoVideoSize)
        fitToVideo();
    return true;
}

bool TDScapPanel::DSDevice_Pause() {
    if (m_style != DScap_Preview || !m_source)
        return false;
    // The device stays open and m_shown keeps the last frame, so stills still work while paused.
    m_source->stop();
    return true;
}

bool TDScapPanel::SetVideoSize(bool setFormat, int width, int height, const QString& subtype) {
    // Refused during an MPEG-4 recording, because that file was opened for the current frame size.
    if (m_style != DScap_Preview || VideoRecodeing() || !m_source)
        return false;
    const bool wasRunning = m_source->isRunning();
    TearPreview();
    if (!BuildPreview(setFormat, width, height, subtype))
        return false;
    if (wasRunning)
        m_source->start();
    if (m_autoVideoSize)
        fitToVideo();
    return true;
}

void TDScapPanel::RefreshDS() {
    if (m_style != DScap_Preview || VideoRecodeing() || !m_view)
        return;
    TearPreview();
    // With the first argument false the 640 and 480 are not used, and the device keeps its format.
    BuildPreview(false, 640, 480, QString());
}

bool TDScapPanel::DeviceOpened() const {
    return m_style == DScap_Preview && m_view;
}

int TDScapPanel::GetVideoWidth() const {
    if (m_style == DScap_File)
        return GetFileVideoWidth();
    // This is the device's current format, not the size last asked for, which the device may have
    // refused.
    if ((m_style == DScap_Preview || m_style == DScap_Capture) && m_source)
        return m_source->device().format().width;
    return 0;
}

int TDScapPanel::GetVideoHeight() const {
    if (m_style == DScap_File)
        return GetFileVideoHeight();
    if ((m_style == DScap_Preview || m_style == DScap_Capture) && m_source)
        return m_source->device().format().height;
    return 0;
}

int TDScapPanel::GetAvgTimePerFrame() const {
    if (m_style != DScap_Preview || !m_source)
        return 0;
    return int(m_source->device().format().frameTime);
}

void TDScapPanel::createView() {
    if (!m_view) {
        m_view = new VideoView(this);
        m_view->show();
    }
    placeView();
}

void TDScapPanel::placeView() {
    if (m_view)
        m_view->setGeometry(contentsRect());
}

void TDScapPanel::OnPanelSizeChange(QObject* /*sender*/) {
    placeView();
}

void TDScapPanel::RefreshPanel() {
    placeView();
}

void TDScapPanel::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    placeView();
}

void TDScapPanel::fitToVideo() {
    const int width = GetVideoWidth();
    const int height = GetVideoHeight();
    const QMargins margins = contentsMargins();
    resize(width + 2 * frameWidth() + margins.left() + margins.right(),
           height + 2 * frameWidth() + margins.top() + margins.bottom());
    // Called here as well because a resize to the size the panel already has sends no resize
    // event.
    placeView();
}

// ---- frames ----

void TDScapPanel::onSourceFrame(const unsigned char* bytes, int width, int height) {
    // The source checked the length against the size; the work buffer is sized from the frame itself.
    const std::size_t length = std::size_t(width) * std::size_t(height) * 3;
    // The capture file gets the source's own pixels. What BufferNotify() draws goes into the copy
    // below, so it reaches the view and the stills but not this file.
    if (m_capturing.load())
        m_captureWriter.addFrame(bytes, width, height);
    // The source's bytes are const and BufferNotify() works in place, hence the copy.
    m_work.assign(bytes, bytes + length);
    if (m_grabbing.load())
        BufferNotify(m_work.data(), int(length), width, height);
    {
        std::lock_guard lock(m_shownGuard);
        // Swapping keeps the guard short and gives m_work the previous buffer, whose memory the
        // next frame reuses.
        m_shown.swap(m_work);
        m_shownWidth = width;
        m_shownHeight = height;
    }
    // Only the frame that finds the flag down posts a call. If three frames arrive before the main
    // thread gets to it, one call is queued and it paints the third.
    if (!m_repaintQueued.exchange(true))
        m_mainThreadCalls.post([this] { showNewest(); });
}

void TDScapPanel::showNewest() {
    // Lowered before the frame is read, so a frame stored later posts its own call. Lowered
    // afterwards, a frame arriving in between would post nothing and could stay unpainted.
    m_repaintQueued = false;
    QImage picture;
    {
        std::lock_guard lock(m_shownGuard);
        if (m_shown.empty())
            return;
        // This QImage borrows the bytes of m_shown, so the flipped picture is made under the
        // guard. The row length is given because frame rows are not padded, while QImage would
        // otherwise assume rows aligned to four bytes.
        picture = QImage(m_shown.data(), m_shownWidth, m_shownHeight, m_shownWidth * 3, QImage::Format_BGR888)
                      .mirrored(false, true);
    }
    if (m_view)
        m_view->showPicture(picture);
}

// Returns -2 while no preview is grabbing, which includes a capture, -1 before the first frame,
// and otherwise the bytes GetData() needs.
int TDScapPanel::GetDataSize() const {
    if (!m_grabbing.load())
        return -2;
    std::lock_guard lock(m_shownGuard);
    return m_shown.empty() ? -1 : int(StillSampleBytes(m_shownWidth, m_shownHeight));
}

bool TDScapPanel::GetData(int size, unsigned char* buffer, int& width, int& height) const {
    if (m_style != DScap_Preview || !m_source || !buffer)
        return false;
    std::lock_guard lock(m_shownGuard);
    // The sign is tested before the cast, which would turn -1 into a huge size and let any frame
    // pass.
    if (m_shown.empty() || size < 0 || StillSampleBytes(m_shownWidth, m_shownHeight) > std::size_t(size))
        return false;
    CopyToStillSample(m_shown.data(), m_shownWidth, m_shownHeight, buffer);
    width = m_shownWidth;
    height = m_shownHeight;
    return true;
}

bool TDScapPanel::CaptureStillImage(const QString& file) {
    // Outside the preview the picture comes from the media player, so during a capture this
    // returns false.
    if (m_style != DScap_Preview)
        return GetCurrentImage(file);
    if (!m_source)
        return false;
    std::vector<unsigned char> frame;
    int width = 0;
    int height = 0;
    {
        std::lock_guard lock(m_shownGuard);
        // Copied so that the file is written without the guard, which would otherwise hold up the
        // frame thread at its swap.
        frame = m_shown;
        width = m_shownWidth;
        height = m_shownHeight;
    }
    return !frame.empty() && WriteStillBmp(file, frame.data(), width, height);
}

bool TDScapPanel::GetCurrentImage(const QString& file) {
    if (m_style != DScap_File || !m_player)
        return false;
    // A player with no current picture gives an empty DIB, and then no file is written.
    const QByteArray dib = PackedDib(m_player->currentImage());
    return !dib.isEmpty() &&
           SaveDIBImage(file, int(dib.size()), reinterpret_cast<const unsigned char*>(dib.constData()));
}

// ---- MPEG-4 recording ----

bool TDScapPanel::CaptureVideoEx_Start(const QString& file, int /*unused*/) {
    if (m_style != DScap_Preview || VideoRecodeing())
        return false;
    // The size is fixed here for the whole file, which is why SetVideoSize() and the format dialog
    // are refused while it records.
    return m_recorder.Start(file, GetVideoWidth(), GetVideoHeight());
}

bool TDScapPanel::CaptureVideoEx_Stop() {
    if (m_style != DScap_Preview || !VideoRecodeing())
        return false;
    return m_recorder.Stop();
}

// ---- capture to file ----

bool TDScapPanel::InitCapture(const QString& file, int videoIndex, int audioIndex, int width, int height) {
    // Replaces a preview with a capture on a newly opened source. The order matters: the format is
    // set, the file is opened to match it, then the callback and the capturing flag are in place
    // before the stream starts. A failure after the preview is released ends in DScap_None.
    if (m_style != DScap_Preview)
        return false;
    FreePlayer();
    auto device = Link_VideoCapDevice(videoIndex);
    if (!device)
        return false;
    m_source = std::make_unique<CaptureSource>(std::move(device));
    m_source->setNotifyReceiver(this);
    m_videoIndex = m_lastVideoIndex = videoIndex;
    // Sound is not captured: the capture runs without it, as with a sound device that cannot be added.
    m_audioIndex = m_lastAudioIndex = -1;
    Q_UNUSED(audioIndex);
    CaptureFormat asked = m_source->device().format();
    asked.width = width;
    asked.height = height;
    m_source->setFormat(asked);
    m_recordFileName = file;
    GetVideoCompressor(m_videoCompressIndex);
    GetAudioCompressor(m_audioCompressIndex);
    // Reads the format back from the device, so the file matches what the device accepted and not
    // what was asked.
    if (!openCaptureFile(m_captureWriter, file, m_source->device().format(), m_videoCompressor)) {
        FreePlayer();
        return false;
    }
    m_captureFrames = 0;
    m_source->setFrameCallback([this](const unsigned char* bytes, int frameWidth, int frameHeight) {
        onSourceFrame(bytes, frameWidth, frameHeight);
    });
    createView();
    // Raised before the start so that the first frame is already written.
    m_capturing = true;
    if (!m_source->start()) {
        FreePlayer();
        return false;
    }
    m_style = DScap_Capture;
    return true;
}

bool TDScapPanel::CaptureVideo_Start(const QString& file, int audioIndex, int width, int height) {
    if (m_style != DScap_Preview || m_videoIndex == -1)
        return false;
    // The index is passed by value, so it survives the reset to -1 that FreePlayer() makes inside.
    return InitCapture(file, m_videoIndex, audioIndex, width, height);
}

void TDScapPanel::FreeCapture() {
    if (m_style != DScap_Capture || !m_source)
        return;
    // The stream ends before the writer is closed, and the frame count is taken while the file is
    // still open. The source itself is left for FreePlayer() to release.
    m_source->stop();
    m_capturing = false;
    m_captureFrames = m_captureWriter.frameCount();
    m_captureWriter.close();
    delete m_view;
    m_style = DScap_None;
}

// Finishes the file, then reopens the preview with the settings of the last InitPreview() and
// starts it. False can therefore mean that the capture ended but the preview did not come back.
bool TDScapPanel::CaptureVideo_Stop() {
    if (m_style != DScap_Capture)
        return false;
    FreeCapture();
    FreePlayer();
    if (!InitPreview(m_lastVideoIndex, m_lastAudioIndex, m_previewSetFormat, m_previewWidth, m_previewHeight,
                     m_previewSubtype))
        return false;
    return DSDevice_Play();
}

void TDScapPanel::OnFGNOTIFY() {
    if (!m_source)
        return;
    while (const auto event = m_source->takeEvent()) {
        if (*event != CaptureEvent::DeviceLost)
            continue;
        // A lost device ends the stream: a capture is torn down as on an abort, and every file is finished.
        if (m_style == DScap_Capture)
            FreeCapture();
        FreePlayer();
        // Leaves at once because FreePlayer() has destroyed the source that the loop condition
        // reads.
        return;
    }
}

bool TDScapPanel::event(QEvent* event) {
    // The source and the player report through their own Qt event types. Their handlers then take
    // the waiting events themselves.
    if (event->type() == CaptureSource::NotifyEventType) {
        OnFGNOTIFY();
        return true;
    }
    if (event->type() == MediaPlayer::NotifyEventType) {
        OnFilePlayOver();
        return true;
    }
    return QFrame::event(event);
}

// ---- media-file player ----

bool TDScapPanel::Open() {
    // Checked before anything is released, so a bad file name leaves a running preview or file
    // untouched.
    if (m_fileName.isEmpty() || !QFileInfo(m_fileName).isFile())
        return false;
    FreePlayer();
    m_player = std::make_unique<MediaPlayer>();
    createView();
    m_player->setView(m_view);
    m_player->setNotifyReceiver(this);
    if (!m_player->open(m_fileName)) {
        // Nothing half made stays behind: the panel is in DScap_None.
        FreePlayer();
        return false;
    }
    m_player->setLooping(m_loop);
    m_duration = m_player->durationSeconds();
    m_position = 0;
    m_style = DScap_File;
    if (m_trackBar) {
        // While the guard is down, value changes made here are not taken as a user's seek by
        // F_FileTrackBarOnChange().
        m_trackBarGuard = false;
        m_trackBar->setMaximum(int(m_duration));
        m_trackBar->setMinimum(0);
        m_trackBar->setValue(0);
        m_trackBarGuard = true;
    }
    m_positionTimer = new QTimer(this);
    m_positionTimer->setInterval(PositionTimerMs);
    connect(m_positionTimer, &QTimer::timeout, this, &TDScapPanel::FileOnTimer);
    m_positionTimer->start();
    return true;
}

bool TDScapPanel::Play() {
    if (m_style != DScap_File || !m_player)
        return false;
    m_player->run();
    // Pause() and Stop() halt the position timer, so it has to be started again here.
    if (!m_positionTimer->isActive())
        m_positionTimer->start();
    if (m_autoVideoSize)
        fitToVideo();
    return true;
}

bool TDScapPanel::Pause() {
    if (m_style != DScap_File || !m_player)
        return false;
    m_player->pause();
    m_positionTimer->stop();
    return true;
}

bool TDScapPanel::Stop() {
    if (m_style != DScap_File || !m_player)
        return false;
    m_player->stop();
    m_positionTimer->stop();
    // The guard is up here, so a changed value runs F_FileTrackBarOnChange(), which also moves the
    // player to that position.
    if (m_trackBar)
        m_trackBar->setValue(m_trackBar->minimum());
    return true;
}

bool TDScapPanel::Close() {
    if (m_style != DScap_File || !m_player)
        return false;
    m_player->stop();
    FreePlayer();
    return true;
}

bool TDScapPanel::SetPlaySpeed(float rate) {
    if (m_style != DScap_File || !m_player)
        return false;
    return m_player->setRate(double(rate));
}

bool TDScapPanel::GetAudioVolume(int& volume) const {
    if (!m_player)
        return false;
    const auto hundredthsDb = m_player->volume();
    // Without a volume to report, the caller's variable stays as it was.
    if (!hundredthsDb)
        return false;
    volume = VolumeFromHundredthsDb(*hundredthsDb);
    return true;
}

bool TDScapPanel::SetAudioVolume(int volume) {
    return m_player && m_player->setVolume(VolumeToHundredthsDb(volume));
}

int TDScapPanel::GetFileVideoWidth() const {
    if (m_style != DScap_File || !m_player)
        return 0;
    // An open file with no picture size still reports 1; 0 is kept for no open file.
    return std::max(1, m_player->videoSize().width());
}

int TDScapPanel::GetFileVideoHeight() const {
    if (m_style != DScap_File || !m_player)
        return 0;
    return std::max(1, m_player->videoSize().height());
}

void TDScapPanel::FileOnTimer() {
    if (m_style != DScap_File || !m_player)
        return;
    m_position = m_player->positionSeconds();
    if (m_loop && m_position == m_duration) {
        m_position = 0;
        m_player->seek(0);
        m_player->run();
        if (m_autoVideoSize)
            fitToVideo();
    }
    if (m_trackBar) {
        // The bar holds whole seconds. Without the guard, a tick at 7.4 seconds would set it to 7
        // and seek the player back to 7.
        m_trackBarGuard = false;
        m_trackBar->setValue(int(m_position));
        m_trackBarGuard = true;
    }
}

void TDScapPanel::F_FileTrackBarOnChange(int value) {
    // Accepts only changes made while the guard is up, so the panel's own guarded updates do not
    // seek.
    if (!m_trackBarGuard || !m_player || m_style != DScap_File)
        return;
    m_trackBarGuard = false;
    m_position = value;
    m_player->seek(m_position);
    m_trackBarGuard = true;
}

void TDScapPanel::OnFilePlayOver() {
    if (m_style != DScap_File || !m_player)
        return;
    // Takes events until none is left, and those other than completion are dropped.
    while (const auto event = m_player->takeEvent()) {
        if (*event != platform::video::MediaEvent::Complete)
            continue;
        // Stopped first, so the file rests at its start instead of running on from there.
        if (!m_loop)
            m_player->stop();
        m_player->seek(0);
    }
}

// ---- dialogs and device controls ----

bool TDScapPanel::Show_WDMCaptureDialog_Pin() {
    if (m_style != DScap_Preview || VideoRecodeing() || !F_HasWDMCaptureDialog_Pin())
        return false;
    const bool wasRunning = m_source->isRunning();
    // The stream and view are taken down while the dialog is open, but the source stays so that
    // the dialog can query its device.
    TearPreview();
    // A cancelled dialog gives no format, and the device keeps the one it had.
    if (const auto chosen = RunFormatDialog(m_source->device(), parentWidget() ? parentWidget() : this))
        m_source->setFormat(*chosen);
    // False keeps the format just chosen; the sizes passed are not applied.
    if (!BuildPreview(false, 640, 480, QString()))
        return false;
    if (wasRunning)
        m_source->start();
    if (m_autoVideoSize)
        fitToVideo();
    return true;
}
