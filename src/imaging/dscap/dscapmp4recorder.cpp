/*
 * Keeps at most one AVI recording open and feeds coded frames into it. Start() raises the
 * recording flag only after the file has opened, and Stop() lowers it before closing. AddFrame()
 * needs both the flag and the file, so a late frame is refused.
 */
#include "imaging/dscap/dscapmp4recorder.h"

#include "camlet/media/videorecording.h"

#include <optional>

TDScapMp4Recorder::TDScapMp4Recorder() = default;

TDScapMp4Recorder::~TDScapMp4Recorder() {
    Stop();
}

bool TDScapMp4Recorder::Start(const QString& file, int width, int height) {
    std::lock_guard lock(m_guard);
    if (m_file)
        return false;
    QString error;
    m_file = TVideoRecording::Open(file, width, height, error);
    if (!m_file) {
        qWarning("MPEG-4 recording not started: %s", qUtf8Printable(error));
        return false;
    }
    m_bytesSinceEvent = 0;
    m_recording = true;
    return true;
}

bool TDScapMp4Recorder::AddFrame(const unsigned char* frame, int length, int maxFileSizeMb, bool* sizeLimitPassed) {
    if (sizeLimitPassed)
        *sizeLimitPassed = false;
    std::lock_guard lock(m_guard);
    if (!m_recording.load() || !m_file)
        return false;
    const std::optional<int> encoded = m_file->WriteRecordFrame(frame, length);
    if (!encoded)
        return false;
    m_bytesSinceEvent += *encoded;
    // The limit itself still passes: at 1 MB, 1,048,576 coded bytes report nothing and one more
    // does. The excess is dropped, not carried into the next count.
    if (m_bytesSinceEvent > std::int64_t(maxFileSizeMb) * BytesPerMegabyte) {
        m_bytesSinceEvent = 0;
        if (sizeLimitPassed)
            *sizeLimitPassed = true;
    }
    return true;
}

bool TDScapMp4Recorder::Stop() {
    // Lowered before waiting for the guard, so a frame that gets the guard first is refused.
    m_recording = false;
    std::lock_guard lock(m_guard);
    if (!m_file)
        return false;
    QString error;
    if (!m_file->Close(error))
        qWarning("MPEG-4 recording not completed: %s", qUtf8Printable(error));
    m_file.reset();
    return true;
}
