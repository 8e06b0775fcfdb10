// The "MP42" video codec driver: MS-MPEG-4 v2 through libavcodec, with libswscale turning the suite's
// bottom-up blue-green-red pictures into the codec's planar YUV 4:2:0 and back, or decoded pictures straight into
// the 32-bit top-down form a display paints.

#include "platform/video/codec/codecdriverabi.h"
#include "platform/video/ffmpeglog.h"
#include "platform/video/ffmpegpointers.h"
#include "platform/video/rowscaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Largest side the driver accepts; keeps every size computation far inside 32 bits.
constexpr int32_t maxSide = 4096;
// A fixed quantiser (2 best, 31 worst) rather than a bit rate: the servers' pictures and the recordings keep a
// steady quality whatever the scene, and no frame waits for rate control.
constexpr int quantiser = 3;
// A stream coded with predicted frames gets one key frame a second at the live rate, so that a decoder can join.
constexpr int keyFrameInterval = 25;
constexpr int bitmapHeaderSize = 40;
static_assert(HALVORIX_CODEC_DIRECT_PITCH(1) >= 2 * platform::video::RowScaler::pixelBlock * 4,
              "direct rows leave room for a whole block");

using CodecContext = platform::video::CodecContextPointer;
using Frame = platform::video::FramePointer;

// Intra-only (every frame a key frame) spares the encoder what it keeps ready for predicted frames, which a caller
// asking for key frames only would pay for at every frame: a recording codes each picture on its own.
CodecContext openEncoder(int width, int height, bool intraOnly) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MSMPEG4V2);
    if (!codec)
        return nullptr;
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context)
        return nullptr;
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, 25};
    context->gop_size = intraOnly ? 0 : keyFrameInterval;
    context->max_b_frames = 0;
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * quantiser;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

CodecContext openDecoder(int width, int height) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MSMPEG4V2);
    if (!codec)
        return nullptr;
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context)
        return nullptr;
    // The bit stream carries no picture size: it comes from the container, here the instance.
    context->width = width;
    context->height = height;
    // One thread, so that every packet gives its picture at once rather than a few packets later.
    context->thread_count = 1;
    // A damaged frame is an error, not a concealed picture.
    context->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

Frame allocatePicture(int width, int height) {
    Frame frame(av_frame_alloc());
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

struct HalvorixCodecInstance {
    int width = 0;
    int height = 0;
    uint32_t pictureSize = 0;
    // The encoding side and each conversion are made when first used: most instances only decode (a live
    // picture), and an encoder with its picture costs more memory than the decoder.
    CodecContext encoder;
    // The encoder opens intra-only for a key frame; the first picture whose frame type is left to the codec
    // re-opens it with a key frame interval for good. The re-opened encoder starts with a key frame, so the stream
    // stays decodable.
    bool encoderIntraOnly = true;
    CodecContext decoder;
    Frame encoderInput;
    Frame decoderOutput;
    platform::video::PacketPointer packet;
    platform::video::ScalePointer toYuv;
    platform::video::ScalePointer toBgr;
    platform::video::ScalePointer toBgra;
    // The decoder reads a little past a frame's end; frames are copied here, where that tail is zeroed. It grows to
    // the largest frame seen, which is far below a picture's size.
    std::vector<uint8_t> decoderInput;
    platform::video::RowScaler rowScaler;

    // The suite's pictures are bottom-up: start at the last row and step backwards.
    uint8_t* bottomUpRow(uint8_t* picture) const { return picture + static_cast<size_t>(height - 1) * width * 3; }
    int bottomUpStride() const { return -width * 3; }
};

namespace {

// Both directions take swscale's fast path (no accurate rounding). Into YUV it costs a third of the accurate path,
// which makes a recorded picture about a third cheaper, and the round trip still keeps about 37 dB on moving colour
// ramps against 38.5 dB: the codec's own loss at quantiser 3 is far larger than the rounding's.
platform::video::ScalePointer makeConversion(const HalvorixCodecInstance& instance, AVPixelFormat from,
                                             AVPixelFormat to) {
    return platform::video::ScalePointer(sws_getContext(instance.width, instance.height, from, instance.width,
                                                        instance.height, to, SWS_BILINEAR, nullptr, nullptr, nullptr));
}

HalvorixCodecInstance* openInstance(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide)
        return nullptr;
    platform::video::FfmpegLog::installForProcess();
    auto instance = std::make_unique<HalvorixCodecInstance>();
    instance->width = width;
    instance->height = height;
    instance->pictureSize = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3;
    instance->decoder = openDecoder(width, height);
    instance->decoderOutput.reset(av_frame_alloc());
    instance->packet.reset(av_packet_alloc());
    if (!instance->decoder || !instance->decoderOutput || !instance->packet)
        return nullptr;
    return instance.release();
}

void closeInstance(HalvorixCodecInstance* instance) {
    delete instance;
}

int32_t compressedFormat(HalvorixCodecInstance* instance, uint8_t* format, uint32_t capacity) {
    if (!instance || !format)
        return HALVORIX_CODEC_BAD_ARGUMENT;
    if (capacity < bitmapHeaderSize)
        return HALVORIX_CODEC_TOO_SMALL;
    std::memset(format, 0, bitmapHeaderSize);
    putLittleEndian(format + 0, bitmapHeaderSize, 4);
    putLittleEndian(format + 4, static_cast<uint32_t>(instance->width), 4);
    putLittleEndian(format + 8, static_cast<uint32_t>(instance->height), 4);
    putLittleEndian(format + 12, 1, 2);  // planes
    putLittleEndian(format + 14, 24, 2); // bits per pixel of the pictures it codes
    std::memcpy(format + 16, "MP42", 4); // compression: the four characters in file order
    putLittleEndian(format + 20, instance->pictureSize, 4);
    return bitmapHeaderSize;
}

uint32_t maxCompressedSize(HalvorixCodecInstance* instance) {
    return instance ? instance->pictureSize : 0;
}

int32_t compress(HalvorixCodecInstance* instance, const uint8_t* picture, uint32_t pictureSize, uint8_t* data,
                 uint32_t capacity, uint32_t flags, int32_t frameNumber, uint32_t* dataSize, uint32_t* keyFrame) {
    if (!instance || !picture || !data || pictureSize != instance->pictureSize)
        return HALVORIX_CODEC_BAD_ARGUMENT;
    const bool keyFrameAsked = (flags & HALVORIX_CODEC_KEYFRAME) != 0;
    if (!instance->encoder) {
        instance->encoder = openEncoder(instance->width, instance->height, keyFrameAsked);
        instance->encoderIntraOnly = keyFrameAsked;
        instance->encoderInput = allocatePicture(instance->width, instance->height);
        instance->toYuv = makeConversion(*instance, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P);
        if (!instance->encoder || !instance->encoderInput || !instance->toYuv) {
            instance->encoder.reset();
            return HALVORIX_CODEC_FAILED;
        }
    }
    if (!keyFrameAsked && instance->encoderIntraOnly) {
        CodecContext predicting = openEncoder(instance->width, instance->height, false);
        if (!predicting)
            return HALVORIX_CODEC_FAILED;
        instance->encoder = std::move(predicting);
        instance->encoderIntraOnly = false;
    }
    AVFrame* frame = instance->encoderInput.get();
    if (av_frame_make_writable(frame) < 0)
        return HALVORIX_CODEC_FAILED;
    const uint8_t* source[] = {instance->bottomUpRow(const_cast<uint8_t*>(picture))};
    const int sourceStride[] = {instance->bottomUpStride()};
    sws_scale(instance->toYuv.get(), source, sourceStride, 0, instance->height, frame->data, frame->linesize);
    frame->pts = frameNumber;
    frame->quality = instance->encoder->global_quality;
    frame->pict_type = keyFrameAsked ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;

    AVPacket* packet = instance->packet.get();
    if (avcodec_send_frame(instance->encoder.get(), frame) < 0 ||
        avcodec_receive_packet(instance->encoder.get(), packet) < 0)
        return HALVORIX_CODEC_FAILED;
    int32_t result = HALVORIX_CODEC_OK;
    if (static_cast<uint32_t>(packet->size) > capacity) {
        result = HALVORIX_CODEC_TOO_SMALL;
    } else {
        std::memcpy(data, packet->data, static_cast<size_t>(packet->size));
        if (dataSize)
            *dataSize = static_cast<uint32_t>(packet->size);
        if (keyFrame)
            *keyFrame = (packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0;
    }
    av_packet_unref(packet);
    return result;
}

// Decodes one frame into the instance's decoder output, which keeps it (and its luma) until the next decode.
int32_t decodeFrame(HalvorixCodecInstance& instance, const uint8_t* data, uint32_t dataSize) {
    AVFrame* frame = instance.decoderOutput.get();
    av_frame_unref(frame);
    if (dataSize > instance.pictureSize)
        return HALVORIX_CODEC_FAILED;
    if (instance.decoderInput.size() < dataSize + AV_INPUT_BUFFER_PADDING_SIZE)
        instance.decoderInput.resize(dataSize + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(instance.decoderInput.data(), data, dataSize);
    std::memset(instance.decoderInput.data() + dataSize, 0, AV_INPUT_BUFFER_PADDING_SIZE);

    AVPacket* packet = instance.packet.get();
    packet->data = instance.decoderInput.data();
    packet->size = static_cast<int>(dataSize);
    const int sent = avcodec_send_packet(instance.decoder.get(), packet);
    packet->data = nullptr;
    packet->size = 0;
    // Read even when the send failed: a damaged frame may still leave a concealed picture in the decoder, and a
    // picture left unread there makes it refuse every later frame.
    const int received = avcodec_receive_frame(instance.decoder.get(), frame);
    if (sent < 0 || received < 0 || frame->width != instance.width || frame->height != instance.height ||
        frame->format != AV_PIX_FMT_YUV420P || frame->decode_error_flags != 0 ||
        (frame->flags & AV_FRAME_FLAG_CORRUPT)) {
        do
            av_frame_unref(frame);
        while (avcodec_receive_frame(instance.decoder.get(), frame) == 0);
        return HALVORIX_CODEC_FAILED;
    }
    return HALVORIX_CODEC_OK;
}

// Converts the decoded frame into rows of width x bytesPerPixel bytes, the first at firstRow and each next one
// stride bytes on (a negative stride for bottom-up pictures). Unless rowsHaveRoom, nothing is written beyond those
// bytes.
void convertFrame(HalvorixCodecInstance& instance, SwsContext* scale, int bytesPerPixel, uint8_t* firstRow, int stride,
                  bool rowsHaveRoom) {
    const AVFrame* frame = instance.decoderOutput.get();
    instance.rowScaler.convert(scale, *frame, bytesPerPixel, firstRow, stride, rowsHaveRoom);
}

bool pictureFits(const HalvorixCodecInstance& instance, const HalvorixCodecPicture& picture) {
    const uint64_t rowBytes = static_cast<uint64_t>(instance.width) * 4;
    switch (picture.format) {
    case HALVORIX_CODEC_PICTURE_NONE:
        return true;
    case HALVORIX_CODEC_PICTURE_BGR24_BOTTOM_UP:
        return picture.pixels && picture.capacity >= instance.pictureSize;
    case HALVORIX_CODEC_PICTURE_BGRA32_TOP_DOWN:
        return picture.pixels && picture.pitch >= 0 && static_cast<uint64_t>(picture.pitch) >= rowBytes &&
               picture.capacity >= static_cast<uint64_t>(instance.height - 1) * picture.pitch + rowBytes;
    default:
        return false;
    }
}

int32_t decodePicture(HalvorixCodecInstance* instance, const uint8_t* data, uint32_t dataSize,
                      uint32_t /*flags: every frame is shown, so nothing may be skipped*/,
                      HalvorixCodecPicture* picture) {
    if (!instance || !data || !picture || dataSize == 0 || !pictureFits(*instance, *picture))
        return HALVORIX_CODEC_BAD_ARGUMENT;
    picture->luma = nullptr;
    picture->lumaPitch = 0;
    const int32_t decoded = decodeFrame(*instance, data, dataSize);
    if (decoded != HALVORIX_CODEC_OK)
        return decoded;
    if (picture->format == HALVORIX_CODEC_PICTURE_BGR24_BOTTOM_UP) {
        if (!instance->toBgr && !(instance->toBgr = makeConversion(*instance, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGR24)))
            return HALVORIX_CODEC_FAILED;
        convertFrame(*instance, instance->toBgr.get(), 3, instance->bottomUpRow(picture->pixels),
                     instance->bottomUpStride(), false);
    } else if (picture->format == HALVORIX_CODEC_PICTURE_BGRA32_TOP_DOWN) {
        // BGRA, not BGR0: from a picture without alpha libswscale fills the fourth byte with 0xff.
        if (!instance->toBgra && !(instance->toBgra = makeConversion(*instance, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA)))
            return HALVORIX_CODEC_FAILED;
        const bool rowsHaveRoom =
            picture->pitch >= HALVORIX_CODEC_DIRECT_PITCH(instance->width) &&
            picture->capacity >= static_cast<uint64_t>(instance->height) * static_cast<uint64_t>(picture->pitch);
        convertFrame(*instance, instance->toBgra.get(), 4, picture->pixels, picture->pitch, rowsHaveRoom);
    }
    const AVFrame* frame = instance->decoderOutput.get();
    picture->luma = frame->data[0];
    picture->lumaPitch = frame->linesize[0];
    return HALVORIX_CODEC_OK;
}

int32_t decompress(HalvorixCodecInstance* instance, const uint8_t* data, uint32_t dataSize, uint8_t* picture,
                   uint32_t capacity, uint32_t flags) {
    HalvorixCodecPicture target{HALVORIX_CODEC_PICTURE_BGR24_BOTTOM_UP, picture, 0, capacity, nullptr, 0};
    return decodePicture(instance, data, dataSize, flags, &target);
}

const HalvorixCodecDriver driverTable = {
    HALVORIX_CODEC_DRIVER_VERSION,
    "MP42",
    "Halvorix MPEG-4 Video Codec V2",
    openInstance,
    closeInstance,
    compressedFormat,
    maxCompressedSize,
    compress,
    decompress,
    decodePicture,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const HalvorixCodecDriver* halvorixCodecDriver(void) {
    return &driverTable;
}
