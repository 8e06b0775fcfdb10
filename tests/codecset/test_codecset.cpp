/*
 * Runs the codec installer as a child process and checks what it leaves behind: the driver file
 * with its mode and time, the registry entry, the last line on standard error and the exit code.
 * init() clears the machine hive and the driver folder first, so a test that needs an old driver
 * puts it there itself. Results are read back in this process, so child and test must resolve the
 * same folder and hive; the child gets them from the inherited environment. Two tests start no
 * child: one calls RunCodecSet with a recording output, the other drives the real message box.
 */
#include "camlet/media/mp4codec.h"
#include "codecset/codecinstall.h"
#include "codecset/messageoutput.h"
#include "platform/registry/registrykey.h"
#include "platform/video/codec/compressortable.h"
#include "support/video/testpattern.h"
#include "support/deadline.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using platform::registry::Hive;
using platform::registry::RegistryKey;
using platform::video::CompressorTable;

namespace {

// Bounds the wait for a child process, so that a hung installer fails its test instead of stalling
// the whole run.
const int timeoutMs = testsupport::deadlineMs(60000);

struct Outcome {
    // A process that ends normally reports 0 to 255 here, so -1 cannot be mistaken for an exit
    // code of the installer.
    int exitCode = -1;
    // The last line on standard error: the outcome, after any warning on the way.
    QString message;
};

QString driverFolder() {
    return CompressorTable::driverFolder();
}

// Follows the driver folder of this process; an override passed to the child alone does not move
// it.
QString installedDriver() {
    return driverFolder() + QStringLiteral("/mpg4c32.dll");
}

// A file that cannot be opened reads like an empty one, so comparing two reads proves something
// only when one is known to have content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The reference for the byte comparisons, read from a path compiled in as a macro.
QByteArray builtDriver() {
    return readFile(QStringLiteral(HALVORIX_MP42_DRIVER));
}

// The hive entry the installer writes, as another program reads it.
QString registeredDriver() {
    return CompressorTable::entry(CompressorTable::videoType, QStringLiteral("MP42"));
}

// The installer run to its end without a display; by default into this test's own driver folder and hive.
Outcome runCodecSet(const QProcessEnvironment& changes = {}, const QString& shellPrefix = QString()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The display variables go before the caller's changes are laid over, so a test could still
    // set one on purpose. The other variables pass through to the child.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    for (const QString& name : changes.keys())
        environment.insert(name, changes.value(name));
    QProcess process;
    process.setProcessEnvironment(environment);
    // The shell runs the prefix, then exec replaces it with the installer, so a umask, a file size
    // limit or an ignored signal carries over and the exit code is the installer's own. The prefix
    // must end in a semicolon, as exec follows on the same line. The argument after the -c text
    // becomes $0, which keeps the program path out of the shell text and its quoting.
    if (shellPrefix.isEmpty())
        process.start(QStringLiteral(CODECSET_PROGRAM), {});
    else
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), shellPrefix + QStringLiteral(" exec \"$0\""),
                                                  QStringLiteral(CODECSET_PROGRAM)});
    // A program that did not start, ran too long or crashed gives the default Outcome, with -1 and
    // no message.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
        return {};
    // Skipping empty parts keeps the final newline from yielding an empty last line. With no
    // output at all the index is -1, for which value() returns an empty string.
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return {process.exitCode(), lines.value(lines.size() - 1)};
}

// Holds this one variable and nothing else; runCodecSet lays it over the system environment.
QProcessEnvironment withVariable(const QString& name, const QString& value) {
    QProcessEnvironment environment;
    environment.insert(name, value);
    return environment;
}

// Hidden entries are listed too, so a leftover temporary file with a leading dot would show.
QStringList driverFolderEntries() {
    return QDir(driverFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Keeps each message as text, then caption, in the order of the calls.
class RecordingOutput final : public TMessageOutput {
public:
    void ShowMessage(const QString& text, const QString& caption) override { shown.append({text, caption}); }
    QList<QStringList> shown;
};

} // namespace

class TestCodecSet : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row too, so rows do not see each other's installation.
    // The driver folder is removed and not made again; a test that writes into it first calls
    // mkpath.
    void init() {
        QDir(RegistryKey::hiveFolder(Hive::Machine)).removeRecursively();
        QDir(driverFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(scratch.path()));
    }

    void installsTheDriverUnchangedWithTheReleaseTimeInLocalTime_data() {
        QTest::addColumn<QString>("timeZone");
        QTest::addColumn<int>("secondsAheadOfUtc");
        // POSIX zone texts, which need no zone database: the sign is the other way round.
        QTest::newRow("UTC") << "UTC0" << 0;
        // A POSIX offset is what is added to local time to get UTC, so -5:30 lies ahead of it: 5 *
        // 3600 + 30 * 60 = 19800 seconds.
        QTest::newRow("five and a half hours ahead") << "HVX-5:30" << 19800;
        QTest::newRow("seven hours behind") << "HVX+7" << -25200;
    }
    void installsTheDriverUnchangedWithTheReleaseTimeInLocalTime() {
        QFETCH(QString, timeZone);
        QFETCH(int, secondsAheadOfUtc);
        const Outcome outcome = runCodecSet(withVariable(QStringLiteral("TZ"), timeZone));
        QCOMPARE(outcome.message, QStringLiteral("Vantrell MPEG-4 Codec V2: Installed successfully."));
        QCOMPARE(outcome.exitCode, 0);

        const QByteArray driver = builtDriver();
        // Without this, two failed reads would compare as equal empty arrays below.
        QVERIFY(driver.size() > 0);
        QVERIFY(readFile(installedDriver()) == driver);
        // The wall-clock time is the same in each zone, so the instant differs: 18:19:40 is
        // 12:49:40 UTC at 19800 seconds ahead, and 01:19:40 UTC on the next day at 25200 behind.
        const QDateTime releaseTime(QDate(2000, 1, 11), QTime(18, 19, 40), QTimeZone(secondsAheadOfUtc));
        QCOMPARE(QFileInfo(installedDriver()).lastModified().toSecsSinceEpoch(), releaseTime.toSecsSinceEpoch());
        // Every user's programs load it; no temporary file is left beside it.
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(installedDriver()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0644));
        QCOMPARE(driverFolderEntries(), QStringList{"mpg4c32.dll"});

        // Names the key and the value literally, where registeredDriver() goes through
        // CompressorTable, so this pins the place in the hive.
        const auto key = RegistryKey::open(
            Hive::Machine, QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\drivers32"));
        QVERIFY(key);
        QCOMPARE(key->readString(QStringLiteral("vidc.mp42")), QStringLiteral("mpg4c32.dll"));
    }

    void installedDriverServesTheCodec() {
        QCOMPARE(runCodecSet().exitCode, 0);
        // The registry holds the bare file name; the table has to resolve it to the full path in
        // the driver folder.
        QCOMPARE(CompressorTable::driverPath(CompressorTable::videoType, QStringLiteral("MP42")), installedDriver());

        TMP4Codec encoder;
        TMP4Codec decoder;
        QVERIFY(encoder.InitMP4Codec(176, 144));
        QVERIFY(decoder.InitMP4Codec(176, 144));
        const QByteArray picture = testpattern::picture(176, 144, 0);
        QByteArray frame(encoder.GetMaxCompressedSize(), '\0');
        int frameLength = 0;
        // A key frame, because the decoder has no earlier picture to build on.
        QVERIFY(encoder.EncodeVideoData(picture.constData(), int(picture.size()), frame.data(), &frameLength,
                                        TMP4Codec::KeyFrameFlag));
        QByteArray decoded(picture.size(), '\0');
        int pictureLength = 0;
        QVERIFY(decoder.DecodeVideoData(frame.constData(), frameLength, decoded.data(), &pictureLength, 0));
        // The coding is lossy, so the pictures are compared by signal-to-noise ratio in decibels
        // and not byte by byte.
        QVERIFY(testpattern::psnr(picture, decoded) > 32);
    }

    // Installed by the administrator, whatever the installer's umask, the driver serves every user: another
    // user's camera client reads the machine's settings and sets up a recording.
    void anotherUserRecordsWithTheInstalledDriver() {
        if (::geteuid() != 0)
            QSKIP("starting a program as another user needs root");
        constexpr uid_t nobody = 65534;
        // The folders as a package makes them; the files in them are the installer's.
        for (const QString& folder : {RegistryKey::hiveFolder(Hive::Machine), driverFolder()}) {
            QVERIFY(QDir().mkpath(folder));
            // mkpath obeys the umask of the test run, so the mode is set outright to let the other
            // user in.
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        }
        // Under this umask a file created with 0666 ends up as 0600, which the other user could
        // not read.
        QCOMPARE(runCodecSet({}, QStringLiteral("umask 077;")).exitCode, 0);

        QTemporaryDir home;
        QVERIFY(home.isValid());
        // QTemporaryDir makes a folder for its owner alone, so it is handed to the user who has to
        // write the clip there.
        QCOMPARE(::chown(QFile::encodeName(home.path()).constData(), nobody, nobody), 0);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("HALVORIX_USER_HIVE"), home.filePath(QStringLiteral("hive")));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        // Clearing the supplementary groups keeps the probe from reading files through a group of
        // root's.
        probe.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(nobody), QStringLiteral("--regid=%1").arg(nobody),
                     QStringLiteral("--clear-groups"), QStringLiteral(RECORDING_PROBE),
                     home.filePath(QStringLiteral("clip.avi"))});
        QVERIFY(probe.waitForFinished(timeoutMs));
        const QString said = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
        QVERIFY2(!said.contains(QStringLiteral("cannot be set up")), qPrintable(said));
        QCOMPARE(said, QStringLiteral("recording"));
        QCOMPARE(probe.exitCode(), 0);
    }

    void reinstallingLeavesMappedOldDriverAloneAndTheSameInstallation() {
        QVERIFY(QDir().mkpath(driverFolder()));
        const QByteArray oldDriver(256 * 1024, 'A');
        QVERIFY(writeFile(installedDriver(), oldDriver));
        QFile old(installedDriver());
        QVERIFY(old.open(QIODevice::ReadOnly));
        // Writing into the old file in place would change these mapped bytes; putting a new file
        // under the name leaves them as they are.
        const uchar* mapped = old.map(0, old.size());
        QVERIFY(mapped);

        QCOMPARE(runCodecSet().exitCode, 0);
        // A program running the old driver keeps what it mapped.
        QVERIFY(QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), oldDriver.size()) == oldDriver);
        QVERIFY(readFile(installedDriver()) == builtDriver());
        // The file carries the fixed release time and not the time of installing, so a second run
        // must give the same value.
        const QDateTime firstTime = QFileInfo(installedDriver()).lastModified();

        QCOMPARE(runCodecSet().exitCode, 0);
        QVERIFY(readFile(installedDriver()) == builtDriver());
        QCOMPARE(QFileInfo(installedDriver()).lastModified(), firstTime);
        QCOMPARE(registeredDriver(), QStringLiteral("mpg4c32.dll"));
        QCOMPARE(driverFolderEntries(), QStringList{"mpg4c32.dll"});
    }

    void failedStepsEndWithTheirMessageAndExitCode_data() {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("fileWritten");
        // Nothing can be created below a regular file, not even by root, whom missing write
        // permission would not stop. The test function writes that file before it starts the
        // installer.
        const QString underFile = scratch.filePath(QStringLiteral("plain-file/below"));
        QTest::newRow("driver folder below a file")
            << "HALVORIX_DRIVER_FOLDER" << underFile << "Install Vantrell MPEG-4 Codec V2: CreateFile failed" << 255
            << false;
        QTest::newRow("driver folder not absolute")
            << "HALVORIX_DRIVER_FOLDER"
            << "drivers"
            << "Install Vantrell MPEG-4 Codec V2: GetSystemDirectory failed" << 255 << false;
        // Only the hive is moved, so the driver still lands in the usual folder before
        // registration fails.
        QTest::newRow("machine hive below a file")
            << "HALVORIX_MACHINE_HIVE" << underFile << "Install Vantrell MPEG-4 Codec V2: RegCreateKeyEx failed" << 254
            << true;
    }
    void failedStepsEndWithTheirMessageAndExitCode() {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(int, exitCode);
        QFETCH(bool, fileWritten);
        QVERIFY(writeFile(scratch.filePath(QStringLiteral("plain-file")), "not a folder"));
        // The override reaches the child alone. The checks below look in this process's folder and
        // hive, so an installer that fell back to the usual folder would be noticed.
        const Outcome outcome = runCodecSet(withVariable(variable, value));
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.exitCode, exitCode);
        // A failed registration leaves the written file; a failed file step registers nothing.
        QCOMPARE(QFileInfo::exists(installedDriver()), fileWritten);
        QCOMPARE(registeredDriver(), QString());
    }

    void failedWriteLeavesTheOldDriverWhole() {
        QVERIFY(QDir().mkpath(driverFolder()));
        const QByteArray oldDriver(64 * 1024, 'A');
        QVERIFY(writeFile(installedDriver(), oldDriver));
        // Files of at most 8 KiB: the write of the driver fails part way, with EFBIG instead of a signal.
        const Outcome outcome = runCodecSet({}, QStringLiteral("trap '' XFSZ; ulimit -f 16;"));
        // The limit counts blocks of 512 bytes: 16 * 512 = 8192. The old driver of 65536 bytes was
        // written by this process, which the limit does not touch.
        QCOMPARE(outcome.message, QStringLiteral("Install Vantrell MPEG-4 Codec V2: WriteFile failed"));
        QCOMPARE(outcome.exitCode, 255);
        QVERIFY(readFile(installedDriver()) == oldDriver);
        // A partly written temporary file would appear here as a second entry.
        QCOMPARE(driverFolderEntries(), QStringList{"mpg4c32.dll"});
        QCOMPARE(registeredDriver(), QString());
    }

    void missingResourceIsReportedBeforeAnythingIsWritten() {
        RecordingOutput output;
        QCOMPARE(RunCodecSet(output, scratch.filePath(QStringLiteral("no-such-resource"))), FileStepFailed);
        QCOMPARE(output.shown, (QList<QStringList>{{"FindResource failed", "Install Vantrell MPEG-4 Codec V2"}}));
        // init() removed the folder, so its absence shows that not even the folder was made.
        QVERIFY(!QFileInfo::exists(driverFolder()));
        QCOMPARE(registeredDriver(), QString());
    }

    void messageBoxHasTheTextCaptionAndOnlyAnOkButton() {
        QString seenTitle, seenText;
        QMessageBox::StandardButtons seenButtons;
        // Starts as true, so the last check fails if no box was ever seen.
        bool seenOwner = true;
        QTimer closer;
        closer.setInterval(10);
        // ShowMessage blocks in the box's own event loop, so the closer must already be running;
        // its ticks arrive in that loop. A tick without an active message box does nothing and the
        // next one tries again.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seenTitle = box->windowTitle();
            seenText = box->text();
            seenButtons = box->standardButtons();
            seenOwner = box->parentWidget() != nullptr;
            // The click ends the box's loop and lets ShowMessage return, so everything is read
            // from the box before it.
            box->button(QMessageBox::Ok)->click();
        });
        closer.start();
        TMessageBoxOutput().ShowMessage(QStringLiteral("Installed successfully."),
                                        QStringLiteral("Vantrell MPEG-4 Codec V2"));
        QCOMPARE(seenTitle, QStringLiteral("Vantrell MPEG-4 Codec V2"));
        QCOMPARE(seenText, QStringLiteral("Installed successfully."));
        QCOMPARE(seenButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!seenOwner);
    }

private:
    // Lives as long as the test object, so the path put into the data rows still holds when the
    // test function uses it.
    QTemporaryDir scratch;
};

QTEST_MAIN(TestCodecSet)
#include "test_codecset.moc"
