// A voxlet whose start fails, on the offscreen platform, where nobody can answer a message box: the failure must go
// to standard error and end the program with status 1 rather than wait for ever. The failure comes from a speech
// coder beside the program whose initialisation throws, so a copy of the program runs from a folder of the test's
// own. Runs inside its own dbus-run-session.

#include "support/deadline.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

const int timeoutMs = testsupport::deadlineMs(20000);
const QString program = QStringLiteral(VOXLET_PROGRAM);
const QString throwingCoder = QStringLiteral(THROWING_CODER);

} // namespace

class TestVoxletStartup : public QObject {
    Q_OBJECT
private slots:
    void failedStartEndsWithItsMessage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("started by hand") << QStringList{};
        QTest::newRow("started for a client") << QStringList{QStringLiteral("/Automation")};
    }

    void failedStartEndsWithItsMessage() {
        QFETCH(QStringList, arguments);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString copy = folder.filePath(QStringLiteral("voxlet"));
        QVERIFY(QFile::copy(program, copy));
        QVERIFY(QFile::copy(throwingCoder, folder.filePath(QStringLiteral("libG729.so"))));

        QProcess voxlet;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A plain start registers the program; its activation file goes to the test's folder.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
        voxlet.setProcessEnvironment(environment);
        voxlet.start(copy, arguments);
        QVERIFY(voxlet.waitForStarted(timeoutMs));
        const bool ended = voxlet.waitForFinished(timeoutMs);
        if (!ended) {
            voxlet.kill();
            voxlet.waitForFinished(timeoutMs);
        }
        const QByteArray errors = voxlet.readAllStandardError();
        QVERIFY2(ended, "the program still runs: it waits on a message box that nobody can answer");
        QCOMPARE(voxlet.exitStatus(), QProcess::NormalExit);
        QCOMPARE(voxlet.exitCode(), 1);
        QVERIFY2(errors.contains("the speech coder cannot be initialised"), errors.constData());
    }
};

QTEST_GUILESS_MAIN(TestVoxletStartup)
#include "test_voxletstartup.moc"
