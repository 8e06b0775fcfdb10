#pragma once

#include "platform/video/record/videofilewriter.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform::video {
class VideoCompressor;
} // namespace platform::video

// The measuring panel's AVI recording: the list of installed compressors
// to choose from, and one file at a time written a frame per pass, either
// uncompressed or through the chosen compressor.
//
// Threads: everything runs on the main thread but AddFrame(), which the
// frame thread calls, and Recording(), which any thread may ask. Start,
// AddFrame and Stop meet under the file writer's guard, so Stop waits for a
// frame being written and the file is closed whole.
class TDSVideoRecorder {
public:
    TDSVideoRecorder();
    ~TDSVideoRecorder();
    TDSVideoRecorder(const TDSVideoRecorder&) = delete;
    TDSVideoRecorder& operator=(const TDSVideoRecorder&) = delete;

    // "None" and the installed video compressors; a slot keeps its compressor
    // only when it takes frames of the size given.
    void RefreshCompressList(int frameWidth, int frameHeight);
    void ClearCompressList();
    const QStringList& CompressList() const { return m_compressList; }
    int CurrentCompressIndex() const { return m_currentCompressIndex; }
    // Kept within the list.
    void SetCurrentCompressIndex(int value);
    QString CompressName(int index) const;
    bool HasConfigureBox() const { return m_hasConfigureBox; }
    bool HasAboutBox() const { return m_hasAboutBox; }
    int FrameRate() const { return m_frameRate; }
    void SetFrameRate(int value) { m_frameRate = value; }

    bool Recording() const { return m_file.isOpen(); }
    // False while recording, for a rate outside 1 to 1000 (no stream has it) or a file that cannot be made.
    bool Start(const QString& fileName, int width, int height);
    // Frame thread: one bottom-up BGR frame; false when none records or the frame is of another size.
    bool AddFrame(const unsigned char* frame, int width, int height);
    void Stop();

private:
    QStringList m_compressList;
    QStringList m_compressHandlers;                                                     // handler of entry i + 1
    std::vector<std::unique_ptr<platform::video::VideoCompressor>> m_compressorHandles; // slot i - 1, may be null
    int m_currentCompressIndex = 0;
    bool m_hasConfigureBox = false;
    bool m_hasAboutBox = false;
    int m_frameRate = 10;

    platform::video::VideoFileWriter m_file;
};
