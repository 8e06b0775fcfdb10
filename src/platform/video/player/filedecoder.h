#pragma once

#include "platform/video/player/mediadecoding.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform::video {

// The media decoding module's decoder: the video stream of a media file with libavformat, libavcodec and libswscale,
// as MediaDecoder states it. Built into the module only; programs reach it through MediaDecoder.
class FileDecoder final : public MediaDecoding {
public:
    explicit FileDecoder(const std::atomic<bool>& abort);
    ~FileDecoder() override;
    FileDecoder(const FileDecoder&) = delete;
    FileDecoder& operator=(const FileDecoder&) = delete;

    bool open(const QString& path, QString* error) override;
    std::optional<DecodedPicture> firstPicture() override;
    double durationSeconds() const override { return durationSeconds_; }
    QSize videoSize() const override { return videoSize_; }
    bool hasAudio() const override { return hasAudio_; }
    double frameSeconds() const override { return frameSeconds_; }
    std::optional<DecodedPicture> nextPicture() override;
    std::optional<DecodedPicture> seekPicture(double seconds) override;

private:
    struct Context;
    bool decodeNext(double* seconds);
    QImage convertFrame();
    static int interruptCallback(void* opaque);
    static int readFile(void* opaque, uint8_t* buffer, int size);
    static int64_t seekFile(void* opaque, int64_t offset, int whence);

    std::unique_ptr<Context> context_;
    const std::atomic<bool>& abort_;
    std::chrono::steady_clock::time_point deadline_;
    double durationSeconds_ = 0;
    double frameSeconds_ = 0.04;
    double lastSeconds_ = -1;
    QSize videoSize_;
    bool hasAudio_ = false;
    bool drained_ = false;
    // Video packets decodeNext may still send; negative for no bound.
    int packetBudget_ = -1;
};

} // namespace platform::video
