/*
 * Collects FFmpeg's log output, joins it into whole lines and passes them to a sink with repeats
 * thinned out. logCallback gathers the pieces per thread and hands each finished line to the
 * process's one FfmpegLog, whose message() either writes it or counts it. flush() writes the
 * counts still waiting, and installForProcess() sets this up, creating the log before anything
 * that uses it is registered.
 */
#include "platform/video/ffmpeglog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace platform::video {

namespace {

std::string_view withoutLineEnd(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Lower numbers are more severe. A value between two named levels takes the less severe name: 20
// lies between error (16) and warning (24) and gives "warning".
const char* severityName(int severity) {
    if (severity <= AV_LOG_FATAL)
        return "fatal";
    if (severity <= AV_LOG_ERROR)
        return "error";
    if (severity <= AV_LOG_WARNING)
        return "warning";
    if (severity <= AV_LOG_INFO)
        return "info";
    if (severity <= AV_LOG_VERBOSE)
        return "verbose";
    return "debug";
}

std::string linePrefix(std::string_view component, int severity) {
    std::string prefix = "ffmpeg ";
    if (!component.empty()) {
        prefix += '[';
        prefix += component;
        prefix += "] ";
    }
    prefix += severityName(severity);
    prefix += ": ";
    return prefix;
}

void writeToStandardError(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Set once by installForProcess and never deleted, so the callback and the exit handler use it
// without a null check.
FfmpegLog* processLog = nullptr;

void flushProcessLog() {
    processLog->flush();
}

// FFmpeg may write one line in pieces; they are joined per thread until the line end.
struct PendingLine {
    // Component, severity and format come from the first piece of a line; later pieces add only
    // text.
    std::string component;
    int severity = 0;
    std::string format;
    std::string text;
};
// A line never ended is written once it grows this long.
constexpr std::size_t longestLine = 4096;

void logCallback(void* context, int severity, const char* format, va_list arguments) {
    // The bits above the lowest byte only tint the default callback's output.
    severity &= 0xff;
    // FFmpeg calls a custom callback for every severity, so the level has to be applied here.
    if (severity > av_log_get_level() || !format)
        return;
    char text[1024];
    std::vsnprintf(text, sizeof text, format, arguments);
    // One per thread, so that pieces logged by two threads at once do not end up in one line.
    thread_local PendingLine pending;
    if (pending.text.empty()) {
        // By FFmpeg's convention the first member of a logging context points to its AVClass.
        const AVClass* avClass = context ? *static_cast<const AVClass* const*>(context) : nullptr;
        pending.component = avClass && avClass->item_name ? avClass->item_name(context) : "";
        pending.severity = severity;
        pending.format = format;
    }
    pending.text += text;
    if (pending.text.back() != '\n' && pending.text.size() < longestLine)
        return;
    processLog->message(pending.severity, pending.component, pending.format, withoutLineEnd(pending.text),
                        FfmpegLog::Clock::now());
    // Empty text is what marks the next piece as the start of a new line.
    pending.text.clear();
}

} // namespace

std::optional<FfmpegLog::Level> FfmpegLog::parseLevel(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "quiet")
        return Level::Quiet;
    if (lower == "error")
        return Level::Error;
    if (lower == "warning")
        return Level::Warning;
    if (lower == "info")
        return Level::Info;
    if (lower == "debug")
        return Level::Debug;
    return std::nullopt;
}

int FfmpegLog::severityThreshold(Level level) {
    switch (level) {
    case Level::Quiet:
        // Below zero, and so below every severity logCallback can pass on after its masking.
        return AV_LOG_QUIET;
    case Level::Error:
        return AV_LOG_ERROR;
    case Level::Warning:
        return AV_LOG_WARNING;
    case Level::Info:
        return AV_LOG_INFO;
    case Level::Debug:
        return AV_LOG_DEBUG;
    }
    return AV_LOG_WARNING;
}

FfmpegLog::FfmpegLog(Level level, Sink sink) : threshold(severityThreshold(level)), sink(std::move(sink)) {}

void FfmpegLog::message(int severity, std::string_view component, std::string_view format, std::string_view text,
                        Clock::time_point now) {
    if (severity > threshold)
        return;
    // Held while the sink runs, which keeps lines whole and in order. The mutex is not recursive,
    // so a sink must not call message() or flush() on the same object.
    std::lock_guard lock(guard);
    // A line whose format is a bare string carries its whole message in the argument: the text is its kind.
    const std::string_view bareFormat = withoutLineEnd(format);
    // A format such as "%d blocks" makes one kind whatever the number; with a bare "%s", two
    // different texts are two kinds.
    const std::string_view kindText = bareFormat == "%s" ? text : bareFormat;
    const Kind kind{std::string(component), severity, std::string(kindText)};
    const auto [at, isNew] = kinds.try_emplace(kind, Repeats{now, 0});
    Repeats& repeats = at->second;
    // The window runs from the last line written, and counted lines do not extend it. With lines
    // at 0, 10, 59 and 60 seconds, the first is written, the next two are counted, and the last
    // writes "2 more" and then itself.
    if (!isNew && now - repeats.firstWritten < repeatWindow) {
        ++repeats.heldBack;
        return;
    }
    writeHeldBack(kind, repeats);
    repeats = Repeats{now, 0};
    sink(linePrefix(component, severity) + std::string(text));
}

void FfmpegLog::flush() {
    std::lock_guard lock(guard);
    for (auto& [kind, repeats] : kinds) {
        // The start of the window is kept, so a repeat soon after a flush is still only counted.
        writeHeldBack(kind, repeats);
        repeats.heldBack = 0;
    }
}

// Expects the guard to be held, and leaves resetting the count to the caller.
void FfmpegLog::writeHeldBack(const Kind& kind, const Repeats& repeats) {
    if (repeats.heldBack == 0)
        return;
    const auto& [component, severity, kindText] = kind;
    sink(linePrefix(component, severity) + std::to_string(repeats.heldBack) + " more of this kind: " + kindText);
}

void FfmpegLog::installForProcess(Sink sink) {
    static std::once_flag installed;
    std::call_once(installed, [&sink] {
        // Settled before the level is read, because an unknown level is reported through the sink.
        if (!sink)
            sink = writeToStandardError;
        Level level = defaultLevel;
        if (const char* value = std::getenv(levelVariable)) {
            if (const auto named = parseLevel(value))
                level = *named;
            else
                sink(std::string(levelVariable) + ": unknown level \"" + value +
                     "\"; use quiet, error, warning, info or debug");
        }
        // Lives to the end of the process: FFmpeg may log from any thread until then.
        processLog = new FfmpegLog(level, std::move(sink));
        std::atexit(flushProcessLog);
        av_log_set_level(severityThreshold(level));
        // Registered last, since a line may arrive from another thread as soon as this returns.
        av_log_set_callback(logCallback);
    });
}

} // namespace platform::video
