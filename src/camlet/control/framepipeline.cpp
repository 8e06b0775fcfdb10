#include "camlet/control/framepipeline.h"

#include "camlet/control/picturedisplay.h"
#include "camlet/roi/guardedroi.h"

#include <cstdlib>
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

// Pictures start on a cache line, as the conversion's wide stores like; every row pitch is a multiple of it.
constexpr std::size_t PictureAlignment = 64;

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
    NewestIsCurrent = false;
    QImage dropped;
    TShownSnapshot droppedShown;
    std::lock_guard guard(NewestGuard);
    dropped = std::exchange(Newest, QImage());
    droppedShown = std::exchange(Shown, TShownSnapshot{});
    ++Sequence;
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
    QImage picture = recording || showing ? TakePictureToDraw(QSize(width, height)) : QImage();
    // Asked before drawing: the display answers only once the paints reading the newest picture are done.
    const TShownGeometry shown = showing ? Display.ShownGeometry(width, height) : TShownGeometry{};
    TMP4Codec::TLumaPlane luma;
    if (!Decoder.DecodeToDisplay(reinterpret_cast<const char*>(payload), length, picture.bits(),
                                 int(picture.bytesPerLine()), picture.sizeInBytes(), recording ? &luma : nullptr,
                                 TMP4Codec::HurryUpFlag)) {
        PutBackNewest(std::move(picture));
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

QImage TFramePipeline::TakePictureToDraw(QSize size) {
    {
        std::lock_guard guard(NewestGuard);
        if (Newest.size() == size) {
            // Both references of ours are set aside, so that the picture reads as detached only when no snapshot
            // holds it.
            QImage candidate = std::exchange(Newest, QImage());
            Shown.Picture = QImage();
            if (candidate.isDetached()) {
                // The last snapshot let go of these pixels on its thread: its reads come before the writes here.
                AcquireReleasedPixels();
                Shown.BeingDrawn = true;
                return candidate;
            }
            Newest = std::move(candidate);
            Shown.Picture = Newest;
        }
    }
    // Rows with room for the decoder to convert straight into them; it writes every pixel.
    const qsizetype pitch = TMP4Codec::DisplayPitch(size.width());
    auto* pixels = static_cast<uchar*>(std::aligned_alloc(PictureAlignment, std::size_t(pitch) * size.height()));
    if (!pixels) {
        return QImage();
    }
    return QImage(
        pixels, size.width(), size.height(), pitch, QImage::Format_RGB32, [](void* allocated) { std::free(allocated); },
        pixels);
}

void TFramePipeline::PutBackNewest(QImage picture) {
    std::lock_guard guard(NewestGuard);
    if (!Shown.BeingDrawn) {
        // A picture made for this frame: the newest stays as it is.
        return;
    }
    Shown.BeingDrawn = false;
    Shown.Picture = picture;
    Newest = std::move(picture);
}

void TFramePipeline::Publish(QImage picture, const TShownGeometry& shown) {
    QImage previous;
    TShownSnapshot previousShown;
    {
        std::lock_guard guard(NewestGuard);
        ++Sequence;
        previousShown = std::exchange(Shown, TShownSnapshot{picture, shown.Source, shown.Target, Sequence});
        previous = std::exchange(Newest, std::move(picture));
    }
    // Let go outside the guard: the last reference frees the pixels.
}

TPictureSnapshot TFramePipeline::NewestPicture() const {
    std::lock_guard guard(NewestGuard);
    return {Newest, Sequence};
}

TShownSnapshot TFramePipeline::ShownPicture() const {
    std::lock_guard guard(NewestGuard);
    return Shown;
}
