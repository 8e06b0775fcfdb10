#include "platform/video/player/mediadecoder.h"

#include "support/testavi.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using platform::video::MediaDecoder;

namespace {

// Opens the file given after this switch with a decoder and prints the outcome, for a copy of this program that
// lies in a folder without the decoding module.
constexpr char OpenSwitch[] = "--open";

// Whether this process has a file mapped whose name contains part.
bool Mapped(const QByteArray& part) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(part);
}

} // namespace

// The player's decoding, with libavformat and everything it brings, is a module of its own: a program maps none of
// it until it opens its first file, and says what is wrong when the module cannot be loaded.
class TestMediaDecodingModule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        QString error;
        m_file = writeTestAvi(m_folder.path(), QStringLiteral("plain.avi"), 0.4, false, &error);
        QVERIFY2(!m_file.isEmpty(), qPrintable(error));
    }

    void loadedOnTheFirstOpenOnly() {
        QVERIFY(!Mapped("libmediadecoding.so"));
        QVERIFY(!Mapped("libavformat"));

        const std::atomic<bool> abort{false};
        MediaDecoder decoder(abort);
        QCOMPARE(decoder.videoSize(), QSize());
        QVERIFY(!decoder.nextPicture());
        QVERIFY(!Mapped("libavformat"));

        QString error;
        QVERIFY2(decoder.open(m_file, &error), qPrintable(error));
        QVERIFY(decoder.firstPicture().has_value());
        QVERIFY(Mapped("libmediadecoding.so"));
        QVERIFY(Mapped("libavformat"));
    }

    void missingModuleIsNamed() {
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString copy = elsewhere.filePath(QStringLiteral("player"));
        QVERIFY(QFile::copy(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), copy));
        QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));

        QProcess program;
        program.start(copy, {QLatin1StringView(OpenSwitch), m_file});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(program.readAllStandardOutput()).trimmed();
        QCOMPARE(said, QStringLiteral("the media player cannot be loaded: %1/libmediadecoding.so not found")
                           .arg(QFileInfo(copy).absolutePath()));
    }

private:
    QTemporaryDir m_folder;
    QString m_file;
};

int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], OpenSwitch) == 0) {
        const std::atomic<bool> abort{false};
        MediaDecoder decoder(abort);
        QString error;
        const bool opened = decoder.open(QString::fromLocal8Bit(argv[2]), &error);
        std::printf("%s\n", opened ? "opened" : qPrintable(error));
        return opened ? 0 : 1;
    }
    QCoreApplication application(argc, argv);
    TestMediaDecodingModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mediadecodingmodule.moc"
