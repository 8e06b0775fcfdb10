// The mosaiq program as an operator, an installer and a client see it: it
// starts only beside a valid branding file, registers itself, and serves its
// memberless class for multiple use on the session bus. Runs inside its own
// dbus-run-session on the offscreen platform.

#include "mosaiq/brandingfixture.h"
#include "platform/automation/localserver/remoteobject.h"
#include "platform/automation/localserver/serverregistration.h"
#include "support/localserver/busclient.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace mosaiq;

using namespace platform::automation;

namespace {

// Bounds each single wait, not a whole test: RunToEnd can wait twice, once for the normal end and
// once more after a kill.
constexpr int TimeoutMs = 20000;
const QString Program = QStringLiteral(MOSAIQ_PROGRAM);
const QString ProgId = QStringLiteral("Mosaiq.MosaiqX");
const QString BrandingMessage = QStringLiteral("Can not find vTcM.obd !");

struct TRun {
    int ExitCode = -1;
    QString Errors;
};

// The program run to its end; exit code -1 when it crashed or did not end.
TRun RunToEnd(const QString& program, const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    TRun run;
    if (!process.waitForFinished(TimeoutMs)) {
        // Reached on a timeout and also when the program could not be started. The second wait
        // lets a killed process end before its error output is read.
        process.kill();
        process.waitForFinished(TimeoutMs);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.ExitCode = process.exitCode();
    }
    run.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Selects the xcb platform and takes away the display it would connect to, so a run that tries to
// bring up its GUI fails. An exit code of 0 under this environment therefore shows that no display
// was needed.
QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// Polls every 20 ms. The bus is asked once more after the loop, so a name that goes away just as
// the deadline passes still counts as gone.
bool WaitGone(const QString& service) {
    QDeadlineTimer deadline(TimeoutMs);
    while (busclient::isOnBus(service) && !deadline.hasExpired())
        QTest::qWait(20);
    return !busclient::isOnBus(service);
}

} // namespace

// The slots share one temporary folder, one copy of the program and the session's registration.
// They run in declared order, and each slot that starts the copy first sets the branding file it
// needs.
class TestMosaiqProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY(FFolder.isValid());
        // A copy of the program reads the branding file of its own folder.
        FCopy = FFolder.filePath(QStringLiteral("mosaiq"));
        QVERIFY(QFile::copy(Program, FCopy));
        FBrandingPath = FFolder.filePath(QLatin1StringView(TBrandingFile::FileName));
        // Registers the original program, not the copy, whose branding file the tests keep
        // replacing and removing.
        QCOMPARE(RunToEnd(Program, {QStringLiteral("/RegServer")}).ExitCode, 0);
    }

    void badBrandingFileEndsTheProgram_data() {
        // The optional keeps a missing file apart from an existing file with no bytes.
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        QTest::newRow("no file") << std::optional<QByteArray>();
        for (const auto& [name, bytes] : brandingfixture::BadFiles())
            QTest::newRow(name) << std::optional(bytes);
    }

    void badBrandingFileEndsTheProgram() {
        QFETCH(std::optional<QByteArray>, bytes);
        WriteBranding(bytes);
        const TRun run = RunToEnd(FCopy, {});
        // Greater than 0 rules out both a normal start and the -1 of a crash or timeout, so only a
        // deliberate failing exit passes.
        QVERIFY2(run.ExitCode > 0, qPrintable(run.Errors));
        QVERIFY2(run.Errors.contains(BrandingMessage), qPrintable(run.Errors));
    }

    void validBrandingFileShowsTheSplashThenTheMainWindow() {
        WriteBranding(brandingfixture::ValidBytes({QStringLiteral("标题")}));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("halvorix.mosaiq.startup.info=true"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(FCopy, {});
        QString errors;
        const auto told = [&](const char* text) {
            // Reading empties the process's buffer, so the output is gathered in errors. A later
            // event that arrived together with an earlier one is still found, and the times can be
            // parsed at the end.
            errors += QString::fromLocal8Bit(process.readAllStandardError());
            return errors.contains(QLatin1StringView(text));
        };
        QTRY_VERIFY_WITH_TIMEOUT(told("splash shown"), TimeoutMs);
        QVERIFY(!errors.contains(BrandingMessage));
        QTRY_VERIFY_WITH_TIMEOUT(told("main window shown"), TimeoutMs);
        QCOMPARE(process.state(), QProcess::Running);
        // The splash stays its 2500 ms after the forms are made, never less.
        const auto msAfterStart = [&errors](const char* event) {
            const QRegularExpression pattern(QStringLiteral("%1 (\\d+) ms after start").arg(QLatin1StringView(event)));
            return pattern.match(errors).captured(1).toLongLong();
        };
        // With forms made at 400 ms, the main window passes at 2900 ms and fails at 2899 ms.
        QVERIFY2(msAfterStart("main window shown") - msAfterStart("forms made") >= 2500, qPrintable(errors));
        process.terminate();
        QVERIFY(process.waitForFinished(TimeoutMs));
    }

    void registrationNeedsNeitherDisplayNorBrandingFile() {
        WriteBranding(std::nullopt);
        // The two switches differ in prefix and letter case, so both spellings are exercised.
        QCOMPARE(RunToEnd(FCopy, {QStringLiteral("-UNREGSERVER")}, WithoutDisplay()).ExitCode, 0);
        QVERIFY(!QFile::exists(serviceFilePath(ProgId)));
        // Also puts the registration back, which the next test needs to create its objects by
        // ProgId.
        QCOMPARE(RunToEnd(Program, {QStringLiteral("/RegServer")}, WithoutDisplay()).ExitCode, 0);
        QFile service(serviceFilePath(ProgId));
        QVERIFY(service.open(QIODevice::ReadOnly));
        // The surrounding line breaks demand a whole line, so a longer name with the same
        // beginning does not match.
        QVERIFY(QString::fromUtf8(service.readAll()).contains(QStringLiteral("\nName=Mosaiq.MosaiqX\n")));
    }

    void oneProcessServesEveryObjectAndEndsAfterTheLast() {
        std::optional<RemoteObject> first = busclient::create(ProgId, TimeoutMs);
        std::optional<RemoteObject> second = busclient::create(ProgId, TimeoutMs);
        QVERIFY(first && second);
        QCOMPARE(first->service(), second->service());
        QVERIFY(first->path() != second->path());

        QString error;
        QVERIFY2(first->release(TimeoutMs, &error), qPrintable(error));
        // One object is still held here, so releasing the first must not have ended the process.
        QVERIFY(busclient::answersPing(second->service(), TimeoutMs));
        QVERIFY2(second->release(TimeoutMs, &error), qPrintable(error));
        QVERIFY(WaitGone(second->service()));
    }

private:
    void WriteBranding(const std::optional<QByteArray>& bytes) {
        // Removing first means nullopt leaves no file behind. The result is ignored because there
        // may be nothing to remove.
        QFile::remove(FBrandingPath);
        if (!bytes)
            return;
        // The file closes when this helper returns, so its bytes are written out before the caller
        // starts the program.
        QFile file(FBrandingPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(*bytes), bytes->size());
    }

    // Deletes the program's copy and the branding file along with itself when the test object is
    // destroyed.
    QTemporaryDir FFolder;
    QString FCopy;
    QString FBrandingPath;
};

// The test itself needs no display, only an event loop for QProcess and the timed waits.
QTEST_GUILESS_MAIN(TestMosaiqProgram)
#include "test_mosaiqprogram.moc"
