/*
 * Ties four kinds of FFmpeg object to unique_ptr, so that a reset or the end of a scope releases
 * them.
 */
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

// Owners of FFmpeg's objects, each freed by its own function.
namespace platform::video {

struct CodecContextFree {
    // FFmpeg's function wants the address of the pointer and sets it to null; here that is only
    // the deleter's own copy. The frame and packet deleters work the same way.
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using CodecContextPointer = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePointer = std::unique_ptr<AVFrame, FrameFree>;
using PacketPointer = std::unique_ptr<AVPacket, PacketFree>;
using ScalePointer = std::unique_ptr<SwsContext, ScaleFree>;

} // namespace platform::video
