#pragma once

#include "platform/capture/wakeabledevice.h"

#include <atomic>
#include <memory>
#include <optional>

namespace platform::video {
class MediaDecoder;
struct DecodedPicture;
} // namespace platform::video

namespace platform::capture {

// The source opened by the name "file:PATH". A still picture (any single
// picture Qt reads: PNG, BMP, JPEG ...) is delivered unchanged as the same
// exact frame, 25 times a second; a media file is decoded with the player's
// decoder and played from its start again at its end, each picture when its
// time has come. It takes only its own size (setFormat() refuses any other)
// and has no inputs, standards or controls. Thread contract: that of
// CaptureDevice.
class FileDevice : public WakeableDevice {
public:
    static constexpr std::int64_t StillFrameTime = 400'000;

    ~FileDevice() override;
    // Null with a reason when the file is neither a picture nor a media file
    // with a video stream, or its pictures are larger than MaxPictureSide.
    static std::unique_ptr<FileDevice> open(const QString& path, QString* error);

    QString name() const override { return name_; }
    std::vector<PixelFormatEntry> formats() const override;
    bool setFormat(const CaptureFormat& asked) override;

    bool start(QString* error) override;
    ReadStatus readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) override;
    void requestStop() override;
    void stop() override;

private:
    FileDevice();
    ReadStatus nextPicture();

    QString name_;
    QString path_;
    std::vector<unsigned char> still_; // the whole content of a still picture
    std::atomic<bool> abort_{false};
    std::unique_ptr<video::MediaDecoder> decoder_;
    std::unique_ptr<video::DecodedPicture> pending_;
    bool restart_ = true;
    double loopSeconds_ = 0;
    double lastSeconds_ = 0;
    Clock::time_point clockStart_;
    Clock::time_point due_;
};

} // namespace platform::capture
