/*
 * Drives a TDScapPanel from command-line options and prints its progress to standard output. The
 * source, frames, size and timeout options are read here but not declared by
 * addCapturePanelOptions(), so the parser must get them elsewhere. The run opens the preview, sets
 * up motion detection and recording, plays, and turns the event loop until enough frames were
 * counted; then it saves the still, ends the recording and frees the preview. A step that fails
 * prints one message to standard error and returns 1.
 */
#include "capturepanelcommand.h"

#include "imaging/dscap/tdscappanel.h"
#include "platform/capture/devicelist.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>

void addCapturePanelOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {QStringLiteral("capture-panel"), QStringLiteral("Run the capture panel on the source for --frames frames.")},
        {QStringLiteral("motion"), QStringLiteral("Detect motion and print each comparison's sum.")},
        {QStringLiteral("record"), QStringLiteral("Record the frames as an MPEG-4 AVI file."), QStringLiteral("file")},
        {QStringLiteral("still"), QStringLiteral("Save the last frame as a BMP file."), QStringLiteral("file")},
        {QStringLiteral("show"), QStringLiteral("Show the panel in a window.")},
    });
}

int runCapturePanel(const QCommandLineParser& parser) {
    auto fail = [](const QString& message) {
        std::fprintf(stderr, "imaginghost: %s\n", qPrintable(message));
        return 1;
    };
    const QString locator = parser.value(QStringLiteral("source"));
    bool ok = false;
    const int frames = parser.value(QStringLiteral("frames")).toInt(&ok);
    if (!ok || frames < 1)
        return fail(QStringLiteral("--frames takes a count of at least 1"));
    // Without --size both stay 0, and InitPreview() below is told so by width > 0 being false.
    int width = 0, height = 0;
    if (parser.isSet(QStringLiteral("size"))) {
        static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)x(\\d+)$"));
        const auto match = sizePattern.match(parser.value(QStringLiteral("size")));
        if (!match.hasMatch())
            return fail(QStringLiteral("--size takes WIDTHxHEIGHT"));
        width = match.captured(1).toInt();
        height = match.captured(2).toInt();
    }

    TDScapPanel panel;
    QString openError;
    // The opener ignores the index it is given and opens the locator. Its error lands in
    // openError, which the message for a failed InitPreview() uses.
    panel.SetDeviceOpener([&](int) { return platform::capture::DeviceList::open(locator, &openError); });
    std::atomic<int> seen{0};
    std::atomic<int> compared{0};
    std::atomic<int> highest{0};
    panel.OnBufferNotify = [&](QObject*, unsigned char*, int, int, int) { ++seen; };
    panel.OnMoveDetectNotify = [&](QObject*, int value) {
        ++compared;
        if (value > highest.load())
            highest = value;
        std::printf("motion %d\n", value);
        // Flushed line by line, so that a reader on a pipe sees each sum as it comes.
        std::fflush(stdout);
    };
    if (!panel.InitPreview(0, -1, width > 0, width, height, QString()))
        return fail(openError.isEmpty() ? QStringLiteral("the source does not open") : openError);
    std::printf("panel %dx%d\n", panel.GetVideoWidth(), panel.GetVideoHeight());
    if (parser.isSet(QStringLiteral("motion")))
        panel.OpenMoveDetect();
    const QString recording = parser.value(QStringLiteral("record"));
    if (!recording.isEmpty() && !panel.CaptureVideoEx_Start(recording, 0))
        return fail(QStringLiteral("cannot record to %1").arg(recording));
    if (parser.isSet(QStringLiteral("show"))) {
        panel.SetF_AutoVideoSize(true);
        panel.show();
    }
    if (!panel.DSDevice_Play())
        return fail(QStringLiteral("the source does not start"));

    // The timeout is allowed per frame but spent as one total: 2 seconds and 10 frames give 20
    // seconds for the whole run.
    const QDeadlineTimer deadline(std::chrono::seconds(parser.value(QStringLiteral("timeout")).toInt()) * frames);
    while (seen.load() < frames && panel.StreamStyle() == DScap_Preview && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // The count alone decides, whichever condition ended the loop.
    if (seen.load() < frames)
        return fail(QStringLiteral("%1 of %2 frames came").arg(seen.load()).arg(frames));

    const QString still = parser.value(QStringLiteral("still"));
    if (!still.isEmpty()) {
        if (!panel.CaptureStillImage(still))
            return fail(QStringLiteral("cannot save the still %1").arg(still));
        std::printf("still %s\n", qPrintable(still));
    }
    if (!recording.isEmpty()) {
        panel.CaptureVideoEx_Stop();
        std::printf("recorded %s\n", qPrintable(recording));
    }
    panel.FreePreview();
    // Frames that arrive after the loop are counted too, so this can exceed --frames.
    std::printf("frames %d compared %d highest %d\n", seen.load(), compared.load(), highest.load());
    return 0;
}
