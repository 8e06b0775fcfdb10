#include "camlet/voice/sharedvoicecoder.h"

#include "platform/g729/g729library.h"

#include <memory>
#include <mutex>

using platform::g729::G729Library;

namespace {

// Its address names the binary this code is linked into, whose folder holds the coder.
const int LocationMarker = 0;

std::mutex LoadGuard;
std::unique_ptr<G729Library> Coder;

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
