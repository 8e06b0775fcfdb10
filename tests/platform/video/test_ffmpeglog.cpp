/*
 * Feeds lines to FfmpegLog and checks which ones reach its sink, how repeats collapse into counts
 * and when a kind is written again. Most tests build their own log over a Lines collector and call
 * message() with times of their own making, so nothing waits on a real clock. A line passes the
 * level first, then counts as new or as a repeat of its kind; flush() writes the pending counts.
 * The last test works on the process-wide log instead, with real av_log calls, and reads the
 * result from a list guarded by a mutex.
 */
#include "platform/video/ffmpeglog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <QStringList>
#include <QTest>

#include <mutex>

using platform::video::FfmpegLog;
using namespace std::chrono_literals;

namespace {

// The encoder's report, a warning by its text, at info severity.
constexpr auto clipping = "warning, clipping %d dct coefficients to %d..%d\n";

// Takes only the count and keeps the range fixed, so two of these texts differ in their first
// number alone. There is no newline at the end, unlike the format it belongs to.
std::string clippingLine(int count) {
    return "warning, clipping " + std::to_string(count) + " dct coefficients to -127..127";
}

// Collects what a log writes.
struct Lines {
    QStringList written;
    // The sink holds a pointer to this object, so a Lines must stay in place and outlive its log.
    // The tests declare it before the log, which destroys it after.
    FfmpegLog::Sink sink() {
        return [this](const std::string& line) { written << QString::fromStdString(line); };
    }
};

// What the process-wide log writes; lives past the flush at exit.
std::mutex processGuard;
// Guarded because FFmpeg can log from threads of its own.
QStringList processLines;

QStringList takeProcessLines() {
    std::lock_guard lock(processGuard);
    // Leaves the list empty, so the next call returns only what was written since. The result is
    // built before the lock is released.
    return std::exchange(processLines, {});
}

} // namespace

class TestFfmpegLog : public QObject {
    Q_OBJECT
private slots:
    void levelNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("level"); // -1: no level
        QTest::newRow("quiet") << "quiet" << int(FfmpegLog::Level::Quiet);
        QTest::newRow("error") << "error" << int(FfmpegLog::Level::Error);
        QTest::newRow("warning") << "warning" << int(FfmpegLog::Level::Warning);
        QTest::newRow("info") << "info" << int(FfmpegLog::Level::Info);
        QTest::newRow("debug") << "debug" << int(FfmpegLog::Level::Debug);
        QTest::newRow("any case") << "Debug" << int(FfmpegLog::Level::Debug);
        QTest::newRow("empty") << "" << -1;
        // FFmpeg has this severity between info and debug, but Level has no counterpart, so the
        // name must be refused and not rounded to a neighbour.
        QTest::newRow("FFmpeg's own verbose") << "verbose" << -1;
        QTest::newRow("a number") << "24" << -1;
        QTest::newRow("trailing space") << "error " << -1;
    }
    void levelNames() {
        QFETCH(QString, name);
        QFETCH(int, level);
        const auto parsed = FfmpegLog::parseLevel(name.toStdString());
        // Checks both directions: a row with -1 must give no level, and every other row must give
        // one. A mismatch ends the test here, before the value is read.
        QCOMPARE(parsed.has_value(), level >= 0);
        if (parsed)
            QCOMPARE(int(*parsed), level);
    }

    // AV_LOG values grow as severity falls, so a level keeps what is at or below its own value.
    // The rows sit on both sides of each limit: at error, AV_LOG_ERROR (16) stays and
    // AV_LOG_WARNING (24) goes.
    void levelDecidesWhatIsWritten_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("severity");
        QTest::addColumn<bool>("written");
        using Level = FfmpegLog::Level;
        QTest::newRow("quiet drops fatal") << int(Level::Quiet) << AV_LOG_FATAL << false;
        QTest::newRow("error keeps fatal") << int(Level::Error) << AV_LOG_FATAL << true;
        QTest::newRow("error keeps error") << int(Level::Error) << AV_LOG_ERROR << true;
        QTest::newRow("error drops warning") << int(Level::Error) << AV_LOG_WARNING << false;
        QTest::newRow("warning keeps warning") << int(Level::Warning) << AV_LOG_WARNING << true;
        QTest::newRow("warning drops info") << int(Level::Warning) << AV_LOG_INFO << false;
        QTest::newRow("info keeps info") << int(Level::Info) << AV_LOG_INFO << true;
        QTest::newRow("info drops verbose") << int(Level::Info) << AV_LOG_VERBOSE << false;
        QTest::newRow("debug keeps debug") << int(Level::Debug) << AV_LOG_DEBUG << true;
        QTest::newRow("debug drops trace") << int(Level::Debug) << AV_LOG_TRACE << false;
    }
    void levelDecidesWhatIsWritten() {
        QFETCH(int, level);
        QFETCH(int, severity);
        QFETCH(bool, written);
        Lines lines;
        FfmpegLog log(FfmpegLog::Level(level), lines.sink());
        log.message(severity, "msmpeg4v2", "something %d\n", "something 1", {});
        // A single message has no repeats to count, so the flush must add nothing: the size stays
        // 1 for a kept line and 0 for a dropped one.
        log.flush();
        QCOMPARE(lines.written.size(), written ? 1 : 0);
    }

    void repeatsOfOneKindAreWrittenOnceWithACount() {
        // What a ten-second recording gave: 850 clipping reports, here with another kind among them.
        Lines lines;
        FfmpegLog log(FfmpegLog::Level::Info, lines.sink());
        const FfmpegLog::Clock::time_point start;
        // The last report comes at 849 * 11 = 9339 ms, which has to lie within repeatWindow or a
        // clipping line would be written a second time.
        for (int i = 0; i < 850; ++i) {
            const auto at = start + i * 11ms;
            log.message(AV_LOG_INFO, "msmpeg4v2", clipping, clippingLine(1 + i % 5), at);
            // True for i = 50, 150 and so on up to 750, eight times: one line written and seven
            // left to count.
            if (i % 100 == 50)
                log.message(AV_LOG_ERROR, "msmpeg4v2", "ac-tex damaged at %d %d\n", "ac-tex damaged at 3 4", at);
        }
        // Before the flush only the first line of each kind is out, with the text of its first
        // message: i = 0 gives a count of 1.
        QCOMPARE(lines.written,
                 (QStringList{"ffmpeg [msmpeg4v2] info: warning, clipping 1 dct coefficients to -127..127",
                              "ffmpeg [msmpeg4v2] error: ac-tex damaged at 3 4"}));
        log.flush();
        // The count line shows the format and not a text, since the counted lines carry different
        // numbers. The error count is expected ahead of the info count although clipping was
        // reported first.
        QCOMPARE(lines.written.mid(2),
                 (QStringList{"ffmpeg [msmpeg4v2] error: 7 more of this kind: ac-tex damaged at %d %d",
                              "ffmpeg [msmpeg4v2] info: 849 more of this kind: warning, clipping %d dct coefficients "
                              "to %d..%d"}));
        // Counts once written are gone.
        log.flush();
        QCOMPARE(lines.written.size(), 4);
    }

    // The rows are compared with the first message of the test: info, msmpeg4v2, the clipping
    // format and a count of 1. The first row changes only the number in the text; the others each
    // change a part that makes a new kind.
    void whatMakesAKind_data() {
        QTest::addColumn<int>("severity");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sameKind");
        QTest::newRow("other numbers") << AV_LOG_INFO << "msmpeg4v2" << clipping
                                       << QString::fromStdString(clippingLine(9)) << true;
        QTest::newRow("other component") << AV_LOG_INFO << "mpeg4" << clipping
                                         << QString::fromStdString(clippingLine(1)) << false;
        QTest::newRow("other severity") << AV_LOG_WARNING << "msmpeg4v2" << clipping
                                        << QString::fromStdString(clippingLine(1)) << false;
        QTest::newRow("other format") << AV_LOG_INFO << "msmpeg4v2"
                                      << "clipping %d coefficients\n"
                                      << "clipping 1 coefficients" << false;
    }
    void whatMakesAKind() {
        QFETCH(int, severity);
        QFETCH(QString, component);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(bool, sameKind);
        Lines lines;
        FfmpegLog log(FfmpegLog::Level::Info, lines.sink());
        // Both messages carry the same time, so the window cannot be why the second is written.
        // One line means it was taken as a repeat, two that it was a kind of its own.
        log.message(AV_LOG_INFO, "msmpeg4v2", clipping, clippingLine(1), {});
        log.message(severity, component.toStdString(), format.toStdString(), text.toStdString(), {});
        QCOMPARE(lines.written.size(), sameKind ? 1 : 2);
    }

    void bareStringLinesAreKindsByTheirText() {
        // A format of just "%s" says nothing of the message; two different texts must both show.
        Lines lines;
        FfmpegLog log(FfmpegLog::Level::Warning, lines.sink());
        for (const char* text : {"first message", "second message", "first message"})
            log.message(AV_LOG_WARNING, "", "%s\n", text, {});
        // The third message repeats the first and is held back, even with another text in between.
        // An empty component leaves out the brackets.
        QCOMPARE(lines.written, (QStringList{"ffmpeg warning: first message", "ffmpeg warning: second message"}));
    }

    void aKindIsWrittenAgainAfterTheWindow() {
        Lines lines;
        FfmpegLog log(FfmpegLog::Level::Info, lines.sink());
        const FfmpegLog::Clock::time_point start;
        const auto at = [&](std::chrono::milliseconds offset, int count) {
            log.message(AV_LOG_INFO, "msmpeg4v2", clipping, clippingLine(count), start + offset);
        };
        at(0ms, 1);
        at(1s, 2);
        // The last moment that still counts as a repeat. The repeat at 1 s must not have prolonged
        // the window, which runs from the line written at 0 ms.
        at(FfmpegLog::repeatWindow - 1ms, 3);
        QCOMPARE(lines.written.size(), 1);
        // The limit itself is already outside: the pending count of 2 (the messages with 2 and 3)
        // is written first, then this message in full.
        at(FfmpegLog::repeatWindow, 4);
        // The window starts again with the line written after it.
        at(FfmpegLog::repeatWindow + 10s, 5);
        // arg() replaces only %1; the %d marks of the format stay as they are.
        const QString countLine = QStringLiteral(
            "ffmpeg [msmpeg4v2] info: %1 more of this kind: warning, clipping %d dct coefficients to %d..%d");
        QCOMPARE(
            lines.written,
            (QStringList{"ffmpeg [msmpeg4v2] info: warning, clipping 1 dct coefficients to -127..127", countLine.arg(2),
                         "ffmpeg [msmpeg4v2] info: warning, clipping 4 dct coefficients to -127..127"}));
        log.flush();
        // The count began again at the rewritten line, so it is 1 for the message with 5, not 3.
        QCOMPARE(lines.written.last(), countLine.arg(1));
    }

    void linesOfEverySeverityCollapse() {
        Lines lines;
        FfmpegLog log(FfmpegLog::Level::Debug, lines.sink());
        // Component, format and text stay the same, so severity alone separates the kinds. Errors
        // and fatal lines collapse like the rest: six messages leave three lines.
        for (int severity : {AV_LOG_DEBUG, AV_LOG_DEBUG, AV_LOG_ERROR, AV_LOG_ERROR, AV_LOG_FATAL, AV_LOG_FATAL})
            log.message(severity, "h263", "slice end not reached %d\n", "slice end not reached 1", {});
        QCOMPARE(lines.written, (QStringList{"ffmpeg [h263] debug: slice end not reached 1",
                                             "ffmpeg [h263] error: slice end not reached 1",
                                             "ffmpeg [h263] fatal: slice end not reached 1"}));
    }

    void processLogTakesFfmpegsOwnLinesAtTheLevelOfTheEnvironment() {
        // Set before the install, which is expected to take its level from this variable.
        qputenv(FfmpegLog::levelVariable, "error");
        FfmpegLog::installForProcess([](const std::string& line) {
            std::lock_guard lock(processGuard);
            processLines << QString::fromStdString(line);
        });
        // A later install changes nothing.
        FfmpegLog::installForProcess([](const std::string&) { QFAIL("a second install took over"); });
        // The level is handed on to FFmpeg itself and is not only applied inside the log.
        QCOMPARE(av_log_get_level(), AV_LOG_ERROR);

        // The context is never opened; it serves as the origin of the lines, from which the
        // component name comes.
        AVCodecContext* context = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MSMPEG4V2));
        QVERIFY(context);
        av_log(context, AV_LOG_WARNING, "below the level %d\n", 1);
        av_log(context, AV_LOG_ERROR, "broken block at %d %d\n", 3, 4);
        // Same format with other numbers, so this is a repeat and is missing from the lines
        // expected below.
        av_log(context, AV_LOG_ERROR, "broken block at %d %d\n", 5, 6);
        // A line written in pieces comes out whole.
        av_log(context, AV_LOG_ERROR, "first piece, ");
        av_log(context, AV_LOG_ERROR, "second piece %d\n", 2);
        // Without a context there is no component, so the line has no brackets.
        av_log(nullptr, AV_LOG_FATAL, "no component\n");
        avcodec_free_context(&context);
        QCOMPARE(takeProcessLines(),
                 (QStringList{"ffmpeg [msmpeg4v2] error: broken block at 3 4",
                              "ffmpeg [msmpeg4v2] error: first piece, second piece 2", "ffmpeg fatal: no component"}));
    }
};

QTEST_GUILESS_MAIN(TestFfmpegLog)
#include "test_ffmpeglog.moc"
