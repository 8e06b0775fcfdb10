#include "camlet/control/framepipeline.h"

#include "camlet/control/mappedpicture.h"
#include "camlet/control/picturedisplay.h"
#include "camlet/roi/guardedroi.h"

#include <utility>

static_assert(std::atomic<TPictureSize>::is_always_lock_free, "the picture size is read without a lock");

namespace {

// Pairs with the release in the reference count's decrement, which QImage reads relaxed in isDetached().
// ThreadSanitizer models no fences (GCC refuses them under it); that decrement runs inside Qt, which it does not
// see either, so there is nothing for it to pair.
void AcquireReleasedPixels() {
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
}

} // namespace

TFramePipeline::TFramePipeline(TPictureDisplay& display, TGuardedROI& regionMasks)
    : Display(display), RegionMasks(regionMasks) {}

TFramePipeline::~TFramePipeline() = default;

void TFramePipeline::Init() {
    DropPictures();
    Ready = true;
}

void TFramePipeline::Uninit() {
    Ready = false;
    DropPictures();
}

void TFramePipeline::ForgetPictureSize() {
    Size = TPictureSize{};
}

void TFramePipeline::SetRecording(bool recording) {
    Recording = recording;
}

void TFramePipeline::DropPictures() {
    Size = TPictureSize{};
    Pictures.Clear();
    NewestIsCurrent = false;
    QImage dropped;
    TShownSnapshot droppedShown;
    std::lock_guard guard(NewestGuard);
    dropped = std::exchange(Newest, QImage());
    droppedShown = std::exchange(Shown, TShownSnapshot{});
    ++Sequence;
    NewestPainted = false;
    NewestRecorded = false;
}

void TFramePipeline::ProcessVideoFrame(const unsigned char* payload, int length, int width, int height) {
    if (!Ready || !payload || length <= 0 || !FitsFrameBuffer(width, height)) {
        return;
    }
    const TPictureSize size{width, height};
    if (Size.load() != size) {
        Size = size;
        // A codec that fails stays closed: the decodes below fail and the newest picture stays.
        Decoder.InitMP4Codec(width, height);
    }
    const bool recording = Recording;
    const bool showing = Display.IsShowingPictures();
    QImage picture = recording || showing ? TakePictureToDraw(QSize(width, height), showing, recording) : QImage();
    // Asked before drawing: the display answers only once the paints that took the newest picture are done, which
    // orders their reads before these writes where ThreadSanitizer can see it (the reference count that makes them
    // safe is dropped inside Qt, which it does not see).
    const TShownGeometry shown = showing ? Display.ShownGeometry(width, height) : TShownGeometry{};
    TMP4Codec::TLumaPlane luma;
    if (!Decoder.DecodeToDisplay(reinterpret_cast<const char*>(payload), length, picture.bits(),
                                 int(picture.bytesPerLine()), picture.sizeInBytes(), recording ? &luma : nullptr,
                                 TMP4Codec::HurryUpFlag)) {
        // A paint while it was taken left the panel as it was, which a resize may have made anything: the display
        // paints the picture again.
        if (PutBackNewest(std::move(picture))) {
            Display.NewPictureReady();
        }
        return;
    }
    if (recording) {
        SampleStudioLuma(luma.Pixels, luma.Pitch, width, height, Lumas);
        Motion_.Score(Lumas);
    }
    if (picture.isNull()) {
        // No one sees this frame: the picture from before must not stand for it.
        if (NewestIsCurrent) {
            Publish(QImage(), TShownGeometry{});
            NewestIsCurrent = false;
        }
        return;
    }
    // Drawn before the picture is offered, so that the display and the recorder see it as the operator does.
    RegionMasks.DrawOverlay(TFrameView::TopDown(picture.bits(), width, height, picture.bytesPerLine(), 4));
    Publish(std::move(picture), shown);
    NewestIsCurrent = true;
    Display.NewPictureReady();
}

QImage TFramePipeline::TakePictureToDraw(QSize size, bool showing, bool recording) {
    QImage taken;
    {
        std::lock_guard guard(NewestGuard);
        const bool takenByAll = (!showing || NewestPainted) && (!recording || NewestRecorded);
        if (takenByAll && Newest.size() == size) {
            // Both references of ours are set aside, so that the picture reads as detached only when no snapshot
            // holds it.
            QImage candidate = std::exchange(Newest, QImage());
            Shown.Picture = QImage();
            if (candidate.isDetached()) {
                // The last snapshot let go of these pixels on its thread: its reads come before the writes here.
                AcquireReleasedPixels();
                Shown.BeingDrawn = true;
                PaintedWhileDrawn = false;
                taken = std::move(candidate);
            } else {
                Newest = std::move(candidate);
                Shown.Picture = Newest;
            }
        }
    }
    if (taken.isNull()) {
        return Pictures.Take(size);
    }
    // While the newest picture is taken as fast as frames come, it is the only one kept.
    Pictures.Clear();
    return taken;
}

bool TFramePipeline::PutBackNewest(QImage picture) {
    {
        std::lock_guard guard(NewestGuard);
        if (Shown.BeingDrawn) {
            Shown.BeingDrawn = false;
            Shown.Picture = picture;
            Newest = std::move(picture);
            return std::exchange(PaintedWhileDrawn, false);
        }
    }
    // A picture from the pool: the newest stays as it is.
    Pictures.Give(std::move(picture));
    return false;
}

QImage TFramePipeline::TPicturePool::Take(QSize size) {
    if (Spare.size() == size && Spare.isDetached()) {
        // The last snapshot let go of these pixels on its thread: its reads come before the writes here.
        AcquireReleasedPixels();
        return std::exchange(Spare, QImage());
    }
    // Rows with room for the decoder to convert straight into them; it writes every pixel.
    return MakeMappedPicture(size, TMP4Codec::DisplayPitch(size.width()));
}

void TFramePipeline::TPicturePool::Give(QImage picture) {
    // A spare that can be written now is kept over one still shared or of another size.
    if (!picture.isNull() && (Spare.isNull() || !Spare.isDetached() || Spare.size() != picture.size())) {
        Spare = std::move(picture);
    }
}

void TFramePipeline::Publish(QImage picture, const TShownGeometry& shown) {
    QImage previous;
    TShownSnapshot previousShown;
    {
        std::lock_guard guard(NewestGuard);
        ++Sequence;
        previousShown = std::exchange(Shown, TShownSnapshot{picture, shown.Source, shown.Target, Sequence});
        previous = std::exchange(Newest, std::move(picture));
        NewestPainted = false;
        NewestRecorded = false;
    }
    // The display's snapshot shares the picture: it is free again only once neither holds it.
    previousShown.Picture = QImage();
    Pictures.Give(std::move(previous));
}

TPictureSnapshot TFramePipeline::NewestPicture() const {
    std::lock_guard guard(NewestGuard);
    NewestRecorded = NewestRecorded || !Newest.isNull();
    return {Newest, Sequence};
}

TShownSnapshot TFramePipeline::ShownPicture() const {
    std::lock_guard guard(NewestGuard);
    NewestPainted = NewestPainted || !Shown.Picture.isNull();
    PaintedWhileDrawn = PaintedWhileDrawn || Shown.BeingDrawn;
    return Shown;
}

QRect TFramePipeline::ShownTarget() const {
    std::lock_guard guard(NewestGuard);
    return Shown.Target;
}
