/*
 * Registers in-process server libraries in the user hive and creates objects from them by ProgID,
 * checking the result code at each point where this can fail. The path under test runs from the
 * ProgID key to the CLSID key, from there to the library path, and then through the library's
 * entry points to a new object. The libraries are real ones: one serves the gauge, the other loads
 * but has no entry points. The tests share the user hive on disk, which init() empties before each
 * of them, so a test must register what it needs itself.
 */
#include "gaugeserverclass.h"
#include "platform/automation/dispatch/gauge.h"
#include "platform/automation/inprocess/classregistration.h"
#include "platform/automation/inprocess/controlobject.h"
#include "platform/automation/inprocess/objectcreation.h"
#include "platform/registry/registrykey.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace platform::automation;
using platform::registry::Hive;
using platform::registry::RegistryKey;

namespace {

// The path written to the registry is compared with this text, so links and relative parts are
// resolved first. canonicalFilePath() gives an empty string if the file does not exist, so the
// libraries must be built before the test runs.
const QString GaugeLibrary = QFileInfo(QStringLiteral(GAUGE_SERVER_LIBRARY)).canonicalFilePath();
const QString EmptyLibrary = QFileInfo(QStringLiteral(EMPTY_MODULE_LIBRARY)).canonicalFilePath();
const QString GaugeProgId = QStringLiteral("Halvorix.TestGauge");

// An empty name reads the key's default value. A missing key gives nullopt, so comparing with a
// filled optional also checks that the key is there.
std::optional<QString> defaultValue(const QString& keyPath, const QString& name = {}) {
    const auto key = RegistryKey::open(Hive::User, keyPath);
    return key ? key->readString(name) : std::nullopt;
}

// Writes a registration by hand, as a broken or foreign installer might.
void registerByHand(const QString& progId, const QString& clsid, const QString& libraryPath) {
    auto progIdKey = RegistryKey::open(Hive::User, "SOFTWARE\\Classes\\" + progId + "\\CLSID", true);
    QVERIFY(progIdKey && progIdKey->writeString({}, clsid));
    // An empty path leaves the CLSID without an InprocServer32 key, which is the state the "no
    // library registered" row needs.
    if (libraryPath.isEmpty())
        return;
    auto serverKey = RegistryKey::open(Hive::User, "SOFTWARE\\Classes\\CLSID\\" + clsid + "\\InprocServer32", true);
    QVERIFY(serverKey && serverKey->writeString({}, libraryPath));
}

// Gives the sum, or -1 if the call fails or its result is no int32, so a caller should choose
// numbers whose sum is not -1.
std::int32_t add(DispatchObject& object, std::int32_t a, std::int32_t b) {
    Arguments arguments{Variant::fromInt32(a), Variant::fromInt32(b)};
    Variant result;
    ErrorInfo error;
    if (object.invoke(Gauge::AddId, InvokeKind::Method, arguments, result, error) != S_OK)
        return -1;
    return result.toInt32().value_or(-1);
}

} // namespace

// Needed for the HResult column of the creation table.
Q_DECLARE_METATYPE(platform::automation::HResult)

class TestInProcess : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again before each data row, so no
    // registration carries over. It deletes the whole folder behind the user hive: the run must
    // have that point to a place that may be lost.
    void init() { QDir(RegistryKey::hiveFolder(Hive::User)).removeRecursively(); }

    void registeredClassIsCreatedByProgId() {
        QString error;
        QCOMPARE(registerLibrary(GaugeLibrary, &error), S_OK);
        const QString clsid = gaugeServerClass().clsid;
        QCOMPARE(defaultValue("SOFTWARE\\Classes\\Halvorix.TestGauge\\CLSID"), std::optional(clsid));
        const QString clsidKey = "SOFTWARE\\Classes\\CLSID\\" + clsid;
        QCOMPARE(defaultValue(clsidKey + "\\InprocServer32"), std::optional(GaugeLibrary));
        QCOMPARE(defaultValue(clsidKey + "\\InprocServer32", "ThreadingModel"), std::optional<QString>("Apartment"));
        QCOMPARE(defaultValue(clsidKey + "\\ProgID"), std::optional(GaugeProgId));
        QCOMPARE(defaultValue(clsidKey + "\\MiscStatus\\1"), std::optional<QString>("131473"));
        QVERIFY(RegistryKey::exists(Hive::User, clsidKey + "\\Control"));

        std::shared_ptr<DispatchObject> first;
        std::shared_ptr<DispatchObject> second;
        QCOMPARE(createObject(GaugeProgId, first, &error), S_OK);
        // The ProgID is found whatever its letter case, and a second creation gives a new object,
        // not the first one again.
        QCOMPARE(createObject(QStringLiteral("halvorix.testgauge"), second, &error), S_OK);
        QVERIFY(first && second && first != second);
        QCOMPARE(add(*first, 40, 2), 42);
        QCOMPARE(first->idOfName("PressKey"), std::optional<DispId>(Gauge::PressKeyId));
    }

    void objectWithoutWindowIsNoControl() {
        QCOMPARE(registerLibrary(GaugeLibrary), S_OK);
        std::shared_ptr<ControlObject> control;
        QString error;
        // The class is registered and its object can be made, but a gauge is no ControlObject, so
        // the refusal concerns the interface. The unknown ProgID below fails earlier, at the
        // lookup, and so with another code.
        QCOMPARE(createControl(GaugeProgId, control, &error), E_NOINTERFACE);
        QVERIFY(!control);
        QVERIFY(error.contains(GaugeProgId));
        QCOMPARE(createControl(QStringLiteral("Halvorix.NoSuchClass"), control), CO_E_CLASSSTRING);
    }

    void unregisteredClassCannotBeCreated() {
        QCOMPARE(registerLibrary(GaugeLibrary), S_OK);
        QCOMPARE(unregisterLibrary(GaugeLibrary), S_OK);
        QVERIFY(!RegistryKey::exists(Hive::User, "SOFTWARE\\Classes\\Halvorix.TestGauge"));
        QVERIFY(!RegistryKey::exists(Hive::User, "SOFTWARE\\Classes\\CLSID\\" + gaugeServerClass().clsid));
        std::shared_ptr<DispatchObject> object;
        QString error;
        QCOMPARE(createObject(GaugeProgId, object, &error), CO_E_CLASSSTRING);
        QVERIFY(!object);
        QVERIFY(error.contains("not registered"));
        // Removing what is already gone is no failure.
        QCOMPARE(unregisterLibrary(GaugeLibrary), S_OK);
    }

    void creationFailsWithoutAUsableLibrary_data() {
        QTest::addColumn<QString>("progId");
        QTest::addColumn<QString>("clsid");
        QTest::addColumn<QString>("libraryPath");
        QTest::addColumn<HResult>("expected");
        const QString clsid = gaugeServerClass().clsid;
        const QString otherClsid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
        // The rows follow creation step by step: ProgID, CLSID, library path, loading, entry
        // points, and finally the class itself. An empty ProgID tells the test to write nothing.
        QTest::newRow("never registered") << ""
                                          << ""
                                          << "" << CO_E_CLASSSTRING;
        // registerByHand() really writes the key this name leads to,
        // SOFTWARE\Classes\CLSID\{...}\CLSID. A plain lookup would therefore find it, and the
        // refusal must come from the backslash in the ProgID.
        QTest::newRow("ProgID reaching other keys") << "CLSID\\" + clsid << clsid << GaugeLibrary << CO_E_CLASSSTRING;
        QTest::newRow("CLSID not a GUID") << GaugeProgId << "InprocServer32" << GaugeLibrary << CO_E_CLASSSTRING;
        QTest::newRow("no library registered") << GaugeProgId << clsid << "" << REGDB_E_CLASSNOTREG;
        QTest::newRow("relative library path")
            << GaugeProgId << clsid << QFileInfo(GaugeLibrary).fileName() << REGDB_E_CLASSNOTREG;
        // This path is absolute, so it counts as a registration and fails only on loading. The
        // relative path above is not even tried and is reported as an unregistered class.
        QTest::newRow("library missing") << GaugeProgId << clsid << GaugeLibrary + ".missing" << CO_E_DLLNOTFOUND;
        QTest::newRow("file that is no library")
            << GaugeProgId << clsid << QStringLiteral(TEST_SOURCE_FILE) << CO_E_DLLNOTFOUND;
        QTest::newRow("library without entry points") << GaugeProgId << clsid << EmptyLibrary << CO_E_ERRORINDLL;
        // Here the library loads and has its entry points; it is the library's own answer that it
        // does not serve this CLSID.
        QTest::newRow("class the library does not serve")
            << GaugeProgId << otherClsid << GaugeLibrary << CLASS_E_CLASSNOTAVAILABLE;
    }
    void creationFailsWithoutAUsableLibrary() {
        QFETCH(QString, progId);
        QFETCH(QString, clsid);
        QFETCH(QString, libraryPath);
        QFETCH(HResult, expected);
        if (!progId.isEmpty())
            registerByHand(progId, clsid, libraryPath);
        std::shared_ptr<DispatchObject> object;
        QString error;
        // A row without a ProgID asks for the gauge's, which nobody has registered in the emptied
        // hive.
        QCOMPARE(createObject(progId.isEmpty() ? GaugeProgId : progId, object, &error), expected);
        QVERIFY(!object);
        QVERIFY(!error.isEmpty());
    }

    void malformedClassIsNotRegistered_data() {
        QTest::addColumn<QString>("progId");
        QTest::addColumn<QString>("clsid");
        QTest::addColumn<QString>("libraryPath");
        const InProcessClass good = gaugeServerClass();
        // Each row spoils one of the three values and keeps the other two good, so a refusal can
        // be put down to that value.
        QTest::newRow("ProgID with a backslash") << "Halvorix\\TestGauge" << good.clsid << GaugeLibrary;
        QTest::newRow("ProgID without a dot") << "TestGauge" << good.clsid << GaugeLibrary;
        // A braced CLSID has 38 characters; taking 36 from index 1 drops just the two braces.
        QTest::newRow("CLSID without braces") << good.progId << good.clsid.mid(1, 36) << GaugeLibrary;
        QTest::newRow("relative library path") << good.progId << good.clsid << "libgaugeserver.so";
    }
    void malformedClassIsNotRegistered() {
        QFETCH(QString, progId);
        QFETCH(QString, clsid);
        QFETCH(QString, libraryPath);
        InProcessClass malformed = gaugeServerClass();
        malformed.progId = progId;
        malformed.clsid = clsid;
        QString error;
        QVERIFY(!registerInProcessClass(malformed, libraryPath, &error));
        QVERIFY(!error.isEmpty());
        // The hive was empty at the start, so a missing top key shows that the checks come before
        // the first write and leave no half-made registration.
        QVERIFY(!RegistryKey::exists(Hive::User, "SOFTWARE"));
    }

    void registeringALibraryThatCannotBeLoadedFails() {
        QString error;
        QCOMPARE(registerLibrary(EmptyLibrary, &error), CO_E_ERRORINDLL);
        // Registering refuses a relative path as a library not found, while creating from a
        // registered relative path reports REGDB_E_CLASSNOTREG.
        QCOMPARE(registerLibrary(QStringLiteral("libgaugeserver.so"), &error), CO_E_DLLNOTFOUND);
        QVERIFY(!RegistryKey::exists(Hive::User, "SOFTWARE"));
    }
};

QTEST_GUILESS_MAIN(TestInProcess)
#include "test_inprocess.moc"
