#pragma once

#include "platform/video/player/mediadecoding.h"

#include <QString>

namespace platform::video {

// The media decoding module, loaded on the first call and kept for the life of the process. It is looked for in
// the program's own folder only, by its full path, never on a library search path, so that no other file of that
// name can be slipped in.
//
// Threads: any thread; the first call loads, later calls give its outcome.
class MediaDecodingModule {
public:
    // The module's entry point; null, with the reason in *error, when the module is missing, does not load or
    // lacks the entry point. A failed load is not tried again.
    static CreateMediaDecodingFunction entryPoint(QString* error = nullptr);
};

} // namespace platform::video
