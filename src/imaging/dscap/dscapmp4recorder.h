#pragma once

#include "camlet/media/mp4codec.h"
#include "platform/video/avi/aviwriter.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The capture panel's MPEG-4 recording: every frame handed to it is coded as
// an "MP42" key frame and appended to an AVI file of one "vids" stream at 25
// frames per second. The encode buffer is sized from the codec's own largest
// frame, and a frame whose length is not width x height x 3 of the recording
// is left out.
//
// Threads: Start() and Stop() run on the panel's thread, AddFrame() on the
// frame thread. A guard spans each AddFrame() and the teardown in Stop(), so
// Stop() waits for a frame being coded (one encode at most) and no frame ever
// reaches a freed codec or a closed file. IsRecording() may be read anywhere.
class TDScapMp4Recorder {
public:
    static constexpr std::int64_t BytesPerMegabyte = 1'048'576;

    TDScapMp4Recorder() = default;
    ~TDScapMp4Recorder(); // finishes an open file
    TDScapMp4Recorder(const TDScapMp4Recorder&) = delete;
    TDScapMp4Recorder& operator=(const TDScapMp4Recorder&) = delete;

    // False, with no file left open, when a recording runs, the size is not
    // codable or the file or codec cannot be set up. A file that was created
    // and could not be set up is removed.
    bool Start(const QString& file, int width, int height);
    // Codes and appends one frame. sizeLimitPassed turns true when the coded
    // bytes since the start or the last time it did exceed maxFileSizeMb
    // megabytes; the count then starts again.
    bool AddFrame(const unsigned char* frame, int length, int maxFileSizeMb, bool* sizeLimitPassed);
    // Closes the file with its index; false when none was open.
    bool Stop();

    bool IsRecording() const { return m_recording.load(); }
    QString FileName() const { return m_fileName; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    std::mutex m_guard; // held by AddFrame() and by the teardown in Stop()
    std::atomic<bool> m_recording{false};
    QString m_fileName;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<TMP4Codec> m_codec;
    std::unique_ptr<platform::video::AviWriter> m_file;
    std::vector<char> m_encodeBuffer;
    int m_frameIndex = 0;
    std::int64_t m_bytesSinceEvent = 0;
};
