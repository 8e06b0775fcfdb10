#pragma once

#include <QString>

namespace platform::g729 {
class G729Library;
}

// The control's G.729 coder: libG729.so beside the library (or program) the control is linked into, loaded once per
// process, with its encoder and decoder states initialised once, right after the load and never again, so that a
// second link can never reset a state under a thread that codes with it.
// Blocks are coded with platform::g729::encodeBlock and decodeBlock.
//
// Threads: Get may be called from any thread (the first call loads under a guard). One capture thread at a time
// encodes, one receiving thread at a time decodes.
class TSharedVoiceCoder {
public:
    // The process's coder, or null with the reason in *error when it cannot be loaded (a later call tries again).
    static const platform::g729::G729Library* Get(QString* error = nullptr);
};
