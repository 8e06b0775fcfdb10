/*
 * Forwards each call to the decoder object that open() obtains from the media decoding module, so
 * this side needs no FFmpeg itself. Until open() has made one, the getters and picture calls
 * answer with neutral values instead of failing.
 */
#include "platform/video/player/mediadecoder.h"

#include "platform/video/player/mediadecodingmodule.h"

namespace platform::video {

MediaDecoder::MediaDecoder(const std::atomic<bool>& abort) : abort_(abort) {}

MediaDecoder::~MediaDecoder() = default;

bool MediaDecoder::open(const QString& path, QString* error) {
    // Dropped first, so a failed load leaves no decoder of the previous file behind.
    decoding_.reset();
    const CreateMediaDecodingFunction create = MediaDecodingModule::entryPoint(error);
    if (!create)
        return false;
    // The module gets the address of the caller's flag, not a copy, so the flag must outlive
    // decoding_.
    decoding_.reset(create(&abort_));
    if (!decoding_) {
        if (error)
            *error = QStringLiteral("out of memory");
        return false;
    }
    return decoding_->open(path, error);
}

std::optional<DecodedPicture> MediaDecoder::firstPicture() {
    return decoding_ ? decoding_->firstPicture() : std::nullopt;
}

double MediaDecoder::durationSeconds() const {
    return decoding_ ? decoding_->durationSeconds() : 0;
}

QSize MediaDecoder::videoSize() const {
    return decoding_ ? decoding_->videoSize() : QSize();
}

bool MediaDecoder::hasAudio() const {
    return decoding_ && decoding_->hasAudio();
}

double MediaDecoder::frameSeconds() const {
    return decoding_ ? decoding_->frameSeconds() : 0.04;
}

std::optional<DecodedPicture> MediaDecoder::nextPicture() {
    return decoding_ ? decoding_->nextPicture() : std::nullopt;
}

std::optional<DecodedPicture> MediaDecoder::seekPicture(double seconds) {
    return decoding_ ? decoding_->seekPicture(seconds) : std::nullopt;
}

} // namespace platform::video
