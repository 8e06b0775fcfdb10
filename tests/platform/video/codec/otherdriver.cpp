// A driver library that serves another handler and refuses every size, for the loader's refusals.
#include "platform/video/codec/codecdriverabi.h"

namespace {

HalvorixCodecInstance* refuse(int32_t, int32_t) {
    return nullptr;
}

const HalvorixCodecDriver table = {
    HALVORIX_CODEC_DRIVER_VERSION, "XVID", "other codec", refuse, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const HalvorixCodecDriver* halvorixCodecDriver(void) {
    return &table;
}
