/*
 * Tests the registration of an automation server with the D-Bus session bus and the registry. The
 * text tests compare the command line and service file contents directly, while the others call
 * registerServer and unregisterServer and then look at what is or is not left behind. They share
 * the data folder that initTestCase sets up through XDG_DATA_HOME, so that slot has to come first.
 * Each test has to leave the sample class unregistered, because the refusal tests check that its
 * files and keys are absent.
 */
#include "platform/automation/localserver/serverregistration.h"
#include "platform/registry/registrykey.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace platform::automation;

namespace {

// Returns a new, well-formed class by value, so a test can spoil one name and know that the rest
// is still acceptable.
ServerClass sampleClass() {
    return {QStringLiteral("Sample.SampleServer"), QStringLiteral("SampleServer"),
            QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"), QStringLiteral("SampleServer Description"),
            Instancing::MultipleUse};
}

} // namespace

class TestServerRegistration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandLineQuotesWhatTheBusWouldSplit_data();
    void commandLineQuotesWhatTheBusWouldSplit();
    void serviceFileEscapesBackslashes();
    void pathWithLineBreakIsRefused();
    void unsafeNamesAreRefused_data();
    void unsafeNamesAreRefused();
    void unregisteringTwiceIsNoFailure();

private:
    // A member rather than a local, because XDG_DATA_HOME points here until the last test has run;
    // its destructor removes the folder.
    QTemporaryDir dataHome_;
};

// Qt Test runs this slot once before the test functions and skips them if a check here fails, so
// no registration is tried without the temporary folder in place.
void TestServerRegistration::initTestCase() {
    QVERIFY(dataHome_.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome_.path()));
    // Confirms that the path follows the variable just set. Otherwise the later tests would write
    // service files into the user's real data folder.
    QCOMPARE(serviceFilePath(QStringLiteral("A.B")), dataHome_.path() + QStringLiteral("/dbus-1/services/A.B.service"));
}

void TestServerRegistration::commandLineQuotesWhatTheBusWouldSplit_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain path stays as it is")
        << QStringLiteral("/opt/halvorix/bin/unilet") << QStringLiteral("/opt/halvorix/bin/unilet /Automation");
    QTest::newRow("blank") << QStringLiteral("/opt/my apps/unilet")
                           << QStringLiteral("'/opt/my apps/unilet' /Automation");
    // Nothing can be escaped inside single quotes, so the quoted part is closed, the quote is
    // added as "'" and a new part is opened: it's becomes it'"'"'s.
    QTest::newRow("single quote") << QStringLiteral("/opt/it's/unilet")
                                  << QStringLiteral("'/opt/it'\"'\"'s/unilet' /Automation");
    // One backslash goes in and one comes out, since single quotes keep it literal. Doubling
    // belongs to the service file, not to the command line.
    QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/unilet")
                               << QStringLiteral("'/opt/a\\b/unilet' /Automation");
    QTest::newRow("shell characters") << QStringLiteral("/opt/$HOME;x/unilet")
                                      << QStringLiteral("'/opt/$HOME;x/unilet' /Automation");
}

void TestServerRegistration::commandLineQuotesWhatTheBusWouldSplit() {
    QFETCH(QString, path);
    QTEST(commandLine(path), "expected");
}

void TestServerRegistration::serviceFileEscapesBackslashes() {
    QCOMPARE(serviceFileText(QStringLiteral("Unilet.VtOrvaneClient"), QStringLiteral("/opt/a\\b c/unilet")),
             QStringLiteral("[D-BUS Service]\n"
                            "Name=Unilet.VtOrvaneClient\n"
                            "Exec='/opt/a\\\\b c/unilet' /Automation\n"));
}

void TestServerRegistration::pathWithLineBreakIsRefused() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString program = folder.filePath(QStringLiteral("two\nlines"));
    // The program must really exist under this name, so that the refusal cannot be put down to a
    // missing file.
    QVERIFY(QFile::copy(QStringLiteral("/bin/sh"), program));
    QString error;
    QVERIFY(!registerServer(sampleClass(), &error, program));
    // A line break would end the Exec line early and turn the rest of the path into a line of its
    // own, so no file may be written.
    QVERIFY(!QFile::exists(serviceFilePath(sampleClass().progId)));
}

void TestServerRegistration::unsafeNamesAreRefused_data() {
    QTest::addColumn<QString>("progId");
    QTest::addColumn<QString>("clsid");
    const ServerClass good = sampleClass();
    // This name does contain a dot, so the dot rule alone would let it pass. Joined to
    // dbus-1/services it would lead two folders up, to x.y.service directly in the data folder.
    QTest::newRow("ProgID climbing out of the folder") << QStringLiteral("../../x.y") << good.clsid;
    QTest::newRow("ProgID without a dot") << QStringLiteral("Unilet") << good.clsid;
    QTest::newRow("ProgID with a slash") << QStringLiteral("Unilet.a/b") << good.clsid;
    // The backslash separates registry keys, so this text would address a key below the class
    // instead of the class itself.
    QTest::newRow("CLSID naming a subkey") << good.progId << QStringLiteral("{0F1E2D3C}\\LocalServer32");
    QTest::newRow("CLSID without braces") << good.progId << QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
}

void TestServerRegistration::unsafeNamesAreRefused() {
    QFETCH(QString, progId);
    QFETCH(QString, clsid);
    ServerClass serverClass = sampleClass();
    serverClass.progId = progId;
    serverClass.clsid = clsid;
    QString error;
    // /bin/sh is a usable program, which leaves the spoiled name as the reason for the refusal.
    QVERIFY(!registerServer(serverClass, &error, QStringLiteral("/bin/sh")));
    QVERIFY(!error.isEmpty());
    // Removal has to refuse the same names, or it could delete a file or key outside the places
    // meant for registration.
    QVERIFY(!unregisterServer(serverClass, &error));
    using platform::registry::Hive;
    using platform::registry::RegistryKey;
    QVERIFY(!QFile::exists(serviceFilePath(progId)));
    QVERIFY(!RegistryKey::exists(Hive::User, QStringLiteral("SOFTWARE\\Classes\\") + progId));
    // In the ProgID rows this is the sample's own CLSID, so the check holds only while no earlier
    // test leaves the sample registered.
    QVERIFY(!RegistryKey::exists(Hive::User, QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + clsid));
}

void TestServerRegistration::unregisteringTwiceIsNoFailure() {
    QString error;
    QVERIFY2(registerServer(sampleClass(), &error, QStringLiteral("/bin/sh")), qPrintable(error));
    QVERIFY(QFile::exists(serviceFilePath(sampleClass().progId)));
    QVERIFY2(unregisterServer(sampleClass(), &error), qPrintable(error));
    QVERIFY(!QFile::exists(serviceFilePath(sampleClass().progId)));
    // Nothing is left to remove by now, and that still has to count as success, so that removal
    // can be repeated.
    QVERIFY2(unregisterServer(sampleClass(), &error), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestServerRegistration)
#include "test_serverregistration.moc"
