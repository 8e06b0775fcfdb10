/*
 * Plays one media file inside a panel. Open creates the player, the video window and the position
 * timer; Play, Pause and Stop act on them, and FreePlayer takes them down again. On each timer
 * tick the position goes from the player to the track bar, while a move of the track bar by hand
 * goes back to the player as a seek. FTrackBarGuard separates the two directions: it is false
 * while the code itself moves the track bar. The end of the stream comes in through event() and
 * ends in a loop or in OnEndPlay.
 */
#include "desktop/ui/nymediaplayer.h"

#include "platform/video/dib/packeddib.h"
#include "platform/video/player/mediaplayer.h"

#include <QFileInfo>
#include <QResizeEvent>
#include <QTimer>

#include <limits>

using platform::video::MediaEvent;
using platform::video::MediaPlayer;
using platform::video::VideoView;

namespace {

// A number of the file (seconds) or of the host (a scale) as a whole count of the track bar or of pixels: the
// fraction dropped, held within 0 .. limit, as a file may claim any length (a stream scale of 0xFFFFFFFF gives
// over a hundred billion seconds) and a host any scale.
template <typename Real> int WholeWithin(Real value, int limit) {
    if (!(value > Real(0))) // also NaN
        return 0;
    // The limit is tested before the cast, as converting a value beyond the range of int is
    // undefined. With limit 100, 12.9 gives 12 and 250 gives 100.
    return value >= Real(limit) ? limit : int(value);
}

constexpr int kTrackBarMaximum = std::numeric_limits<int>::max();
// The largest size of a widget.
constexpr int kLargestVideoSide = 16777215;

} // namespace

TNyMediaPlayer::TNyMediaPlayer(QWidget* parent) : TPanel(parent) {
    SetColor(Qt::black);
    SetBorderStyle(bsSingle);
    SetBevelOuter(bvNone);
    // Clips the video window to the client area when it is larger than the panel.
    FClientArea = new QWidget(this);
    // Mouse events pass through this widget and its children to the panel, so the panel's mouse
    // handlers also work over the picture.
    FClientArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    FClientArea->setGeometry(ClientRect());
}

TNyMediaPlayer::~TNyMediaPlayer() {
    // In full screen the video window has no parent that would delete it, so it is deleted here.
    FreePlayer();
}

void TNyMediaPlayer::resizeEvent(QResizeEvent* event) {
    // Done before TPanel raises OnResize, so a handler finds the client area in its new size. The
    // video window is placed again by OnPanelSizeChange, not here.
    FClientArea->setGeometry(ClientRect());
    TPanel::resizeEvent(event);
}

QRect TNyMediaPlayer::VideoPlacement(QSize client, QSize video, bool autoVideoSize, float playVideoSize) {
    const int cw = client.width(), ch = client.height(), vw = video.width(), vh = video.height();
    // A zero side would end up as a divisor below.
    if (vw <= 0 || vh <= 0 || cw <= 0 || ch <= 0)
        return QRect();
    int w, h;
    if (autoVideoSize) {
        const float panelAspect = float(ch) / float(cw);
        const float videoAspect = float(vh) / float(vw);
        // Client 400 x 400, video 1600 x 900: 1.0 > 0.5625, so the width is the tighter side; w =
        // 400, h = 400 * 900 / 1600 = 225, placed at (0, 87).
        if (panelAspect > videoAspect) {
            w = cw;
            h = WholeWithin(float(cw) * float(vh) / float(vw), kLargestVideoSide);
        } else {
            h = ch;
            w = WholeWithin(float(ch) / videoAspect, kLargestVideoSide);
        }
    } else {
        w = WholeWithin(float(vw) * playVideoSize, kLargestVideoSide);
        h = WholeWithin(float(vh) * playVideoSize, kLargestVideoSide);
    }
    // The corner turns negative when the video is larger than the client: 640 x 480 in 400 x 300
    // starts at (-120, -90), so the middle of the picture shows.
    return QRect((cw - w) / 2, (ch - h) / 2, w, h);
}

void TNyMediaPlayer::PlaceVideoWindow() {
    // Needs an existing FVideoWindow; the callers see to that. The rectangle is relative to
    // FClientArea, which has the size of ClientRect().
    FVideoWindow->setGeometry(
        VideoPlacement(ClientRect().size(), QSize(GetVideoWidth(), GetVideoHeight()), FAutoVideoSize, FPlayVideoSize));
}

void TNyMediaPlayer::SetTrackBarQuietly(const std::function<void(QSlider&)>& change) {
    if (!FFileTrackBar)
        return;
    // A slider emits valueChanged from within setValue, and from within setMaximum when the new
    // range cuts its value. With the guard false, F_FileTrackBarOnChange returns at once and no
    // seek follows.
    FTrackBarGuard = false;
    change(*FFileTrackBar);
    FTrackBarGuard = true;
}

bool TNyMediaPlayer::Open() {
    // A mistyped name leaves what plays as it is.
    if (!QFileInfo(FFileName).isFile())
        return false;
    // From here the file open before is closed, whatever happens: a later Play must not play it in place of the one
    // asked for.
    FreePlayer();
    auto player = std::make_unique<MediaPlayer>();
    if (!player->open(FFileName))
        return false;
    // Handed over only after open succeeded, so a non-null FPlayer means an open file; Opened
    // relies on that.
    FPlayer = std::move(player);
    FStreamStyle = DSfile_File;

    FVideoWindow = new VideoView(FClientArea);
    // FPlayer and FStreamStyle must be set by now: the video size is read through both, and
    // without them it would be 0 x 0.
    PlaceVideoWindow();
    FVideoWindow->show();
    FPlayer->setView(FVideoWindow);
    FPlayer->setNotifyReceiver(this);
    // The speed set through SetF_PlaySpeed outlives the file and is applied to each one opened
    // later.
    FPlayer->setRate(FPlaySpeed);
    FDuration = FPlayer->durationSeconds();
    FCurrentPosition = 0;

    SetTrackBarQuietly([this](QSlider& trackBar) {
        // One step of the track bar is one second: a file of 95.7 seconds gives a maximum of 95.
        trackBar.setMaximum(WholeWithin(FDuration, kTrackBarMaximum));
        trackBar.setMinimum(0);
        trackBar.setValue(0);
    });

    FPositionTimer = std::make_unique<QTimer>();
    FPositionTimer->setInterval(200);
    connect(FPositionTimer.get(), &QTimer::timeout, this, [this] { FileOnTimer(FPositionTimer.get()); });
    // Runs from here on, even before Play; Pause and Stop halt it and Play starts it again.
    FPositionTimer->start();
    return true;
}

bool TNyMediaPlayer::Play() {
    if (!Opened())
        return false;
    FPlayer->run();
    if (OnStartPlay)
        OnStartPlay(this);
    // OnStartPlay may have closed the file.
    if (FPositionTimer && !FPositionTimer->isActive())
        FPositionTimer->start();
    return true;
}

bool TNyMediaPlayer::Pause() {
    if (!Opened())
        return false;
    FPlayer->pause();
    // The timer is created and dropped together with the player, so the check of Opened() covers
    // it too.
    FPositionTimer->stop();
    return true;
}

bool TNyMediaPlayer::Stop() {
    if (!Opened())
        return false;
    FPlayer->stop();
    FPositionTimer->stop();
    // Moving the track bar here is no seek by the operator.
    SetTrackBarQuietly([](QSlider& trackBar) { trackBar.setValue(trackBar.minimum()); });
    return true;
}

bool TNyMediaPlayer::Close() {
    if (!Opened())
        return false;
    FPlayer->stop();
    FreePlayer();
    return true;
}

void TNyMediaPlayer::FreePlayer() {
    // The window goes before the player that draws into it, and the QPointer turns null by itself.
    // With nothing open these steps have no effect, so callers need not check first. FDuration and
    // FCurrentPosition keep their last values.
    delete FVideoWindow;
    FPlayer.reset();
    FStreamStyle = DSfile_None;
    FPositionTimer.reset();
}

bool TNyMediaPlayer::Opened() const {
    return FPlayer != nullptr;
}

bool TNyMediaPlayer::isPlaying() const {
    return FPlayer && FPlayer->state() == MediaPlayer::State::Running;
}

void TNyMediaPlayer::SetF_FullScreen(bool fullScreen) {
    if (fullScreen == FFullScreen)
        return;
    FFullScreen = fullScreen;
    if (!FVideoWindow)
        return;
    if (fullScreen) {
        // Only a top-level window can fill the screen, so the video window leaves FClientArea for
        // that time.
        FVideoWindow->setParent(nullptr, Qt::Window);
        FVideoWindow->showFullScreen();
    } else {
        FVideoWindow->setParent(FClientArea);
        PlaceVideoWindow();
        // setParent hides a widget, so it has to be shown again.
        FVideoWindow->show();
    }
}

void TNyMediaPlayer::SetF_AutoVideoSize(bool autoVideoSize) {
    FAutoVideoSize = autoVideoSize;
    if (FVideoWindow && !FFullScreen)
        PlaceVideoWindow();
}

void TNyMediaPlayer::SetF_PlayVideoSize(float size) {
    if (size == FPlayVideoSize || size < 0.001f)
        return;
    FPlayVideoSize = size;
    // While AutoVideoSize is on, the scale is only stored; SetF_AutoVideoSize(false) then places
    // the window with it.
    if (FVideoWindow && !FFullScreen && !FAutoVideoSize)
        PlaceVideoWindow();
}

void TNyMediaPlayer::SetF_PlaySpeed(float speed) {
    if (speed == FPlaySpeed || speed < 0.001f || speed > 2.0f)
        return;
    FPlaySpeed = speed;
    if (FPlayer)
        FPlayer->setRate(speed);
}

void TNyMediaPlayer::SetF_FileTrackBar(QSlider* trackBar) {
    // Without this, moves of the former track bar would still arrive and seek to the value of the
    // new one. Before the first call the connection is empty and nothing happens.
    disconnect(FTrackBarConnection);
    FFileTrackBar = trackBar;
    if (trackBar)
        FTrackBarConnection =
            connect(trackBar, &QSlider::valueChanged, this, [this, trackBar] { F_FileTrackBarOnChange(trackBar); });
}

bool TNyMediaPlayer::SetPlaySpeed(float rate) {
    // Reaches the player only: FPlaySpeed stays as it is, so the next Open goes back to that
    // speed.
    return Opened() && FPlayer->setRate(rate);
}

bool TNyMediaPlayer::GetAudioVolume(int& volume) const {
    if (!FPlayer)
        return false;
    const std::optional<int> hundredthsDb = FPlayer->volume();
    if (!hundredthsDb)
        return false;
    // Maps -10000 .. 0 hundredths of a decibel to 0 .. 100: -2500 gives 7500 / 100 = 75. On false,
    // volume is left untouched.
    volume = (*hundredthsDb + 10000) / 100;
    return true;
}

bool TNyMediaPlayer::SetAudioVolume(int volume) {
    // The inverse of GetAudioVolume: 75 gives 7500 - 10000 = -2500. The range is not checked here.
    return FPlayer && FPlayer->setVolume(volume * 100 - 10000);
}

int TNyMediaPlayer::GetFileVideoWidth() const {
    return FPlayer ? FPlayer->videoSize().width() : 0;
}

int TNyMediaPlayer::GetFileVideoHeight() const {
    return FPlayer ? FPlayer->videoSize().height() : 0;
}

int TNyMediaPlayer::GetVideoWidth() const {
    return FStreamStyle == DSfile_File ? GetFileVideoWidth() : 0;
}

int TNyMediaPlayer::GetVideoHeight() const {
    return FStreamStyle == DSfile_File ? GetFileVideoHeight() : 0;
}

int TNyMediaPlayer::GetVideoTime() const {
    // A file shorter than one second gives 0, so -1 stays distinct.
    return FPlayer ? WholeWithin(FDuration, kTrackBarMaximum) : -1;
}

void TNyMediaPlayer::OnPanelSizeChange(QObject*) {
    if (!FVideoWindow || FFullScreen)
        return;
    PlaceVideoWindow();
}

bool TNyMediaPlayer::GetCurrentImage(QImage& bitmap) const {
    if (!FPlayer)
        return false;
    const QImage shown = FPlayer->currentImage();
    if (shown.isNull())
        return false;
    bitmap = shown.convertToFormat(QImage::Format_RGB888);
    return true;
}

void TNyMediaPlayer::FileOnTimer(QObject*) {
    if (!FPlayer)
        return;
    FCurrentPosition = FPlayer->positionSeconds();
    // Looping is also done in OnFilePlayOver; this branch acts only when the position read equals
    // the duration exactly.
    if (FLoop && FCurrentPosition == FDuration) {
        FCurrentPosition = 0;
        FPlayer->seek(0);
        FPlayer->run();
    }
    if (FFileTrackBar) {
        SetTrackBarQuietly(
            [this](QSlider& trackBar) { trackBar.setValue(WholeWithin(FCurrentPosition, kTrackBarMaximum)); });
        // Raised on every tick, even when the whole second is still the same.
        if (OnFileTrackPositionChange)
            OnFileTrackPositionChange(this, FFileTrackBar->value());
    }
}

void TNyMediaPlayer::F_FileTrackBarOnChange(QObject*) {
    if (!FTrackBarGuard || !FPlayer || !FFileTrackBar)
        return;
    // Held false during the seek, so a change of the track bar caused by it cannot seek again. It
    // is true again before the handler runs, so a handler that moves the track bar does cause a
    // seek.
    FTrackBarGuard = false;
    FCurrentPosition = FFileTrackBar->value();
    FPlayer->seek(FCurrentPosition);
    FTrackBarGuard = true;
    if (OnFileTrackPositionChange)
        OnFileTrackPositionChange(this, FFileTrackBar->value());
}

bool TNyMediaPlayer::event(QEvent* event) {
    // 1037 lies in the range Qt leaves to applications, which starts at QEvent::User (1000).
    if (event->type() == QEvent::Type(PlayOverMessage)) {
        OnFilePlayOver();
        return true;
    }
    return TPanel::event(event);
}

void TNyMediaPlayer::OnFilePlayOver() {
    // A handler of OnEndPlay may close or open a file; look at the player each time.
    while (FPlayer) {
        // Takes events until none is left, so one message can serve several; those other than
        // Complete are dropped.
        const std::optional<MediaEvent> event = FPlayer->takeEvent();
        if (!event)
            break;
        if (*event != MediaEvent::Complete)
            continue;
        // OnEndPlay is not raised while looping.
        if (FLoop) {
            FPlayer->seek(0);
        } else {
            // Stopped first, so the clock does not run on from the start.
            FPlayer->stop();
            FPlayer->seek(0);
            if (OnEndPlay)
                OnEndPlay(this);
        }
    }
}

quint16 TNyMediaPlayer::DibNumColors(const QByteArray& header) {
    return platform::video::DibNumColors(reinterpret_cast<const unsigned char*>(header.constData()),
                                         int(header.size()));
}

quint16 TNyMediaPlayer::PaletteSize(const QByteArray& header) {
    return platform::video::PaletteSize(reinterpret_cast<const unsigned char*>(header.constData()), int(header.size()));
}

bool TNyMediaPlayer::SaveDIBImage(const QString& fileName, quint32 size, const QByteArray& dib) {
    // Compared in 64 bits, so neither side is cut. The writer gets a bare pointer and cannot see
    // where the array ends.
    if (quint64(size) > quint64(dib.size()))
        return false;
    return platform::video::SaveDIBImage(fileName, int(size), reinterpret_cast<const unsigned char*>(dib.constData()));
}
