#pragma once

#include "platform/video/ffmpegpointers.h"

// libavcodec's MS-MPEG-4 v2 decoder for pictures of width x height, one thread, as a plain player opens it: the
// reference the control's decoding is measured against. None when libavcodec has no such decoder.
inline platform::video::CodecContextPointer OpenPlainDecoder(int width, int height) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MSMPEG4V2);
    platform::video::CodecContextPointer context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context) {
        return nullptr;
    }
    context->width = width;
    context->height = height;
    context->thread_count = 1;
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        return nullptr;
    }
    return context;
}
