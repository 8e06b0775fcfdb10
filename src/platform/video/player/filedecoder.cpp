/*
 * Reads a local video file through FFmpeg and delivers its pictures as images with their times in
 * seconds. open() must succeed first: it connects the file, the format reader and the decoder that
 * the other methods use unchecked. decodeNext() moves packets into the decoder until a picture
 * comes out, leaving it in the shared frame, and convertFrame() turns that frame into an image.
 * nextPicture(), firstPicture() and seekPicture() combine these two, differing in where they start
 * and when they stop. The abort flag and a deadline, renewed before packet reads and seeks, limit
 * the waiting.
 */
#include "platform/video/player/filedecoder.h"

#include "platform/file/regularfile.h"
#include "platform/video/ffmpeglog.h"
#include "platform/video/ffmpegpointers.h"
#include "platform/video/rowscaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace platform::video {
namespace {

using namespace std::chrono_literals;
// A local file answers at once; this bounds a read from a stalled file system.
constexpr auto kCallDeadline = 10s;

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct InputFree {
    void operator()(AVIOContext* io) const {
        // FFmpeg may have replaced the buffer it was given, so the current one is freed, and
        // separately, because avio_context_free leaves it alone.
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

constexpr int kInputBufferBytes = 32768;
// Limits the area only; a very long, narrow picture could pass it, which is why fitsPictureLimit
// checks each side.
constexpr int64_t kMaxPixels = int64_t(FileDecoder::MaxPictureSide) * FileDecoder::MaxPictureSide;

// Zero and negative sizes pass; the callers test for those themselves.
bool fitsPictureLimit(int width, int height) {
    return width <= FileDecoder::MaxPictureSide && height <= FileDecoder::MaxPictureSide;
}

// A time stamp of the file, which may hold any value, as a count of time bases that fits 64 bits.
int64_t clampedStamp(double stamps) {
    // Just under the largest 64-bit value, about 9.22e18, so the cast is always defined.
    constexpr double limit = 9.0e18;
    return int64_t(std::clamp(std::isfinite(stamps) ? stamps : 0.0, -limit, limit));
}

QString errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

struct FileDecoder::Context {
    // Members are destroyed in reverse order, so the file, declared first, stays open until
    // everything reading from it is gone.
    std::optional<platform::file::RegularFile> file;
    // Declared ahead of the format, which reads through it and so goes first.
    std::unique_ptr<AVIOContext, InputFree> input;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    CodecContextPointer codec;
    FramePointer frame{av_frame_alloc()};
    PacketPointer packet{av_packet_alloc()};
    ScalePointer scale;
    RowScaler rows;
    int stream = -1;
    AVRational timeBase{1, 25};
    // The stamp that counts as second zero, in units of timeBase.
    int64_t startTime = 0;
};

// The flag is kept by reference and must outlive the decoder.
FileDecoder::FileDecoder(const std::atomic<bool>& abort) : context_(std::make_unique<Context>()), abort_(abort) {}

FileDecoder::~FileDecoder() = default;

// FFmpeg polls this during long operations and gives up when it returns 1.
int FileDecoder::interruptCallback(void* opaque) {
    auto* self = static_cast<FileDecoder*>(opaque);
    return self->abort_.load() || std::chrono::steady_clock::now() > self->deadline_ ? 1 : 0;
}

int FileDecoder::readFile(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<FileDecoder*>(opaque);
    // Tested before each read, so that an abort or a passed deadline also ends parsing that needs
    // many small reads.
    if (interruptCallback(self))
        return AVERROR_EXIT;
    ssize_t got;
    do {
        got = ::read(self->context_->file->descriptor(), buffer, size_t(size));
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        return AVERROR(errno);
    // FFmpeg expects its own end-of-file code here, not a count of zero.
    return got == 0 ? AVERROR_EOF : int(got);
}

int64_t FileDecoder::seekFile(void* opaque, int64_t offset, int whence) {
    const int fd = static_cast<FileDecoder*>(opaque)->context_->file->descriptor();
    // A question about the size, not a move: the file position must stay where it is.
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag, which lseek does not know.
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

bool FileDecoder::open(const QString& path, QString* error) {
    // Comes before the first FFmpeg call here, so that messages from opening are filtered too;
    // later calls do nothing.
    FfmpegLog::installForProcess();
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QString reason;
    context_->file = platform::file::RegularFile::openForReading(path, &reason);
    if (!context_->file)
        return fail(reason);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kInputBufferBytes));
    if (buffer)
        context_->input.reset(avio_alloc_context(buffer, kInputBufferBytes, 0, this, &FileDecoder::readFile, nullptr,
                                                 &FileDecoder::seekFile));
    if (!context_->input) {
        // Without an input context nobody else owns the buffer. It may be null here, which av_free
        // accepts.
        av_free(buffer);
        return fail(QStringLiteral("out of memory"));
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format)
        return fail(QStringLiteral("out of memory"));
    format->pb = context_->input.get();
    // Keeps FFmpeg from closing the input, which Context owns and frees itself.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback = {&FileDecoder::interruptCallback, this};
    // Covers both opening the file and reading its stream parameters, as it is not renewed in
    // between.
    deadline_ = std::chrono::steady_clock::now() + kCallDeadline;
    // The name only hints at the format; the bytes come from the file opened above.
    int result = avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr);
    if (result < 0)
        return fail(QStringLiteral("cannot open %1: %2").arg(path, errorText(result)));
    // Owned only from here on: when avformat_open_input fails, it has already freed the context,
    // and an owner would free it again.
    context_->format.reset(format);

    // What the headers claim, before reading the streams' parameters may replace it with what a decoder found.
    std::vector<QSize> claimed;
    for (unsigned i = 0; i < format->nb_streams; ++i)
        claimed.emplace_back(format->streams[i]->codecpar->width, format->streams[i]->codecpar->height);
    // Reading the streams' parameters decodes a few pictures: these too are held to the limit.
    std::vector<AVDictionary*> options(format->nb_streams, nullptr);
    for (AVDictionary*& streamOptions : options)
        av_dict_set_int(&streamOptions, "max_pixels", kMaxPixels, 0);
    result = avformat_find_stream_info(format, options.data());
    // Done before the result is looked at, so that the options are freed on failure as well.
    for (AVDictionary*& streamOptions : options)
        av_dict_free(&streamOptions);
    if (result < 0)
        return fail(QStringLiteral("cannot read the streams of %1: %2").arg(path, errorText(result)));

    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        return fail(QStringLiteral("%1 holds no video stream that can be decoded").arg(path));
    const AVStream* video = format->streams[stream];
    hasAudio_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    const int width = video->codecpar->width;
    const int height = video->codecpar->height;
    // Reading the parameters can add streams that had no entry when the claims were noted; the
    // empty size used then passes the limit check.
    const QSize claim = std::size_t(stream) < claimed.size() ? claimed[std::size_t(stream)] : QSize();
    // Both sizes count: a file is refused if either the header's claim or the size found later is
    // too large.
    for (const QSize size : {claim, QSize(width, height)}) {
        if (!fitsPictureLimit(size.width(), size.height()))
            return fail(QStringLiteral("%1 holds pictures of %2 x %3, larger than %4 x %4")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(MaxPictureSide));
    }
    if (width <= 0 || height <= 0)
        return fail(QStringLiteral("%1 gives no picture size").arg(path));

    context_->codec.reset(avcodec_alloc_context3(decoder));
    if (!context_->codec || avcodec_parameters_to_context(context_->codec.get(), video->codecpar) < 0)
        return fail(QStringLiteral("cannot open the video decoder of %1").arg(path));
    // The option given above reached only the decoders used for probing; this one needs its own
    // limit.
    context_->codec->max_pixels = kMaxPixels;
    if (avcodec_open2(context_->codec.get(), decoder, nullptr) < 0)
        return fail(QStringLiteral("cannot open the video decoder of %1").arg(path));
    context_->stream = stream;
    context_->timeBase = video->time_base;
    context_->startTime = video->start_time == AV_NOPTS_VALUE ? 0 : video->start_time;
    videoSize_ = QSize(width, height);

    // The average rate is preferred. 25 pictures a second give 0.04 seconds each; with no usable
    // rate, frameSeconds_ keeps the value it had.
    const AVRational rate = video->avg_frame_rate.num > 0 ? video->avg_frame_rate : video->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        frameSeconds_ = av_q2d(av_inv_q(rate));
    // Sources in order of preference: the container's duration in microseconds, the stream's in
    // its time base, then pictures times picture length, such as 250 x 0.04 = 10 seconds.
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        durationSeconds_ = double(format->duration) / AV_TIME_BASE;
    else if (video->duration != AV_NOPTS_VALUE && video->duration > 0)
        durationSeconds_ = double(video->duration) * av_q2d(video->time_base);
    else if (video->nb_frames > 0)
        durationSeconds_ = double(video->nb_frames) * frameSeconds_;
    if (!std::isfinite(durationSeconds_) || durationSeconds_ < 0)
        durationSeconds_ = 0;
    return true;
}

bool FileDecoder::decodeNext(double* seconds) {
    AVCodecContext* codec = context_->codec.get();
    AVFrame* frame = context_->frame.get();
    AVPacket* packet = context_->packet.get();
    for (;;) {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) {
            const int64_t stamp = frame->best_effort_timestamp;
            // A picture without a stamp follows the last one by one picture length, or starts at 0
            // when the last time is negative, as it is after a seek.
            if (stamp == AV_NOPTS_VALUE)
                *seconds = lastSeconds_ < 0 ? 0 : lastSeconds_ + frameSeconds_;
            else // in floating point: the file's stamps may lie anywhere in 64 bits
                *seconds = (double(stamp) - double(context_->startTime)) * av_q2d(context_->timeBase);
            lastSeconds_ = *seconds;
            return true;
        }
        // EAGAIN means the decoder wants another packet; any other code ends the loop. A negative
        // budget sets no limit.
        if (received != AVERROR(EAGAIN) || drained_ || abort_ || packetBudget_ == 0)
            return false;
        deadline_ = std::chrono::steady_clock::now() + kCallDeadline;
        const int read = av_read_frame(context_->format.get(), packet);
        // Every failed read comes this way, an abort or a missed deadline included: the decoder
        // gives out what it still holds, and no packet is read again until a seek.
        if (read < 0) {
            // End of the file (or of what has been written so far): drain the decoder.
            avcodec_send_packet(codec, nullptr);
            drained_ = true;
            continue;
        }
        if (packet->stream_index == context_->stream) {
            avcodec_send_packet(codec, packet); // a damaged packet is skipped
            // Packets of other streams, such as sound, do not use up the budget.
            if (packetBudget_ > 0)
                --packetBudget_;
        }
        // The one packet is reused for each read, so its data must be released every time.
        av_packet_unref(packet);
    }
}

QImage FileDecoder::convertFrame() {
    AVFrame* frame = context_->frame.get();
    // Checked for each picture, since a stream can change its size midway.
    if (frame->width <= 0 || frame->height <= 0 || !fitsPictureLimit(frame->width, frame->height))
        return QImage();
    // sws_getCachedContext either returns the context it is given or frees it and makes another,
    // so ownership is released first and the result taken back.
    context_->scale.reset(sws_getCachedContext(context_->scale.release(), frame->width, frame->height,
                                               AVPixelFormat(frame->format), frame->width, frame->height,
                                               AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!context_->scale)
        return QImage();
    // On a little-endian machine this format lies in memory as blue, green, red and a filler byte,
    // matching BGRA.
    QImage image(frame->width, frame->height, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    context_->rows.convert(context_->scale.get(), *frame, 4, image.bits(), int(image.bytesPerLine()));
    return image;
}

std::optional<DecodedPicture> FileDecoder::nextPicture() {
    double seconds = 0;
    // A picture that cannot be converted is passed over and the next one tried.
    while (decodeNext(&seconds)) {
        QImage image = convertFrame();
        if (!image.isNull())
            return DecodedPicture{std::move(image), seconds};
    }
    return std::nullopt;
}

std::optional<DecodedPicture> FileDecoder::firstPicture() {
    // Stops the search after a set number of video packets, so that a stream that yields no
    // picture is not read to its end. The limit is lifted again afterwards for ordinary playback.
    packetBudget_ = FirstPicturePackets;
    std::optional<DecodedPicture> picture = nextPicture();
    packetBudget_ = -1;
    return picture;
}

std::optional<DecodedPicture> FileDecoder::seekPicture(double seconds) {
    const double target = std::max(0.0, seconds);
    // With a time base of 1/1000 and a start of 500, a target of 2 seconds gives stamp 2500.
    // Rounding down keeps the stamp from passing the target.
    const int64_t stamp = clampedStamp(double(context_->startTime) + std::floor(target / av_q2d(context_->timeBase)));
    deadline_ = std::chrono::steady_clock::now() + kCallDeadline;
    // Lands on a key picture at or before the stamp. If that fails, the start of the stream is
    // tried, where any picture will do.
    if (av_seek_frame(context_->format.get(), context_->stream, stamp, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(context_->format.get(), context_->stream, context_->startTime,
                      AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    // Drops pictures left from the old position and lets a drained decoder take packets again.
    avcodec_flush_buffers(context_->codec.get());
    drained_ = false;
    lastSeconds_ = -1;
    // Decode from the key picture up to the target; only the picture shown is converted.
    const double halfFrame = frameSeconds_ / 2;
    double at = 0;
    bool any = false;
    while (decodeNext(&at)) {
        any = true;
        // Picks the picture nearest the target. At 0.04 seconds each, a target of 1.01 stops at
        // 1.00, since 1.02 reaches it, while 1.03 goes on to 1.04.
        if (at + halfFrame >= target)
            break;
    }
    if (!any)
        return std::nullopt;
    QImage image = convertFrame();
    if (image.isNull())
        return std::nullopt;
    // Carries the picture's own time, which may differ from the time asked for.
    return DecodedPicture{std::move(image), at};
}

} // namespace platform::video

// The module's one entry point (see mediadecoding.h).
extern "C" __attribute__((visibility("default"))) platform::video::MediaDecoding*
halvorix_create_media_decoding(const std::atomic<bool>* abort) {
    // Gives null for a null flag or when there is no memory for the object, so the result has to
    // be tested.
    return abort ? new (std::nothrow) platform::video::FileDecoder(*abort) : nullptr;
}
