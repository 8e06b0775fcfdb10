// Voice datagrams as voxlet takes them during a call: a datagram shorter than
// one coded block is dropped, and of a longer one the first block is decoded
// by the speech coder the program loads beside itself, with the decoder's state
// carried from one datagram to the next. The input is a run of datagrams of
// 512 bytes each, the last one shorter.

#include "fuzzsupport.h"
#include "speechdecoder.h"
#include "platform/g729/voiceblock.h"

#include <array>
#include <memory>

namespace {

std::unique_ptr<platform::g729::G729Library> coder;
constexpr size_t DatagramBytes = 512;
static_assert(DatagramBytes >= size_t(platform::g729::BlockBytes));

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    coder = fuzzsupport::loadSpeechDecoder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::array<unsigned char, platform::g729::BlockPcmBytes> pcm{};
    for (size_t at = 0; at < size; at += DatagramBytes) {
        const size_t datagram = std::min(DatagramBytes, size - at);
        if (datagram < size_t(platform::g729::BlockBytes))
            continue;
        platform::g729::decodeBlock(*coder, data + at, pcm.data());
    }
    return 0;
}
