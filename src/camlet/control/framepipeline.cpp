#include "camlet/control/framepipeline.h"

#include "camlet/control/picturedisplay.h"
#include "camlet/control/pixelconversion.h"
#include "camlet/roi/guardedroi.h"

#include <utility>

static_assert(std::atomic<TPictureSize>::is_always_lock_free, "the picture size is read without a lock");

TFramePipeline::TFramePipeline(TPictureDisplay& display, TGuardedROI& regionMasks)
    : Display(display), RegionMasks(regionMasks) {}

TFramePipeline::~TFramePipeline() = default;

void TFramePipeline::Init() {
    DropPictures();
    DecodeBuffer = std::make_unique<unsigned char[]>(FrameBufferBytes);
    Ready = true;
}

void TFramePipeline::Uninit() {
    Ready = false;
    DropPictures();
    DecodeBuffer.reset();
}

void TFramePipeline::ForgetPictureSize() {
    Size = TPictureSize{};
}

void TFramePipeline::SetRecording(bool recording) {
    Recording = recording;
}

void TFramePipeline::DropPictures() {
    Size = TPictureSize{};
    Spares = {};
    QImage dropped;
    std::lock_guard guard(NewestGuard);
    dropped = std::exchange(Newest, QImage());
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
    if (!Decoder.DecodeVideoData(reinterpret_cast<const char*>(payload), length,
                                 reinterpret_cast<char*>(DecodeBuffer.get()), nullptr, TMP4Codec::HurryUpFlag)) {
        return;
    }
    const TFrameView decoded = TFrameView::BottomUpBgr(DecodeBuffer.get(), width, height);
    if (Recording) {
        SampleLuma(decoded, Lumas);
        Motion_.Score(Lumas);
    }
    QImage picture = WritablePicture(width, height);
    CopyPictureToSurface(DecodeBuffer.get(), width, height, true, picture.bits(), picture.bytesPerLine(),
                         TPixelLayout::Bgrx32);
    // Drawn before the picture is offered, so that the display and the recorder see it as the operator does.
    RegionMasks.DrawOverlay(TFrameView::TopDown(picture.bits(), width, height, picture.bytesPerLine(), 4));
    Publish(std::move(picture));
    Display.NewPictureReady();
}

QImage TFramePipeline::WritablePicture(int width, int height) {
    for (QImage& spare : Spares) {
        if (spare.width() == width && spare.height() == height && spare.isDetached()) {
            // The last snapshot let go of these pixels on its thread: its reads come before the writes here.
            std::atomic_thread_fence(std::memory_order_acquire);
            return std::exchange(spare, QImage());
        }
    }
    // Black, so that the fourth byte of each pixel, which conversions leave alone, reads 0xff.
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::black);
    return picture;
}

void TFramePipeline::Publish(QImage picture) {
    QImage previous;
    {
        std::lock_guard guard(NewestGuard);
        previous = std::exchange(Newest, std::move(picture));
        ++Sequence;
    }
    // The spare not of use is replaced: a null one first, else the one still shared or of another size.
    QImage* slot = &Spares[0];
    for (QImage& spare : Spares) {
        if (spare.isNull() || !spare.isDetached() || spare.size() != previous.size()) {
            slot = &spare;
            break;
        }
    }
    *slot = std::move(previous);
}

TPictureSnapshot TFramePipeline::NewestPicture() const {
    std::lock_guard guard(NewestGuard);
    return {Newest, Sequence};
}
