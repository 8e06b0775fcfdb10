#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace platform::video {

// FFmpeg's own log, through one callback of ours. The codecs report per frame what they do about a picture (the
// encoder's "warning, clipping ... dct coefficients", at info severity, some 85 lines a second while recording),
// which written as it comes buries everything else on standard error. So lines of one kind (the same component,
// severity and message format) are written once, then only counted: the count is written when the kind comes
// again after repeatWindow, and at exit.
//
// The level comes from HALVORIX_FFMPEG_LOG: quiet, error, warning (the default), info or debug.
//
// Threads: FFmpeg logs from whichever thread codes; every member is guarded and may be called from any thread.
// They block only on the guard and the sink.
class FfmpegLog {
public:
    enum class Level { Quiet, Error, Warning, Info, Debug };
    using Clock = std::chrono::steady_clock;
    // Takes one line without its line end.
    using Sink = std::function<void(const std::string& line)>;

    static constexpr const char* levelVariable = "HALVORIX_FFMPEG_LOG";
    static constexpr Level defaultLevel = Level::Warning;
    // How long further lines of a kind already written are only counted.
    static constexpr std::chrono::seconds repeatWindow{60};

    // The level a value of HALVORIX_FFMPEG_LOG names, in any case; none for anything else.
    static std::optional<Level> parseLevel(std::string_view name);
    // FFmpeg's threshold for a level: it formats no line of a severity above it.
    static int severityThreshold(Level level);

    FfmpegLog(Level level, Sink sink);

    // One complete line of FFmpeg's: its severity (AV_LOG_*), the component that wrote it ("msmpeg4v2"; empty
    // when none), the format it was made from and its text without the line end.
    void message(int severity, std::string_view component, std::string_view format, std::string_view text,
                 Clock::time_point now);
    // Writes the counts still held back.
    void flush();

    // Routes this process's FFmpeg log through one FfmpegLog at the level HALVORIX_FFMPEG_LOG names (a value it
    // does not know is said once and the default used), writing to sink, standard error when none is given, and
    // flushing at exit. Only the first call in a copy of this code installs. The codec driver library links a
    // copy of its own; both copies behave alike, and the one installed last serves.
    static void installForProcess(Sink sink = {});

private:
    // component, severity, kind of message
    using Kind = std::tuple<std::string, int, std::string>;
    struct Repeats {
        Clock::time_point firstWritten;
        uint64_t heldBack = 0;
    };

    void writeHeldBack(const Kind& kind, const Repeats& repeats);

    const int threshold;
    const Sink sink;
    std::mutex guard;
    std::map<Kind, Repeats> kinds;
};

} // namespace platform::video
