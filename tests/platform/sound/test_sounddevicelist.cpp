/*
 * Checks the device lists that SoundDeviceList::read gives for playback and for capture. With a
 * server the default entry comes first and the devices follow in a fixed order; without an answer
 * there is no list but an error text. SoundRig provides a server with two sinks and, if asked, a
 * tone source, while SilentSoundServer stands in for one that hangs.
 */
#include "platform/sound/sounddevicelist.h"
#include "support/sound/silentsoundserver.h"
#include "support/sound/soundrig.h"

#include <QTest>

#include <memory>

using platform::sound::SoundDevice;
using platform::sound::SoundDeviceList;
using platform::sound::SoundDirection;

class TestSoundDeviceList : public QObject {
    Q_OBJECT

private slots:
    void listsTheDefaultThenTheDevices_data();
    void listsTheDefaultThenTheDevices();
    void noServerGivesNoList_data();
    void noServerGivesNoList();
};

// The names and descriptions of a row run in parallel: the entries at one position belong to the
// same device.
void TestSoundDeviceList::listsTheDefaultThenTheDevices_data() {
    QTest::addColumn<SoundDirection>("direction");
    QTest::addColumn<bool>("toneSource");
    QTest::addColumn<QByteArrayList>("names");
    QTest::addColumn<QStringList>("descriptions");
    // The rig runs its tone source here too, and it must not turn up among the playback devices.
    QTest::newRow("playback") << SoundDirection::Playback << true
                              << QByteArrayList{"", SoundRig::sinkName(0), SoundRig::sinkName(1)}
                              << QStringList{SoundDeviceList::DefaultPlaybackDescription, SoundRig::sinkDescription(0),
                                             SoundRig::sinkDescription(1)};
    // The real input comes before the sinks' monitors, so that the first device after the default is an input.
    const QString monitorOf = QStringLiteral("Monitor of %1");
    // One default, one real input and a monitor for each of the two sinks make four entries.
    QTest::newRow("capture") << SoundDirection::Capture << true
                             << QByteArrayList{"", SoundRig::sourceName(), SoundRig::monitorName(0),
                                               SoundRig::monitorName(1)}
                             << QStringList{SoundDeviceList::DefaultCaptureDescription, SoundRig::sourceDescription(),
                                            monitorOf.arg(SoundRig::sinkDescription(0)),
                                            monitorOf.arg(SoundRig::sinkDescription(1))};
    // The default entry stays in the list even when no real input is there to back it.
    QTest::newRow("capture, monitors only")
        << SoundDirection::Capture << false << QByteArrayList{"", SoundRig::monitorName(0), SoundRig::monitorName(1)}
        << QStringList{SoundDeviceList::DefaultCaptureDescription, monitorOf.arg(SoundRig::sinkDescription(0)),
                       monitorOf.arg(SoundRig::sinkDescription(1))};
}

void TestSoundDeviceList::listsTheDefaultThenTheDevices() {
    QFETCH(SoundDirection, direction);
    QFETCH(bool, toneSource);
    QFETCH(QByteArrayList, names);
    QFETCH(QStringList, descriptions);
    SoundRig rig(SoundRigOptions{2, 440.0, toneSource});
    QVERIFY2(rig.isRunning(), qPrintable(rig.errorString()));
    QString error;
    const auto devices = SoundDeviceList::read(direction, &error);
    QVERIFY2(devices.has_value(), qPrintable(error));
    // Whole lists are compared, so an extra, missing or misplaced device fails the test as well as
    // a wrong name.
    QByteArrayList listedNames;
    QStringList listedDescriptions;
    for (const SoundDevice& device : *devices) {
        listedNames << device.name;
        listedDescriptions << device.description;
    }
    QCOMPARE(listedNames, names);
    QCOMPARE(listedDescriptions, descriptions);
}

void TestSoundDeviceList::noServerGivesNoList_data() {
    QTest::addColumn<bool>("serverHangs");
    QTest::newRow("nothing listening") << false;
    // The read has to give up by itself here; waiting without a limit would hang the test.
    QTest::newRow("a server that never answers") << true;
}

void TestSoundDeviceList::noServerGivesNoList() {
    QFETCH(bool, serverHangs);
    // Declared outside the if so that the silent server lives through both reads below.
    std::unique_ptr<SilentSoundServer> silent;
    if (serverHangs)
        silent = std::make_unique<SilentSoundServer>();
    for (const SoundDirection direction : {SoundDirection::Playback, SoundDirection::Capture}) {
        QString error;
        // The result has no value, which is not the same as an empty list: the caller can tell a
        // server that does not answer from one without devices.
        QVERIFY(!SoundDeviceList::read(direction, &error).has_value());
        QVERIFY(!error.isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestSoundDeviceList)
#include "test_sounddevicelist.moc"
