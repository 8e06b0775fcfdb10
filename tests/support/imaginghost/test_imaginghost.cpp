/*
 * Runs the built host as a separate process and judges it by its exit status, its printed lines
 * and the files it leaves. The tests share one helper that starts the host, waits for its end and
 * splits its output; they then compare whole lines or chosen fields. The inputs are the built-in
 * pattern or small pictures drawn on the spot, so the expected figures can be worked out by hand
 * and no camera is needed. Recordings are checked with a media probe and a RIFF reader.
 */
#include "support/ffprobe.h"
#include "support/video/codecdriver.h"
#include "support/riffreader.h"
#include "support/deadline.h"

#include <QColor>
#include <QJsonArray>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An exit code of -1 stands for a host that crashed or did not finish; as the host's own statuses
// are 0 to 2, a test for any of these then fails.
struct HostRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// With the default, empty environment the host inherits that of the test.
HostRun runHost(const QStringList& arguments, const QProcessEnvironment& environment = {}) {
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(QStringLiteral(IMAGINGHOST), arguments);
    HostRun run;
    // A host that hangs is killed and waited for, so that the process object is not destroyed
    // while its child still runs. The output is dropped and the exit code stays -1.
    if (!process.waitForFinished(testsupport::deadlineMs(60000))) {
        process.kill();
        process.waitForFinished(testsupport::deadlineMs(5000));
        return run;
    }
    // exitCode() means nothing after a crash, so it is read only for a normal exit.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Skipping empty parts removes the one after the final newline, so lines.last() is the last
    // line printed.
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The space after "frame" keeps out the closing summary, which begins with "frames".
QStringList frameLines(const HostRun& run) {
    return run.lines.filter(QRegularExpression(QStringLiteral("^frame \\d+ ")));
}

} // namespace

class TestImagingHost : public QObject {
    Q_OBJECT
private slots:
    void patternFramesAreCountedWithTheirFigures() {
        // At 50 frames per second a frame lasts 10,000,000 / 50 = 200000 units, the frame time
        // expected below.
        const HostRun run = runHost({"--source", "pattern:", "--frames", "3", "--size", "64x32", "--fps", "50"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains(QStringLiteral("source Halvorix Test Pattern")));
        QVERIFY(run.lines.contains(QStringLiteral("format 64x32 frame-time 200000")));
        const QStringList frames = frameLines(run);
        QCOMPARE(frames.size(), 3);
        for (const QString& line : frames)
            QVERIFY2(line.contains(QStringLiteral(" size 64x32 mean ")), qPrintable(line));
        // The elapsed time and rate in between vary from run to run, so only the two ends of the
        // summary are compared.
        QVERIFY(run.lines.last().startsWith(QStringLiteral("frames ")));
        QVERIFY(run.lines.last().endsWith(QStringLiteral(", 0 refused")));
    }

    void standardAndBlackInputReachTheSource() {
        // No size or rate is given, so the format printed shows what the standard alone brings
        // about. Input 1 of the pattern is black, which makes the mean exactly 0.
        const HostRun run = runHost({"--source", "pattern:", "--frames", "1", "--standard", "ntsc", "--input", "1"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains(QStringLiteral("format 720x480 frame-time 333333")));
        QCOMPARE(frameLines(run).size(), 1);
        QVERIFY2(frameLines(run).first().contains(QStringLiteral(" mean 0.000 ")), qPrintable(frameLines(run).first()));
    }

    void stillPictureGivesTheSameFrameEachTime() {
        QTemporaryDir folder;
        QImage image(4, 2, QImage::Format_RGB32);
        // The mean of 30, 60 and 90 is 60. It comes out exactly only if nothing but the three
        // colour bytes is averaged: a fourth byte of 255 would lift it to 108.75.
        image.fill(QColor(30, 60, 90));
        const QString path = folder.filePath(QStringLiteral("grey.png"));
        QVERIFY(image.save(path));
        const HostRun run = runHost({"--source", QStringLiteral("file:") + path, "--frames", "2"});
        QCOMPARE(run.exitCode, 0);
        const QStringList frames = frameLines(run);
        QCOMPARE(frames.size(), 2);
        QVERIFY2(frames[0].contains(QStringLiteral(" size 4x2 mean 60.000 ")), qPrintable(frames[0]));
        // Split at spaces, field 6 is the word "checksum" and field 7 its value. The frame number
        // in field 1 differs between the two lines and is left out.
        QCOMPARE(frames[0].section(u' ', 6), frames[1].section(u' ', 6)); // the checksums
    }

    void listShowsNamedSourcesAndNoNodesOfAnEmptyFolder() {
        QTemporaryDir folder;
        // Starts from the full system environment, so the host keeps what it needs to run, and
        // then changes only the two variables the list depends on.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An empty folder stands in for the device folder, so cameras of the machine running the
        // test do not show up.
        environment.insert(QStringLiteral("HALVORIX_DEVICE_FOLDER"), folder.path());
        // A value inherited from the caller's shell would add entries to the list.
        environment.remove(QStringLiteral("HALVORIX_CAPTURE_SOURCES"));
        QCOMPARE(runHost({"--list"}, environment).lines, QStringList{"no device"});
        environment.insert(QStringLiteral("HALVORIX_CAPTURE_SOURCES"), QStringLiteral("pattern:"));
        QCOMPARE(runHost({"--list"}, environment).lines, QStringList{"device 0: Halvorix Test Pattern (pattern:)"});
    }

    void capturePanelDetectsMotionRecordsAndSaves() {
        // Done before the host starts, as the recording below is made with a codec.
        QVERIFY(registerBuiltCodecDriver());
        QTemporaryDir folder;
        const QString recording = folder.filePath(QStringLiteral("panel.avi"));
        const QString still = folder.filePath(QStringLiteral("panel.bmp"));
        const HostRun run = runHost({"--source", "pattern:", "--capture-panel", "--frames", "12", "--size", "176x144",
                                     "--motion", "--record", recording, "--still", still});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains(QStringLiteral("panel 176x144")));
        // The sliding pattern changes between frames: every comparison after the reference reports motion.
        const QStringList motion = run.lines.filter(QRegularExpression(QStringLiteral("^motion \\d+$")));
        // Of 12 frames the first is the reference, which leaves 11 comparisons. More are allowed,
        // since frames may go on arriving until the panel stops.
        QVERIFY(motion.size() >= 11);
        for (const QString& line : motion)
            QVERIFY2(line.section(u' ', 1).toInt() > 0, qPrintable(line));
        QVERIFY(run.lines.contains(QStringLiteral("recorded ") + recording));
        QCOMPARE(QImage(still).size(), QSize(176, 144));
        // Exactly one stream means a video without sound. The second argument is true here because
        // the number of decoded frames is read below.
        const QJsonArray streams = probeMedia(recording, true).value("streams").toArray();
        QCOMPARE(streams.size(), 1);
        QVERIFY(streams[0].toObject().value("nb_read_frames").toString().toInt() >= 12);

        // The panel mode opens its source by its own path, so its refusal is tested apart from
        // that of the plain mode.
        const HostRun refused = runHost({"--source", "camera:9", "--capture-panel"});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.errors.contains(QStringLiteral("imaginghost: no source is named camera:9")),
                 qPrintable(refused.errors));
    }

    void measuringPanelPrintsItsFigures() {
        // Dark squares of 25, 100 and 900 pixels and a single dark pixel on white.
        QTemporaryDir folder;
        QImage image(320, 240, QImage::Format_RGB888);
        image.fill(Qt::white);
        // The areas are 25, 100, 900 and 1, together 1026 pixels. The squares lie well apart, so
        // that they count as separate particles.
        const QList<QRect> squares{QRect(10, 10, 5, 5), QRect(40, 10, 10, 10), QRect(100, 100, 30, 30),
                                   QRect(200, 10, 1, 1)};
        int darkPixels = 0;
        // QRect's bottom() and right() are the last row and column inside, hence the <= in the
        // loops: the 5 by 5 square at 10 covers 10 to 14.
        for (const QRect& square : squares) {
            for (int y = square.top(); y <= square.bottom(); ++y)
                for (int x = square.left(); x <= square.right(); ++x)
                    image.setPixelColor(x, y, QColor(40, 40, 40));
            darkPixels += square.width() * square.height();
        }
        const QString source = QStringLiteral("file:") + folder.filePath(QStringLiteral("particles.png"));
        // mid(5) drops the five characters of "file:" and leaves the plain path.
        QVERIFY(image.save(source.mid(5)));

        const HostRun counted = runHost({"--panel", "--source", source, "--filter", "12", "--frames", "3"});
        QCOMPARE(counted.exitCode, 0);
        QVERIFY(!counted.lines.isEmpty() && counted.lines.first().endsWith(QStringLiteral(" size 320x240")));
        // The default classes take every area of 10 pixels or more into class 1.
        QVERIFY2(counted.lines.contains(QStringLiteral("count class1 3 class2 0")),
                 qPrintable(counted.lines.join('|')));

        // One square falls into each class: 25 into 10 to 50, 100 into 51 to 500, and 900 into 501
        // and up. The single pixel is below all three.
        const HostRun classes = runHost({"--panel", "--source", source, "--filter", "15", "--frames", "3"});
        QVERIFY2(classes.lines.contains(QStringLiteral("classes 1 1 1")), qPrintable(classes.lines.join('|')));

        // The area takes in the single pixel too, as this filter measures darkness and sorts out
        // no particles: 1026.00 is expected.
        const HostRun area =
            runHost({"--panel", "--source", source, "--filter", "10", "--unit", "pixel", "--frames", "3"});
        QVERIFY2(area.lines.contains(QStringLiteral("area %1.00 sqpixel").arg(darkPixels)),
                 qPrintable(area.lines.join('|')));

        const QString still = folder.filePath(QStringLiteral("still.bmp"));
        // 300 um over 30 pixels is 10 um per pixel, and the scale value 2 halves it to the 5.0000
        // expected in both directions.
        const HostRun calibrated =
            runHost({"--panel", "--source", source, "--region", "90,90,50,50", "--calibrate", "300", "--still", still});
        QCOMPARE(calibrated.exitCode, 0);
        // 300 um over the 30-pixel square at the default scale value 2.
        QVERIFY2(calibrated.lines.contains(QStringLiteral("calibration 5.0000 5.0000 um per pixel")),
                 qPrintable(calibrated.lines.join('|')));
        // The still is the whole frame and not just the region.
        QCOMPARE(QImage(still).size(), QSize(320, 240));
    }

    void objectsPrintTheirMeasuredValues_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("lines");
        // By default one pixel reads as 2 um: the line of 3 by 4 pixels is 5 long and gives 10.00,
        // and the rectangle of 10 by 20 gives 20 and 40, an area of 800 and a perimeter of 120.
        // Two points are too few for a polygon. The last line is L2, so numbers run per kind and
        // the objects in between use none up.
        QTest::newRow("shapes in micrometres")
            << QStringList{"--object", "line:0,0,3,4",
                           "--object", "rectangle:10,10,20,30",
                           "--object", "angle:20,10,10,10,10,20",
                           "--object", "polygon:0,0,5,5",
                           "--object", "line:0,0,0,1"}
            << QStringList{"L1 Length : 10.00 um",  "R1 Width : 20.00 um",      "R1 Height : 40.00 um",
                           "R1 Area : 800.00 squm", "R1 Perimeter : 120.00 um", "A1 Angle : 90.00 deg",
                           "refused polygon",       "L2 Length : 2.00 um"};
        QTest::newRow("in pixels") << QStringList{"--unit", "pixel", "--object", "line:0,0,3,4"}
                                   << QStringList{"L1 Length : 5.00 pixel"};
        // 1000 pixels at 2 and 3 um make 2 and 3 mm, so the area is 6 and the perimeter 2 * (2 +
        // 3) = 10. Different factors for X and Y would reveal a mix-up of the two.
        QTest::newRow("in millimetres, calibrated at scale 1")
            << QStringList{"--unit",         "mm",  "--scale",  "1",
                           "--um-per-pixel", "2,3", "--object", "rectangle:0,0,1000,1000"}
            << QStringList{"R1 Width : 2.0000 mm", "R1 Height : 3.0000 mm", "R1 Area : 6.0000 sqmm",
                           "R1 Perimeter : 10.0000 mm"};
    }
    void objectsPrintTheirMeasuredValues() {
        QFETCH(QStringList, options);
        QFETCH(QStringList, lines);
        QTemporaryDir folder;
        QImage image(160, 120, QImage::Format_RGB888);
        image.fill(Qt::gray);
        const QString source = QStringLiteral("file:") + folder.filePath(QStringLiteral("grey.png"));
        QVERIFY(image.save(source.mid(5)));
        const HostRun run = runHost(QStringList{"--objects", "--source", source} + options);
        QCOMPARE(run.exitCode, 0);
        // Compares the complete output, so the order counts and an extra line on standard output
        // fails the test.
        QCOMPARE(run.lines, lines);
    }

    void closeLeavesACompleteRecording() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("closed.avi"));
        const HostRun run =
            runHost({"--panel", "--source", "pattern:", "--record", path, "--fps", "25", "--frames", "5", "--close"});
        QCOMPARE(run.exitCode, 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString error;
        const std::optional<RiffChunk> riff = riffreader::parse(file.readAll(), error);
        QVERIFY2(riff, qPrintable(error));
        // The idx1 chunk is the index that follows the frames in an AVI file, so its presence
        // shows that the recording was finished and not just cut off.
        QVERIFY(riff->child("idx1"));
        const QJsonObject probe = probeMedia(path, true);
        const QJsonObject stream = probe.value("streams").toArray().first().toObject();
        QCOMPARE(stream.value("codec_name").toString(), QStringLiteral("rawvideo"));
        QCOMPARE(stream.value("r_frame_rate").toString(), QStringLiteral("25/1"));
        // At least 5, because passes may still be recorded between the last one waited for and the
        // close.
        QVERIFY(stream.value("nb_read_frames").toString().toInt() >= 5);
    }

    void refusedArgumentsEndWithStatusOne_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no source") << QStringList{};
        QTest::newRow("unknown source") << QStringList{"--source", "camera:9"};
        QTest::newRow("missing file") << QStringList{"--source", "file:/nowhere/at/all.png"};
        QTest::newRow("no frames") << QStringList{"--source", "pattern:", "--frames", "0"};
        QTest::newRow("bad size") << QStringList{"--source", "pattern:", "--size", "64by32"};
        // Well formed, so it gets past the pattern for WIDTHxHEIGHT; the refusal has to come from
        // the source.
        QTest::newRow("oversized") << QStringList{"--source", "pattern:", "--size", "5000x10"};
        QTest::newRow("unknown standard") << QStringList{"--source", "pattern:", "--standard", "secam"};
        // The pattern has an input 1, used in a test above, which makes 2 the first that is
        // missing.
        QTest::newRow("no such input") << QStringList{"--source", "pattern:", "--input", "2"};
        QTest::newRow("panel without a source") << QStringList{"--panel"};
        // The points are in order, so only the unknown kind can be the reason for the refusal.
        QTest::newRow("object of no kind") << QStringList{"--objects", "--source", "pattern:", "--object", "blob:1,2"};
        QTest::newRow("unknown unit") << QStringList{"--objects", "--source", "pattern:", "--unit", "furlong"};
        QTest::newRow("panel recording at rate 0")
            << QStringList{"--panel", "--source", "pattern:", "--record", "/nonexistent/x.avi", "--fps", "0"};
    }
    void refusedArgumentsEndWithStatusOne() {
        QFETCH(QStringList, arguments);
        const HostRun run = runHost(arguments);
        QCOMPARE(run.exitCode, 1);
        // The widget host's platform may warn before the host's own message line.
        QVERIFY2(run.errors.contains(
                     QRegularExpression(QStringLiteral("^imaginghost: "), QRegularExpression::MultilineOption)),
                 qPrintable(run.errors));
        // Status 1 also covers a failure partway, so this makes sure that the refusal came before
        // any frame was printed.
        QVERIFY(frameLines(run).isEmpty());
    }
};

// The test itself opens no window, and QImage and QColor work without a GUI application; the
// widgets live in the host process. The moc file is included below because the class with Q_OBJECT
// is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestImagingHost)
#include "test_imaginghost.moc"
