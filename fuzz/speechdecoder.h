#pragma once

#include "platform/g729/g729library.h"

#include <cstdlib>
#include <memory>

namespace fuzzsupport {

// The speech coder the programs load beside themselves, its decoder made ready; a target without it cannot run.
inline std::unique_ptr<platform::g729::G729Library> loadSpeechDecoder() {
    std::unique_ptr<platform::g729::G729Library> coder = platform::g729::G729Library::loadBesideProgram();
    if (!coder || !coder->decoder())
        std::abort();
    coder->initDecoder()();
    return coder;
}

} // namespace fuzzsupport
