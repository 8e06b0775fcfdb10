// A media file as the playback panel opens it: the decoder opens the file,
// which must pass the picture-size limit, decodes its first picture and a few
// more, seeks to the middle of what the file claims and decodes on from there.
// Every time and length the file states, however absurd, must stay in range.

#include "fuzzsupport.h"
#include "platform/video/player/mediadecoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cmath>

using platform::video::MediaDecoder;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A file in memory, opened by its path like any file.
    const int fd = memfd_create("fuzz.avi", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size))
        std::abort();
    {
        std::atomic<bool> abort{false};
        MediaDecoder decoder(abort);
        if (decoder.open(QStringLiteral("/proc/self/fd/%1").arg(fd), nullptr)) {
            const QSize pictureSize = decoder.videoSize();
            if (pictureSize.width() > MediaDecoder::MaxPictureSide ||
                pictureSize.height() > MediaDecoder::MaxPictureSide || !std::isfinite(decoder.durationSeconds()) ||
                decoder.durationSeconds() < 0)
                std::abort();
            auto checked = [](const std::optional<platform::video::DecodedPicture>& picture) {
                if (picture && (picture->image.width() > MediaDecoder::MaxPictureSide ||
                                picture->image.height() > MediaDecoder::MaxPictureSide))
                    std::abort();
                return picture.has_value();
            };
            if (checked(decoder.firstPicture())) {
                for (int i = 0; i < 4 && checked(decoder.nextPicture()); ++i) {
                }
                checked(decoder.seekPicture(decoder.durationSeconds() / 2));
                checked(decoder.nextPicture());
            }
        }
    }
    ::close(fd);
    return 0;
}
