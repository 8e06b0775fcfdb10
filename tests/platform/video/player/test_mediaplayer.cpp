/*
 * Plays small AVI files, written into a temporary folder, through MediaPlayer and checks what a
 * caller sees: duration, position, state, pictures and the end event. initTestCase writes three
 * shared files once; the other methods open them or derive altered copies from them. Playing and
 * seeking finish later than the calls that start them, so results are polled with the QTRY macros,
 * which also keep the event loop turning for Receiver. Where an exact picture is expected, a
 * MediaDecoder used directly supplies the reference.
 */
#include "platform/video/player/mediadecoder.h"
#include "platform/video/player/mediaplayer.h"
#include "platform/video/player/videoview.h"

#include "support/testavi.h"
#include "support/deadline.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace platform::video;

namespace {

// Counts the player's notifications, as a panel that owns a player does.
class Receiver : public QObject {
public:
    // Counts over the receiver's whole life and is never reset, so a test that waits for a second
    // end expects 2, not 1.
    int notified = 0;
    // Returning true marks the notification as handled; other events go on to QObject so that its
    // own handling still works.
    bool event(QEvent* event) override {
        if (event->type() == MediaPlayer::NotifyEventType) {
            ++notified;
            return true;
        }
        return QObject::event(event);
    }
};

// An upper bound only: the QTRY macros return as soon as their condition holds, so a generous
// limit costs time only when a test fails.
const int kWaitMs = testsupport::deadlineMs(20000);

} // namespace

// QtTest runs the private slots in the order they are declared and calls a slot ending in _data
// for the rows of its namesake. Each test creates its own player, so the only thing carried from
// one to the next is what lies in the folder.
class TestMediaPlayer : public QObject {
    Q_OBJECT
private:
    // Deletes the folder and the files in it when the test object goes, so the paths below hold
    // for the whole run.
    QTemporaryDir m_folder;
    QString m_plain, m_sound, m_short;

private slots:
    // QtTest calls this once before the first test, and when it fails the tests are not run, so
    // they can use the three paths without checking them.
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        QString error;
        // Two seconds without sound. The seek tests rely on 25 pictures a second: picture 25,
        // counted from 0, lies at 1.0 s and picture 35 at 1.4 s.
        m_plain = writeTestAvi(m_folder.path(), QStringLiteral("plain.avi"), 2, false, &error);
        QVERIFY2(!m_plain.isEmpty(), qPrintable(error));
        m_sound = writeTestAvi(m_folder.path(), QStringLiteral("sound.avi"), 2, true, &error);
        QVERIFY2(!m_sound.isEmpty(), qPrintable(error));
        // Only 0.6 seconds long, so that tests which play to the end or loop finish quickly.
        m_short = writeTestAvi(m_folder.path(), QStringLiteral("short.avi"), 0.6, false, &error);
        QVERIFY2(!m_short.isEmpty(), qPrintable(error));
    }

    void openKnowsDurationAndSize_data() {
        QTest::addColumn<bool>("withSound");
        QTest::newRow("picture only") << false;
        QTest::newRow("picture and sound") << true;
    }
    void openKnowsDurationAndSize() {
        QFETCH(bool, withSound);
        MediaPlayer player;
        QString error;
        QVERIFY2(player.open(withSound ? m_sound : m_plain, &error), qPrintable(error));
        QVERIFY(player.isOpen());
        // The tolerance is a little more than one picture's 0.04 s, so a length that is off by a
        // single picture still passes.
        QVERIFY(qAbs(player.durationSeconds() - 2.0) < 0.05);
        QCOMPARE(player.videoSize(), QSize(176, 144));
        QCOMPARE(player.hasAudio(), withSound);
        // Opening alone leaves the player stopped at zero with the first picture ready; no run()
        // is needed to have something to show.
        QCOMPARE(player.state(), MediaPlayer::State::Stopped);
        QCOMPARE(player.positionSeconds(), 0.0);
        QCOMPARE(player.currentImage().size(), QSize(176, 144));
    }

    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("content");
        // Empty content means that no file is written at all.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not media") << QByteArray("just some words, no pictures\n");
    }
    void refusedFiles() {
        QFETCH(QByteArray, content);
        const QString path = m_folder.filePath(QStringLiteral("refused.avi"));
        // Both rows use the same path, so whatever an earlier row left has to go first. The result
        // is ignored because there may be nothing to remove.
        QFile::remove(path);
        if (!content.isEmpty()) {
            // The block ends the life of the QFile, which flushes and closes it before the player
            // reads the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        MediaPlayer player;
        // A good file is opened first so that the refusal below has something to replace.
        QVERIFY(player.open(m_plain));
        QString error;
        QVERIFY(!player.open(path, &error));
        QVERIFY(!error.isEmpty());
        // The file open before is closed as well.
        QVERIFY(!player.isOpen());
        // With nothing open, run() and seek() report failure, and there is no picture left over
        // from the first file.
        QVERIFY(!player.run());
        QVERIFY(!player.seek(1));
        QVERIFY(player.currentImage().isNull());
    }

    // Only a regular file is opened, and anything else is refused at once: a FIFO without a writer would make a plain
    // open wait for ever.
    void onlyRegularFilesAreOpened_data() {
        QTest::addColumn<QString>("path");
        const QString fifo = m_folder.filePath(QStringLiteral("media.fifo"));
        // mkfifo is a plain C call and needs the path in the file system's encoding. No process
        // ever opens this FIFO for writing.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QTest::newRow("FIFO") << fifo;
        QTest::newRow("folder") << m_folder.path();
        QTest::newRow("device") << QStringLiteral("/dev/zero");
    }
    void onlyRegularFilesAreOpened() {
        QFETCH(QString, path);
        MediaPlayer player;
        QString error;
        QVERIFY(!player.open(path, &error));
        // The wording is checked as well, since a refusal for another reason, such as content that
        // is not media, would not show that the kind of file was looked at.
        QVERIFY2(error.contains(QLatin1String("is not a regular file")), qPrintable(error));
        QVERIFY(!player.isOpen());
    }

    // Whatever size a file claims or its pictures hold, beyond 4096 on a side it is refused before a picture is
    // decoded; up to it, it plays.
    void pictureSizeLimit_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("taken");
        QString error;
        // Offsets 4 and 8 in strf are the width and height of the bitmap header. Only the claim
        // changes: the pictures inside are still 176 x 144.
        const QString claim = writeAviCopyWithFields(m_plain, m_folder.filePath(QStringLiteral("claims-8192.avi")),
                                                     "strf", {{4, 8192}, {8, 8192}});
        QVERIFY(!claim.isEmpty());
        QTest::newRow("header claims 8192 x 8192") << claim << false;
        // The first two sizes are over the limit on one side each, and the third sits exactly on
        // it and must be taken.
        for (const QSize size : {QSize(4098, 16), QSize(16, 4098), QSize(4096, 16)}) {
            const QString file =
                writeMjpegAvi(m_folder.path(), QStringLiteral("mjpeg-%1x%2.avi").arg(size.width()).arg(size.height()),
                              size, 0.2, &error);
            QVERIFY2(!file.isEmpty(), qPrintable(error));
            QTest::addRow("pictures of %d x %d", size.width(), size.height())
                << file << (size.height() <= 4096 && size.width() <= 4096);
        }
    }
    void pictureSizeLimit() {
        QFETCH(QString, path);
        QFETCH(bool, taken);
        MediaPlayer player;
        QString error;
        QCOMPARE(player.open(path, &error), taken);
        if (taken) {
            QCOMPARE(player.currentImage().size(), player.videoSize());
        } else {
            QVERIFY2(error.contains(QLatin1String("larger than 4096 x 4096")), qPrintable(error));
            QVERIFY(player.currentImage().isNull());
        }
    }

    // A stream scale of 0xFFFFFFFF puts over a hundred billion seconds into a short file: the player takes the
    // length as it is and keeps every wait and seek in range.
    void absurdLengthIsHeldInRange() {
        // Offsets 20 and 24 in strh are the scale and the rate, and one picture lasts scale / rate
        // seconds, here 4294967295. The 50 pictures of the two-second file then make about 2.1e11
        // seconds.
        const QString file = writeAviCopyWithFields(m_plain, m_folder.filePath(QStringLiteral("long.avi")), "strh",
                                                    {{20, 0xFFFFFFFFu}, {24, 1}});
        QVERIFY(!file.isEmpty());
        MediaPlayer player;
        QString error;
        QVERIFY2(player.open(file, &error), qPrintable(error));
        QVERIFY(player.durationSeconds() > 1e11);
        QVERIFY(player.run());
        // The position takes the requested value at once and exactly, even for a moment this far
        // away.
        QVERIFY(player.seek(player.durationSeconds() / 2));
        QCOMPARE(player.positionSeconds(), player.durationSeconds() / 2);
        // A target past the end is cut to the duration, however large the number is.
        QVERIFY(player.seek(1e300));
        QCOMPARE(player.positionSeconds(), player.durationSeconds());
        // The player is still running and its pictures are billions of seconds apart, so close()
        // has to break off a wait rather than sit it out.
        player.close();
        QVERIFY(!player.isOpen());
    }

    // The first picture must come from the first 64 packets: a file whose pictures do not decode before that is
    // refused rather than read to its end while the window waits.
    void firstPictureComesEarlyOrNotAtAll_data() {
        QTest::addColumn<int>("undecodable");
        QTest::addColumn<bool>("taken");
        // The file has no sound, so each packet is one picture. After 63 bad ones the good one is
        // packet 64, the last that counts; after 64 it would be packet 65, which is too late.
        QTest::newRow("63 bad pictures first") << 63 << true;
        QTest::newRow("64 bad pictures first") << 64 << false;
    }
    void firstPictureComesEarlyOrNotAtAll() {
        QFETCH(int, undecodable);
        QFETCH(bool, taken);
        QString error;
        // 3.2 seconds at 25 pictures a second give 80 pictures. Even with 64 of them blanked, 16
        // good ones remain, so a refusal comes from the limit and not from a lack of pictures.
        const QString source =
            writeMjpegAvi(m_folder.path(), QStringLiteral("mjpeg-80.avi"), QSize(16, 16), 3.2, &error);
        QVERIFY2(!source.isEmpty(), qPrintable(error));
        const QString path = writeAviCopyWithBlankPictures(
            source, m_folder.filePath(QStringLiteral("late-picture-%1.avi").arg(undecodable)), undecodable);
        QVERIFY(!path.isEmpty());
        MediaPlayer player;
        QCOMPARE(player.open(path, &error), taken);
        if (!taken)
            QVERIFY2(error.contains(QLatin1String("first 64 packets")), qPrintable(error));
    }

    // A recording cut short keeps no index: its length is known and seeks land where they would with one.
    void fileWithoutIndexSeeks() {
        QFile in(m_plain);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        // Cuts the copy right where the index chunk begins. The last match is taken because the
        // same four bytes could also turn up earlier, in picture data.
        const QString cut =
            writeTruncatedCopy(m_plain, m_folder.filePath(QStringLiteral("cut-index.avi")), bytes.lastIndexOf("idx1"));
        QVERIFY(!cut.isEmpty());
        // The main header must not announce an index that has been cut off, so its flags are
        // cleared too.
        const QString path = writeAviCopyWithFields(cut, m_folder.filePath(QStringLiteral("no-index.avi")), "avih",
                                                    {{12, 0}}); // flags: no index
        QVERIFY(!path.isEmpty());
        std::atomic<bool> abort{false};
        MediaDecoder decoder(abort);
        QVERIFY(decoder.open(m_plain, nullptr));
        std::optional<DecodedPicture> picture;
        // 36 calls leave the picture numbered 35 from zero, which at 0.04 s each is due at 1.4 s.
        for (int i = 0; i <= 35; ++i)
            picture = decoder.nextPicture();
        QVERIFY(picture && qAbs(picture->seconds - 1.4) < 0.001);

        MediaPlayer player;
        QVERIFY(player.open(path));
        QVERIFY(qAbs(player.durationSeconds() - 2.0) < 0.05);
        // If the opening picture already equalled the expected one, the comparison after the seek
        // would prove nothing.
        QVERIFY(player.currentImage() != picture->image);
        QVERIFY(player.seek(1.4));
        QTRY_COMPARE_WITH_TIMEOUT(player.currentImage(), picture->image, kWaitMs);
    }

    void seekShowsThePictureAtThatMoment() {
        std::atomic<bool> abort{false};
        MediaDecoder decoder(abort);
        QVERIFY(decoder.open(m_plain, nullptr));
        std::optional<DecodedPicture> picture;
        // 26 calls leave picture 25, due at 25 x 0.04 = 1.0 s.
        for (int i = 0; i <= 25; ++i)
            picture = decoder.nextPicture();
        QVERIFY(picture);
        QVERIFY(qAbs(picture->seconds - 1.0) < 0.001);

        MediaPlayer player;
        QVERIFY(player.open(m_plain));
        QVERIFY(player.currentImage() != picture->image);
        QVERIFY(player.seek(1.0));
        // The position follows the seek immediately, while the picture may come later and is
        // therefore polled.
        QCOMPARE(player.positionSeconds(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(player.currentImage(), picture->image, kWaitMs);
        // Seeking in a stopped player shows the new picture without starting to play.
        QCOMPARE(player.state(), MediaPlayer::State::Stopped);
        // Seeks stay inside the file.
        QVERIFY(player.seek(99));
        QCOMPARE(player.positionSeconds(), player.durationSeconds());
    }

    void endOfStreamIsNotifiedOnce() {
        MediaPlayer player;
        Receiver receiver;
        // The receiver is set before run(), so the end cannot pass before anyone is listening.
        player.setNotifyReceiver(&receiver);
        QVERIFY(player.open(m_short));
        QVERIFY(player.run());
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notified, 1, kWaitMs);
        // The notification only says that something has happened; the event itself is fetched with
        // takeEvent(), which removes it, so the next call finds none.
        QCOMPARE(player.takeEvent(), std::optional(MediaEvent::Complete));
        QCOMPARE(player.takeEvent(), std::nullopt);
        QCOMPARE(player.positionSeconds(), player.durationSeconds());

        // From the start again, the end comes again.
        QVERIFY(player.seek(0));
        // No second run() is made: a seek after the end is enough to play on. The counter goes on
        // from the first end, hence 2.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notified, 2, kWaitMs);
        QCOMPARE(player.takeEvent(), std::optional(MediaEvent::Complete));
    }

    void loopingStartsAgainWithoutAnEvent() {
        MediaPlayer player;
        Receiver receiver;
        player.setNotifyReceiver(&receiver);
        QVERIFY(player.open(m_short));
        player.setLooping(true);
        QVERIFY(player.run());
        // The test makes no seek, so a position that passes 0.3 and is then below 0.2 can only
        // have started over. The third wait shows that playing continues after the restart.
        QTRY_VERIFY_WITH_TIMEOUT(player.positionSeconds() > 0.3, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(player.positionSeconds() < 0.2, kWaitMs); // started again
        QTRY_VERIFY_WITH_TIMEOUT(player.positionSeconds() > 0.3, kWaitMs);
        // The end has been passed at least once by now, yet neither a notification nor an event
        // may exist.
        QCOMPARE(receiver.notified, 0);
        QCOMPARE(player.takeEvent(), std::nullopt);
        QCOMPARE(player.state(), MediaPlayer::State::Running);
    }

    void stopKeepsThePosition() {
        MediaPlayer player;
        QVERIFY(player.open(m_plain));
        QVERIFY(player.run());
        QTRY_VERIFY_WITH_TIMEOUT(player.positionSeconds() > 0.3, kWaitMs);
        QVERIFY(player.stop());
        const double stoppedAt = player.positionSeconds();
        QCOMPARE(player.state(), MediaPlayer::State::Stopped);
        // Gives pending events a chance to run; none of them may move a stopped position.
        QCoreApplication::processEvents();
        QCOMPARE(player.positionSeconds(), stoppedAt);
        QVERIFY(player.run());
        QTRY_VERIFY_WITH_TIMEOUT(player.positionSeconds() > stoppedAt + 0.1, kWaitMs);
        QVERIFY(player.pause());
        QCOMPARE(player.state(), MediaPlayer::State::Paused);
    }

    void rateIsReadBack_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<bool>("taken");
        QTest::newRow("double") << 2.0 << true;
        QTest::newRow("slow") << 0.25 << true;
        // Zero, negative values and NaN are refused, and the rate then stays at the 1.0 that a
        // newly opened file has.
        QTest::newRow("zero") << 0.0 << false;
        QTest::newRow("negative") << -1.0 << false;
        QTest::newRow("not a number") << qQNaN() << false;
    }
    void rateIsReadBack() {
        QFETCH(double, rate);
        QFETCH(bool, taken);
        MediaPlayer player;
        QVERIFY(!player.setRate(2.0)); // nothing open
        QVERIFY(player.open(m_plain));
        QCOMPARE(player.setRate(rate), taken);
        QCOMPARE(player.rate(), taken ? rate : 1.0);
    }

    void fastRateStillReachesTheEnd() {
        MediaPlayer player;
        Receiver receiver;
        player.setNotifyReceiver(&receiver);
        QVERIFY(player.open(m_plain));
        QVERIFY(player.setRate(4.0));
        QVERIFY(player.run());
        // At four times the speed the two seconds take about half a second, but only the arrival
        // of the end is checked, not how soon it comes.
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notified, 1, kWaitMs);
    }

    void volume_data() {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("taken");
        // The range runs from -10000, silent, to 0, full. The last two rows lie one step outside
        // either end.
        QTest::newRow("silent") << -10000 << true;
        QTest::newRow("half") << -5000 << true;
        QTest::newRow("odd") << -3333 << true;
        QTest::newRow("full") << 0 << true;
        QTest::newRow("too loud") << 1 << false;
        QTest::newRow("too quiet") << -10001 << false;
    }
    void volume() {
        QFETCH(int, value);
        QFETCH(bool, taken);
        MediaPlayer player;
        QVERIFY(player.open(m_sound));
        QCOMPARE(player.volume(), std::optional(0));
        QCOMPARE(player.setVolume(value), taken);
        // A refused value leaves the volume at the 0 it had after opening.
        QCOMPARE(player.volume(), std::optional(taken ? value : 0));
    }

    void volumeWithoutSoundFails() {
        MediaPlayer player;
        QVERIFY(player.open(m_plain));
        QVERIFY(!player.setVolume(-5000));
        // Without a sound stream there is no volume to report, which is told apart from the valid
        // value 0.
        QCOMPARE(player.volume(), std::nullopt);
    }

    void viewPaintsAtAnyGeometry() {
        QWidget owner;
        owner.resize(300, 200);
        // The owner deletes the view. The player is declared after the owner and so is destroyed
        // first, while the view still exists.
        auto* view = new VideoView(&owner);
        // Partly outside its parent and of another shape than the 176 x 144 picture, which forces
        // both clipping and uneven scaling.
        view->setGeometry(-20, 10, 90, 50);
        MediaPlayer player;
        player.setView(view);
        // Without a picture the view is black, sampled here at its centre.
        QCOMPARE(view->grab().toImage().pixel(45, 25), qRgb(0, 0, 0));
        QVERIFY(player.open(m_plain));
        QCOMPARE(view->picture(), player.currentImage());
        QVERIFY(player.run());
        QTRY_VERIFY_WITH_TIMEOUT(player.positionSeconds() > 0.5, kWaitMs);
        // The player is still running and may move on between the two reads, so they are compared
        // until they agree.
        QTRY_COMPARE_WITH_TIMEOUT(view->picture(), player.currentImage(), kWaitMs);
        const QImage shown = view->grab().toImage();
        QCOMPARE(shown.size(), QSize(90, 50));
        // scaled() ignores the aspect ratio by default, so the picture is expected to fill all 90
        // x 50 pixels. It is brought to the format of the grab because images of different formats
        // do not compare as equal.
        QCOMPARE(shown, view->picture().scaled(90, 50).convertToFormat(shown.format()));
        player.close();
        QVERIFY(view->picture().isNull());
    }

    void truncatedFileNeverCrashes_data() {
        QTest::addColumn<double>("share");
        // The share is the part of the file's bytes that is kept, counted from the start.
        QTest::newRow("header only") << 0.01;
        QTest::newRow("a third") << 0.33;
        QTest::newRow("most") << 0.9;
    }
    void truncatedFileNeverCrashes() {
        QFETCH(double, share);
        const qint64 size = QFileInfo(m_plain).size();
        const QString cut =
            writeTruncatedCopy(m_plain, m_folder.filePath(QStringLiteral("cut.avi")), qint64(size * share));
        QVERIFY(!cut.isEmpty());
        MediaPlayer player;
        Receiver receiver;
        player.setNotifyReceiver(&receiver);
        // Either outcome of open() is accepted. A file that does open must still reach its end,
        // and reach it again after a seek to the middle, which may lie beyond the data that is
        // left.
        if (!player.open(cut))
            return; // refused: fine
        QVERIFY(player.run());
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notified, 1, kWaitMs);
        QVERIFY(player.seek(player.durationSeconds() / 2));
        QTRY_COMPARE_WITH_TIMEOUT(receiver.notified, 2, kWaitMs);
    }

    // The converter writes whole blocks of pixels on a row: at some widths it once left the right edge unwritten,
    // at others it wrote past the picture's last row into the heap.
    void picturesOfAnyWidthAreWhole_data() {
        QTest::addColumn<int>("width");
        // 16 is a multiple of sixteen, 24 and 40 only of eight, and 18, 20 and 30 of neither, so
        // rows end at different places within a block.
        for (const int width : {16, 18, 20, 24, 30, 40})
            QTest::addRow("%d pixels wide", width) << width;
    }
    void picturesOfAnyWidthAreWhole() {
        QFETCH(int, width);
        QString error;
        const QString path =
            writeMjpegAvi(m_folder.path(), QStringLiteral("grey-%1.avi").arg(width), QSize(width, 16), 0.2, &error);
        QVERIFY2(!path.isEmpty(), qPrintable(error));
        std::atomic<bool> abort{false};
        MediaDecoder decoder(abort);
        QVERIFY2(decoder.open(path, &error), qPrintable(error));
        const std::optional<DecodedPicture> picture = decoder.firstPicture();
        QVERIFY(picture);
        QCOMPARE(picture->image.size(), QSize(width, 16));
        const QRgb grey = picture->image.pixel(0, 0);
        // A picture left entirely black would be uniform as well; the range makes sure that the
        // reference pixel is really grey.
        QVERIFY(qGray(grey) > 64 && qGray(grey) < 192);
        // Every pixel is compared with the top left one, so a faulty right edge or last row is
        // found and its place is named.
        for (int y = 0; y < picture->image.height(); ++y) {
            for (int x = 0; x < picture->image.width(); ++x)
                QVERIFY2(picture->image.pixel(x, y) == grey, qPrintable(QStringLiteral("pixel %1, %2").arg(x).arg(y)));
        }
    }

    void closeWhileRunning() {
        MediaPlayer player;
        QVERIFY(player.open(m_plain));
        QVERIFY(player.run());
        QTRY_VERIFY_WITH_TIMEOUT(player.positionSeconds() > 0.1, kWaitMs);
        player.close();
        QVERIFY(!player.isOpen());
        // The same player must be usable again after closing in mid-play, and it must report the
        // new file's sound rather than the old file's lack of it.
        QVERIFY(player.open(m_sound));
        QVERIFY(player.hasAudio());
    }
};

// viewPaintsAtAnyGeometry creates widgets, which need a QApplication, so the guiless form of this
// macro would not do.
QTEST_MAIN(TestMediaPlayer)
#include "test_mediaplayer.moc"
