// The MP42 driver's decode entry as a caller of its C table uses it: an
// instance for a picture size (the input's first four bytes), then a run of
// frames, each a 16-bit length and its bytes, decoded in order so that later
// frames lean on earlier ones.

#include "platform/video/codec/codecdriverabi.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" const HalvorixCodecDriver* halvorixCodecDriver(void);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // FFmpeg's complaints about every broken frame would flood the run; a value given outside is kept.
    setenv("HALVORIX_FFMPEG_LOG", "quiet", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    // Sizes up to 352 x 288: the driver's code is the same for every size, and larger ones only slow the run.
    const int32_t width = 1 + ((data[0] | data[1] << 8) % 352);
    const int32_t height = 1 + ((data[2] | data[3] << 8) % 288);
    data += 4;
    size -= 4;
    const HalvorixCodecDriver* driver = halvorixCodecDriver();
    HalvorixCodecInstance* instance = driver->open(width, height);
    if (!instance)
        return 0;
    const uint32_t pictureSize = uint32_t(width) * uint32_t(height) * 3;
    std::vector<uint8_t> picture(pictureSize);
    while (size >= 2) {
        const size_t length = data[0] | data[1] << 8;
        const uint32_t flags = (length & 0x8000) ? HALVORIX_CODEC_HURRYUP : 0;
        const size_t frameBytes = std::min<size_t>(length & 0x7FFF, size - 2);
        // A frame of its own, so that a read past its end is caught.
        std::vector<uint8_t> frame(data + 2, data + 2 + frameBytes);
        driver->decompress(instance, frame.empty() ? nullptr : frame.data(), uint32_t(frame.size()), picture.data(),
                           pictureSize, flags);
        data += 2 + frameBytes;
        size -= 2 + frameBytes;
    }
    driver->close(instance);
    return 0;
}
