#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

class TVideoRecording;

// The capture panel's MPEG-4 recording: the control's recording (one "MP42" key frame per frame handed to it, in
// an AVI file of one stream at 25 frames per second), started and stopped on the panel's thread while the frame
// thread adds frames, and the count of coded bytes that tells the panel when a file has grown past its size.
//
// Threads: Start() and Stop() run on the panel's thread, AddFrame() on the frame thread. A guard spans each
// AddFrame() and the teardown in Stop(), so Stop() waits for a frame being coded (one encode at most) and no frame
// ever reaches a freed codec or a closed file. IsRecording() may be read anywhere.
class TDScapMp4Recorder {
public:
    static constexpr std::int64_t BytesPerMegabyte = 1'048'576;

    TDScapMp4Recorder();
    ~TDScapMp4Recorder(); // finishes an open file
    TDScapMp4Recorder(const TDScapMp4Recorder&) = delete;
    TDScapMp4Recorder& operator=(const TDScapMp4Recorder&) = delete;

    // False, with no file left open, when a recording runs, the size is not
    // codable or the file or codec cannot be set up.
    bool Start(const QString& file, int width, int height);
    // Codes and appends one frame of width x height x 3 bytes. sizeLimitPassed
    // turns true when the coded bytes since the start or the last time it did
    // exceed maxFileSizeMb megabytes; the count then starts again.
    bool AddFrame(const unsigned char* frame, int length, int maxFileSizeMb, bool* sizeLimitPassed);
    // Closes the file with its index; false when none was open.
    bool Stop();

    bool IsRecording() const { return m_recording.load(); }

private:
    std::mutex m_guard; // held by Start(), AddFrame() and the teardown in Stop()
    std::atomic<bool> m_recording{false};
    std::unique_ptr<TVideoRecording> m_file;
    std::int64_t m_bytesSinceEvent = 0;
};
