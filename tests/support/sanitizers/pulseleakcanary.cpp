// A PulseAudio context of ours that is never freed, for LeakSanitizer to report with the suite's suppressions in
// force: an entry that leaves out PulseAudio's allocations as a whole would hide it.
#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <cstdio>

namespace {

// The main loop is freed, the context is not: nothing points at the context once this returns.
void leakOneContext() {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "pulseleakcanary");
    std::printf("context %s\n", context != nullptr ? "made" : "not made");
    pa_mainloop_free(loop);
}

} // namespace

int main() {
    leakOneContext();
    return 0;
}
