#include "camlet/voice/sharedvoicecoder.h"

#include "camlet/voice/voicepacket.h"
#include "platform/g729/g729library.h"

#include <cstring>
#include <memory>
#include <mutex>

using platform::g729::FrameBytes;
using platform::g729::FrameSamples;
using platform::g729::G729Library;

namespace {

// Its address names the binary this code is linked into, whose folder holds the coder.
const int LocationMarker = 0;

std::mutex LoadGuard;
std::unique_ptr<G729Library> Coder;

constexpr int FrameBytesPcm = FrameSamples * int(sizeof(short));
static_assert(VoicePacket::FramesPerBlock * FrameBytes == VoicePacket::BlockBytes);
static_assert(VoicePacket::FramesPerBlock * FrameBytesPcm == VoicePacket::PcmBytesPerBlock);

} // namespace

const G729Library* TSharedVoiceCoder::Get(QString* error) {
    const std::lock_guard lock(LoadGuard);
    if (!Coder) {
        std::unique_ptr<G729Library> loaded = G729Library::loadBesideLibrary(&LocationMarker, error);
        if (!loaded)
            return nullptr;
        loaded->initEncoder()();
        loaded->initDecoder()();
        Coder = std::move(loaded);
    }
    return Coder.get();
}

void TSharedVoiceCoder::EncodeBlock(const G729Library& coder, const unsigned char* pcm, unsigned char* block) {
    if (!coder.encoder())
        return;
    short speech[FrameSamples];
    for (int frame = 0; frame < VoicePacket::FramesPerBlock; ++frame) {
        // Copied, because a captured half need not be aligned for 16-bit reads.
        std::memcpy(speech, pcm + frame * FrameBytesPcm, FrameBytesPcm);
        coder.encoder()(speech, block + frame * FrameBytes);
    }
}

void TSharedVoiceCoder::DecodeBlock(const G729Library& coder, const unsigned char* block, unsigned char* pcm) {
    if (!coder.decoder())
        return;
    short speech[FrameSamples];
    for (int frame = 0; frame < VoicePacket::FramesPerBlock; ++frame) {
        coder.decoder()(block + frame * FrameBytes, speech, 0);
        std::memcpy(pcm + frame * FrameBytesPcm, speech, FrameBytesPcm);
    }
}
