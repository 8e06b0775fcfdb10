#pragma once

#include "camlet/control/framesink.h"
#include "camlet/control/motiondetector.h"
#include "camlet/control/motionscore.h"
#include "camlet/control/picturedisplay.h"
#include "camlet/control/picturesize.h"
#include "camlet/control/picturesource.h"
#include "camlet/media/mp4codec.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TGuardedROI;

// The way of every received frame through the control: the decoder, set up again when the picture size changes;
// the newest picture, decoded straight into the 32-bit top-down form the display paints (libswscale's fast
// conversion at the stream's size), with the region overlay drawn in, and offered to the display (with the part of
// it the display shows and where, as the display gave them for this picture) and to the recorder together with its
// size and sequence number; and, while a recording runs, the motion score on the decoder's luma against a
// reference. A picture is made only while the display shows pictures or a recording runs; otherwise frames are
// only decoded (a stream's frames depend on one another) and the newest picture is none. A picture is made when
// first needed. The next frame is drawn into the newest picture's own pixels once every one who wants it has taken
// it (the display's paint while pictures are shown, the recorder while one runs) and no snapshot holds it any more;
// it is handed out by none while it is drawn. That keeps one picture a stream while the display keeps up. Otherwise
// the frame goes into a second picture, kept as a spare while frames keep coming faster than they are taken, so that
// the newest is never withheld from one who has not had it.
//
// Threads: ProcessVideoFrame runs on the receiver thread (TFrameSink). NewestPicture and ShownPicture may be called
// from any thread (TPictureSource, TShownPictureSource). Init, Uninit, ForgetPictureSize and SetRecording run on the
// main thread, the first three only while no receiver runs. PictureSize and Motion's getters may be read anywhere.
// The newest-picture guard is held only to swap or share pictures, never while decoding or drawing.
class TFramePipeline final : public TFrameSink, public TPictureSource, public TShownPictureSource {
public:
    // display is told of each new picture; regionMasks draws the overlay into it. Both outlive the pipeline.
    TFramePipeline(TPictureDisplay& display, TGuardedROI& regionMasks);
    ~TFramePipeline() override;
    TFramePipeline(const TFramePipeline&) = delete;
    TFramePipeline& operator=(const TFramePipeline&) = delete;

    // From Init to Uninit frames are decoded; before Init and after Uninit they are dropped. Both forget the
    // newest picture and the picture size, so that the next frame sets the decoder up afresh.
    void Init();
    void Uninit();
    // A new stream follows: the picture size reads 0 x 0 and the next frame sets the decoder up afresh.
    void ForgetPictureSize();
    // While a recording runs, the motion of every picture is scored.
    void SetRecording(bool recording);

    // The size the last frame's header gave; 0 x 0 until the first frame after Init or ForgetPictureSize.
    TPictureSize PictureSize() const { return Size; }
    TMotionDetector& Motion() { return Motion_; }
    const TMotionDetector& Motion() const { return Motion_; }

    // A frame that does not decode (or whose size the codec refuses) changes no picture: the newest picture
    // stays, with its own size. Sizes outside 1..720 x 1..576 are ignored.
    void ProcessVideoFrame(const unsigned char* payload, int length, int width, int height) override;
    TPictureSnapshot NewestPicture() const override;
    TShownSnapshot ShownPicture() const override;
    QRect ShownTarget() const override;

private:
    // Pictures to draw into, with at most one spare kept for the next frame.
    class TPicturePool {
    public:
        // A picture of this size to draw into; null when memory runs out.
        QImage Take(QSize size);
        // Keeps a picture for reuse when it is worth more than the spare held.
        void Give(QImage picture);
        void Clear() { Spare = QImage(); }

    private:
        QImage Spare;
    };

    // A picture of this size to draw into: the newest one when every one who wants it (the display when showing, the
    // recorder when recording) has taken it and no snapshot holds it (it is then handed out by none until published
    // or put back), else one from the pool; null when memory runs out.
    QImage TakePictureToDraw(QSize size, bool showing, bool recording);
    // Gives the newest picture back as it was, when picture is it: the frame drawn into it did not decode. Whether a
    // paint came meanwhile, which then left the panel as it was.
    bool PutBackNewest(QImage picture);
    // Makes picture (none: no picture) the newest, shown as the display asked; the one it replaces goes to the pool.
    void Publish(QImage picture, const TShownGeometry& shown);
    void DropPictures();

    TPictureDisplay& Display;
    TGuardedROI& RegionMasks;
    TMotionDetector Motion_;
    std::atomic<bool> Ready{false};
    std::atomic<bool> Recording{false};
    std::atomic<TPictureSize> Size{};

    // The receiver thread's own (the main thread's while no receiver runs).
    TMP4Codec Decoder;
    TLumaGrid Lumas;
    TPicturePool Pictures;
    // The newest picture is the last decoded frame's, not one from before frames went unseen.
    bool NewestIsCurrent = false;

    mutable std::mutex NewestGuard;
    QImage Newest;         // guarded by NewestGuard
    TShownSnapshot Shown;  // guarded by NewestGuard; BeingDrawn while Newest is taken to draw into
    uint64_t Sequence = 0; // guarded by NewestGuard
    // Whether the newest picture has been taken by a paint, and by the recorder; whether a paint came while it was
    // taken to draw into. Guarded by NewestGuard.
    mutable bool NewestPainted = false;
    mutable bool NewestRecorded = false;
    mutable bool PaintedWhileDrawn = false;
};
