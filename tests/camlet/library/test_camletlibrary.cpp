// The control as a host that knows only its ProgID and DISPIDs sees it: the
// library is registered and loaded like any in-process server's.
#include "camlet/automation/camletxdispids.h"
#include "camlet/automation/eventrecorder.h"
#include "camlet/automation/camletxcalls.h"
#include "platform/automation/inprocess/controlobject.h"
#include "platform/automation/inprocess/objectcreation.h"
#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"
#include "support/video/fakevideoserver.h"
#include "support/deadline.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QWidget>

#include <dlfcn.h>

using namespace platform::automation;
using platform::registry::Hive;
using platform::registry::RegistryKey;
using D = ICamletXDispIds;
using E = ICamletXEventsDispIds;

namespace {

// The canonical path has symbolic links resolved. The same string goes to registerLibrary and
// dlopen and is compared character for character with the registered InprocServer32 value, so
// another spelling of the path would fail that comparison.
const QString CamletLibrary = QFileInfo(QStringLiteral(CAMLET_LIBRARY)).canonicalFilePath();
const QString ProgId = QString::fromLatin1(CamletXProgId);
const QString ClsidKey = QStringLiteral("SOFTWARE\\Classes\\CLSID\\") + QString::fromLatin1(CamletXClsid);

// A missing key gives nullopt instead of failing here. Callers compare with an optional that holds
// a string, so an absent key fails the comparison just as a wrong value does.
std::optional<QString> ValueOf(const QString& keyPath, const QString& name = {}) {
    const auto key = RegistryKey::open(Hive::User, keyPath);
    return key ? key->readString(name) : std::nullopt;
}

// Asks the loader without changing the answer: RTLD_NOLOAD makes dlopen return a handle only if
// the library is already in the process, and null otherwise.
bool LibraryIsLoaded() {
    void* handle = dlopen(CamletLibrary.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Without this dlclose the probe
    // itself would keep the library loaded.
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

class TestCamletLibrary : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function, so no registration carries over and each test
    // that creates a control must register the library first. It empties only the user hive, and a
    // library already loaded into the process is not unloaded by it.
    void init() { QDir(RegistryKey::hiveFolder(Hive::User)).removeRecursively(); }

    // Runs first: nothing has loaded the library yet.
    void unregisteredControlCannotBeCreated() {
        std::shared_ptr<ControlObject> control;
        QString error;
        QCOMPARE(createControl(ProgId, control, &error), CO_E_CLASSSTRING);
        QVERIFY(!control);
        QVERIFY(error.contains(ProgId));
        // This check has to stay ahead of the first registerLibrary call and in the first slot, as
        // Qt Test runs slots in the order they are declared and the process is shared by all of
        // them.
        QVERIFY(!LibraryIsLoaded());

        // Registered and removed again: still not creatable.
        QCOMPARE(registerLibrary(CamletLibrary), S_OK);
        QCOMPARE(unregisterLibrary(CamletLibrary), S_OK);
        // Both roots must be gone, the class key and the ProgID key; a leftover empty key would
        // still count as existing.
        QVERIFY(!RegistryKey::exists(Hive::User, ClsidKey));
        QVERIFY(!RegistryKey::exists(Hive::User, "SOFTWARE\\Classes\\" + ProgId));
        QCOMPARE(createControl(ProgId, control, &error), CO_E_CLASSSTRING);
        QVERIFY(!control);
    }

    void registrationDescribesAnApartmentControl() {
        QString error;
        QCOMPARE(registerLibrary(CamletLibrary, &error), S_OK);
        QCOMPARE(ValueOf("SOFTWARE\\Classes\\Camlet.CamletX\\CLSID"),
                 std::optional<QString>("{36CA4B4E-F85A-4CF3-969E-20F1DB4D0F92}"));
        QCOMPARE(ValueOf("SOFTWARE\\Classes\\Camlet.CamletX"), std::optional<QString>("CamletX Control"));
        QCOMPARE(ValueOf(ClsidKey + "\\InprocServer32"), std::optional(CamletLibrary));
        QCOMPARE(ValueOf(ClsidKey + "\\InprocServer32", "ThreadingModel"), std::optional<QString>("Apartment"));
        QCOMPARE(ValueOf(ClsidKey + "\\ProgID"), std::optional(ProgId));
        QCOMPARE(ValueOf(ClsidKey + "\\MiscStatus\\1"), std::optional<QString>("131473"));
        QCOMPARE(ValueOf(ClsidKey + "\\TypeLib"), std::optional<QString>("{3F5D2F0B-CB2A-4DA9-B199-D74515F00CF8}"));
        QVERIFY(RegistryKey::exists(Hive::User, ClsidKey + "\\Control"));
    }

    void creatingByProgIdLoadsTheLibrary() {
        QCOMPARE(registerLibrary(CamletLibrary), S_OK);
        std::shared_ptr<ControlObject> control;
        QString error;
        QCOMPARE(createControl(ProgId, control, &error), S_OK);
        QVERIFY2(control, qPrintable(error));
        QVERIFY(LibraryIsLoaded());
        QVERIFY(control->widget());
        // The name lookup must agree with the compiled constant, because a host may use either one
        // to reach the same member.
        QCOMPARE(control->idOfName("Connect_ID"), std::optional<DispId>(D::Connect_ID));
        // These are the values before Init has been called, so a host can read properties on a
        // control that it has only created.
        QCOMPARE(GetInt(*control, D::VideoTimeOut), 8000);
        QCOMPARE(GetInt(*control, D::CheckValue), 0);

        // Two creations make two controls.
        std::shared_ptr<ControlObject> second;
        QCOMPARE(createControl(ProgId, second), S_OK);
        // The null test comes first so that a failed second creation is reported as a test failure
        // and not as a null dereference.
        QVERIFY(second && second->widget() != control->widget());
    }

    void hostPlacesTheControlAndHearsItsEvents() {
        QCOMPARE(registerLibrary(CamletLibrary), S_OK);
        std::shared_ptr<ControlObject> control;
        QCOMPARE(createControl(ProgId, control), S_OK);
        auto sink = std::make_shared<EventRecorder>();
        // The sink is connected before the window is shown; connected later, it could miss the
        // first OnPaint that the test waits for.
        control->eventSinks().connect(sink);

        // Declared after the control, so it is destroyed first when the test returns and takes its
        // child, the control's widget, with it while the ControlObject still exists.
        QWidget hostWindow;
        hostWindow.resize(200, 150);
        control->widget()->setParent(&hostWindow);
        control->widget()->setGeometry(0, 0, 200, 150);
        hostWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hostWindow));
        // Before Init the form's own surface is bare, so it paints and takes clicks.
        QTRY_VERIFY_WITH_TIMEOUT(sink->ids.contains(E::OnPaint), testsupport::tryDeadlineMs());
        QTest::mouseClick(control->widget(), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY_WITH_TIMEOUT(sink->ids.contains(E::OnClick), testsupport::tryDeadlineMs());
        QVERIFY(sink->allOnThread(QThread::currentThread()));

        QCOMPARE(Call(*control, D::Init).hr, S_OK);

        // A size of 0 is turned down with S_FALSE, which is a success code. A host that tests only
        // for failure would not notice, hence the exact comparison and the read that still gives
        // 200.
        QCOMPARE(PutProperty(*control, D::RecordFileMaxSize, Variant::fromInt32(0)), S_FALSE);
        QCOMPARE(GetInt(*control, D::RecordFileMaxSize), 200);
        QCOMPARE(Call(*control, D::Uninit).hr, S_OK);
    }

    void hostWatchesLiveVideoByDispatchAlone() {
        // Done before the codec driver is registered, since init() leaves the machine hive as the
        // previous run left it.
        QDir(RegistryKey::hiveFolder(Hive::Machine)).removeRecursively();
        QVERIFY(registerBuiltCodecDriver());
        // Declared before the control, so the server outlives it even when a failed check returns
        // early. It must be started before its port is read for ServerPort below.
        FakeVideoServer server;
        server.setPictureSize(352, 288);
        QVERIFY(server.start());
        QCOMPARE(registerLibrary(CamletLibrary), S_OK);
        std::shared_ptr<ControlObject> control;
        QCOMPARE(createControl(ProgId, control), S_OK);
        auto sink = std::make_shared<EventRecorder>();
        control->eventSinks().connect(sink);

        QCOMPARE(Call(*control, D::Init).hr, S_OK);
        QCOMPARE(PutProperty(*control, D::ServerPort, Variant::fromInt32(server.port())), S_OK);
        QCOMPARE(PutProperty(*control, D::ServerActive, Variant::fromAutomationBool(-1)), S_OK);
        // The connect ends off the host's thread: its end comes as an event.
        QTRY_COMPARE_WITH_TIMEOUT(sink->linkEvents(), (QList<DispId>{E::OnLookUp, E::OnConnecting, E::OnConnect}),
                                  testsupport::tryDeadlineMs());
        // Written as the automation true value -1, the property reads back as the integer 1.
        QCOMPARE(GetInt(*control, D::ServerActive), 1);
        // Waiting for five frames first means that the byte count and the picture size below are
        // read after video has arrived. The size must then match the 352 x 288 given to the
        // server.
        QTRY_VERIFY_WITH_TIMEOUT(GetInt(*control, D::ReceiveFrameCount) >= 5, testsupport::deadlineMs(20000));
        QVERIFY(GetInt(*control, D::ReceiveByteCount) > 0);
        QCOMPARE(GetInt(*control, D::RemoteVideoWidth), 352);
        QCOMPARE(GetInt(*control, D::RemoteVideoHeight), 288);

        QCOMPARE(Call(*control, D::Disconnect).hr, S_OK);
        // Calling last() is valid here because the earlier comparison has already seen three link
        // events in the list.
        QTRY_COMPARE_WITH_TIMEOUT(sink->linkEvents().last(), E::OnDisconnect, testsupport::tryDeadlineMs());
        QCOMPARE(GetInt(*control, D::Connecting), 0);
        QCOMPARE(Call(*control, D::Uninit).hr, S_OK);
        QVERIFY(sink->allOnThread(QThread::currentThread()));
    }

    void controlGoesWithTheHostWindow() {
        QCOMPARE(registerLibrary(CamletLibrary), S_OK);
        std::shared_ptr<ControlObject> control;
        QCOMPARE(createControl(ProgId, control), S_OK);
        auto sink = std::make_shared<EventRecorder>();
        control->eventSinks().connect(sink);
        {
            QWidget hostWindow;
            control->widget()->setParent(&hostWindow);
        }
        // Deleting the parent window deleted the child widget. The ControlObject lives on through
        // the shared pointer and reports a null widget instead of a dangling one.
        QVERIFY(!control->widget());
        // The whole list is compared: OnDestroy comes exactly once, and no paint or click precedes
        // it because the window was never shown.
        QCOMPARE(sink->ids, QList<DispId>{E::OnDestroy});
        // Calls after the widget's end must still return, with an error code in place of a value.
        QCOMPARE(GetProperty(*control, D::ServerPort).hr, DISP_E_EXCEPTION);
    }
};

QTEST_MAIN(TestCamletLibrary)
#include "test_camletlibrary.moc"
