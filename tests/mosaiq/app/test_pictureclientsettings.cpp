// A picture client runs under the settings of the program it was made for: a program run with another user hive
// has its pictures read that hive, and a program run without one has its pictures read the default hive, also
// after the first and also at the same time as another. Real picture clients, started by a session bus of the
// test's own (dbus-run-session) on a real X server (xvfb-run); the default hive lies in the test's own
// configuration folder (XDG_CONFIG_HOME), and every hive names a fake video server of its own as row 0.

#include "mosaiq/app/pictureslots.h"
#include "mosaiq/texts/texttable.h"
#include "platform/automation/inprocess/objectcreation.h"
#include "support/deadline.h"
#include "support/localserver/busclient.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "desktop/settings/hostlist.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

using namespace mosaiq;

namespace {

const int TimeoutMs = testsupport::deadlineMs(30000);
const char* const UserHive = "HALVORIX_USER_HIVE";

// The user hive this process names: a folder, or the default when none is given.
void NameUserHive(const std::optional<QString>& folder) {
    if (folder)
        qputenv(UserHive, folder->toLocal8Bit());
    else
        qunsetenv(UserHive);
}

// A picture client for the test, as the main window has them: the slots over a shown panel.
class PictureProgram {
public:
    PictureProgram(QWidget& panel, const TTextTable& texts) : Slots(panel, texts) {}

    // Starts showing row 0 in a new picture under the user hive named now.
    bool StartConnect(const std::optional<QString>& hive) {
        NameUserHive(hive);
        return Slots.ConnectHost(0, 4, 0);
    }
    bool Connected() {
        if (Finished.isEmpty() && !Finished.wait(TimeoutMs))
            return false;
        return Finished.constFirst().constFirst().toInt() == 0;
    }

    TPictureSlots Slots;
    QSignalSpy Finished{&Slots, &TPictureSlots::ConnectFinished};
};

} // namespace

class TestPictureClientSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "the test must run inside dbus-run-session");
        QVERIFY(!qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"));
        QVERIFY(FOtherHives[0].isValid() && FOtherHives[1].isValid());
        QVERIFY(registerBuiltCodecDriver());
        // Row 0 of each hive is a server of its own: the default hive's, then the two others'.
        const std::array<std::optional<QString>, 3> hives = {std::nullopt, FOtherHives[0].path(),
                                                             FOtherHives[1].path()};
        for (int index = 0; index < 3; ++index) {
            NameUserHive(hives[index]);
            QVERIFY(!hives[index] || QDir(*hives[index]).exists());
            QString error;
            QVERIFY2(platform::automation::succeeded(
                         platform::automation::registerLibrary(QStringLiteral(CAMLET_LIBRARY), &error)),
                     qPrintable(error));
            QVERIFY(busclient::registerForActivation(QStringLiteral(UNILET_PROGRAM), QStringLiteral("/RegServer"),
                                                     TimeoutMs));
            const QHostAddress address(QStringLiteral("127.0.0.%1").arg(71 + index));
            QVERIFY(FServers[index].start(0, address) && FServers[index].startControlPort(0));
            THostEntry row = THostEntry::Defaults();
            row.Name = QStringLiteral("Site of hive %1").arg(index);
            row.ID = QString::number(1001 + index);
            row.TYPE = QStringLiteral("1");
            row.LAN = QStringLiteral("Yes");
            row.LANIP = address.toString();
            row.PW = QStringLiteral("#******#");
            row.VideoPort = QString::number(FServers[index].port());
            row.ControlPort = QString::number(FServers[index].controlPort().port());
            QVERIFY(WriteHostList({row}));
        }
        FPanel.resize(640, 480);
        FPanel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&FPanel));
    }

    // After a program with another hive made its picture, a program without one gets a picture of the default hive.
    void aLaterProgramWithoutTheHiveReadsTheDefault() {
        PictureProgram withHive(FPanel, FTexts);
        QVERIFY(withHive.StartConnect(FOtherHives[0].path()));
        QVERIFY(withHive.Connected());
        QTRY_COMPARE_WITH_TIMEOUT(FServers[1].connectionsAccepted(), 1, TimeoutMs);

        PictureProgram withoutHive(FPanel, FTexts);
        QVERIFY(withoutHive.StartConnect(std::nullopt));
        QVERIFY(withoutHive.Connected());
        QTRY_COMPARE_WITH_TIMEOUT(FServers[0].connectionsAccepted(), 1, TimeoutMs);
        QCOMPARE(FServers[1].connectionsAccepted(), 1);
        QCOMPARE(FServers[2].connectionsAccepted(), 0);
    }

    // Two programs with different hives making their pictures at the same time: each picture reads its own.
    void concurrentProgramsEachReadTheirOwnHive() {
        const int before[3] = {FServers[0].connectionsAccepted(), FServers[1].connectionsAccepted(),
                               FServers[2].connectionsAccepted()};
        PictureProgram first(FPanel, FTexts);
        PictureProgram second(FPanel, FTexts);
        QVERIFY(first.StartConnect(FOtherHives[1].path()));
        QVERIFY(second.StartConnect(FOtherHives[0].path()));
        NameUserHive(std::nullopt);
        QVERIFY(first.Connected());
        QVERIFY(second.Connected());
        QTRY_COMPARE_WITH_TIMEOUT(FServers[2].connectionsAccepted(), before[2] + 1, TimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(FServers[1].connectionsAccepted(), before[1] + 1, TimeoutMs);
        QCOMPARE(FServers[0].connectionsAccepted(), before[0]);
    }

private:
    std::array<QTemporaryDir, 2> FOtherHives;
    std::array<FakeVideoServer, 3> FServers;
    TTextTable FTexts;
    QWidget FPanel;
};

QTEST_MAIN(TestPictureClientSettings)
#include "test_pictureclientsettings.moc"
