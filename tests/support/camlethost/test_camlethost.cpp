/*
 * Runs the camlethost program as a child process against fake peers and checks its exit code, its
 * printed lines and the files it leaves. A test builds a Host, whose constructor starts the
 * process, verifies started, and calls finish() to wait for the end and receive a HostRun. From
 * that run, events() extracts the event names and Summary parses the closing line of totals. The
 * fake server, the voice peer and ffprobe give the other side of the story, so that the host's own
 * account is compared with what was sent or written.
 */
#include "platform/registry/registrykey.h"
#include "support/ffprobe.h"
#include "support/sound/soundrig.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/voicepeer/tcpvoicepeer.h"
#include "support/deadline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <sys/resource.h>

namespace {

// What a finished host left behind. exitCode stays -1 when the host crashed or had to be killed,
// and lines is empty after a kill, so tests compare exitCode before they use lines.last().
struct HostRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
};

// Starts camlethost; finish() waits for it and collects what it printed.
struct Host {
    // fileSizeLimit: the largest file the host may write (its `ulimit -f`), when given.
    explicit Host(const QStringList& arguments, std::optional<rlim_t> fileSizeLimit = std::nullopt) {
        if (fileSizeLimit) {
            // The modifier runs in the child between fork and exec, so the limit binds the host
            // alone and the test process keeps its own. It has to be set before start().
            process.setChildProcessModifier([limit = *fileSizeLimit] {
                rlimit lowered{};
                // Reading the current limits first keeps the hard limit as it is; only the soft
                // one is lowered.
                getrlimit(RLIMIT_FSIZE, &lowered);
                lowered.rlim_cur = limit;
                setrlimit(RLIMIT_FSIZE, &lowered);
            });
        }
        process.start(QStringLiteral(CAMLETHOST), arguments);
        // Kept as a flag for the test to verify: a failed QVERIFY returns only from the function
        // it stands in, so one in here would not end the test.
        started = process.waitForStarted(testsupport::deadlineMs(10000));
    }
    // Blocks until the host ends. A host that overruns is killed and yields the default HostRun,
    // its output dropped.
    HostRun finish() {
        HostRun run;
        if (!process.waitForFinished(testsupport::deadlineMs(60000))) {
            process.kill();
            // Waits for the killed process to be gone, so that the QProcess is not destroyed while
            // its child still runs.
            process.waitForFinished(testsupport::deadlineMs(5000));
            return run;
        }
        // exitCode() means something only after a normal exit, so an end by a signal is mapped to
        // -1, which no normal exit gives.
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        run.errors = QString::fromUtf8(process.readAllStandardError());
        return run;
    }
    QProcess process;
    bool started = false;
};

// The events in the order printed, without the paint events.
QStringList events(const HostRun& run) {
    QStringList names;
    for (const QString& line : run.lines) {
        if (line.startsWith(QStringLiteral("event ")) && line != u"event OnPaint") {
            // "event " is 6 characters long, so "event OnLookUp" gives "OnLookUp". Lines of
            // another kind, such as "record started ...", are passed over.
            names << line.mid(6);
        }
    }
    return names;
}

// The host's last line, with frames, bytes, width and height as captures 1 to 4. "frames 0 bytes 0
// width 0 height 0" matches; the anchors refuse a line with anything before or after the totals.
const QRegularExpression Summary(QStringLiteral("^frames (-?\\d+) bytes (-?\\d+) width (\\d+) height (\\d+)$"));

// Port 0 lets the system pick a free port. Once the server is closed nothing listens there, so a
// connect to it over loopback is refused at once instead of running into a timeout.
quint16 closedPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. A failed check returns from the slot early; the Host's QProcess then
// kills a child that still runs as it is destroyed.
class TestCamletHost : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so that the codec registration starts from an empty
    // Machine hive. The User hive is left alone here; the test that depends on it clears it
    // itself.
    void init() {
        QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
    }

    void showsEveryFrameSent_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // An empty password means that the host gets no --password option and the server expects
        // none.
        QTest::addColumn<QString>("password");
        QTest::newRow("176 x 144") << 176 << 144 << QString();
        QTest::newRow("352 x 288 with a password") << 352 << 288 << QStringLiteral("abc");
        QTest::newRow("720 x 576") << 720 << 576 << QString();
    }
    void showsEveryFrameSent() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, password);
        FakeVideoServer server;
        server.setPictureSize(width, height);
        server.setExpectPassword(!password.isEmpty());
        QVERIFY(server.start());
        // The host's run must hold its start, the codec's first opening and every picture sent, which takes a
        // machine busy with other builds well over 8 s.
        QStringList arguments{"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()), "--seconds", "20"};
        if (!password.isEmpty()) {
            arguments << "--password" << password;
        }
        Host host(arguments);
        QVERIFY(host.started);
        // Some pictures, then none, so that everything sent arrives before the host ends.
        QTRY_VERIFY_WITH_TIMEOUT(server.framesSent() >= 5, testsupport::deadlineMs(30000));
        // Ends the sending while the host still has run time left, so that both sides can arrive
        // at the same count.
        server.setStreaming(false);
        // Tells a run that was too short from lost pictures: had the host ended while the server
        // was still sending, the two counts could differ without any fault in the control.
        QVERIFY2(host.process.state() == QProcess::Running, "the host ended before the pictures were sent");
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 0);

        // Only the first three and the last two events are fixed. What lies between is left open,
        // because the link may be opened again during the run.
        QCOMPARE(events(run).mid(0, 3), QStringList({"OnLookUp", "OnConnecting", "OnConnect"}));
        QCOMPARE(events(run).mid(events(run).size() - 2), QStringList({"OnDisconnect", "OnDestroy"}));
        QVERIFY(!events(run).contains(QStringLiteral("OnConnectError")));
        const QRegularExpressionMatch summary = Summary.match(run.lines.last());
        QVERIFY2(summary.hasMatch(), qPrintable(run.lines.last()));
        // The server's count is the yardstick, and the message carries the host's whole output,
        // since a bare mismatch would not show where frames went missing.
        QVERIFY2(summary.captured(1).toInt() == server.framesSent(),
                 qPrintable(QStringLiteral("%1 frames sent; the host printed:\n%2")
                                .arg(server.framesSent())
                                .arg(run.lines.join(u'\n') + run.errors)));
        QVERIFY(summary.captured(2).toInt() > 0);
        QCOMPARE(summary.captured(3).toInt(), width);
        QCOMPARE(summary.captured(4).toInt(), height);
        // Once the pictures stop, the control's watchdog may open the link again before the host ends: every
        // connection sends the password.
        const QList<QByteArray> passwords = server.passwords();
        // Checks both directions: without a password the server must have received none, and with
        // one it must have received at least one.
        QCOMPARE(passwords.isEmpty(), password.isEmpty());
        for (const QByteArray& sent : passwords) {
            QCOMPARE(sent, password.toUtf8());
        }
    }

    // No --seconds is given: the refused connection itself has to end the run.
    void failedConnectEndsAtOnce() {
        Host host({"--server", QStringLiteral("127.0.0.1:%1").arg(closedPort())});
        QVERIFY(host.started);
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(QStringLiteral("'connect'")), qPrintable(run.errors));
        // The whole list is compared, so neither OnConnect nor OnConnectError may appear, while
        // OnDisconnect and OnDestroy still come after the refusal.
        QCOMPARE(events(run), QStringList({"OnLookUp", "OnConnecting", "OnDisconnect", "OnDestroy"}));
        // The totals are printed even when no connection was made, all of them zero.
        QCOMPARE(run.lines.last(), QStringLiteral("frames 0 bytes 0 width 0 height 0"));
    }

    // The voice link alone: it receives from the given port and sends to the next, kept alive while no speech is
    // captured, and both connections end with the host's run.
    void carriesTheVoiceLinkWithoutAVideoServer() {
        // Declared before the host and therefore destroyed after it, as is the peer below.
        SoundRig rig;
        QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
        testsupport::TcpVoicePeer peer;
        QVERIFY2(peer.listen(), qPrintable(peer.errorString()));
        const QString voice = QStringLiteral("127.0.0.1:%1").arg(peer.port());
        Host host({"--voice", voice, "--seconds", "3"});
        QVERIFY(host.started);
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasListenClient() && peer.hasTalkClient(), testsupport::deadlineMs(30000));
        QTRY_VERIFY_WITH_TIMEOUT(peer.keepAlives() > 0, testsupport::deadlineMs(10000));
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.lines.contains(QStringLiteral("voice connected ") + voice), qPrintable(run.lines.join(u'\n')));
        // No --server was given, so the video control must not report a connection.
        QVERIFY(!events(run).contains(QStringLiteral("OnConnect")));
        // The host has already ended, but the peer may notice the closed connections a little
        // later, hence a wait and not a plain check. The fault is read last so that it covers the
        // closing too.
        QTRY_VERIFY_WITH_TIMEOUT(peer.listenClientGone() && peer.talkClientGone(), testsupport::deadlineMs(10000));
        QCOMPARE(peer.fault(), QString());
    }

    void failedVoiceConnectEndsAtOnce() {
        Host host({"--voice", QStringLiteral("127.0.0.1:%1").arg(closedPort())});
        QVERIFY(host.started);
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 1);
        // A missing sound device does not keep the link from connecting: the refused port is what fails it.
        QVERIFY2(run.errors.contains(QStringLiteral("Connection refused")), qPrintable(run.errors));
        QVERIFY(!run.lines.join(u'\n').contains(QStringLiteral("voice connected")));
    }

    void createsTheControlFromTheLibraryBesideIt() {
        using platform::registry::Hive;
        using platform::registry::RegistryKey;
        // Removes any earlier registration, so that the key read below can only come from this
        // run.
        QDir(RegistryKey::hiveFolder(Hive::User)).removeRecursively();
        Host host({"--server", QStringLiteral("127.0.0.1:%1").arg(closedPort())});
        QVERIFY(host.started);
        // The refused port keeps the run short; the control still has to be created before it can
        // try to connect.
        QCOMPARE(host.finish().exitCode, 1);
        const auto key = RegistryKey::open(
            Hive::User,
            QStringLiteral("SOFTWARE\\Classes\\CLSID\\{36CA4B4E-F85A-4CF3-969E-20F1DB4D0F92}\\InprocServer32"));
        QVERIFY(key);
        // canonicalFilePath() resolves links and gives an empty string when the file does not
        // exist, so a library missing from the host's folder cannot match a registered path.
        const QString beside =
            QFileInfo(QFileInfo(QStringLiteral(CAMLETHOST)).dir(), "libcamlet.so").canonicalFilePath();
        QCOMPARE(key->readString({}), std::optional(beside));
    }

    // Rows for refusesWhatItCannotDo() below: a command line and a part of the message that must
    // appear on standard error.
    void refusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("motion without record")
            << QStringList{"--server", "127.0.0.1:5815", "--motion", "1000,10,30"} << QStringLiteral("give both");
        QTest::newRow("motion of two numbers")
            << QStringList{"--server", "127.0.0.1:5815", "--record", "a.avi", "--motion", "1000,10"}
            << QStringLiteral("--motion takes THRESHOLD,START,ADD");
        QTest::newRow("max-size 0") << QStringList{"--server", "127.0.0.1:5815", "--max-size", "0"}
                                    << QStringLiteral("--max-size takes");
        // The size counts units of 1048576 bytes, and 2048 of them make 2147483648, one more than
        // a signed 32-bit integer holds.
        QTest::newRow("max-size past 32 bits")
            << QStringList{"--server", "127.0.0.1:5815", "--max-size", "2048"} << QStringLiteral("--max-size takes");
        QTest::newRow("no server") << QStringList{"--seconds", "1"} << QStringLiteral("--server ADDR:PORT");
        QTest::newRow("no port") << QStringList{"--server", "127.0.0.1"} << QStringLiteral("--server ADDR:PORT");
        QTest::newRow("voice host name") << QStringList{"--voice", "localhost:5815"} << QStringLiteral("--voice takes");
        QTest::newRow("bad seconds") << QStringList{"--server", "127.0.0.1:5815", "--seconds", "soon"}
                                     << QStringLiteral("--seconds");
    }
    // The recording starts with the first picture and is complete before
    // the host disconnects: every frame a key frame at 25 per second.
    void recordsTheStream() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("host.avi"));
        FakeVideoServer server;
        server.setPictureSize(176, 144);
        QVERIFY(server.start());
        Host host({"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()), "--seconds", "8", "--record", file});
        QVERIFY(host.started);
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.lines.contains(QStringLiteral("record started ") + file), qPrintable(run.lines.join('\n')));
        QVERIFY(!events(run).contains(QStringLiteral("OnRecordFileToMax")));

        const QJsonObject probe = probeMedia(file, true);
        const QJsonArray streams = probe["streams"].toArray();
        // A failed probe gives an empty object and so no streams, which stops the test here before
        // streams[0] is touched.
        QCOMPARE(streams.size(), 1);
        const QJsonObject stream = streams[0].toObject();
        QCOMPARE(stream["codec_tag_string"].toString(), QStringLiteral("MP42"));
        QCOMPARE(stream["r_frame_rate"].toString(), QStringLiteral("25/1"));
        QCOMPARE(stream["width"].toInt(), 176);
        QCOMPARE(stream["height"].toInt(), 144);
        const QJsonArray packets = probe["packets"].toArray();
        // How much of the run went to the connect and the first picture depends on the machine's load.
        QVERIFY2(packets.size() >= 2, qPrintable(QString::number(packets.size())));
        // ffprobe writes this count as a string, hence the detour through toString(). Equality
        // means that each packet in the file decoded to a frame.
        QCOMPARE(stream["nb_read_frames"].toString().toInt(), packets.size());
        for (const QJsonValue& packet : packets) {
            // ffprobe marks a key frame with a K at the start of the packet's flags.
            QVERIFY(packet.toObject()["flags"].toString().startsWith(QLatin1Char('K')));
        }
    }

    // A threshold no picture reaches: the scene stays still, and the file
    // holds just the frames granted at the start.
    void motionRecordingOfAStillScene() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("motion.avi"));
        FakeVideoServer server;
        server.setPictureSize(176, 144);
        QVERIFY(server.start());
        Host host({"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()), "--seconds", "8", "--record", file,
                   "--motion", "2000000000,6,30"});
        QVERIFY(host.started);
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 0);
        // With THRESHOLD 2000000000, START 6 and ADD 30, the 6 starting frames are written and the
        // 30 more are never granted, so the count is exactly 6.
        QCOMPARE(probeMedia(file, true)["streams"].toArray()[0].toObject()["nb_read_frames"].toString(),
                 QStringLiteral("6"));
    }

    void fullFileRaisesItsEvent() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("full.avi"));
        FakeVideoServer server;
        // Large pictures bring the file to its limit sooner.
        server.setPictureSize(720, 576);
        QVERIFY(server.start());
        // Long enough for a busy machine to fill the megabyte.
        Host host({"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()), "--seconds", "20", "--record", file,
                   "--max-size", "1"});
        QVERIFY(host.started);
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 0);
        // The file ends beyond the limit of 1 x 1048576 bytes, not short of it.
        QVERIFY2(QFile(file).size() > 1048576, qPrintable(QString::number(QFile(file).size())));
        // Checked before the order below, because indexOf() gives -1 for a missing event, and -1
        // would pass as earlier than the disconnect.
        QVERIFY(events(run).contains(QStringLiteral("OnRecordFileToMax")));
        // Raised on the main thread, so it comes before the disconnect.
        QVERIFY(events(run).indexOf(QStringLiteral("OnRecordFileToMax")) <
                events(run).indexOf(QStringLiteral("OnDisconnect")));
    }

    // A host started under a file-size limit (`ulimit -f`) is not ended by SIGXFSZ: the file stops short of the
    // limit with room for its index, the host hears of it as of a full file, and the recording ends complete.
    void fileSizeLimitEndsTheFileNotTheHost() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("limited.avi"));
        FakeVideoServer server;
        server.setPictureSize(176, 144);
        QVERIFY(server.start());
        Host host({"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()), "--seconds", "8", "--record", file},
                  60000);
        QVERIFY(host.started);
        const HostRun run = host.finish();
        // An end by SIGXFSZ would show here as -1, from finish().
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QVERIFY(events(run).contains(QStringLiteral("OnRecordFileToMax")));
        QVERIFY(QFile(file).size() <= 60000);
        const QJsonObject stream = probeMedia(file, true)["streams"].toArray()[0].toObject();
        const int frames = stream["nb_frames"].toString().toInt();
        QVERIFY(frames > 0);
        // nb_frames is what the file states and nb_read_frames what ffprobe decoded; they agree
        // only if the file was completed after its last frame.
        QCOMPARE(stream["nb_read_frames"].toString().toInt(), frames);
        // At 25 frames per second each lasts 0.04 s, so 50 frames would give 2 s. QCOMPARE
        // compares doubles with a small tolerance.
        QCOMPARE(stream["duration"].toString().toDouble(), frames * 0.04);
    }

    void noPictureNoRecording() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("none.avi"));
        FakeVideoServer server;
        // Set before start(), so the host can connect but never gets the first picture that would
        // begin the recording.
        server.setStreaming(false);
        QVERIFY(server.start());
        Host host({"--server", QStringLiteral("127.0.0.1:%1").arg(server.port()), "--seconds", "1", "--record", file});
        QVERIFY(host.started);
        const HostRun run = host.finish();
        // Exit code 3 sets this case apart from a failed connect (1) and a refused command line
        // (2).
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.errors.contains(QStringLiteral("no recording was made")), qPrintable(run.errors));
        QVERIFY(!QFile::exists(file));
    }

    void refusesWhatItCannotDo() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        Host host(arguments);
        QVERIFY(host.started);
        const HostRun run = host.finish();
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
        // Not even an event or the totals may be printed: the refusal comes before the host starts
        // its work.
        QVERIFY(run.lines.isEmpty());
    }
};

QTEST_MAIN(TestCamletHost)
#include "test_camlethost.moc"
