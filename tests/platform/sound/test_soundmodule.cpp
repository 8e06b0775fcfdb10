#include "platform/sound/sounddevicelist.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using platform::sound::SoundDeviceList;
using platform::sound::SoundDirection;

namespace {

// Lists the playback devices and prints the outcome, for a copy of this program that lies in a folder without the
// sound module.
constexpr char ListSwitch[] = "--list";

// Whether this process has a file mapped whose name contains part.
bool Mapped(const QByteArray& part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

} // namespace

// The sound server's client library and everything it brings are a module of their own: a program maps none of it
// until it first plays, records or lists devices, and says what is wrong when the module cannot be loaded. (That
// sound works through the module is what the player, capture and device list tests show.)
class TestSoundModule : public QObject {
    Q_OBJECT

private slots:
    void loadedOnTheFirstUseOnly() {
        QVERIFY(!Mapped("libsoundserver.so"));
        QVERIFY(!Mapped("libpulse"));

        // No server answers here: the list fails for that reason, not for the module.
        QString error;
        QVERIFY(!SoundDeviceList::read(SoundDirection::Playback, &error).has_value());
        QVERIFY2(!error.isEmpty() && !error.contains(QStringLiteral("module")), qPrintable(error));
        QVERIFY(Mapped("libsoundserver.so"));
        QVERIFY(Mapped("libpulse"));
    }

    void missingModuleIsNamed() {
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString copy = elsewhere.filePath(QStringLiteral("sounding"));
        QVERIFY(QFile::copy(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));

        QProcess program;
        program.start(copy, {QLatin1StringView(ListSwitch)});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed();
        QCOMPARE(said, QStringLiteral("the sound module cannot be loaded: %1/libsoundserver.so not found")
                           .arg(QFileInfo(copy).absolutePath()));
    }
};

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], ListSwitch) == 0) {
        QString error;
        const bool listed = SoundDeviceList::read(SoundDirection::Playback, &error).has_value();
        std::printf("%s\n", listed ? "listed" : qPrintable(error));
        return listed ? 0 : 1;
    }
    QCoreApplication application(argc, argv);
    TestSoundModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_soundmodule.moc"
