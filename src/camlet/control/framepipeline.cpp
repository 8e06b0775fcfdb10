#include "camlet/control/framepipeline.h"

#include "camlet/control/camletx.h"
#include "camlet/control/camrel.h"
#include "camlet/control/picturesize.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int SampleStep = 5;
constexpr int NoiseLevel = 30;

int Luma(const unsigned char* pixel) {
    // Bytes are blue, green, red; the weights sum to 1000, so the result never exceeds 255.
    return (299 * pixel[2] + 587 * pixel[1] + 114 * pixel[0]) / 1000;
}

} // namespace

TFramePipeline::TFramePipeline(TCamletX& owner) : Owner(owner) {}

void TFramePipeline::SetOverlay(TOverlay overlay) {
    Overlay = std::move(overlay);
}

void TFramePipeline::ProcessVideoFrame(int length, int width, int height) {
    if (!Owner.DecodeBuffer || !Owner.ReceiveBuffer || !FitsFrameBuffer(width, height)) {
        return;
    }
    if (width != Owner.RemoteVideoWidth || height != Owner.RemoteVideoHeight) {
        Owner.RemoteVideoWidth = width;
        Owner.RemoteVideoHeight = height;
        // A codec that fails stays closed: the decodes below fail and the last picture is shown again.
        Owner.MP4Codec1.InitMP4Codec(width, height);
    }
    if (length > 0) {
        int decodedLength = 0;
        Owner.MP4Codec1.DecodeVideoData(reinterpret_cast<const char*>(Owner.ReceiveBuffer.get()), length,
                                        reinterpret_cast<char*>(Owner.DecodeBuffer.get()), &decodedLength,
                                        TMP4Codec::HurryUpFlag);
    }
    if (!Owner.NewestFrame) {
        return;
    }
    {
        std::lock_guard guard(NewestFrameGuard);
        std::memcpy(Owner.NewestFrame.get(), Owner.DecodeBuffer.get(), std::size_t(width) * height * 3);
        if (Owner.RecordActive) {
            ScoreMotion(width, height);
        }
        if (Overlay) {
            Overlay(Owner.NewestFrame.get(), width, height);
        }
        // Raised only once the overlay is drawn, so the recorder always takes the picture as shown.
        Owner.NewFrameReady = true;
    }
    // Only this thread writes NewestFrame, so the display may read it outside the guard.
    Owner.Camrel1->UpdateFaceBuffer(Owner.NewestFrame.get(), width, height, true);
}

void TFramePipeline::ScoreMotion(int width, int height) {
    const std::size_t size = std::size_t(width) * height * 3;
    if (Owner.MotionReset) {
        std::memcpy(Owner.ReferenceFrame.get(), Owner.DecodeBuffer.get(), size);
        Owner.MotionScore = 0;
        Owner.MotionReset = false;
        return;
    }
    Owner.MotionScore = ComputeMotionValue(width, height);
    if (Owner.MotionScore > Owner.MotionThreshold) {
        Owner.MotionFramesLeft = Owner.MotionAddFrames.load();
        // The reference stays the picture of the last motion until the next one.
        std::memcpy(Owner.ReferenceFrame.get(), Owner.DecodeBuffer.get(), size);
    }
}

int32_t TFramePipeline::ComputeMotionValue(int width, int height) const {
    const unsigned char* reference = Owner.ReferenceFrame.get();
    const unsigned char* picture = Owner.NewestFrame.get();
    if (!reference || !picture || !FitsFrameBuffer(width, height)) {
        return 0;
    }
    int32_t sum = 0;
    for (int row = 0; row < height; row += SampleStep) {
        const std::size_t rowStart = std::size_t(row) * width * 3;
        for (int column = 0; column < width; column += SampleStep) {
            const std::size_t offset = rowStart + std::size_t(column) * 3;
            const int difference = std::abs(Luma(reference + offset) - Luma(picture + offset));
            if (difference > NoiseLevel) {
                sum += difference;
            }
        }
    }
    return sum;
}

bool TFramePipeline::TakeNewestFrame(unsigned char* dest, int width, int height) {
    if (!dest || !FitsFrameBuffer(width, height)) {
        return false;
    }
    std::lock_guard guard(NewestFrameGuard);
    if (!Owner.NewestFrame || !Owner.NewFrameReady) {
        return false;
    }
    std::memcpy(dest, Owner.NewestFrame.get(), std::size_t(width) * height * 3);
    Owner.NewFrameReady = false;
    return true;
}
