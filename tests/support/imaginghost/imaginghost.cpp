// A command-line host for the imaging toolkit: opens a named capture source
// and prints the figures of the frames it delivers, for integration tests and
// for trying the toolkit by hand on a webcam.
//
//   imaginghost --list
//   imaginghost --panel ...   (measuringpanelcommand.cpp)
//   imaginghost --objects ... (measuringobjectscommand.cpp)
//   imaginghost --source LOCATOR [--frames N] [--size WxH] [--fps F] [--standard pal|ntsc] [--input N]
//               [--timeout S]
//   imaginghost --source LOCATOR --capture-panel [--frames N] [--size WxH] [--motion] [--record FILE]
//               [--still FILE] [--show] [--timeout S]   (capturepanelcommand.cpp)
//
// LOCATOR is "pattern:", "file:PATH" or a V4L2 node (/dev/video0). The device
// folder and extra named sources of --list come from HALVORIX_DEVICE_FOLDER and
// HALVORIX_CAPTURE_SOURCES. Exit status: 0 done, 1 refused or failed, 2 the
// device was lost.

#include "capturepanelcommand.h"
#include "measuringobjectscommand.h"
#include "measuringpanelcommand.h"
#include "platform/capture/capturesource.h"
#include "platform/capture/devicelist.h"

#include <QCommandLineParser>
#include <QApplication>
#include <QRegularExpression>

#include <linux/videodev2.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <cstdio>

using namespace platform::capture;

namespace {

// Standard output is left to the figures, and the returned 1 is the exit status for a refusal, so
// a caller can end with "return fail(...)".
int fail(const QString& message) {
    std::fprintf(stderr, "imaginghost: %s\n", qPrintable(message));
    return 1;
}

// The multiplication is meant to wrap at 32 bits. The order of the bytes matters, so two pictures
// with the same bytes in other places normally differ here though their means agree. With no bytes
// the result is the start value, printed as 811c9dc5.
std::uint32_t checksum(const std::vector<unsigned char>& bytes) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 16777619u;
    return hash;
}

// Averages over all bytes whatever channel they belong to: a plain picture of 30, 60, 90 gives 60.
// The test for empty keeps the division from having a zero divisor.
double mean(const std::vector<unsigned char>& bytes) {
    double sum = 0;
    for (unsigned char byte : bytes)
        sum += byte;
    return bytes.empty() ? 0 : sum / double(bytes.size());
}

// An empty list is a valid answer and not a failure, so the status is 0 either way.
int listDevices() {
    const auto entries = DeviceList::list();
    if (entries.empty())
        std::printf("no device\n");
    for (std::size_t i = 0; i < entries.size(); ++i)
        std::printf("device %zu: %s (%s)\n", i, qPrintable(entries[i].name), qPrintable(entries[i].locator));
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Both commands return -1 unless their own option is the first argument, and 0 or 1 once they
    // have run. They have to come before the application object below, because each makes its own
    // QApplication and Qt allows only one at a time.
    if (const int status = runMeasuringPanelCommand(argc, argv); status >= 0)
        return status;
    if (const int status = runMeasuringObjectsCommand(argc, argv); status >= 0)
        return status;
    // Only the capture panel needs a GUI application; the plain modes stay runnable without any display.
    const bool capturePanel = std::any_of(
        argv + 1, argv + argc, [](const char* argument) { return std::strcmp(argument, "--capture-panel") == 0; });
    // The raw arguments were scanned by hand because the parser gets them from the application,
    // whose kind must be settled first. The two branches meet as a pointer to QCoreApplication,
    // whose virtual destructor ends either kind properly.
    const auto application =
        capturePanel ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("list"), QStringLiteral("List the capture devices.")},
        {QStringLiteral("source"), QStringLiteral("Source to open."), QStringLiteral("locator")},
        {QStringLiteral("frames"), QStringLiteral("Frames to print (default 10)."), QStringLiteral("count"),
         QStringLiteral("10")},
        {QStringLiteral("size"), QStringLiteral("Frame size to ask for."), QStringLiteral("WxH")},
        {QStringLiteral("fps"), QStringLiteral("Frames per second to ask for."), QStringLiteral("rate")},
        {QStringLiteral("standard"), QStringLiteral("TV standard: pal or ntsc."), QStringLiteral("name")},
        {QStringLiteral("input"), QStringLiteral("Input to select."), QStringLiteral("index")},
        {QStringLiteral("timeout"), QStringLiteral("Seconds to wait for each frame (default 10)."),
         QStringLiteral("seconds"), QStringLiteral("10")},
    });
    // Must precede process(), which refuses options it has not been told of.
    addCapturePanelOptions(parser);
    // Ends the program itself for --help and for an unknown option, so the code below sees known
    // options only.
    parser.process(*application);
    if (parser.isSet(QStringLiteral("list")))
        return listDevices();
    if (!parser.isSet(QStringLiteral("source")))
        return fail(QStringLiteral("give --source LOCATOR or --list"));

    // Branches off before --frames and --timeout are read, so the checks below apply to the plain
    // mode alone.
    if (parser.isSet(QStringLiteral("capture-panel")))
        return runCapturePanel(parser);

    // Text that is no integer, or one too large for int, clears ok; the range test then catches 0
    // and negative counts.
    bool ok = false;
    const int frames = parser.value(QStringLiteral("frames")).toInt(&ok);
    if (!ok || frames < 1)
        return fail(QStringLiteral("--frames takes a count of at least 1"));
    // The limit holds for the wait for one frame and not for the whole run.
    const int timeoutSeconds = parser.value(QStringLiteral("timeout")).toInt(&ok);
    if (!ok || timeoutSeconds < 1)
        return fail(QStringLiteral("--timeout takes seconds, at least 1"));

    QString error;
    auto device = DeviceList::open(parser.value(QStringLiteral("source")), &error);
    if (!device)
        return fail(error);
    // The source takes the device over, so from here on it is reached through source.device() and
    // the local pointer is empty.
    CaptureSource source(std::move(device));
    std::printf("source %s\n", qPrintable(source.device().name()));

    if (parser.isSet(QStringLiteral("standard"))) {
        const QString name = parser.value(QStringLiteral("standard"));
        // Standards are bit sets in V4L2, so 0 is free to mean an unknown name. The comparison is
        // exact: "secam" and "PAL" both give 0 and are refused without asking the source.
        const std::uint64_t standard = name == u"pal" ? V4L2_STD_PAL : name == u"ntsc" ? V4L2_STD_NTSC_M : 0;
        if (!standard || !source.setStandard(standard, &error))
            return fail(QStringLiteral("the source takes no standard %1").arg(name));
    }
    if (parser.isSet(QStringLiteral("input")) &&
        !source.device().setInput(parser.value(QStringLiteral("input")).toInt()))
        return fail(QStringLiteral("the source has no input %1").arg(parser.value(QStringLiteral("input"))));
    if (parser.isSet(QStringLiteral("size")) || parser.isSet(QStringLiteral("fps"))) {
        // Starts from the device's present format, so --size alone keeps the frame time and --fps
        // alone keeps the size. It is read after the standard and input have been applied, so it
        // builds on those.
        CaptureFormat asked = source.device().format();
        static const QRegularExpression sizePattern(QStringLiteral("^(\\d+)x(\\d+)$"));
        if (parser.isSet(QStringLiteral("size"))) {
            // The anchors make the whole text match: "64x32" passes, "64by32" and "-64x32" do not.
            const auto match = sizePattern.match(parser.value(QStringLiteral("size")));
            if (!match.hasMatch())
                return fail(QStringLiteral("--size takes WIDTHxHEIGHT"));
            asked.width = match.captured(1).toInt();
            asked.height = match.captured(2).toInt();
        }
        if (parser.isSet(QStringLiteral("fps"))) {
            const double rate = parser.value(QStringLiteral("fps")).toDouble(&ok);
            if (!ok || rate <= 0 || rate > 1000)
                return fail(QStringLiteral("--fps takes a rate above 0, at most 1000"));
            // The frame time is the length of one frame, so it falls as the rate rises: 50 per
            // second gives 200000 and 30 gives 333333 after rounding. The check above keeps zero
            // out of the divisor.
            asked.frameTime = std::llround(double(FrameTimeUnitsPerSecond) / rate);
        }
        if (!source.setFormat(asked, &error))
            return fail(error);
    }

    if (!source.start(&error))
        return fail(error);
    // Asked of the source again, so the line shows the format in effect and not the one requested.
    const CaptureFormat format = source.format();
    std::printf("format %dx%d frame-time %lld\n", format.width, format.height,
                static_cast<long long>(format.frameTime));
    // Output to a pipe is buffered in blocks; flushing lets a reading program see the format
    // before the first frame arrives.
    std::fflush(stdout);

    const auto started = std::chrono::steady_clock::now();
    // Lives outside the loop because its sequence number carries over: each wait is given the
    // number of the frame printed last.
    CaptureFrame frame;
    for (int printed = 0; printed < frames; ++printed) {
        if (!source.waitForFrame(frame.sequence, std::chrono::seconds(timeoutSeconds))) {
            // A failed wait has two causes with different exit statuses: a lost device ends with
            // 2, a mere timeout with 1.
            if (source.deviceLost()) {
                std::printf("device lost\n");
                return 2;
            }
            return fail(QStringLiteral("no frame within %1 s").arg(timeoutSeconds));
        }
        source.latestFrame(frame);
        std::printf("frame %lld size %dx%d mean %.3f checksum %08x\n", static_cast<long long>(frame.sequence),
                    frame.width, frame.height, mean(frame.bytes), checksum(frame.bytes));
        std::fflush(stdout);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    source.stop();
    // The count and rate come from the last frame's sequence number and not from the number of
    // lines printed, so they differ where the printed numbers skip.
    std::printf("frames %lld in %.3f s, %.2f per second, %lld refused\n", static_cast<long long>(frame.sequence),
                seconds, seconds > 0 ? double(frame.sequence) / seconds : 0.0,
                static_cast<long long>(source.refusedFrames()));
    return 0;
}
