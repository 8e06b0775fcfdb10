#pragma once

#include <QtGlobal>

#include <optional>

namespace platform::file {

// The largest file this process may write (its RLIMIT_FSIZE, as `ulimit -f`
// sets it); none when there is no such limit. Writers that must keep room for
// a trailer fold it into their own limit.
std::optional<qint64> processFileSizeLimit();

// A write past the file-size limit raises SIGXFSZ, whose default action ends
// the process. Writers of long-running files call this before writing: while
// the signal has its default action it becomes ignored, so such a write fails
// with EFBIG and takes the writer's own error path. A handler or disposition
// that the host program chose is left alone. Any thread.
void ignoreFileSizeSignal();

} // namespace platform::file
