// The video connection as the control's receiver reads it: a 16-byte frame
// header, then its payload, again and again. A header the receiver must not
// trust ends the stream, as it ends the connection; each complete frame goes
// to the live MP42 decoder at the header's picture size, which is set up
// afresh whenever the size changes, into a frame buffer of the control's size.

#include "camlet/control/videowire.h"
#include "camlet/media/mp4codec.h"
#include "fuzzsupport.h"
#include "platform/video/codec/compressortable.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    // The driver of this build, installed in a machine hive of the run's own.
    qputenv("HALVORIX_MACHINE_HIVE", QFile::encodeName(fuzzsupport::privateFolder("machine-hive")));
    using platform::video::CompressorTable;
    if (!CompressorTable::install(CompressorTable::videoType, QStringLiteral("MP42"),
                                  QStringLiteral(HALVORIX_MP42_DRIVER)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMP4Codec decoder;
    std::vector<char> payload(FrameBufferBytes);
    std::vector<char> picture(FrameBufferBytes);
    int width = 0, height = 0;
    while (size >= size_t(VideoFrameHeader::Size)) {
        const VideoFrameHeader header = VideoFrameHeader::FromBytes(reinterpret_cast<const char*>(data));
        data += VideoFrameHeader::Size;
        size -= VideoFrameHeader::Size;
        if (!header.Fault(FrameBufferBytes).isEmpty())
            break;
        if (size < size_t(header.DataLength))
            break; // the peer closed in the middle of a payload
        std::memcpy(payload.data(), data, size_t(header.DataLength));
        data += header.DataLength;
        size -= size_t(header.DataLength);
        if (header.Width != width || header.Height != height) {
            width = header.Width;
            height = header.Height;
            decoder.InitMP4Codec(width, height);
        }
        if (header.DataLength > 0) {
            int decodedLength = 0;
            decoder.DecodeVideoData(payload.data(), header.DataLength, picture.data(), &decodedLength,
                                    TMP4Codec::HurryUpFlag);
        }
    }
    return 0;
}
