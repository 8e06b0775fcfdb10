/*
 * Reads the process's soft file-size limit and stops an over-limit write from ending the process
 * by signal.
 */
#include "platform/file/filesizelimit.h"

#include <csignal>
#include <limits>
#include <sys/resource.h>

namespace platform::file {

std::optional<qint64> processFileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    // rlim_t is unsigned, so a limit above the largest qint64 is clamped before the cast, which
    // could otherwise turn it negative.
    return qint64(qMin<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max())));
}

void ignoreFileSizeSignal() {
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) != 0)
        return;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

} // namespace platform::file
