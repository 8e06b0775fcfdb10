#include "platform/registry/registrykey.h"
#include "platform/video/codec/compressortable.h"
#include "platform/video/codec/videocompressor.h"
#include "support/video/codecdriver.h"
#include "support/video/testpattern.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

using namespace platform::video;
using platform::registry::Hive;
using platform::registry::RegistryKey;

class TestVideoCompressor : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QDir(RegistryKey::hiveFolder(Hive::Machine)).removeRecursively();
        QDir(CompressorTable::driverFolder()).removeRecursively();
    }

    void tableEntriesLiveInTheMachineHive() {
        QVERIFY(CompressorTable::install("vidc", "MP42", "/opt/codecs/libmp42driver.so"));
        QVERIFY(CompressorTable::install("VIDC", "xvid", "libxvid.so"));
        QVERIFY(CompressorTable::install("msacm", "g729", "libg729.so"));
        auto key = RegistryKey::open(Hive::Machine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32");
        QVERIFY(key);
        QCOMPARE(key->readString("vidc.mp42"), QStringLiteral("/opt/codecs/libmp42driver.so"));
        QCOMPARE(CompressorTable::handlers("vidc"), (QStringList{"MP42", "XVID"}));
        QCOMPARE(CompressorTable::entry("vidc", "mp42"), QStringLiteral("/opt/codecs/libmp42driver.so"));
        QVERIFY(!RegistryKey::exists(Hive::User, CompressorTable::keyPath));

        QVERIFY(CompressorTable::remove("vidc", "XVID"));
        QVERIFY(!CompressorTable::remove("vidc", "XVID"));
        QCOMPARE(CompressorTable::handlers("vidc"), QStringList{"MP42"});
        QCOMPARE(CompressorTable::entry("vidc", "xvid"), QString());
    }

    void driverPathsResolveInTheDriverFolderThenTheProgramFolder_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("fileInDriverFolder");
        QTest::addColumn<QString>("resolved");
        const QString programFolder = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
        const QString driverFolder = CompressorTable::driverFolder();
        QTest::newRow("absolute") << "/opt/codecs/../codecs/libx.so"
                                  << "libx.so"
                                  << "/opt/codecs/libx.so";
        QTest::newRow("file name in the driver folder") << "libx.so"
                                                        << "libx.so" << driverFolder + "/libx.so";
        QTest::newRow("file name elsewhere") << "libx.so"
                                             << "liby.so" << programFolder + "/libx.so";
        QTest::newRow("none") << QString() << QString() << QString();
    }
    void driverPathsResolveInTheDriverFolderThenTheProgramFolder() {
        QFETCH(QString, stored);
        QFETCH(QString, fileInDriverFolder);
        QFETCH(QString, resolved);
        QVERIFY(QDir().mkpath(CompressorTable::driverFolder()));
        if (!fileInDriverFolder.isEmpty()) {
            QFile file(CompressorTable::driverFolder() + '/' + fileInDriverFolder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (!stored.isEmpty())
            QVERIFY(CompressorTable::install("vidc", "mp42", stored));
        QCOMPARE(CompressorTable::driverPath("vidc", "MP42"), resolved);
    }

    void driverFolderComesFromTheEnvironmentAndMustBeAbsolute_data() {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("folder");
        QTest::newRow("absolute") << QByteArray("/var/lib/codecs/../drivers") << "/var/lib/drivers";
        QTest::newRow("relative") << QByteArray("drivers") << QString();
        QTest::newRow("empty") << QByteArray("") << QString();
    }
    void driverFolderComesFromTheEnvironmentAndMustBeAbsolute() {
        QFETCH(QByteArray, setting);
        QFETCH(QString, folder);
        const QByteArray saved = qgetenv("HALVORIX_DRIVER_FOLDER");
        qputenv("HALVORIX_DRIVER_FOLDER", setting);
        const QString result = CompressorTable::driverFolder();
        qputenv("HALVORIX_DRIVER_FOLDER", saved);
        QCOMPARE(result, folder);
    }

    void driverNamedByFileNameOpens() {
        QVERIFY(CompressorTable::install("vidc", "mp42", QFileInfo(HALVORIX_MP42_DRIVER).fileName()));
        auto codec = VideoCompressor::open("MP42", 176, 144);
        QVERIFY(codec);
        QCOMPARE(codec->pictureSizeBytes(), 176 * 144 * 3);
    }

    void unusableDriversAreRefused_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("warning");
        QTest::newRow("not registered") << QString() << QString();
        QTest::newRow("missing file") << QDir::tempPath() + "/no-such-driver.so"
                                      << "codec driver";
        QTest::newRow("not a library") << QString(HALVORIX_TEST_NOT_A_LIBRARY) << "codec driver";
        QTest::newRow("no entry table") << QString(HALVORIX_TEST_NO_DRIVER) << "codec driver";
        QTest::newRow("serves another handler") << QString(HALVORIX_TEST_OTHER_DRIVER) << "does not serve MP42";
    }
    void unusableDriversAreRefused() {
        QFETCH(QString, driver);
        QFETCH(QString, warning);
        if (!driver.isEmpty())
            QVERIFY(CompressorTable::install("vidc", "mp42", driver));
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QVERIFY(!VideoCompressor::open("MP42", 176, 144));
    }

    void otherHandlerOpensItsOwnDriverOnly() {
        QVERIFY(registerBuiltCodecDriver());
        QVERIFY(CompressorTable::install("vidc", "xvid", HALVORIX_TEST_OTHER_DRIVER));
        // Its driver refuses every size.
        QVERIFY(!VideoCompressor::open("XVID", 176, 144));
        QVERIFY(VideoCompressor::open("MP42", 176, 144));
    }

    void keyFramesOnRequestAndNoFrameHeldBack() {
        QVERIFY(registerBuiltCodecDriver());
        auto encoder = VideoCompressor::open("MP42", 176, 144);
        auto decoder = VideoCompressor::open("MP42", 176, 144);
        QVERIFY(encoder && decoder);
        QCOMPARE(encoder->description(), QStringLiteral("Halvorix MPEG-4 Video Codec V2"));
        QByteArray frame(encoder->maxCompressedSizeBytes(), '\0');
        QByteArray decoded(encoder->pictureSizeBytes(), '\0');
        const quint32 flags[] = {0, 0, VideoCompressor::keyFrameFlag, 0};
        const bool expectKey[] = {true, false, true, false};
        for (int i = 0; i < 4; ++i) {
            const QByteArray picture = testpattern::picture(176, 144, i);
            const auto compressed = encoder->compress(picture.constData(), int(picture.size()), frame.data(),
                                                      int(frame.size()), flags[i], i);
            QVERIFY(compressed);
            QCOMPARE(compressed->keyFrame, expectKey[i]);
            QVERIFY(decoder->decompress(frame.constData(), compressed->sizeBytes, decoded.data(), int(decoded.size()),
                                        VideoCompressor::hurryUpFlag));
            QVERIFY(testpattern::psnr(picture, decoded) > 32);
        }
    }

    // Flags per frame ('k' asks for a key frame, '-' leaves the type to the codec) and the frame types expected
    // ('K' key, 'P' predicted, '?' either). One decoder takes the whole stream, as a player would.
    void keyFrameRequestsInAnyOrderKeepTheStreamDecodable_data() {
        QTest::addColumn<QString>("requests");
        QTest::addColumn<QString>("expected");
        QTest::newRow("key frames only") << "kkkkkkkk"
                                         << "KKKKKKKK";
        QTest::newRow("predicted after key frames") << "kkk---k--"
                                                    << "KKK?PPKPP";
        QTest::newRow("predicted from the start") << "---k--"
                                                  << "KPPKPP";
    }
    void keyFrameRequestsInAnyOrderKeepTheStreamDecodable() {
        QFETCH(QString, requests);
        QFETCH(QString, expected);
        QVERIFY(registerBuiltCodecDriver());
        auto encoder = VideoCompressor::open("MP42", 352, 288);
        auto decoder = VideoCompressor::open("MP42", 352, 288);
        QVERIFY(encoder && decoder);
        QByteArray frame(encoder->maxCompressedSizeBytes(), '\0');
        QByteArray decoded(encoder->pictureSizeBytes(), '\0');
        for (int i = 0; i < requests.size(); ++i) {
            const QByteArray picture = testpattern::picture(352, 288, i);
            const quint32 flags = requests[i] == u'k' ? VideoCompressor::keyFrameFlag : 0;
            const auto compressed =
                encoder->compress(picture.constData(), int(picture.size()), frame.data(), int(frame.size()), flags, i);
            QVERIFY(compressed);
            if (expected[i] != u'?')
                QCOMPARE(compressed->keyFrame, expected[i] == u'K');
            QVERIFY(decoder->decompress(frame.constData(), compressed->sizeBytes, decoded.data(), int(decoded.size()),
                                        VideoCompressor::hurryUpFlag));
            QVERIFY2(testpattern::psnr(picture, decoded) > 32, qPrintable(QStringLiteral("frame %1").arg(i)));
        }
    }

    void tooSmallBuffersAreRefused() {
        QVERIFY(registerBuiltCodecDriver());
        auto codec = VideoCompressor::open("MP42", 176, 144);
        QVERIFY(codec);
        const QByteArray picture = testpattern::picture(176, 144, 0);
        QByteArray frame(64, '\x5A');
        QVERIFY(!codec->compress(picture.constData(), int(picture.size()), frame.data(), int(frame.size()), 1, 0));
        QCOMPARE(frame, QByteArray(64, '\x5A'));

        QByteArray big(codec->maxCompressedSizeBytes(), '\0');
        const auto compressed =
            codec->compress(picture.constData(), int(picture.size()), big.data(), int(big.size()), 1, 1);
        QVERIFY(compressed);
        QByteArray decoded(codec->pictureSizeBytes() - 1, '\0');
        QVERIFY(!codec->decompress(big.constData(), compressed->sizeBytes, decoded.data(), int(decoded.size()), 0));
    }
};

QTEST_GUILESS_MAIN(TestVideoCompressor)
#include "test_videocompressor.moc"
