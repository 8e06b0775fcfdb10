#include "camlet/control/framepipeline.h"

#include "camlet/control/picturedisplay.h"
#include "camlet/roi/guardedroi.h"

#include <QPainter>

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
    DecodedPictures.Clear();
    ShownPictures.Clear();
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
    const TShownGeometry geometry =
        Display.IsShowingPictures() ? Display.ShownGeometry(width, height) : TShownGeometry{};
    const bool showing = !geometry.IsEmpty();
    const QRect whole(0, 0, width, height);
    const bool shownAsDecoded = showing && geometry.Source == whole && geometry.Target.size() == whole.size();
    // Asked before the pictures are made. Should the operator change the overlay in between, one frame shows it
    // drawn on the display's picture rather than scaled with the stream's.
    const bool overlayDrawn = (recording || showing) && RegionMasks.DrawsOverlay();
    QImage decoded =
        recording || shownAsDecoded || (showing && overlayDrawn) ? DecodedPictures.Take(whole.size()) : QImage();
    QImage shown = showing && !shownAsDecoded ? ShownPictures.Take(geometry.Target.size()) : QImage();
    TMP4Codec::TLumaPlane luma;
    if (!Decode(payload, length, decoded, shown, geometry, overlayDrawn, recording ? &luma : nullptr)) {
        DecodedPictures.Give(std::move(decoded));
        ShownPictures.Give(std::move(shown));
        return;
    }
    if (recording) {
        SampleStudioLuma(luma.Pixels, luma.Pitch, width, height, Lumas);
        Motion_.Score(Lumas);
    }
    if (decoded.isNull() && shown.isNull()) {
        // No one sees this frame: the picture from before must not stand for it.
        if (NewestIsCurrent) {
            Publish(QImage(), TShownSnapshot{});
            NewestIsCurrent = false;
        }
        return;
    }
    TShownSnapshot shownSnapshot{shownAsDecoded ? decoded : shown, geometry.Source, geometry.Target, 0};
    Publish(std::move(decoded), std::move(shownSnapshot));
    NewestIsCurrent = true;
    Display.NewPictureReady();
}

bool TFramePipeline::Decode(const unsigned char* payload, int length, QImage& decoded, QImage& shown,
                            const TShownGeometry& geometry, bool overlayDrawn, TMP4Codec::TLumaPlane* luma) {
    const TMP4Codec::TDisplayPicture decodedTarget{decoded.bits(), int(decoded.bytesPerLine()), decoded.sizeInBytes(),
                                                   QRect(), QSize()};
    const TMP4Codec::TDisplayPicture shownTarget{shown.bits(), int(shown.bytesPerLine()), shown.sizeInBytes(),
                                                 geometry.Source, geometry.Target.size()};
    const TMP4Codec::TDisplayPicture* first = !decoded.isNull() ? &decodedTarget
                                              : !shown.isNull() ? &shownTarget
                                                                : nullptr;
    if (!Decoder.DecodeToDisplay(reinterpret_cast<const char*>(payload), length, first, luma, TMP4Codec::HurryUpFlag)) {
        return false;
    }
    if (decoded.isNull()) {
        if (!shown.isNull()) {
            // Draws nothing, as was asked just now; it moves the outline's dashes on as each frame does.
            RegionMasks.DrawOverlay(
                TFrameView::TopDown(shown.bits(), shown.width(), shown.height(), shown.bytesPerLine(), 4));
        }
        return true;
    }
    // Drawn before the picture is offered, so that the display and the recorder see it as the operator does.
    RegionMasks.DrawOverlay(
        TFrameView::TopDown(decoded.bits(), decoded.width(), decoded.height(), decoded.bytesPerLine(), 4));
    if (shown.isNull()) {
        return true;
    }
    if (overlayDrawn) {
        QPainter painter(&shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(shown.rect(), decoded, geometry.Source);
        return true;
    }
    return Decoder.ConvertToDisplay(shownTarget);
}

QImage TFramePipeline::TPicturePool::Take(QSize size) {
    if (Spare.size() == size && Spare.isDetached()) {
        // The last snapshot let go of these pixels on its thread: its reads come before the writes here.
        AcquireReleasedPixels();
        return std::exchange(Spare, QImage());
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

void TFramePipeline::TPicturePool::Give(QImage picture) {
    // A spare that can be written now is kept over one still shared or of another size.
    if (!picture.isNull() && (Spare.isNull() || !Spare.isDetached() || Spare.size() != picture.size())) {
        Spare = std::move(picture);
    }
}

void TFramePipeline::Publish(QImage decoded, TShownSnapshot shown) {
    QImage previous;
    TShownSnapshot previousShown;
    {
        std::lock_guard guard(NewestGuard);
        ++Sequence;
        shown.Sequence = Sequence;
        previous = std::exchange(Newest, std::move(decoded));
        previousShown = std::exchange(Shown, std::move(shown));
    }
    // One picture may have served both: it is free again only once neither holds it.
    const bool shared = !previous.isNull() && previous.constBits() == previousShown.Picture.constBits();
    if (shared) {
        previousShown.Picture = QImage();
    }
    ShownPictures.Give(std::move(previousShown.Picture));
    DecodedPictures.Give(std::move(previous));
}

TPictureSnapshot TFramePipeline::NewestPicture() const {
    std::lock_guard guard(NewestGuard);
    return {Newest, Sequence};
}

TShownSnapshot TFramePipeline::ShownPicture() const {
    std::lock_guard guard(NewestGuard);
    return Shown;
}
