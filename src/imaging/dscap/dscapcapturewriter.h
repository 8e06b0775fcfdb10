#pragma once

#include "platform/capture/captureformat.h"
#include "platform/video/avi/aviwriter.h"
#include "platform/video/codec/videocompressor.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

// The capture panel's capture to file: every frame of the source, as it
// comes (no frame callback works on it), appended to an AVI file of one video
// stream at the source's frame rate, uncompressed ("DIB ", 24-bit) or coded by
// an installed compressor. The file is finished (index and sizes) by Close(),
// which every end of a capture calls, and by the destructor.
//
// Threads: Open() and Close() on the panel's thread, AddFrame() on the source
// thread. A guard spans AddFrame() and the teardown in Close(), so a frame
// being written is finished before the file and the compressor go.
class TDScapCaptureWriter {
public:
    TDScapCaptureWriter() = default;
    ~TDScapCaptureWriter();
    TDScapCaptureWriter(const TDScapCaptureWriter&) = delete;
    TDScapCaptureWriter& operator=(const TDScapCaptureWriter&) = delete;

    // handler: an installed compressor ("MP42"), or empty for uncompressed
    // frames. False, with no file left open, when the compressor does not
    // open for the size or the file cannot be created.
    bool Open(const QString& file, const platform::capture::CaptureFormat& format, const QString& handler);
    // False for a frame of another size than the file's or one not written.
    bool AddFrame(const unsigned char* frame, int width, int height);
    // False when no file was open.
    bool Close();
    bool IsOpen() const;
    qint64 FrameCount() const;

private:
    mutable std::mutex m_guard;
    platform::capture::CaptureFormat m_format;
    std::unique_ptr<platform::video::AviWriter> m_file;
    std::unique_ptr<platform::video::VideoCompressor> m_compressor;
    std::vector<char> m_coded;
    int m_frameNumber = 0;
    qint64 m_frames = 0;
};
