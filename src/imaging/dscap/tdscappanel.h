#pragma once

#include "imaging/dscap/dscapframecallback.h"
#include "imaging/devicedialogs/tdevicecontrolmembers.h"
#include "platform/capture/capturesource.h"
#include "platform/thread/windowthreadmailbox.h"
#include "platform/video/record/videofilewriter.h"

#include <QFrame>
#include <QPointer>
#include <QSlider>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QTimer;

namespace platform::video {
class MediaPlayer;
class VideoView;
} // namespace platform::video

enum DScapStreamStyle : unsigned char {
    DScap_None = 0,
    DScap_File = 1,
    DScap_Preview = 2,
    DScap_Capture = 3,
};

// The toolkit's capture panel: shows a live capture source in its client
// area and hands every previewed frame to its frame callback (motion
// detection, overlays, MPEG-4 recording, TDScapFrameCallback), captures the
// source to an AVI file, plays media files, and offers the device's crossbar,
// TV standard, picture adjustments and camera controls with the "Video
// Source", "Video Format" and "Video Crossbar" dialogs. It runs one stream at
// a time, which StreamStyle names. Failures are false results, -1 indexes or
// 0 sizes; nothing is raised. Sound is neither previewed nor captured.
//
// Threads: everything but the frame callback runs on the thread that created
// the panel (the main thread). The capture source's thread runs the frame
// callback and the capture writer; the panel stops and joins it before it
// tears down anything the thread uses. Frames reach the picture as the newest
// one only, one repaint in flight; device loss arrives as event 1038 and the
// player's end of stream as event 1037.
class TDScapPanel : public QFrame, public TDScapFrameCallback, public TDeviceControlMembers {
    Q_OBJECT
public:
    using DeviceOpener = std::function<std::unique_ptr<platform::capture::CaptureDevice>(int index)>;
    using TDScapBufferNotifyEvent = TDScapFrameCallback::TDScapBufferNotifyEvent;
    // A compressor's name is cut to this many characters in VideoCompressList.
    static constexpr int MaxCompressorNameLength = 79;

    explicit TDScapPanel(QWidget* owner = nullptr);
    ~TDScapPanel() override;

    // Stream style and properties.
    DScapStreamStyle StreamStyle() const { return m_style; }
    double Duration() const { return m_duration; }
    double CurrentPosition() const { return m_position; }
    QString FileName() const { return m_fileName; }
    void SetF_FileName(const QString& name) { m_fileName = name; }
    bool Loop() const { return m_loop; }
    void SetF_Loop(bool loop);
    QString RecordFileName() const { return m_recordFileName; }
    void SetF_RecordFileName(const QString& name) { m_recordFileName = name; }
    bool CapAudio() const { return m_capAudio; }
    void SetF_CapAudio(bool capAudio) { m_capAudio = capAudio; }
    bool AutoVideoSize() const { return m_autoVideoSize; }
    void SetF_AutoVideoSize(bool autoSize);
    const QStringList& VideoDeviceList() const { return m_videoDevices; }
    const QStringList& AudioDeviceList() const { return m_audioDevices; }
    int VideoDeviceIndex() const { return m_videoIndex; }
    int AudioDeviceIndex() const { return m_audioIndex; }
    const QStringList& VideoCompressList() const { return m_videoCompressors; }
    int VideoCompressIndex() const { return m_videoCompressIndex; }
    void SetF_VideoCompressIndex(int index);
    const QStringList& AudioCompressList() const { return m_audioCompressors; }
    int AudioCompressIndex() const { return m_audioCompressIndex; }
    void SetF_AudioCompressIndex(int index);
    QSlider* FileTrackBar() const { return m_trackBar; }
    void SetF_FileTrackBar(QSlider* bar);
    bool TrackBarGuard() const { return m_trackBarGuard; }

    // Replaces the enumeration behind Link_VideoCapDevice (tests, hosts with their own sources).
    void SetDeviceOpener(DeviceOpener opener) { m_opener = std::move(opener); }

    // Device lists and compressors.
    bool RefreshVideoDeviceList();
    bool RefreshAudioDeviceList();
    bool InitVideoCompress();
    bool InitAudioCompress();
    bool GetVideoCompressor(int index);
    bool GetAudioCompressor(int index);

    // Preview.
    bool InitPreview(int videoIndex, int audioIndex, bool setFormat, int width, int height, const QString& subtype);
    bool BuildPreview(bool setFormat, int width, int height, const QString& subtype);
    bool TearPreview();
    void FreePreview() { FreePlayer(); }
    void InitPlayer() { FreePlayer(); }
    void FreePlayer();
    bool DSDevice_Play();
    bool DSDevice_Pause();
    bool SetVideoSize(bool setFormat, int width, int height, const QString& subtype);
    void RefreshDS();
    bool DeviceOpened() const;
    int GetVideoWidth() const;
    int GetVideoHeight() const;
    int GetAvgTimePerFrame() const;
    void OnPanelSizeChange(QObject* sender);
    void RefreshPanel();

    // Capture to file.
    bool InitCapture(const QString& file, int videoIndex, int audioIndex, int width, int height);
    bool CaptureVideo_Start(const QString& file, int audioIndex, int width, int height);
    bool CaptureVideo_Stop();
    void FreeCapture();
    // Frames written by the running or last capture to file.
    qint64 CapturedFrameCount() const { return m_capturing.load() ? m_captureWriter.frameCount() : m_captureFrames; }

    // Media-file player.
    bool Open();
    bool Play();
    bool Pause();
    bool Stop();
    bool Close();
    bool SetPlaySpeed(float rate);
    bool GetAudioVolume(int& volume) const;
    bool SetAudioVolume(int volume);
    int GetFileVideoWidth() const;
    int GetFileVideoHeight() const;
    static int VolumeToHundredthsDb(int volume) { return volume * 100 - 10000; }
    static int VolumeFromHundredthsDb(int hundredthsDb) { return (hundredthsDb + 10000) / 100; }

    // MPEG-4 recording and stills.
    bool CaptureVideoEx_Start(const QString& file, int unused);
    bool CaptureVideoEx_Stop();
    bool CaptureStillImage(const QString& file);
    bool GetCurrentImage(const QString& file);
    // The last previewed frame as the still file holds it (dscapstills.h): bottom-up rows padded to four bytes.
    // GetDataSize is -2 without a preview and -1 before its first frame.
    int GetDataSize() const;
    bool GetData(int size, unsigned char* buffer, int& width, int& height) const;

    // Dialogs; the device controls are TDeviceControlMembers'. The Video for Windows dialogs have no
    // counterpart here and answer false.
    bool F_HasVfwCaptureDialog_Format() const { return false; }
    bool F_HasVfwCaptureDialog_Source() const { return false; }
    bool F_HasVfwCaptureDialog_Display() const { return false; }
    bool F_HasWDMPreviewDialog_Pin() const { return F_HasWDMCaptureDialog_Pin(); }
    bool Show_VfwCaptureDialog_Format() { return false; }
    bool Show_VfwCaptureDialog_Source() { return F_HasVfwCaptureDialog_Source(); }
    bool Show_VfwCaptureDialog_Display() { return F_HasVfwCaptureDialog_Display(); }
    bool Show_WDMPreviewDialog_Pin() { return F_HasWDMPreviewDialog_Pin(); }
    // "Video Format" (preview only, not while recording): the preview is rebuilt in the chosen format and runs
    // again when it ran before.
    bool Show_WDMCaptureDialog_Pin();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    platform::capture::CaptureSource* CaptureSourceOfPanel() const override {
        return m_grabbing.load() ? m_source.get() : nullptr;
    }
    QWidget* DialogOwnerOfPanel() override { return this; }

private:
    std::unique_ptr<platform::capture::CaptureDevice> Link_VideoCapDevice(int index);
    void onSourceFrame(const unsigned char* bytes, int width, int height);
    void showNewest();
    void fitToVideo();
    void placeView();
    void createView();
    void OnFGNOTIFY();
    void OnFilePlayOver();
    void FileOnTimer();
    void F_FileTrackBarOnChange(int value);

    DScapStreamStyle m_style = DScap_None;
    double m_duration = 0;
    double m_position = 0;
    QString m_fileName;
    bool m_loop = true;
    QString m_recordFileName;
    bool m_capAudio = true;
    bool m_autoVideoSize = false;
    QStringList m_videoDevices;
    QStringList m_audioDevices;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    int m_lastVideoIndex = -1;
    int m_lastAudioIndex = -1;
    QStringList m_videoCompressors{QStringLiteral("UnCompress")};
    int m_videoCompressIndex = 0;
    QStringList m_audioCompressors{QStringLiteral("UnCompress")};
    int m_audioCompressIndex = 0;
    QStringList m_videoCompressorHandlers; // handler of entry i + 1 of m_videoCompressors
    QString m_videoCompressor;             // handler of the chosen compressor, empty for none
    bool m_previewSetFormat = false;
    int m_previewWidth = 0;
    int m_previewHeight = 0;
    QString m_previewSubtype;
    DeviceOpener m_opener;

    // The "graph": the source and the picture. The device controls are reachable while the preview is built.
    std::unique_ptr<platform::capture::CaptureSource> m_source;
    QPointer<platform::video::VideoView> m_view;
    std::atomic<bool> m_grabbing{false};  // the frame callback runs on previewed frames
    std::atomic<bool> m_capturing{false}; // frames go to the capture writer
    platform::video::VideoFileWriter m_captureWriter;
    qint64 m_captureFrames = 0;

    // Frame thread: the frame being worked on. Guarded by m_shownGuard: the newest frame shown.
    std::vector<unsigned char> m_work;
    mutable std::mutex m_shownGuard;
    std::vector<unsigned char> m_shown;
    int m_shownWidth = 0;
    int m_shownHeight = 0;
    std::atomic<bool> m_repaintQueued{false};
    platform::thread::WindowThreadMailbox m_mainThreadCalls;

    // Player.
    std::unique_ptr<platform::video::MediaPlayer> m_player;
    QTimer* m_positionTimer = nullptr;
    QPointer<QSlider> m_trackBar;
    bool m_trackBarGuard = true;
};
