/*
 * Writes AVI files with AviWriter and reads them back, through a RIFF parser for the exact layout
 * and through ffprobe for playability. A writer is opened with a stream header and a format, takes
 * frames one by one, and on close adds the index and completes the counts in the headers. The
 * format can be replaced until the first frame. Several tests make writes fail for real by
 * lowering the process's file-size limit, then check which frames survive and whether the headers
 * still agree with them.
 */
#include "platform/video/avi/aviwriter.h"
#include "support/ffprobe.h"
#include "support/riffreader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

using namespace platform::video;

namespace {

// The header, the stored format and the encoder all use this size, so the file describes the
// pictures it holds. Both numbers are even because the colour planes have half the width and
// height.
constexpr int pictureWidth = 176;
constexpr int pictureHeight = 144;

// A frame lasts scale / rate = 40 / 1000 of a second, which is 40 ms or 25 frames a second. The
// fields left alone keep their defaults, which the layout test expects to find in the file as
// zeros.
AviStreamHeader mp42Header() {
    AviStreamHeader header;
    header.type = fourCC("vids");
    header.handler = fourCC("MP42");
    header.scale = 40;
    header.rate = 1000;
    header.right = pictureWidth;
    header.bottom = pictureHeight;
    return header;
}

// A bitmap information header for 176 x 144 MS-MPEG-4 v2 pictures, with a
// few extra bytes so that the stored format is not just the bare header.
QByteArray mp42Format(int extraBytes = 4) {
    QByteArray format(40 + extraBytes, '\0');
    char* f = format.data();
    // The size field counts the extra bytes too: 44 by default, and 43 with three of them, which
    // makes the chunk's length odd.
    qToLittleEndian<quint32>(quint32(format.size()), f);
    qToLittleEndian<qint32>(pictureWidth, f + 4);
    qToLittleEndian<qint32>(pictureHeight, f + 8);
    qToLittleEndian<quint16>(1, f + 12);
    qToLittleEndian<quint16>(24, f + 14);
    memcpy(f + 16, "MP42", 4);
    // The size of an uncompressed 24-bit picture, 176 * 144 * 3 = 76032 bytes.
    qToLittleEndian<quint32>(pictureWidth * pictureHeight * 3, f + 20);
    // The extra bytes count up from 0xA0, so a tail that was cut or shifted shows in a comparison.
    for (int i = 0; i < extraBytes; ++i)
        f[40 + i] = char(0xA0 + i);
    return format;
}

// A file that cannot be opened reads as an empty array, just like an empty file.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What writeFrame needs for one picture; the key flag ends up in the file's index.
struct EncodedFrame {
    QByteArray data;
    bool keyFrame = false;
};

// Encodes moving grey pictures with libavcodec's MS-MPEG-4 v2 encoder, a key
// frame every fifth picture.
std::vector<EncodedFrame> encodeMp42(int frames) {
    // Filled as packets come out, so a failure in libavcodec leaves fewer frames than asked for,
    // or none. The tests therefore check the count before they use the result.
    std::vector<EncodedFrame> out;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MSMPEG4V2);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* picture = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    if (!context || !picture || !packet)
        return out;
    context->width = pictureWidth;
    context->height = pictureHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is 40 ms, the same frame time as in mp42Header, so the picture number can serve as
    // its time stamp.
    context->time_base = {1, 25};
    context->gop_size = 5;
    // Without B-frames the packets leave the encoder in the order of the pictures, which is the
    // order in which they go into the file.
    context->max_b_frames = 0;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        picture->format = context->pix_fmt;
        picture->width = pictureWidth;
        picture->height = pictureHeight;
        av_frame_get_buffer(picture, 0);
        // Takes out whatever packets are ready. The loop ends when the encoder wants another
        // picture or, after the flush, has nothing left.
        auto drain = [&] {
            while (avcodec_receive_packet(context, packet) == 0) {
                // The QByteArray copies the bytes, which is necessary because the packet lets go
                // of its buffer right after.
                out.push_back({QByteArray(reinterpret_cast<const char*>(packet->data), packet->size),
                               (packet->flags & AV_PKT_FLAG_KEY) != 0});
                av_packet_unref(packet);
            }
        };
        for (int n = 0; n < frames; ++n) {
            // The encoder may still hold a reference to the buffer of the last picture; in that
            // case this gives the frame a buffer of its own, so the drawing below does not change
            // a picture already handed over.
            av_frame_make_writable(picture);
            // A diagonal ramp that moves on by 8 grey levels a picture. The sum wraps at 256: the
            // last corner of picture 11 is 175 + 143 + 88 = 406, stored as 150.
            for (int y = 0; y < pictureHeight; ++y)
                for (int x = 0; x < pictureWidth; ++x)
                    picture->data[0][y * picture->linesize[0] + x] = uint8_t(x + y + 8 * n);
            // Planes 1 and 2 carry colour at half size each way, and 128 is their neutral value,
            // which leaves the picture grey.
            for (int plane = 1; plane < 3; ++plane)
                for (int y = 0; y < pictureHeight / 2; ++y)
                    memset(picture->data[plane] + y * picture->linesize[plane], 128, pictureWidth / 2);
            picture->pts = n;
            avcodec_send_frame(context, picture);
            drain();
        }
        // A null frame tells the encoder that the input is over, so that it gives out the packets
        // it still holds.
        avcodec_send_frame(context, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&picture);
    avcodec_free_context(&context);
    return out;
}

// Lowers the largest file this process may write, for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved);
        // A write past the limit raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with an error instead, and that is what the tests want
        // the writer to meet.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        // Only the soft limit is lowered. A process may raise that again up to the hard limit
        // without special rights, so the destructor can restore it.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // The limit goes back first, so the low limit is never in force together with the signal's
        // former handling.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};

} // namespace

class TestAviWriter : public QObject {
    Q_OBJECT
private:
    // One folder serves all the test functions, which is why each of them picks its own file name.
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Gives nothing when the file does not parse. The callers check only for a value, so the
    // parser's reason is logged here.
    static std::optional<RiffChunk> parsed(const QString& file) {
        QString error;
        auto riff = riffreader::parse(readFile(file), error);
        if (!riff)
            qWarning() << error;
        return riff;
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void writesHeadersFramesAndIndex() {
        const QString file = path("layout.avi");
        const QByteArray format = mp42Format(3); // odd: the format chunk gets a pad byte
        // The sizes are 3, 8, 0 and 1001 bytes: odd, even, empty, and a large odd one that must be
        // reported as the largest. An odd chunk is followed by a pad byte that its size does not
        // count.
        const std::vector<EncodedFrame> frames{
            {"odd", true}, {"eight by", false}, {"", true}, {QByteArray(1001, 'x'), false}};
        {
            AviWriter writer;
            QVERIFY2(writer.open(file, mp42Header(), format), qPrintable(writer.errorString()));
            for (const EncodedFrame& frame : frames)
                QVERIFY(writer.writeFrame(frame.data.constData(), frame.data.size(), frame.keyFrame));
            QCOMPARE(writer.frameCount(), 4);
            QVERIFY(writer.close());
            // Compared after the close, so the count has to include the index.
            QCOMPARE(writer.bytesWritten(), QFileInfo(file).size());
        }
        const auto riff = parsed(file);
        QVERIFY(riff);
        QCOMPARE(riff->listType, QByteArray("AVI "));

        const RiffChunk* hdrl = riff->child("hdrl");
        QVERIFY(hdrl && hdrl->children.size() == 2);
        const RiffChunk& avih = hdrl->children[0];
        QCOMPARE(avih.id, QByteArray("avih"));
        // 40 / 1000 of a second is 40000 microseconds.
        QCOMPARE(avih.u32(0), 40000u);        // microseconds per frame
        QCOMPARE(avih.u32(12) & 0x10, 0x10u); // has an index
        QCOMPARE(avih.u32(16), 4u);           // total frames
        QCOMPARE(avih.u32(24), 1u);           // streams
        QCOMPARE(avih.u32(28), 1001u);        // largest frame
        QCOMPARE(avih.u32(32), quint32(pictureWidth));
        QCOMPARE(avih.u32(36), quint32(pictureHeight));

        const RiffChunk* strl = hdrl->child("strl");
        QVERIFY(strl && strl->children.size() == 2);
        const RiffChunk& strh = strl->children[0];
        QCOMPARE(strh.id, QByteArray("strh"));
        QCOMPARE(strh.data.size(), 56);
        QCOMPARE(strh.data.left(8), QByteArray("vidsMP42"));
        QCOMPARE(strh.u32(8), 0u);     // flags
        QCOMPARE(strh.u32(20), 40u);   // scale
        QCOMPARE(strh.u32(24), 1000u); // rate
        QCOMPARE(strh.u32(28), 0u);    // start
        QCOMPARE(strh.u32(32), 4u);    // length, filled in at close
        QCOMPARE(strh.u32(36), 0u);    // suggested buffer size as given
        QCOMPARE(strh.u32(44), 0u);    // sample size
        QCOMPARE(strh.u16(48), 0);     // left
        QCOMPARE(strh.u16(50), 0);     // top
        QCOMPARE(strh.u16(52), quint16(pictureWidth));
        QCOMPARE(strh.u16(54), quint16(pictureHeight));
        QCOMPARE(strl->children[1].id, QByteArray("strf"));
        QCOMPARE(strl->children[1].data, format);

        const RiffChunk* movi = riff->child("movi");
        QVERIFY(movi);
        const auto chunks = movi->all("00dc");
        QCOMPARE(chunks.size(), frames.size());
        const RiffChunk* idx1 = riff->child("idx1");
        QVERIFY(idx1);
        QCOMPARE(idx1->data.size(), 16 * int(frames.size()));
        // Index offsets count from the list's type word, which follows its 4-byte id and 4-byte
        // size. With the first frame right behind that word, its entry says 4; it takes 8 bytes of
        // chunk header, 3 of data and 1 of padding, so the second entry says 16.
        const qint64 moviType = movi->offset + 8;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            QCOMPARE(chunks[i]->data, frames[i].data);
            // Holds only because of the pad bytes: without one, the chunk after the 3-byte frame
            // would start at an odd offset.
            QCOMPARE(chunks[i]->offset % 2, 0);
            const int entry = 16 * int(i);
            QCOMPARE(idx1->data.mid(entry, 4), QByteArray("00dc"));
            QCOMPARE(idx1->u32(entry + 4), frames[i].keyFrame ? 0x10u : 0u);
            QCOMPARE(qint64(idx1->u32(entry + 8)), chunks[i]->offset - moviType);
            // The index gives the true size without padding, so 3 for the first frame although it
            // occupies 4 bytes.
            QCOMPARE(idx1->u32(entry + 12), quint32(frames[i].data.size()));
        }
    }

    void decodableStreamReadsBackWithFfprobe() {
        const std::vector<EncodedFrame> frames = encodeMp42(12);
        // Without this check a failed encoder would leave an empty file to compare with an empty
        // list.
        QCOMPARE(frames.size(), 12u);
        const QString file = path("decodable.avi");
        AviWriter writer;
        QVERIFY2(writer.open(file, mp42Header(), mp42Format()), qPrintable(writer.errorString()));
        for (const EncodedFrame& frame : frames)
            QVERIFY(writer.writeFrame(frame.data.constData(), frame.data.size(), frame.keyFrame));
        QVERIFY(writer.close());

        const QJsonObject probe = probeMedia(file, true);
        const QJsonArray streams = probe["streams"].toArray();
        QCOMPARE(streams.size(), 1);
        const QJsonObject stream = streams[0].toObject();
        QCOMPARE(stream["codec_type"].toString(), QStringLiteral("video"));
        QCOMPARE(stream["codec_tag_string"].toString(), QStringLiteral("MP42"));
        QCOMPARE(stream["width"].toInt(), pictureWidth);
        QCOMPARE(stream["height"].toInt(), pictureHeight);
        // The rate over the scale, 1000 / 40 = 25.
        QCOMPARE(stream["r_frame_rate"].toString(), QStringLiteral("25/1"));
        QCOMPARE(stream["avg_frame_rate"].toString(), QStringLiteral("25/1"));
        // nb_frames is what the header claims and nb_read_frames is what ffprobe got by reading
        // the stream, so the two together show that the count is true.
        QCOMPARE(stream["nb_frames"].toString(), QStringLiteral("12"));
        QCOMPARE(stream["nb_read_frames"].toString(), QStringLiteral("12"));
        const QJsonArray packets = probe["packets"].toArray();
        QCOMPARE(packets.size(), 12);
        for (int i = 0; i < packets.size(); ++i) {
            const QJsonObject packet = packets[i].toObject();
            // ffprobe marks a key frame with a leading K. The encoder makes pictures 0, 5 and 10
            // key frames, so both kinds are covered.
            QCOMPARE(packet["flags"].toString().startsWith(QLatin1Char('K')), frames[i].keyFrame);
            QCOMPARE(packet["size"].toString().toInt(), frames[i].data.size());
        }
    }

    void formatMayChangeUntilTheFirstFrame() {
        const QString file = path("late-format.avi");
        AviWriter writer;
        // There is no file to hold a format before open.
        QVERIFY(!writer.setFormat(mp42Format()));
        QVERIFY(writer.open(file, mp42Header(), QByteArray()));
        // The stored format grows twice, from nothing to 40 bytes and then to 47, and only the
        // last one may remain in the file.
        QVERIFY(writer.setFormat(mp42Format(0)));
        QVERIFY2(writer.setFormat(mp42Format(7)), qPrintable(writer.errorString()));
        QCOMPARE(writer.bytesWritten(), QFileInfo(file).size());
        QVERIFY(writer.writeFrame("frame", 5, true));
        // Frames lie behind the headers in the file, so a format of another length would no longer
        // fit in front of them.
        QVERIFY(!writer.setFormat(mp42Format(0)));
        QVERIFY(writer.errorString().contains(QLatin1String("fixed")));
        // The refusal leaves the writer usable: this frame must be in the file at the end.
        QVERIFY(writer.writeFrame("frame 2", 7, true));
        QVERIFY(writer.close());

        const auto riff = parsed(file);
        QVERIFY(riff);
        QCOMPARE(riff->child("hdrl")->child("strl")->child("strf")->data, mp42Format(7));
        const RiffChunk* movi = riff->child("movi");
        QCOMPARE(movi->all("00dc").size(), 2u);
        // The first entry's offset must still fit after the headers have changed their length.
        QCOMPARE(qint64(riff->child("idx1")->u32(8)), movi->all("00dc")[0]->offset - (movi->offset + 8));
    }

    void fileThatCannotBeCreatedIsReported_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("folder missing") << QStringLiteral("no/such/folder/x.avi");
        // With no name to add, the path resolves to the temporary folder itself.
        QTest::newRow("path is a folder") << QString();
        QTest::newRow("a device, no regular file") << QStringLiteral("/dev/full");
    }
    void fileThatCannotBeCreatedIsReported() {
        QFETCH(QString, target);
        const QString file = target.startsWith(QLatin1Char('/')) ? target : dir.filePath(target);
        AviWriter writer;
        QVERIFY(!writer.open(file, mp42Header(), mp42Format()));
        QVERIFY(!writer.errorString().isEmpty());
        QVERIFY(!writer.isOpen());
        QVERIFY(!writer.writeFrame("x", 1, true));
        // Closing a writer that holds no file succeeds, because there is nothing that could be
        // lost.
        QVERIFY(writer.close());
        // A failed open must not leave a file behind; the other two targets exist anyway.
        if (target.startsWith(QLatin1String("no/")))
            QVERIFY(!QFileInfo::exists(file));
    }

    void writeErrorLosesOnlyThatFrame() {
        const QString file = path("write-error.avi");
        AviWriter writer;
        QVERIFY(writer.open(file, mp42Header(), mp42Format()));
        QVERIFY(writer.writeFrame("first", 5, true));
        const QByteArray big(4000, 'b');
        {
            // The frame needs 8 + 4000 bytes and finds room for 100, so the write breaks off in
            // the middle of the chunk.
            FileSizeLimit limit(rlim_t(writer.bytesWritten() + 100));
            QVERIFY(!writer.writeFrame(big.constData(), big.size(), true));
        }
        QVERIFY(writer.errorString().contains(QLatin1String("cannot write a frame")));
        QCOMPARE(writer.frameCount(), 1);
        // The limit is lifted again. This frame has to take the place of the torn piece; written
        // behind it, the remains would stand between two chunks and upset the parser.
        QVERIFY(writer.writeFrame("third", 5, false));
        QVERIFY(writer.close());

        const auto riff = parsed(file);
        QVERIFY(riff);
        const auto chunks = riff->child("movi")->all("00dc");
        QCOMPARE(chunks.size(), 2u);
        QCOMPARE(chunks[0]->data, QByteArray("first"));
        QCOMPARE(chunks[1]->data, QByteArray("third"));
        // Two entries of 16 bytes: the lost frame has none.
        QCOMPARE(riff->child("idx1")->data.size(), 32);
        QCOMPARE(riff->child("hdrl")->child("avih")->u32(16), 2u);
    }

    // A disk that fills up, or the file-size limit of the process met after the file was opened: whatever frames
    // made it to disk keep their sizes and counts in the headers, so the file plays without its index.
    void fileCutShortStillPlays_data() {
        QTest::addColumn<int>("spareBytes");
        QTest::addColumn<int>("lostFrameBytes");
        // Less room than the index of the frames needs, so that the index fails whatever a cut frame left behind.
        QTest::newRow("index cut off") << 12 << 0;
        QTest::newRow("frame and index cut off") << 100 << 3000;
    }
    void fileCutShortStillPlays() {
        QFETCH(int, spareBytes);
        QFETCH(int, lostFrameBytes);
        const std::vector<EncodedFrame> frames = encodeMp42(10);
        QCOMPARE(frames.size(), 10u);
        const QString file = path("cut-short.avi");
        AviWriter writer;
        QVERIFY(writer.open(file, mp42Header(), mp42Format()));
        for (const EncodedFrame& frame : frames)
            QVERIFY(writer.writeFrame(frame.data.constData(), frame.data.size(), true));
        {
            // The index of ten frames takes 8 + 10 * 16 = 168 bytes, more than the 12 or 100 spare
            // ones, so close cannot write it in either row.
            FileSizeLimit limit(rlim_t(writer.bytesWritten() + spareBytes));
            if (lostFrameBytes > 0) {
                const QByteArray lost(lostFrameBytes, 'x');
                QVERIFY(!writer.writeFrame(lost.constData(), lost.size(), true));
                // bytesWritten counts complete chunks only, so the torn piece makes the file
                // longer than that.
                QVERIFY(QFileInfo(file).size() > writer.bytesWritten()); // a part of it reached the disk
            }
            // It reports the missing index but still closes the file, as isOpen shows below.
            QVERIFY(!writer.close());
        }
        QVERIFY(writer.errorString().contains(QLatin1String("index")));
        QVERIFY(!writer.isOpen());
        // Equal again after the close, so neither the torn frame nor part of an index is left at
        // the end of the file.
        QCOMPARE(writer.bytesWritten(), QFileInfo(file).size());

        const auto riff = parsed(file);
        QVERIFY(riff);
        QVERIFY(!riff->child("idx1"));
        QCOMPARE(riff->child("movi")->all("00dc").size(), frames.size());
        const RiffChunk* avih = riff->child("hdrl")->child("avih");
        // The flag must be off, or a player would look for an index that is not there.
        QCOMPARE(avih->u32(12) & 0x10, 0u); // no index
        QCOMPARE(avih->u32(16), 10u);
        QCOMPARE(riff->child("hdrl")->child("strl")->child("strh")->u32(32), 10u);

        const QJsonObject probe = probeMedia(file, true);
        const QJsonArray streams = probe["streams"].toArray();
        QCOMPARE(streams.size(), 1);
        const QJsonObject stream = streams[0].toObject();
        QCOMPARE(stream["nb_frames"].toString(), QStringLiteral("10"));
        QCOMPARE(stream["nb_read_frames"].toString(), QStringLiteral("10"));
        // Ten frames of 40 ms each, worked out without an index.
        QCOMPARE(stream["duration"].toString().toDouble(), 0.4);
    }

    // A limit known when the file opens keeps room for the index: the frame that would take it is refused, and the
    // file closes complete.
    void processFileSizeLimitLeavesRoomForTheIndex() {
        const QString file = path("process-limit.avi");
        const rlim_t limitBytes = 3000;
        AviWriter writer;
        const QByteArray frame(300, 'f');
        int accepted = 0;
        {
            // Lowered before open, unlike in the tests above, because here the writer is to learn
            // the limit when it opens the file.
            FileSizeLimit limit(limitBytes);
            QVERIFY(writer.open(file, mp42Header(), mp42Format()));
            // Each frame costs 8 + 300 bytes at once and 16 more in the index later, 324 in all.
            // The loop ends at the first frame for which that no longer fits.
            while (writer.writeFrame(frame.constData(), frame.size(), true))
                ++accepted;
            QVERIFY(writer.errorString().contains(QLatin1String("past 3000 bytes")));
            // Closed while the limit is still in force, so the index has to fit into the room kept
            // for it.
            QVERIFY2(writer.close(), qPrintable(writer.errorString()));
        }
        QVERIFY(accepted > 0);
        QVERIFY(QFileInfo(file).size() <= qint64(limitBytes));
        const auto riff = parsed(file);
        QVERIFY(riff);
        QCOMPARE(riff->child("idx1")->data.size(), 16 * accepted);
        QCOMPARE(riff->child("hdrl")->child("avih")->u32(16), quint32(accepted));
    }

    // A path that names something other than a regular file is refused at once: opening a FIFO for writing would
    // otherwise wait for a reader.
    void pathOfNoRegularFileIsRefused() {
        const QString fifo = path("recording.fifo");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        AviWriter writer;
        QVERIFY(!writer.open(fifo, mp42Header(), mp42Format()));
        QVERIFY(!writer.isOpen());
        QVERIFY(writer.errorString().contains(QLatin1String("recording.fifo")));
    }

    void frameRefusedPastTheSizeLimit() {
        const QString file = path("limited.avi");
        // This limit is the writer's own, given to the constructor; the process may write more.
        AviWriter writer(2000);
        QVERIFY(writer.open(file, mp42Header(), mp42Format()));
        const QByteArray frame(500, 'f');
        int accepted = 0;
        while (writer.writeFrame(frame.constData(), frame.size(), true))
            ++accepted;
        QVERIFY(accepted > 0);
        QVERIFY(writer.errorString().contains(QLatin1String("past 2000 bytes")));
        // A refused frame of 500 bytes needs 524 with its chunk header and index entry, this one
        // only 8 + 4 + 16 = 28. It shows that a refusal for size does not end the recording.
        QVERIFY(writer.writeFrame("tiny", 4, true)); // a smaller frame still fits
        QVERIFY(writer.close());
        QVERIFY(QFileInfo(file).size() <= 2000);
        const auto riff = parsed(file);
        QVERIFY(riff);
        QCOMPARE(riff->child("movi")->all("00dc").size(), std::size_t(accepted + 1));
    }

    void closeIsIdempotentAndTheDestructorCloses() {
        const QString file = path("closing.avi");
        {
            AviWriter writer;
            QVERIFY(writer.open(file, mp42Header(), mp42Format()));
            QVERIFY(writer.writeFrame("abc", 3, true));
        }
        // Read now, because the second writer below uses the same path.
        const QByteArray closedByDestructor = readFile(file);
        const auto riff = parsed(file);
        QVERIFY(riff);
        // The frame count is completed at close, so a 1 here shows that the destructor did the
        // whole of it.
        QCOMPARE(riff->child("hdrl")->child("strl")->child("strh")->u32(32), 1u);

        AviWriter writer;
        QVERIFY(writer.open(file, mp42Header(), mp42Format()));
        // A second open is refused while a file is open, and the recording in progress goes on
        // undisturbed.
        QVERIFY(!writer.open(file, mp42Header(), mp42Format()));
        QVERIFY(writer.writeFrame("abc", 3, true));
        QVERIFY(writer.close());
        QVERIFY(writer.close());
        QVERIFY(!writer.writeFrame("abc", 3, true));
        // Byte for byte the same file, so the second close and the refused frame have added
        // nothing, and closing by hand equals closing by destructor.
        QCOMPARE(readFile(file), closedByDestructor);
    }

    void bytesWrittenFollowsTheFile() {
        const QString file = path("counting.avi");
        AviWriter writer;
        QVERIFY(writer.open(file, mp42Header(), mp42Format()));
        // The file is still open, so equal sizes mean that the headers have reached it and do not
        // wait in a buffer.
        QCOMPARE(writer.bytesWritten(), QFileInfo(file).size());
        const qint64 headers = writer.bytesWritten();
        QVERIFY(writer.writeFrame("12345", 5, true));
        // 8 bytes of chunk header, then 5 bytes of data and 1 of padding.
        QCOMPARE(writer.bytesWritten(), headers + 8 + 6);
        QCOMPARE(writer.bytesWritten(), QFileInfo(file).size());
        QVERIFY(writer.close());
        // The close adds the index: 8 bytes of chunk header and a single entry of 16.
        QCOMPARE(writer.bytesWritten(), headers + 8 + 6 + 8 + 16);
    }
};

QTEST_APPLESS_MAIN(TestAviWriter)
#include "test_aviwriter.moc"
