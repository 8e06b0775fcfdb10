/*
 * Tests TNyMediaPlayer through its public methods: where it places the picture, what it reports
 * while playing and which calls it refuses. initTestCase first writes small AVI files into a
 * temporary folder, and the tests only read them, so no test depends on another's result. A
 * playback test gets a fresh player from makePlayer, gives it a file name, calls Open and then
 * watches the position, the callbacks or a QSlider. Playback advances while the event loop runs,
 * so such checks wait in QTRY macros. Slots ending in _data fill the table whose rows the slot of
 * the same name runs through. The bitmap helpers are static and are fed hand-built headers.
 */
#include "desktop/ui/nymediaplayer.h"

#include "support/testavi.h"
#include "support/deadline.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <limits>

namespace {

// Upper limit in milliseconds for each wait. The QTRY macros return as soon as their condition
// holds, so a generous limit costs time only when a test fails.
const int kWaitMs = testsupport::deadlineMs(20000);

// Builds a 40-byte BITMAPINFOHEADER field by field in little-endian order, so the bytes are the
// same on every host. Fields not written stay zero, which among others means no compression. A
// colorsUsed of 0 stands for the full palette of the bit depth, for example 16 colours at 4 bits.
QByteArray infoHeader(qint32 width, qint32 height, quint16 bitCount, quint32 colorsUsed) {
    QByteArray header(40, '\0');
    auto* p = reinterpret_cast<uchar*>(header.data());
    qToLittleEndian<quint32>(40, p);
    qToLittleEndian<qint32>(width, p + 4);
    qToLittleEndian<qint32>(height, p + 8);
    qToLittleEndian<quint16>(1, p + 12);
    qToLittleEndian<quint16>(bitCount, p + 14);
    qToLittleEndian<quint32>(colorsUsed, p + 32);
    return header;
}

// Builds the older 12-byte BITMAPCOREHEADER, told apart from the 40-byte one by the size in its
// first field. It has no field for the number of colours used, so the bit count alone decides
// that. Width and height stay zero because only the palette size is tested with it.
QByteArray coreHeader(quint16 bitCount) {
    QByteArray header(12, '\0');
    auto* p = reinterpret_cast<uchar*>(header.data());
    qToLittleEndian<quint32>(12, p);
    qToLittleEndian<quint16>(1, p + 8);
    qToLittleEndian<quint16>(bitCount, p + 10);
    return header;
}

} // namespace

class TestNyMediaPlayer : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so the files outlast every test, and is removed with its
    // contents on destruction.
    QTemporaryDir m_folder;
    // Paths set once by initTestCase: 3 seconds without sound, 1 second with sound, 0.6 seconds
    // and 1.5 seconds without sound.
    QString m_plain, m_sound, m_short, m_oneAndAHalf;

    // A panel of 400 x 400 client pixels inside its single border.
    std::unique_ptr<TNyMediaPlayer> makePlayer(QSlider* trackBar = nullptr) {
        // The player is handed the track bar as a plain pointer. Tests that pass one declare the
        // slider before the player, so the player is destroyed first.
        auto player = std::make_unique<TNyMediaPlayer>();
        player->resize(402, 402);
        player->SetF_FileTrackBar(trackBar);
        return player;
    }

private slots:
    // Runs before the other slots; if a check fails here, QTest skips the tests, which would have
    // no files to open. The helper returns an empty path on failure and its error text becomes the
    // message.
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        QString error;
        m_plain = writeTestAvi(m_folder.path(), QStringLiteral("plain.avi"), 3, false, &error);
        QVERIFY2(!m_plain.isEmpty(), qPrintable(error));
        m_sound = writeTestAvi(m_folder.path(), QStringLiteral("sound.avi"), 1, true, &error);
        QVERIFY2(!m_sound.isEmpty(), qPrintable(error));
        m_short = writeTestAvi(m_folder.path(), QStringLiteral("short.avi"), 0.6, false, &error);
        QVERIFY2(!m_short.isEmpty(), qPrintable(error));
        m_oneAndAHalf = writeTestAvi(m_folder.path(), QStringLiteral("oneandahalf.avi"), 1.5, false, &error);
        QVERIFY2(!m_oneAndAHalf.isEmpty(), qPrintable(error));
    }

    // Expected places for a 352 x 288 picture. Fitted to 400 x 400 the width is the limit: the
    // height is 400 * 288 / 352 = 327 after dropping the fraction, and the top is (400 - 327) / 2
    // = 36. In 800 x 400 the height is the limit and the width becomes 488. With a fixed scale the
    // picture may exceed the panel, and centring then gives negative offsets: (400 - 528) / 2 =
    // -64.
    void placement_data() {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<float>("scale");
        QTest::addColumn<QRect>("placed");
        const QSize square(400, 400), wide(800, 400);
        QTest::newRow("fit, taller panel") << square << true << 1.0f << QRect(0, 36, 400, 327);
        QTest::newRow("fit, wider panel") << wide << true << 1.0f << QRect(156, 0, 488, 400);
        QTest::newRow("scaled up") << square << false << 1.5f << QRect(-64, -16, 528, 432);
        QTest::newRow("scaled down") << wide << false << 0.5f << QRect(312, 128, 176, 144);
        QTest::newRow("empty panel") << QSize(0, 0) << true << 1.0f << QRect();
        // A host may set any scale: the picture stays within the largest size of a widget.
        QTest::newRow("scale past any widget")
            << square << false << 1e30f << QRect(-8388407, -8388407, 16777215, 16777215);
    }
    void placement() {
        QFETCH(QSize, client);
        QFETCH(bool, fit);
        QFETCH(float, scale);
        QFETCH(QRect, placed);
        QCOMPARE(TNyMediaPlayer::VideoPlacement(client, QSize(352, 288), fit, scale), placed);
    }

    void openPlacesTheVideoWindowAtOnce_data() {
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QRect>("placed");
        // 176 x 144 in 400 x 400, inside the one-pixel border.
        QTest::newRow("fit") << true << QRect(1, 1 + 36, 400, 327);
        // 176 x 144 times 1.5 is 264 x 216, centred at (400 - 264) / 2 = 68 and (400 - 216) / 2 =
        // 92.
        QTest::newRow("scale 1.5") << false << QRect(1 + 68, 1 + 92, 264, 216);
    }
    void openPlacesTheVideoWindowAtOnce() {
        QFETCH(bool, fit);
        QFETCH(QRect, placed);
        auto player = makePlayer();
        player->SetF_AutoVideoSize(fit);
        player->SetF_PlayVideoSize(1.5f);
        player->SetF_FileName(m_plain);
        QVERIFY(player->Open());
        QCOMPARE(player->StreamStyle(), DSfile_File);
        QCOMPARE(player->GetVideoWidth(), 176);
        QCOMPARE(player->GetVideoHeight(), 144);
        // The geometry is relative to the window's parent widget, so the parent's own position is
        // added before comparing with places counted from the panel's outer corner.
        const QRect window = player->VideoWindow()->geometry();
        QCOMPARE(window.translated(player->VideoWindow()->parentWidget()->pos()), placed);

        // A new rule places the window again; a resize waits for OnPanelSizeChange.
        player->SetF_AutoVideoSize(!fit);
        // The rule was just reversed, so the row that began with fit now expects the scaled size,
        // and the other row the fitted one.
        QCOMPARE(player->VideoWindow()->size(), fit ? QSize(264, 216) : QSize(400, 327));
        player->resize(202, 402);
        QCOMPARE(player->VideoWindow()->size(), fit ? QSize(264, 216) : QSize(400, 327));
        player->SetF_AutoVideoSize(true);
        // Both rows are in fit mode by now. The client area is 200 x 400, so the height is 200 *
        // 144 / 176 = 163 and the top (400 - 163) / 2 = 118, this time relative to the parent and
        // without the border.
        player->OnPanelSizeChange(nullptr);
        QCOMPARE(player->VideoWindow()->geometry(), QRect(0, 118, 200, 163));
    }

    // Full-screen mode turns the video widget into a top-level window, which isWindow tells. On
    // the way back it must be a child again and take its place from the panel's present size, 202
    // x 402, not from the size it had when full screen began.
    void fullScreenAndBack() {
        auto player = makePlayer();
        player->SetF_FileName(m_plain);
        QVERIFY(player->Open());
        player->SetF_FullScreen(true);
        QVERIFY(player->VideoWindow()->isWindow());
        // In full-screen mode a resize leaves the window alone.
        player->resize(202, 402);
        player->RefreshPanel();
        QVERIFY(player->VideoWindow()->isWindow());
        player->SetF_FullScreen(false);
        QVERIFY(!player->VideoWindow()->isWindow());
        QCOMPARE(player->VideoWindow()->geometry(), QRect(0, 118, 200, 163));
        player->SetF_FullScreen(true);
        QVERIFY(player->Close()); // frees the full-screen window as well
        QVERIFY(player->VideoWindow() == nullptr);
    }

    // The limits 0.001 and 2.0 are themselves accepted. A value outside them is dropped, not
    // clamped, so the speed stays at its initial 1.0.
    void settersIgnoreValuesOutOfRange_data() {
        QTest::addColumn<float>("speed");
        QTest::addColumn<float>("expected");
        QTest::newRow("too fast") << 2.5f << 1.0f;
        QTest::newRow("too slow") << 0.0005f << 1.0f;
        QTest::newRow("double") << 2.0f << 2.0f;
        QTest::newRow("slowest") << 0.001f << 0.001f;
    }
    void settersIgnoreValuesOutOfRange() {
        QFETCH(float, speed);
        QFETCH(float, expected);
        auto player = makePlayer();
        player->SetF_FileName(m_plain);
        QVERIFY(player->Open());
        player->SetF_PlaySpeed(speed);
        QCOMPARE(player->PlaySpeed(), expected);
        player->SetF_PlayVideoSize(0.0005f);
        QCOMPARE(player->PlayVideoSize(), 1.0f);
        // A speed given to the open file directly leaves PlaySpeed alone.
        QVERIFY(player->SetPlaySpeed(0.5f));
        QCOMPARE(player->PlaySpeed(), expected);
        // Zero is refused with a false result, whereas the property setters above drop a bad value
        // silently.
        QVERIFY(!player->SetPlaySpeed(0.0f));
    }

    // 33 shows that a volume comes back as exactly the percentage given, with no rounding loss on
    // the way.
    void volume_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<bool>("taken");
        QTest::newRow("half") << 50 << true;
        QTest::newRow("silent") << 0 << true;
        QTest::newRow("full") << 100 << true;
        QTest::newRow("a third") << 33 << true;
        QTest::newRow("above full") << 101 << false;
        QTest::newRow("below silent") << -1 << false;
    }
    void volume() {
        QFETCH(int, percent);
        QFETCH(bool, taken);
        auto player = makePlayer();
        player->SetF_FileName(m_sound);
        QVERIFY(player->Open());
        QCOMPARE(player->SetAudioVolume(percent), taken);
        int volume = -1;
        QVERIFY(player->GetAudioVolume(volume));
        // A refused volume leaves the level of a newly opened file, 100, in force.
        QCOMPARE(volume, taken ? percent : 100);
    }

    // Both volume calls fail without a file and also with a file that has no sound. A failed
    // GetAudioVolume leaves the caller's variable as it was, hence the -1 at the end.
    void volumeWithoutSound() {
        auto player = makePlayer();
        int volume = -1;
        QVERIFY(!player->GetAudioVolume(volume));
        player->SetF_FileName(m_plain);
        QVERIFY(player->Open());
        QVERIFY(!player->SetAudioVolume(50));
        QVERIFY(!player->GetAudioVolume(volume));
        QCOMPARE(volume, -1);
    }

    // With nothing open each call returns a plain failure value. The time is -1 rather than 0, so
    // it can be told from a file shorter than one second.
    void withoutAFileEverythingIsRefused() {
        auto player = makePlayer();
        QVERIFY(!player->Opened());
        QVERIFY(!player->Play());
        QVERIFY(!player->Pause());
        QVERIFY(!player->Stop());
        QVERIFY(!player->Close());
        QVERIFY(!player->isPlaying());
        QCOMPARE(player->GetVideoTime(), -1);
        QCOMPARE(player->GetVideoWidth(), 0);
        QImage image;
        QVERIFY(!player->GetCurrentImage(image));
    }

    // A failed Open must not close what was open before. Comparing the window pointer shows that
    // the old video window was kept and not replaced by a new one.
    void missingFileLeavesTheOpenOneAsItWas() {
        auto player = makePlayer();
        player->SetF_FileName(m_plain);
        QVERIFY(player->Open());
        QWidget* const window = player->VideoWindow();
        player->SetF_FileName(m_folder.filePath(QStringLiteral("gone.avi")));
        QVERIFY(!player->Open());
        QCOMPARE(player->StreamStyle(), DSfile_File);
        QVERIFY(player->Opened());
        QCOMPARE(player->VideoWindow(), window);
        QVERIFY(player->GetFileVideoWidth() > 0);
    }

    void durationInWholeSeconds() {
        auto player = makePlayer();
        player->SetF_FileName(m_oneAndAHalf);
        QVERIFY(player->Open());
        // The fraction is cut off, not rounded: 1.5 seconds give 1.
        QCOMPARE(player->GetVideoTime(), 1);
        QImage image;
        QVERIFY(player->GetCurrentImage(image));
        QCOMPARE(image.size(), QSize(176, 144));
        QCOMPARE(image.depth(), 24);
    }

    void trackBarFollowsAndSeeks() {
        QSlider trackBar(Qt::Horizontal);
        auto player = makePlayer(&trackBar);
        QList<int> reported;
        // The callback gets the player as its sender, not the slider. A QCOMPARE that fails in
        // here leaves only the lambda, but the test is still recorded as failed.
        player->OnFileTrackPositionChange = [&](QObject* sender, int pos) {
            QCOMPARE(sender, player.get());
            reported << pos;
        };
        player->SetF_FileName(m_plain);
        QVERIFY(player->Open());
        // The track bar counts whole seconds, so the 3-second file gives a maximum of 3. Setting
        // up the range and value during Open must not be reported as a change of position.
        QCOMPARE(trackBar.maximum(), 3);
        QCOMPARE(trackBar.value(), 0);
        QVERIFY(reported.isEmpty());

        // By hand: one seek and one report.
        trackBar.setValue(2);
        QCOMPARE(reported, QList<int>({2}));
        QCOMPARE(player->CurrentPosition(), 2.0);

        // The timer's own moves never seek: playing from 0 the position passes 1.5.
        trackBar.setValue(0);
        // Moving the bar back to 0 is a move by hand too and is reported, so the list is emptied
        // before the timer's reports are collected.
        reported.clear();
        QVERIFY(player->Play());
        QTRY_VERIFY_WITH_TIMEOUT(player->CurrentPosition() > 1.5, kWaitMs);
        // Passing 1.5 seconds takes several ticks. The reports may repeat a second but must not go
        // backwards.
        QVERIFY(reported.size() >= 2);
        for (int i = 1; i < reported.size(); ++i)
            QVERIFY(reported[i] >= reported[i - 1]);
        QCOMPARE(trackBar.value(), int(player->CurrentPosition()));
    }

    // A stream scale of 0xFFFFFFFF makes a short file claim over a hundred billion seconds: the length and the
    // position are held within the track bar's range.
    void lengthBeyondTheTrackBarIsHeldInRange() {
        // In the stream header the scale is at offset 20 and the rate at offset 24, and a frame
        // lasts scale / rate seconds. With these values that is 4294967295 seconds, so 24 frames
        // already exceed 1e11.
        const QString file = writeAviCopyWithFields(m_plain, m_folder.filePath(QStringLiteral("long.avi")), "strh",
                                                    {{20, 0xFFFFFFFFu}, {24, 1}});
        QVERIFY(!file.isEmpty());
        QSlider trackBar(Qt::Horizontal);
        auto player = makePlayer(&trackBar);
        QList<int> reported;
        player->OnFileTrackPositionChange = [&](QObject*, int pos) { reported << pos; };
        player->SetF_FileName(file);
        QVERIFY(player->Open());
        QVERIFY(player->Duration() > 1e11);
        // The length as a double is far beyond int, so it has to be limited before the conversion,
        // whose result would otherwise be undefined.
        QCOMPARE(player->GetVideoTime(), std::numeric_limits<int>::max());
        QCOMPARE(trackBar.maximum(), std::numeric_limits<int>::max());
        trackBar.setValue(trackBar.maximum());
        QCOMPARE(reported, QList<int>{std::numeric_limits<int>::max()});
        QVERIFY(player->Play());
        // The first report came from the move by hand; the second must come from playing. A
        // position that overflowed int could show up as a negative number, which the loop below
        // would catch.
        QTRY_VERIFY_WITH_TIMEOUT(reported.size() >= 2, kWaitMs);
        for (int pos : reported)
            QVERIFY(pos >= 0);
        QCOMPARE(trackBar.value(), reported.last());
    }

    void stopKeepsThePositionAndPutsTheTrackBarAtItsMinimum() {
        QSlider trackBar(Qt::Horizontal);
        auto player = makePlayer(&trackBar);
        int reported = 0;
        player->OnFileTrackPositionChange = [&](QObject*, int) { ++reported; };
        player->SetF_FileName(m_plain);
        QVERIFY(player->Open());
        QVERIFY(player->Play());
        QVERIFY(player->isPlaying());
        // Waits until playback is past the first second, so that the kept position differs from
        // the bar's minimum when playing resumes.
        QTRY_VERIFY_WITH_TIMEOUT(trackBar.value() == 1, kWaitMs);
        QVERIFY(player->Stop());
        const int reportsAtStop = reported;
        QCOMPARE(trackBar.value(), 0);
        QVERIFY(!player->isPlaying());
        QCOMPARE(reported, reportsAtStop);

        // Play goes on from where it stopped, not from the track bar's minimum:
        // the first tick after it finds the position past one second.
        int started = 0;
        // -1 means no tick yet, since a reported position can be 0. Only the first report is kept,
        // as later ones would pass 1 even if playing had restarted from 0.
        int firstTick = -1;
        player->OnStartPlay = [&](QObject*) { ++started; };
        player->OnFileTrackPositionChange = [&](QObject*, int pos) {
            if (firstTick < 0)
                firstTick = pos;
        };
        QVERIFY(player->Play());
        QCOMPARE(started, 1);
        QTRY_VERIFY_WITH_TIMEOUT(firstTick >= 0, kWaitMs);
        QVERIFY(firstTick >= 1);
    }

    void endOfFile_data() {
        QTest::addColumn<bool>("loop");
        QTest::newRow("loop") << true;
        QTest::newRow("once") << false;
    }
    // The file lasts 0.6 seconds, so 0.3 is its middle. When looping, OnEndPlay must stay silent;
    // otherwise it comes once, playing stops and the position returns to 0.
    void endOfFile() {
        QFETCH(bool, loop);
        auto player = makePlayer();
        int ended = 0;
        player->OnEndPlay = [&](QObject*) { ++ended; };
        player->SetF_Loop(loop);
        player->SetF_FileName(m_short);
        QVERIFY(player->Open());
        QVERIFY(player->Play());
        if (loop) {
            // Played again from the start: the position goes up, back and up again.
            QTRY_VERIFY_WITH_TIMEOUT(player->CurrentPosition() > 0.3, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(player->CurrentPosition() < 0.3, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(player->CurrentPosition() > 0.3, kWaitMs);
            QVERIFY(player->isPlaying());
            QCOMPARE(ended, 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(ended, 1, kWaitMs);
            QVERIFY(!player->isPlaying());
            // The return to the start may complete after OnEndPlay, so it is waited for. Events
            // still queued are then handled, to let a second end report show itself.
            QTRY_COMPARE_WITH_TIMEOUT(player->CurrentPosition(), 0.0, kWaitMs);
            QCoreApplication::processEvents();
            QCOMPARE(ended, 1);
        }
    }

    // Close also works during playback and clears the playing state. The file name survives it, so
    // Open can be called again without setting the name.
    void closeAndReopen() {
        auto player = makePlayer();
        player->SetF_FileName(m_plain);
        QVERIFY(player->Open());
        QVERIFY(player->Play());
        QVERIFY(player->Close());
        QVERIFY(!player->Opened());
        QVERIFY(!player->isPlaying());
        QVERIFY(player->Open());
        QVERIFY(player->Opened());
    }

    // A core palette entry takes 3 bytes and an info entry 4: 256 * 3 = 768, but 16 * 4 = 64. A
    // count given in the header beats the one from the bit depth, so 5 colours at 8 bits take 20
    // bytes. Depths of 24 bits have no palette, and a header shorter than its own size field says
    // gives 0.
    void colourCounts_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("colours");
        QTest::addColumn<int>("paletteBytes");
        QTest::newRow("core, 8 bits") << coreHeader(8) << 256 << 768;
        QTest::newRow("core, 24 bits") << coreHeader(24) << 0 << 0;
        QTest::newRow("info, 1 bit") << infoHeader(2, 2, 1, 0) << 2 << 8;
        QTest::newRow("info, 4 bits") << infoHeader(2, 2, 4, 0) << 16 << 64;
        QTest::newRow("info, 8 bits, 5 used") << infoHeader(2, 2, 8, 5) << 5 << 20;
        QTest::newRow("info, 24 bits") << infoHeader(2, 2, 24, 0) << 0 << 0;
        QTest::newRow("cut short") << infoHeader(2, 2, 8, 0).left(20) << 0 << 0;
    }
    void colourCounts() {
        QFETCH(QByteArray, header);
        QFETCH(int, colours);
        QFETCH(int, paletteBytes);
        QCOMPARE(int(TNyMediaPlayer::DibNumColors(header)), colours);
        QCOMPARE(int(TNyMediaPlayer::PaletteSize(header)), paletteBytes);
    }

    void saveDibImageWritesABmpFile() {
        // 2 x 2, 8 bits with 2 colours used, rows of 4 bytes, bottom-up.
        QByteArray dib = infoHeader(2, 2, 8, 2);
        // Palette entries are stored as blue, green, red and a zero byte. The length 8 is passed
        // because the data contains zero bytes, at which a plain string would end.
        dib += QByteArray("\x00\x00\xff\x00"  // red
                          "\xff\x00\x00\x00", // blue
                          8);
        dib += QByteArray("\x00\x01\x00\x00"  // bottom row: red, blue
                          "\x01\x01\x00\x00", // top row: blue, blue
                          8);
        const QString path = m_folder.filePath(QStringLiteral("still.bmp"));
        QVERIFY(TNyMediaPlayer::SaveDIBImage(path, quint32(dib.size()), dib));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        // The DIB has 40 + 8 + 8 = 56 bytes, and the file header of 14 bytes goes in front, making
        // 70. The pixels start after the file header, info header and palette, at 14 + 40 + 8 =
        // 62.
        QCOMPARE(written.size(), dib.size() + 14);
        QCOMPARE(written.left(2), QByteArray("BM"));
        QCOMPARE(qFromLittleEndian<quint32>(written.constData() + 2), quint32(dib.size() + 14));
        QCOMPARE(qFromLittleEndian<quint16>(written.constData() + 6), quint16(0));
        QCOMPARE(qFromLittleEndian<quint32>(written.constData() + 10), quint32(14 + 40 + 8));
        QCOMPARE(written.mid(14), dib);
        const QImage image(path);
        // Rows are stored bottom-up, so the first stored row is y = 1 in the image: its left pixel
        // is red, and the right pixel of the top row is blue.
        QCOMPARE(image.pixel(0, 1), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 255));

        // A size larger than the data is refused, as is a path whose folder doesn't exist.
        QVERIFY(!TNyMediaPlayer::SaveDIBImage(path, quint32(dib.size() + 1), dib));
        QVERIFY(!TNyMediaPlayer::SaveDIBImage(m_folder.filePath(QStringLiteral("no/such/folder.bmp")),
                                              quint32(dib.size()), dib));
    }
};

QTEST_MAIN(TestNyMediaPlayer)
#include "test_nymediaplayer.moc"
