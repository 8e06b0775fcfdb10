/*
 * Runs the real speech coder through G729Library: first how it is found and how loading fails,
 * then what it does to sound. The sound tests share encode and decode, which cut their input into
 * frames, pass each one to the coder's functions and lay the results end to end. The coder keeps
 * state between calls, so those tests run the initialisation functions before coding, and one of
 * them restarts the decoder while another thread is decoding.
 */
#include "platform/g729/g729library.h"
#include "support/sound/tone.h"

#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <dlfcn.h>
#include <thread>

using platform::g729::FrameBytes;
using platform::g729::FrameSamples;
using platform::g729::G729Library;
using namespace soundtest;

namespace {

// One voice block: half a second of speech, 50 frames.
constexpr int BlockFrames = 50;

std::vector<unsigned char> encode(const G729Library& coder, const std::vector<qint16>& speech, unsigned char fill) {
    // Takes whole frames only and adds 100 bytes that must keep the fill: 8000 samples make 100
    // frames of 10 bytes, so 1100 bytes come back. The spare bytes show up a coder that writes
    // past its frames.
    std::vector<unsigned char> coded(speech.size() / FrameSamples * FrameBytes + 100, fill);
    for (std::size_t frame = 0; frame < speech.size() / FrameSamples; ++frame)
        coder.encoder()(speech.data() + frame * FrameSamples, coded.data() + frame * FrameBytes);
    return coded;
}

// The caller must make sure that coded holds frames times FrameBytes bytes; the closing 0 marks
// each frame as received, where lostFrameIsConcealed passes 1.
std::vector<qint16> decode(const G729Library& coder, const unsigned char* coded, int frames) {
    std::vector<qint16> speech(std::size_t(frames) * FrameSamples);
    for (int frame = 0; frame < frames; ++frame)
        coder.decoder()(coded + frame * FrameBytes, speech.data() + frame * FrameSamples, 0);
    return speech;
}

} // namespace

class TestG729Library : public QObject {
    Q_OBJECT

private slots:
    void loadsBesideTheProgram();
    void loadsBesideTheLibraryThatAsks();
    void failsCleanlyWithoutTheCoder_data();
    void failsCleanlyWithoutTheCoder();
    void toneKeepsItsPitchAndMostOfItsEnergy();
    void fiftyFramesMakeOne500ByteBlock();
    void restartingTheDecoderWhileAnotherThreadDecodesIsSafe();
    void lostFrameIsConcealed();
};

void TestG729Library::loadsBesideTheProgram() {
    QString error;
    const auto coder = G729Library::loadBesideProgram(&error);
    QVERIFY2(coder, qPrintable(error));
    QCOMPARE(QFileInfo(coder->path()).absolutePath(), QCoreApplication::applicationDirPath());
    // The accessors return function pointers, which are only checked for null here; elsewhere a
    // second pair of parentheses makes the call.
    QVERIFY(coder->initEncoder() && coder->initDecoder() && coder->encoder() && coder->decoder());
}

void TestG729Library::loadsBesideTheLibraryThatAsks() {
    void* neighbour = dlopen(NEIGHBOUR_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    QVERIFY(neighbour);
    QString error;
    QVERIFY(!G729Library::loadBesideLibrary(dlsym(neighbour, "neighbourMarker"), &error));
    QVERIFY(error.contains(QStringLiteral("neighbour")));
    dlclose(neighbour);

    // An address inside the coder itself names the folder the coder lies in.
    const auto coder = G729Library::loadBesideProgram();
    QVERIFY(coder);
    const auto again = G729Library::loadBesideLibrary(reinterpret_cast<const void*>(coder->encoder()), &error);
    QVERIFY2(again, qPrintable(error));
    QCOMPARE(again->path(), coder->path());
    QVERIFY(!G729Library::loadBesideLibrary(nullptr));
}

void TestG729Library::failsCleanlyWithoutTheCoder_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("fileContent");
    QTest::newRow("empty folder") << QString() << QByteArray();
    QTest::newRow("a file that is no library") << QString() << QByteArray("not a shared object");
    QTest::newRow("no initialisation functions") << QStringLiteral(NOCODER_FOLDER) << QByteArray();
    QTest::newRow("a relative folder") << QStringLiteral(".") << QByteArray();
    QTest::newRow("no folder") << QStringLiteral("-") << QByteArray();
}

void TestG729Library::failsCleanlyWithoutTheCoder() {
    QFETCH(QString, folder);
    QFETCH(QByteArray, fileContent);
    QTemporaryDir temporary;
    QVERIFY(temporary.isValid());
    // Order matters: an empty folder becomes the temporary one first, and only then does "-" turn
    // into no folder. The other way round, that row would get the temporary folder as well.
    if (folder.isEmpty())
        folder = temporary.path();
    if (folder == QStringLiteral("-"))
        folder.clear();
    if (!fileContent.isEmpty()) {
        QFile file(temporary.filePath(QStringLiteral("libG729.so")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileContent);
    }
    QString error;
    QVERIFY(!G729Library::load(folder, &error));
    QVERIFY(!error.isEmpty());
}

void TestG729Library::toneKeepsItsPitchAndMostOfItsEnergy() {
    const auto coder = G729Library::loadBesideProgram();
    QVERIFY(coder);
    coder->initEncoder()();
    coder->initDecoder()();
    const std::vector<qint16> tone = makeTone(1000.0, 8000, 8000, 8000.0);
    const std::vector<unsigned char> coded = encode(*coder, tone, 0);
    const std::vector<qint16> decoded = decode(*coder, coded.data(), 100);
    // The coder needs a few frames to settle; judge the rest.
    const qint16* settled = decoded.data() + 20 * FrameSamples;
    // Leaves 8000 - 1600 = 6400 samples; the source is skipped by the same 1600, so both loudness
    // figures cover the same stretch.
    const std::size_t count = decoded.size() - 20 * FrameSamples;
    QVERIFY(qAbs(estimateFrequency(settled, count, 8000) - 1000.0) < 10.0);
    const double kept = rootMeanSquare(settled, count) / rootMeanSquare(tone.data() + 20 * FrameSamples, count);
    QVERIFY2(kept > 0.7 && kept < 1.3, qPrintable(QString::number(kept)));
}

void TestG729Library::fiftyFramesMakeOne500ByteBlock() {
    const auto coder = G729Library::loadBesideProgram();
    QVERIFY(coder);
    // Silence is where voice activity detection would send short frames or none; it stays off.
    const std::vector<qint16> silence(BlockFrames * FrameSamples, 0);
    coder->initEncoder()();
    const std::vector<unsigned char> overZeros = encode(*coder, silence, 0x00);
    // The encoder starts afresh for the second pass, so both give the same bytes from the same
    // silence; a byte left unwritten would show as 0x00 in one and 0xff in the other.
    coder->initEncoder()();
    const std::vector<unsigned char> overOnes = encode(*coder, silence, 0xff);
    QCOMPARE(overZeros.size(), std::size_t(600));
    // Every byte of the block was written, and none beyond it.
    QVERIFY(std::equal(overZeros.begin(), overZeros.begin() + 500, overOnes.begin()));
    QVERIFY(std::all_of(overZeros.begin() + 500, overZeros.end(), [](unsigned char b) { return b == 0x00; }));
    QVERIFY(std::all_of(overOnes.begin() + 500, overOnes.end(), [](unsigned char b) { return b == 0xff; }));
}

// The control's two sides load the coder each and initialise both states, while the other side may be coding.
void TestG729Library::restartingTheDecoderWhileAnotherThreadDecodesIsSafe() {
    const auto coder = G729Library::loadBesideProgram();
    QVERIFY(coder);
    coder->initEncoder()();
    const std::vector<unsigned char> coded = encode(*coder, makeTone(1000.0, 8000, 8000, 8000.0), 0);
    std::atomic<bool> done{false};
    std::thread decoding([&] {
        for (int pass = 0; pass < 20; ++pass)
            decode(*coder, coded.data(), 100);
        done = true;
    });
    while (!done)
        coder->initDecoder()();
    decoding.join();
    // After the join no other thread touches the decoder, so this restart gives a known state, and
    // the pitch checked below shows whether the racing restarts did lasting harm.
    coder->initDecoder()();
    const std::vector<qint16> decoded = decode(*coder, coded.data(), 100);
    QVERIFY(qAbs(estimateFrequency(decoded.data() + 1600, decoded.size() - 1600, 8000) - 1000.0) < 10.0);
}

void TestG729Library::lostFrameIsConcealed() {
    const auto coder = G729Library::loadBesideProgram();
    QVERIFY(coder);
    coder->initEncoder()();
    coder->initDecoder()();
    const std::vector<unsigned char> coded = encode(*coder, makeTone(1000.0, 8000, 8000, 8000.0), 0);
    // Fifty good frames give the decoder a tone to carry on from when the next frame is missing.
    decode(*coder, coded.data(), 50);
    std::vector<qint16> concealed(FrameSamples, 0);
    coder->decoder()(nullptr, concealed.data(), 1);
    // The buffer began as zeros, so a level above 100 means the decoder filled it with sound.
    QVERIFY(rootMeanSquare(concealed.data(), concealed.size()) > 100.0);
    // Null buffers must be tolerated; there is nothing to compare, the calls only have to return.
    coder->decoder()(nullptr, nullptr, 0);
    coder->encoder()(nullptr, nullptr);
}

// applicationDirPath needs a QCoreApplication, which this main creates without a GUI.
QTEST_GUILESS_MAIN(TestG729Library)
#include "test_g729library.moc"
