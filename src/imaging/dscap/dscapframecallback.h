#pragma once

#include "camlet/media/point.h"
#include "imaging/dscap/dscapmotionmasks.h"
#include "imaging/dscap/dscapmp4recorder.h"
#include "imaging/dscap/dscapnoisefilter.h"
#include "imaging/vtroi.h"

#include <QImage>
#include <QObject>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What the capture panel does with every previewed frame, in place and in a
// fixed order (BufferNotify): the bouncing no-signal logo, motion detection
// against a reference frame (optionally inside one of four masks), noise
// removal, the region outline, the host's overlay, the MPEG-4 recording and
// the host's notification; and the drawing operations a host uses in its
// handlers.
//
// Frame sizes come from the frame itself and are checked against its length:
// the reference and the noise history are sized to the frame, so any frame
// the capture layer delivers is compared whole.
//
// Threads: BufferNotify(), ApplyFullRemoveNoise(), CaptureVideoEx_AddFrame()
// and the four events run on the frame thread, one frame at a time. The
// panel's thread hands requests over through atomics the frame thread reads
// at its next frame (OpenMoveDetect, CloseMoveDetect, the noise setters), and
// the masks and the recording through their own guards, which it holds only
// while it swaps or tears them down. The public MoveDetect_ settings and
// RecordVideo_MaxFileSize are atomics a host may write at any time. The event
// handlers are set while no frame thread runs.
class TDScapFrameCallback {
public:
    using TDScapBufferNotifyEvent =
        std::function<void(QObject* Sender, unsigned char* Buffer, int blen, int wl, int hl)>;
    using TDScapMoveDetectNotifyEvent = std::function<void(QObject* Sender, int value)>;
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TDScapFrameCallback(QObject* sender);
    virtual ~TDScapFrameCallback();
    TDScapFrameCallback(const TDScapFrameCallback&) = delete;
    TDScapFrameCallback& operator=(const TDScapFrameCallback&) = delete;

    // Works on one frame of width x height bottom-up BGR pixels; a frame whose
    // length is below width x height x 3 is left alone.
    void BufferNotify(unsigned char* buffer, int length, int width, int height);

    // The next frame becomes the reference and detection starts / stops.
    void OpenMoveDetect() { m_takeReference = true; }
    void CloseMoveDetect() { m_stopDetect = true; }
    bool UpdateMaskImage(int index, const QString& file) { return m_masks.Update(index, file); }
    bool ChangeMaskImageSize(int index, int width, int height) { return m_masks.Stretch(index, width, height); }
    const TDScapMotionMasks& Masks() const { return m_masks; }

    void ApplyFullRemoveNoise(unsigned char* buffer, int length);
    bool FullFilter_RemoveNoise() const { return m_removeNoise.load(); }
    void SetF_FullFilter_RemoveNoise(bool on);
    int FullFilter_RemoveNoiseLevel() const { return m_removeNoiseLevel.load(); }
    void SetF_FullFilter_RemoveNoiseLevel(int level);

    bool VideoRecodeing() const { return m_recorder.IsRecording(); }
    bool CaptureVideoEx_AddFrame(unsigned char* buffer, int length);

    void Draw_Dot(unsigned char* buffer, int width, int height, int x, int y, unsigned char red, unsigned char green,
                  unsigned char blue);
    void Draw_Line(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
                   unsigned char green, unsigned char blue);
    void Draw_Line2(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2);
    void Draw_Rectangle(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
                        unsigned char green, unsigned char blue);
    void Draw_Rectangle2(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2);
    void Draw_PolyLine(unsigned char* buffer, int width, int height, const TPoint* points, int count, unsigned char red,
                       unsigned char green, unsigned char blue);
    void Draw_PolyLine2(unsigned char* buffer, int width, int height, const TPoint* points, int count);
    void Draw_Polygon(unsigned char* buffer, int width, int height, const TPoint* points, int count, unsigned char red,
                      unsigned char green, unsigned char blue);
    void Draw_Polygon2(unsigned char* buffer, int width, int height, const TPoint* points, int count);
    void Draw_EllipseFill(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2,
                          unsigned char red, unsigned char green, unsigned char blue);
    void Draw_Ellipse(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, unsigned char red,
                      unsigned char green, unsigned char blue);
    void Draw_Arc(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
                  int y4, unsigned char red, unsigned char green, unsigned char blue);
    void Draw_Bmp(unsigned char* buffer, int width, int height, int x, int y, const QImage& bitmap);
    void Draw_BmpEx(unsigned char* buffer, int width, int height, int x, int y, const QImage& bitmap,
                    unsigned char keyRed, unsigned char keyGreen, unsigned char keyBlue);
    int Draw_BmpEx2(unsigned char* buffer, int width, int height, int x, int y, const QImage& bitmap,
                    unsigned char keyRed, unsigned char keyGreen, unsigned char keyBlue, float opacity);

    TDScapBufferNotifyEvent OnBufferNotify;
    TDScapBufferNotifyEvent OnOverLayer;
    TDScapMoveDetectNotifyEvent OnMoveDetectNotify;
    TNotifyEvent OnRecordVideoToMaxFileSizeNotify;

    std::atomic<int> MoveDetect_MaskIndex{-1};
    std::atomic<int> MoveDetect_Value{0};
    std::atomic<int> MoveDetect_Threshold{30};
    std::atomic<int> MoveDetect_AlarmValue{1000};
    std::atomic<bool> MoveDetect_DrawRect{true};
    std::array<std::atomic<unsigned char>, 3> MoveDetect_RectColor{0, 255, 0}; // red, green, blue
    std::atomic<int> MoveDetect_Interval{0};
    std::atomic<int> RecordVideo_MaxFileSize{200}; // megabytes
    std::atomic<int> DashPhase{0};
    std::atomic<int> DashPeriod{20};
    std::unique_ptr<TVtROI> PanelROI;
    QImage Logo; // set before the first frame; its pure blue pixels are transparent

    // Where the logo's top-left corner was drawn last (frame thread).
    QPoint LogoPosition() const { return {m_logoX, m_logoY}; }

protected:
    TDScapMp4Recorder m_recorder;

private:
    void bounceLogo(unsigned char* buffer, int width, int height);
    void detectMotion(unsigned char* buffer, int width, int height);
    std::int64_t compare(unsigned char* buffer, int width, int height, int* box);
    void takeReference(const unsigned char* buffer, int width, int height);

    QObject* m_sender;
    TDScapMotionMasks m_masks;
    TDScapNoiseFilter m_noise;

    std::atomic<bool> m_takeReference{false};
    std::atomic<bool> m_stopDetect{false};
    std::atomic<bool> m_noiseReset{false};
    std::atomic<bool> m_removeNoise{false};
    std::atomic<int> m_removeNoiseLevel{1};

    // Frame thread only.
    bool m_detecting = false;
    std::vector<unsigned char> m_reference;
    int m_referenceWidth = 0;
    int m_referenceHeight = 0;
    int m_skipCount = 0;
    int m_logoX = 0;
    int m_logoY = 0;
    int m_logoStepX = 1;
    int m_logoStepY = 1;
};
