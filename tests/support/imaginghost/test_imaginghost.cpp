#include "support/ffprobe.h"
#include "support/video/codecdriver.h"

#include <QColor>
#include <QJsonArray>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct HostRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

HostRun runHost(const QStringList& arguments, const QProcessEnvironment& environment = {}) {
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.start(QStringLiteral(IMAGINGHOST), arguments);
    HostRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QStringList frameLines(const HostRun& run) {
    return run.lines.filter(QRegularExpression(QStringLiteral("^frame \\d+ ")));
}

} // namespace

class TestImagingHost : public QObject {
    Q_OBJECT
private slots:
    void patternFramesAreCountedWithTheirFigures() {
        const HostRun run = runHost({"--source", "pattern:", "--frames", "3", "--size", "64x32", "--fps", "50"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains(QStringLiteral("source Halvorix Test Pattern")));
        QVERIFY(run.lines.contains(QStringLiteral("format 64x32 frame-time 200000")));
        const QStringList frames = frameLines(run);
        QCOMPARE(frames.size(), 3);
        for (const QString& line : frames)
            QVERIFY2(line.contains(QStringLiteral(" size 64x32 mean ")), qPrintable(line));
        QVERIFY(run.lines.last().startsWith(QStringLiteral("frames ")));
        QVERIFY(run.lines.last().endsWith(QStringLiteral(", 0 refused")));
    }

    void standardAndBlackInputReachTheSource() {
        const HostRun run = runHost({"--source", "pattern:", "--frames", "1", "--standard", "ntsc", "--input", "1"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains(QStringLiteral("format 720x480 frame-time 333333")));
        QCOMPARE(frameLines(run).size(), 1);
        QVERIFY2(frameLines(run).first().contains(QStringLiteral(" mean 0.000 ")), qPrintable(frameLines(run).first()));
    }

    void stillPictureGivesTheSameFrameEachTime() {
        QTemporaryDir folder;
        QImage image(4, 2, QImage::Format_RGB32);
        image.fill(QColor(30, 60, 90));
        const QString path = folder.filePath(QStringLiteral("grey.png"));
        QVERIFY(image.save(path));
        const HostRun run = runHost({"--source", QStringLiteral("file:") + path, "--frames", "2"});
        QCOMPARE(run.exitCode, 0);
        const QStringList frames = frameLines(run);
        QCOMPARE(frames.size(), 2);
        QVERIFY2(frames[0].contains(QStringLiteral(" size 4x2 mean 60.000 ")), qPrintable(frames[0]));
        QCOMPARE(frames[0].section(u' ', 6), frames[1].section(u' ', 6)); // the checksums
    }

    void listShowsNamedSourcesAndNoNodesOfAnEmptyFolder() {
        QTemporaryDir folder;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HALVORIX_DEVICE_FOLDER"), folder.path());
        environment.remove(QStringLiteral("HALVORIX_CAPTURE_SOURCES"));
        QCOMPARE(runHost({"--list"}, environment).lines, QStringList{"no device"});
        environment.insert(QStringLiteral("HALVORIX_CAPTURE_SOURCES"), QStringLiteral("pattern:"));
        QCOMPARE(runHost({"--list"}, environment).lines, QStringList{"device 0: Halvorix Test Pattern (pattern:)"});
    }

    void capturePanelDetectsMotionRecordsAndSaves() {
        QVERIFY(registerBuiltCodecDriver());
        QTemporaryDir folder;
        const QString recording = folder.filePath(QStringLiteral("panel.avi"));
        const QString still = folder.filePath(QStringLiteral("panel.bmp"));
        const HostRun run = runHost({"--source", "pattern:", "--panel", "--frames", "12", "--size", "176x144",
                                     "--motion", "--record", recording, "--still", still});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.contains(QStringLiteral("panel 176x144")));
        // The sliding pattern changes between frames: every comparison after the reference reports motion.
        const QStringList motion = run.lines.filter(QRegularExpression(QStringLiteral("^motion \\d+$")));
        QVERIFY(motion.size() >= 11);
        for (const QString& line : motion)
            QVERIFY2(line.section(u' ', 1).toInt() > 0, qPrintable(line));
        QVERIFY(run.lines.contains(QStringLiteral("recorded ") + recording));
        QCOMPARE(QImage(still).size(), QSize(176, 144));
        const QJsonArray streams = probeMedia(recording, true).value("streams").toArray();
        QCOMPARE(streams.size(), 1);
        QVERIFY(streams[0].toObject().value("nb_read_frames").toString().toInt() >= 12);

        const HostRun refused = runHost({"--source", "camera:9", "--panel"});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.errors.contains(QStringLiteral("imaginghost: no source is named camera:9")),
                 qPrintable(refused.errors));
    }

    void refusedArgumentsEndWithStatusOne_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no source") << QStringList{};
        QTest::newRow("unknown source") << QStringList{"--source", "camera:9"};
        QTest::newRow("missing file") << QStringList{"--source", "file:/nowhere/at/all.png"};
        QTest::newRow("no frames") << QStringList{"--source", "pattern:", "--frames", "0"};
        QTest::newRow("bad size") << QStringList{"--source", "pattern:", "--size", "64by32"};
        QTest::newRow("oversized") << QStringList{"--source", "pattern:", "--size", "5000x10"};
        QTest::newRow("unknown standard") << QStringList{"--source", "pattern:", "--standard", "secam"};
        QTest::newRow("no such input") << QStringList{"--source", "pattern:", "--input", "2"};
    }
    void refusedArgumentsEndWithStatusOne() {
        QFETCH(QStringList, arguments);
        const HostRun run = runHost(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.errors.startsWith(QStringLiteral("imaginghost: ")));
        QVERIFY(frameLines(run).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestImagingHost)
#include "test_imaginghost.moc"
