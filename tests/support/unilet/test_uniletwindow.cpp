// The README's record and play-back steps on the window that uniletwindow shows, on a real X server: connect the
// host, press record, press it again, find the recording on the playback page and watch it play in the picture
// area, then stop and have the live picture back. The window hosts the real control, which reads a fake video
// server's moving pattern.
#include "support/recordingfiles.h"
#include "support/unilet/uniletwindowform.h"

#include "platform/automation/inprocess/objectcreation.h"
#include "support/ffprobe.h"
#include "support/udpports.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/x11/xwindowtree.h"
#include "unilet/app/mainform.h"
#include "unilet/app/pagecontrol.h"
#include "unilet/app/tagbutton.h"
#include "desktop/settings/hostlist.h"
#include "desktop/ui/nymediaplayer.h"
#include "support/deadline.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace unilet;

namespace {

const int TimeoutMs = testsupport::deadlineMs(30000);

QString recordRoot() {
    return qEnvironmentVariable("HALVORIX_RECORD_ROOTS");
}

// The widget's area as the X server shows it, in the coordinates of the window's own X window.
QByteArray shownPixelsOf(const QWidget& widget) {
    const QWidget& window = *widget.window();
    const QRect area(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    return xwindowtree::ShownPixels(quint32(window.winId()), area);
}

// Whether the widget is on screen and nothing of its siblings lies above it.
bool showsInFront(const QWidget& widget) {
    const QObjectList& siblings = widget.parentWidget()->children();
    for (qsizetype index = siblings.indexOf(&widget) + 1; index < siblings.size(); ++index) {
        const auto* above = qobject_cast<const QWidget*>(siblings[index]);
        if (above && above->isVisible() && above->geometry().intersects(widget.geometry()))
            return false;
    }
    return widget.isVisible();
}

} // namespace

class TestUniletWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "the test must run on an X server");
        QString error;
        QVERIFY2(platform::automation::succeeded(
                     platform::automation::registerLibrary(QStringLiteral(CAMLET_LIBRARY), &error)),
                 qPrintable(error));
        QVERIFY(registerBuiltCodecDriver());
        QDir records(recordRoot());
        QVERIFY(records.removeRecursively());
        QVERIFY(records.mkpath(QStringLiteral(".")));
    }

    void recordThenPlayBackThenLiveAgain() {
        FakeVideoServer server;
        QVERIFY(server.start(0, QHostAddress(QStringLiteral("127.0.0.61"))));
        QVERIFY(server.startControlPort(0));
        THostEntry row = THostEntry::Defaults();
        row.Name = QStringLiteral("Test pattern");
        row.LAN = QStringLiteral("Yes");
        row.LANIP = server.address().toString();
        row.VideoPort = QString::number(server.port());
        row.ControlPort = QString::number(server.controlPort().port());
        QVERIFY(WriteHostList({row}));

        TMainForm form(&TCamletXHost::Create, testsupport::findFreeUdpPortRun(1));
        form.resize(900, 640);
        uniletwindow::showAsClientWindow(form);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(form.CamletX1);

        // Connect: the host's moving pattern shows in the picture area.
        form.HostListView->setCurrentItem(form.HostListView->topLevelItem(0));
        form.LoginButton->click();
        QCOMPARE(form.LoginButton->Tag, 1);
        QTRY_VERIFY_WITH_TIMEOUT(server.framesSent() > 10, TimeoutMs);
        QVERIFY(showsInFront(*form.RemotePanel));
        const QByteArray live = shownPixelsOf(*form.RemotePanel);
        QTRY_VERIFY_WITH_TIMEOUT(shownPixelsOf(*form.RemotePanel) != live, TimeoutMs);

        // Record: the record page's button starts a file under the record folder and ends it.
        form.MainPageControl->setCurrentWidget(form.VideoTabSheet);
        form.VideoPageControl->setCurrentWidget(form.RecordTabSheet);
        QVERIFY(form.RecordVideoButton->isVisible());
        form.RecordVideoButton->click();
        QCOMPARE(form.RecordVideoButton->Tag, 1);
        const QString recordFolder = QDir(recordRoot()).filePath(form.RecordFolderName);
        QTRY_COMPARE_WITH_TIMEOUT(testsupport::recordingsUnder(recordFolder).size(), 1, TimeoutMs);
        const qsizetype framesAtStart = server.framesSent();
        QTRY_VERIFY_WITH_TIMEOUT(server.framesSent() > framesAtStart + 50, TimeoutMs);
        form.RecordVideoButton->click();
        QCOMPARE(form.RecordVideoButton->Tag, 0);
        const QString recording = testsupport::recordingsUnder(recordFolder).constFirst();
        QVERIFY2(QFileInfo(recording).fileName().contains(
                     QRegularExpression(QStringLiteral("^\\d\\d_\\d\\d_\\d\\d\\.avi$"))),
                 qPrintable(recording));
        QVERIFY(QFileInfo(recording).dir().dirName().contains(
            QRegularExpression(QStringLiteral("^\\d{4}_\\d\\d_\\d\\d$"))));
        const QJsonObject probe = probeMedia(recording);
        QVERIFY2(probe.value("streams").toArray().at(0).toObject().value("nb_read_packets").toString().toInt() > 10,
                 qPrintable(recording));

        // Play back: the playback page lists the recording by day; selecting it plays it over the live picture.
        form.VideoPageControl->setCurrentWidget(form.PlaybackTabSheet);
        QVERIFY(form.VideoTreeView->isVisible());
        form.UpdateVideoListButton->click();
        const QList<QTreeWidgetItem*> nodes = form.VideoTreeView->findItems(
            QFileInfo(recording).baseName().replace(u'_', u':'), Qt::MatchStartsWith | Qt::MatchRecursive);
        QCOMPARE(nodes.size(), 1);
        form.VideoTreeView->setCurrentItem(nodes.constFirst());
        QCOMPARE(form.NyMediaPlayer1->FileName(), recording);
        QTRY_VERIFY_WITH_TIMEOUT(showsInFront(*form.PlaybackPanel), TimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(form.NyMediaPlayer1->isVisible(), TimeoutMs);
        const QByteArray playing = shownPixelsOf(*form.NyMediaPlayer1);
        QTRY_VERIFY_WITH_TIMEOUT(shownPixelsOf(*form.NyMediaPlayer1) != playing, TimeoutMs);

        // Stop: the live picture is back in front and still moving.
        form.FileStopButton->click();
        QVERIFY(showsInFront(*form.RemotePanel));
        const QByteArray liveAgain = shownPixelsOf(*form.RemotePanel);
        QTRY_VERIFY_WITH_TIMEOUT(shownPixelsOf(*form.RemotePanel) != liveAgain, TimeoutMs);
    }
};

QTEST_MAIN(TestUniletWindow)
#include "test_uniletwindow.moc"
