// The programs' windows go on while another program holds the hive's lock: the main window of the picture grid
// reads and stores its settings and host list as it shows, and the camera client reads its host list again at a
// client's call. A heartbeat on the window's thread measures the longest stall; what the windows stored reaches
// the hive once the lock is free.
#include "lockholder.h"

#include "desktop/settings/hostlist.h"
#include "desktop/settings/nyreg.h"
#include "mosaiq/app/hostlistfixture.h"
#include "mosaiq/app/hostlistview.h"
#include "mosaiq/app/mainform.h"
#include "platform/registry/registrykey.h"
#include "support/deadline.h"
#include "support/stall/stallmeter.h"
#include "unilet/app/vtorvaneclientimpl.h"
#include "unilet/app/windowfixture.h"

#include <QTest>
#include <QTreeWidget>

using platform::registry::Hive;
using platform::registry::RegistryKey;

namespace {

constexpr qint64 MaxStallMs = 200;
const int waitMs = testsupport::deadlineMs(20000);

QString lockPath() {
    return RegistryKey::hiveFolder(Hive::User) + QStringLiteral("/hive.json.lock");
}

QList<THostEntry> storedRows() {
    return {hostlistfixture::Entry(QStringLiteral("Gate"), QStringLiteral("20000001")),
            hostlistfixture::Entry(QStringLiteral("Yard"), QStringLiteral("20000002"))};
}

// Whether the file itself, not this program's view of it, names the value.
bool hiveFileHolds(const char* valueName) {
    QFile file(RegistryKey::hiveFolder(Hive::User) + QStringLiteral("/hive.json"));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(valueName);
}

} // namespace

class TestWindowsBesideALockedHive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { windowfixture::keepRunningWithoutWindows(); }

    void init() {
        windowfixture::forgetUserSettings();
        QVERIFY(WriteHostList(storedRows()));
    }

    void pictureGridShowsItsWindow() {
        const mosaiq::TTextTable texts =
            hostlistfixture::TableWithDemoPoints({{QStringLiteral("Demo"), QStringLiteral("10000001")}});
        // A first window loads what every window needs once (fonts, styles), which is no wait for the hive.
        {
            mosaiq::TMainForm first(texts);
            first.show();
            QTest::qWait(50);
        }
        windowfixture::forgetUserSettings();
        QVERIFY(WriteHostList(storedRows()));
        LockHolder holder;
        QVERIFY(holder.hold(lockPath()));
        StallMeter meter;
        meter.start();
        auto form = std::make_unique<mosaiq::TMainForm>(texts);
        form->show();
        QTest::qWait(100);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        QVERIFY(holder.holding());
        // The stored rows are shown after the demonstration point, read although the lock was taken.
        QCOMPARE(form->HostListView->count(), 3);

        // The setting the window stored at its start reaches the hive once the lock comes free.
        QVERIFY(!hiveFileHolds("CurrentMaxVideoCount"));
        QVERIFY(holder.release());
        QTRY_VERIFY_WITH_TIMEOUT(hiveFileHolds("CurrentMaxVideoCount"), waitMs);
        const QStringList stored = hostlistfixture::IDs(ReadHostList());
        for (const QString& id : hostlistfixture::IDs(storedRows()))
            QVERIFY2(stored.contains(id), qPrintable(id));
    }

    void cameraClientAnswersUpdateServerList() {
        windowfixture::StandInWindow window;
        window.form->show();
        unilet::TVtOrvaneClientImpl client(window.form.get());
        LockHolder holder;
        QVERIFY(holder.hold(lockPath()));
        StallMeter meter;
        meter.start();
        QCOMPARE(client.UpdateServerList(), 0);
        QTest::qWait(50);
        const qint64 stall = meter.stop();
        QVERIFY2(stall < MaxStallMs, qPrintable(QStringLiteral("the window stalled %1 ms").arg(stall)));
        QVERIFY(holder.holding());
        QCOMPARE(window.form->HostListView->topLevelItemCount(), 2);
    }
};

QTEST_MAIN(TestWindowsBesideALockedHive)
#include "test_windowsbesidealockedhive.moc"
