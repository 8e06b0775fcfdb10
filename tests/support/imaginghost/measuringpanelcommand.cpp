// imaginghost --panel --source LOCATOR [--frames N] [--filter CODE] [--region X,Y,W,H] [--unit pixel]
//                     [--calibrate SIZE] [--record PATH] [--compressor INDEX] [--fps RATE] [--still PATH]
//                     [--close]
//
// Opens the measuring panel on the source, waits for its first frame, applies the filter (12 counts
// particles, 15 counts colour classes, 10 measures the dark area) over the region, and prints the panel's
// figures after N passes ("count", "classes", "area"). --calibrate prints the micrometres per pixel a dark
// square of SIZE micrometres gives; --record records the passes to an AVI file (--compressor 1 is the first
// installed codec); --still saves the painted frame as a 24-bit BMP. --close ends through the panel's own
// close, which leaves a recording complete. Exit status: 0 done, 1 refused or failed.

#include "measuringpanelcommand.h"

#include "imaging/dsvideo/tdsvideo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr int WaitMs = 20000;

int fail(const QString& message) {
    std::fprintf(stderr, "imaginghost: %s\n", qPrintable(message));
    return 1;
}

// Runs the event loop until the condition holds or the time is up; the frame thread reports through the loop.
bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    // A condition that already holds returns at once, without running any events.
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    // Polled every 10 ms on this thread, so the condition may read state that another thread
    // changes without having to signal the loop.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    // The loop is the receiver, so a timer still pending when the loop is destroyed fires into
    // nothing.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    check.start(10);
    loop.exec();
    // Asked once more so that a condition met just at the deadline counts. It is therefore called
    // again after it has succeeded, and has to stay true and bear repeated calls.
    return condition();
}

// The latest results of the filters, written by the panel's callbacks and read by the command;
// both sides hold the guard. The start values mark what has not been reported, so that a real
// count of 0 can still be printed.
struct Figures {
    std::mutex guard;
    int count1 = -1, count2 = -1;
    std::array<int, TCountExUnit::MaxClasses> classes{};
    bool classesReported = false;
    float area = -1;
    QString areaUnit;
};

} // namespace

int runMeasuringPanelCommand(int argc, char* argv[]) {
    // The -1 comes before any QApplication is made, so the caller can go on to other modes.
    if (argc < 2 || std::strcmp(argv[1], "--panel") != 0)
        return -1;
    QApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("panel"), QStringLiteral("Host the measuring panel.")},
        {QStringLiteral("source"), QStringLiteral("Source to open."), QStringLiteral("locator")},
        {QStringLiteral("frames"), QStringLiteral("Passes to run (default 10)."), QStringLiteral("count"),
         QStringLiteral("10")},
        {QStringLiteral("filter"), QStringLiteral("Filter code to apply."), QStringLiteral("code")},
        {QStringLiteral("region"), QStringLiteral("Filter region."), QStringLiteral("X,Y,W,H")},
        {QStringLiteral("unit"), QStringLiteral("Unit of areas: um or pixel."), QStringLiteral("unit")},
        {QStringLiteral("calibrate"), QStringLiteral("Calibrate on a square target."), QStringLiteral("um")},
        {QStringLiteral("record"), QStringLiteral("Record to an AVI file."), QStringLiteral("path")},
        {QStringLiteral("compressor"), QStringLiteral("Compressor list entry."), QStringLiteral("index")},
        {QStringLiteral("fps"), QStringLiteral("Frame rate of the recording."), QStringLiteral("rate")},
        {QStringLiteral("still"), QStringLiteral("Save the painted frame."), QStringLiteral("path")},
        {QStringLiteral("close"), QStringLiteral("End through the panel's close.")},
    });
    // parse() and not process(), so that an unknown option is reported by fail() and the status
    // returned.
    if (!parser.parse(application.arguments()))
        return fail(parser.errorText());
    if (!parser.isSet(QStringLiteral("source")))
        return fail(QStringLiteral("give --source LOCATOR"));
    bool ok = false;
    const int frames = parser.value(QStringLiteral("frames")).toInt(&ok);
    if (!ok || frames < 1)
        return fail(QStringLiteral("--frames takes a count of at least 1"));

    const QString locator = parser.value(QStringLiteral("source"));
    // Has to precede the refresh of the device list, which is then searched for this same locator.
    if (!locator.startsWith(u'/'))
        qputenv("HALVORIX_CAPTURE_SOURCES", locator.toUtf8());
    // Made before the panel, so that they outlive its frame thread, whose callbacks write them.
    Figures figures;
    std::atomic<int> passes{0};
    TDSVideo panel;
    panel.RefreshVideoDeviceList();
    int index = -1;
    for (int i = 0; i < panel.VideoDeviceList().size(); ++i)
        if (panel.VideoDeviceLocator(i) == locator)
            index = i;
    if (index < 0 || !panel.InitDS(index))
        return fail(QStringLiteral("%1 does not open").arg(locator));
    // The colour is not used: the call is repeated until it succeeds, which tells that a frame is
    // there. Only then are the frame's width and height read, for the line below and for the
    // default region.
    unsigned char r, g, b;
    if (!waitFor([&] { return panel.FramePixel(0, 0, r, g, b); }, WaitMs))
        return fail(QStringLiteral("no frame from %1").arg(locator));
    std::printf("panel %s size %dx%d\n", qPrintable(panel.VideoDeviceList()[index]), panel.FrameWidth(),
                panel.FrameHeight());

    // Counts passes with an atomic and no lock, since the number stands alone. All the handlers
    // are set before the filter is enabled, so its first report finds a receiver.
    panel.OnBeforePaint.set([&](TDSVideo*, unsigned char*, int, int) { ++passes; });
    panel.OnFilterCount.set([&](TDSVideo*, int count1, int count2) {
        std::lock_guard lock(figures.guard);
        figures.count1 = count1;
        figures.count2 = count2;
    });
    // The counts are copied while the lock is held, so the table is not needed once the callback
    // returns.
    panel.OnFilterCountEx.set([&](TDSVideo*, TCountExUnit* table, TCountExUnit*) {
        std::lock_guard lock(figures.guard);
        figures.classes = table->Counts();
        figures.classesReported = true;
    });
    panel.OnFilterCalArea.set([&](TDSVideo*, float area, QString unit) {
        std::lock_guard lock(figures.guard);
        figures.area = area;
        figures.areaUnit = unit;
    });
    // Only "pixel" changes anything here; another value leaves the panel's unit as it is.
    if (parser.value(QStringLiteral("unit")) == u"pixel")
        panel.SetFunit(TDSVideo::MT_pixel);

    // X and Y may be negative, so a region can begin outside the frame; width and height take
    // digits only.
    static const QRegularExpression regionPattern(QStringLiteral("^(-?\\d+),(-?\\d+),(\\d+),(\\d+)$"));
    QRect region(0, 0, panel.FrameWidth(), panel.FrameHeight());
    if (parser.isSet(QStringLiteral("region"))) {
        const auto match = regionPattern.match(parser.value(QStringLiteral("region")));
        if (!match.hasMatch())
            return fail(QStringLiteral("--region takes X,Y,W,H"));
        region = QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                       match.captured(4).toInt());
    }
    if (parser.isSet(QStringLiteral("filter"))) {
        const int code = parser.value(QStringLiteral("filter")).toInt(&ok);
        if (!ok)
            return fail(QStringLiteral("--filter takes a code"));
        // Right and bottom are computed as left plus width and top plus height, because QRect's
        // right() and bottom() are one less. A region of 90,90,50,50 becomes the box
        // 90,90,140,140.
        panel.Region().SetBox(
            {region.left(), region.top(), region.left() + region.width(), region.top() + region.height()});
        // Colour classes: small, middle and large dark areas.
        panel.CountEx_Add(0, 10, 50, 0, 0, 255);
        // The ranges adjoin without overlapping, so an area falls into at most one class: 50
        // pixels is small, 51 is middle, and fewer than 10 belongs to none.
        panel.CountEx_Add(0, 51, 500, 0, 255, 0);
        panel.CountEx_Add(0, 501, 100000, 255, 255, 0);
        // The code is set before the filter is enabled, and the box and classes before both, so no
        // pass runs the filter half configured.
        panel.SetF_MTFID(code);
        panel.SetF_FilterEnabled(true);
    }

    if (parser.isSet(QStringLiteral("record"))) {
        panel.RefreshCompressList();
        // The index refers to the list refreshed just above. Without --compressor the text is
        // empty and converts to 0, the first entry of the list.
        panel.SetF_CurrentCompressIndex(parser.value(QStringLiteral("compressor")).toInt());
        // Set before the recording starts; without --fps the panel's own rate stays.
        if (parser.isSet(QStringLiteral("fps")))
            panel.SetF_FrameRate(parser.value(QStringLiteral("fps")).toInt());
        if (!panel.StartRecodeVideo(parser.value(QStringLiteral("record"))))
            return fail(QStringLiteral("the recording does not start"));
        std::printf("recording %s with %s\n", qPrintable(parser.value(QStringLiteral("record"))),
                    qPrintable(panel.GetCompressName(panel.CurrentCompressIndex())));
    }

    // Passes have been counted since the handler was set, so the target is relative: with 4
    // already made, --frames 10 waits for 14. The requested number thus runs entirely with the
    // filter and recording in place. The time limit covers all of them together.
    const int target = passes.load() + frames;
    if (!waitFor([&] { return passes.load() >= target; }, WaitMs))
        return fail(QStringLiteral("fewer than %1 passes").arg(frames));
    {
        // The block ends the lock before calibration and the still, so that a callback reporting
        // meanwhile is not held up.
        std::lock_guard lock(figures.guard);
        // A count of 0 is printed, as only -1 means that nothing was reported. An area of 0, by
        // contrast, prints no line.
        if (figures.count1 >= 0)
            std::printf("count class1 %d class2 %d\n", figures.count1, figures.count2);
        if (figures.classesReported)
            std::printf("classes %d %d %d\n", figures.classes[0], figures.classes[1], figures.classes[2]);
        // No space stands before the unit, so the one in "1026.00 sqpixel" has to come with the
        // panel's unit text.
        if (figures.area > 0)
            std::printf("area %.2f%s\n", double(figures.area), qPrintable(figures.areaUnit));
    }
    if (parser.isSet(QStringLiteral("calibrate"))) {
        const float size = parser.value(QStringLiteral("calibrate")).toFloat(&ok);
        // Text that is no number and a calibration the panel turns down print the same line;
        // neither changes the exit status.
        if (ok && panel.Calibration(size))
            std::printf("calibration %.4f %.4f um per pixel\n", double(panel.umPerPixel_X()),
                        double(panel.umPerPixel_Y()));
        else
            std::printf("calibration refused\n");
    }
    if (parser.isSet(QStringLiteral("still"))) {
        QImage still;
        const QString path = parser.value(QStringLiteral("still"));
        // The format is named outright, so the file is a BMP whatever the ending of its path.
        if (!panel.CaptureStillImage(&still, false) || !still.save(path, "BMP"))
            return fail(QStringLiteral("no still to %1").arg(path));
        std::printf("still %s %dx%d\n", qPrintable(path), still.width(), still.height());
    }
    // Brings the results out before the panel is taken down, so a reader has them even if that
    // takes long.
    std::fflush(stdout);
    if (parser.isSet(QStringLiteral("close")))
        panel.CloseDS();
    // Asked after the optional close, so that a recording still running is stopped before the
    // device is freed.
    if (panel.VideoRecodeing())
        panel.StopRecodeVideo();
    panel.FreeDS();
    return 0;
}
