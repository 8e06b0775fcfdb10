#pragma once

#include "platform/video/player/videoview.h"
#include "desktop/ui/panel.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QSlider>

#include <functional>
#include <memory>

class QTimer;

namespace platform::video {
class MediaPlayer;
} // namespace platform::video

enum NyMediaFileStreamStyle { DSfile_None, DSfile_File };

using TFileTrackPositionChangeEvent = std::function<void(QObject* Sender, int pos)>;

// A panel that plays one media file and shows its picture in a video window
// placed inside it: fitted with its aspect kept, or scaled. An optional track
// bar follows the play position every 200 ms and seeks when moved by hand.
// The player's end-of-stream arrives as event 1037. Main thread only.
class TNyMediaPlayer : public TPanel {
    Q_OBJECT
public:
    static constexpr int PlayOverMessage = 1037;

    explicit TNyMediaPlayer(QWidget* parent = nullptr);
    ~TNyMediaPlayer() override;

    QString FileName() const { return FFileName; }
    void SetF_FileName(const QString& fileName) { FFileName = fileName; }
    bool Loop() const { return FLoop; }
    void SetF_Loop(bool loop) { FLoop = loop; }
    bool FullScreen() const { return FFullScreen; }
    void SetF_FullScreen(bool fullScreen);
    bool AutoVideoSize() const { return FAutoVideoSize; }
    void SetF_AutoVideoSize(bool autoVideoSize);
    float PlayVideoSize() const { return FPlayVideoSize; }
    // Values equal to the current one or below 0.001 are ignored.
    void SetF_PlayVideoSize(float size);
    float PlaySpeed() const { return FPlaySpeed; }
    // Values equal to the current one, below 0.001 or above 2 are ignored.
    void SetF_PlaySpeed(float speed);
    QSlider* FileTrackBar() const { return FFileTrackBar; }
    void SetF_FileTrackBar(QSlider* trackBar);
    NyMediaFileStreamStyle StreamStyle() const { return FStreamStyle; }
    double Duration() const { return FDuration; }
    double CurrentPosition() const { return FCurrentPosition; }

    TFileTrackPositionChangeEvent OnFileTrackPositionChange;
    TNotifyEvent OnStartPlay, OnEndPlay;

    // Opens FileName, stopped. A name that is no existing file gives false and
    // leaves the file open before as it was; a file that cannot be played
    // closes it and gives false.
    bool Open();
    bool Play();
    bool Pause();
    // Stops without a seek; the track bar goes to its minimum.
    bool Stop();
    bool Close();
    void InitPlayer() { FreePlayer(); }
    void FreePlayer();
    bool SetPlaySpeed(float rate);
    // Volume in percent, 0 to 100; false without sound.
    bool GetAudioVolume(int& volume) const;
    bool SetAudioVolume(int volume);
    int GetFileVideoWidth() const;
    int GetFileVideoHeight() const;
    int GetVideoWidth() const;
    int GetVideoHeight() const;
    // The duration in whole seconds; -1 without a file.
    int GetVideoTime() const;
    bool Opened() const;
    bool isPlaying() const;
    void OnPanelSizeChange(QObject* Sender);
    void RefreshPanel() { OnPanelSizeChange(nullptr); }
    // The picture on screen, 24 bits per pixel.
    bool GetCurrentImage(QImage& bitmap) const;
    platform::video::VideoView* VideoWindow() const { return FVideoWindow; }

    // Writes a device-independent bitmap (header, palette, pixels: its first
    // size bytes) as a BMP file; false when the file cannot be written or the
    // bitmap is shorter than size.
    static bool SaveDIBImage(const QString& fileName, quint32 size, const QByteArray& dib);
    static quint16 DibNumColors(const QByteArray& header);
    static quint16 PaletteSize(const QByteArray& header);
    // Where the video window goes in a client area: fitted (aspect kept) or
    // scaled, centred; sizes in 32-bit floating point, fractions dropped.
    static QRect VideoPlacement(QSize client, QSize video, bool autoVideoSize, float playVideoSize);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void F_FileTrackBarOnChange(QObject* Sender);
    void FileOnTimer(QObject* Sender);
    void OnFilePlayOver();
    void PlaceVideoWindow();
    void SetTrackBarQuietly(const std::function<void(QSlider&)>& change);

    std::unique_ptr<platform::video::MediaPlayer> FPlayer;
    QPointer<platform::video::VideoView> FVideoWindow;
    QWidget* FClientArea = nullptr;
    NyMediaFileStreamStyle FStreamStyle = DSfile_None;
    double FDuration = 0;
    double FCurrentPosition = 0;
    QString FFileName;
    bool FLoop = true;
    bool FAutoVideoSize = true;
    float FPlayVideoSize = 1.0f;
    bool FFullScreen = false;
    float FPlaySpeed = 1.0f;
    std::unique_ptr<QTimer> FPositionTimer;
    bool FTrackBarGuard = true;
    QPointer<QSlider> FFileTrackBar;
    QMetaObject::Connection FTrackBarConnection;
};
