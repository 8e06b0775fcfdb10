#pragma once

#include "platform/video/avi/avistreamheader.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <vector>

namespace platform::video {

// Writes a RIFF AVI 1.0 file with one stream: 'hdrl' (main header, then the
// stream header and format exactly as given), 'movi' with one '00dc' chunk per
// frame, and an 'idx1' index marking key frames. The sizes and frame counts in
// the headers are filled in by close().
//
// A file cut short (disk full, the process's file-size limit) still plays: a
// failed frame leaves the frames before it intact, and when the index cannot
// be written, close() still fills in the sizes and counts of the frames on
// disk and marks the file as one without an index, which players read from
// start to end. The process's file-size limit counts as a limit of the writer,
// so a frame that would leave no room for the index is refused instead; and
// SIGXFSZ, left at its default, is ignored, so that crossing such a limit
// fails the write rather than ending the process.
//
// Threads: open() and close() run on the owner's thread; writeFrame() may run
// on another thread (the recording thread) between them, but never at the same
// time as open() or close(). bytesWritten() may be read from any thread;
// errorString() belongs to the thread whose call failed. Every call blocks only
// on the file's own writes.
class AviWriter {
public:
    // RIFF sizes are 32-bit; a file never grows past this.
    static constexpr qint64 maxFileSizeBytes = 0xFFFFFFFFLL;

    explicit AviWriter(qint64 fileSizeLimitBytes = maxFileSizeBytes);
    ~AviWriter(); // closes an open file
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Creates (or empties) the file and writes the headers. False, with
    // errorString() set, when the path names no regular file, the file cannot
    // be created or written, or a file is already open.
    bool open(const QString& path, const AviStreamHeader& header, const QByteArray& format);

    // Replaces the stream format given to open(), for writers that learn it
    // only when the first frame is encoded. False once a frame is written.
    bool setFormat(const QByteArray& format);

    // Appends one frame. False, with errorString() set, when no file is open,
    // when the frame would take the file past its size limit, or when writing
    // fails; the file then stays as it was before the call and the next frame
    // may be written.
    bool writeFrame(const void* data, qint64 sizeBytes, bool keyFrame);

    // Writes the index and the final sizes and closes the file. False, with
    // errorString() set, when the file could not be completed: the index is
    // then missing, but the sizes and counts are written whenever the file
    // still takes them. Does nothing, and returns true, when no file is open.
    bool close();

    bool isOpen() const { return file.isOpen(); }
    qint64 frameCount() const { return qint64(index.size()); }
    // Bytes in the file so far, headers included; the file's size after close().
    qint64 bytesWritten() const { return written.load(); }
    QString errorString() const { return lastError; }

private:
    struct IndexEntry {
        quint32 flags;
        quint32 offset;
        quint32 sizeBytes;
    };

    bool writeHeaders(const AviStreamHeader& header, const QByteArray& format);
    bool writeIndex();
    bool writeSizes(qint64 fileEnd, bool indexed);
    bool writeAll(const void* data, qint64 sizeBytes);
    bool patch(qint64 position, quint32 value);
    bool fail(const QString& what);

    const qint64 fileSizeLimit;
    qint64 openLimit = 0; // fileSizeLimit with the process's own limit folded in
    QFile file;
    QString filePath;
    QString lastError;
    AviStreamHeader streamHeader;
    qint64 moviListPosition = 0;
    qint64 endPosition = 0; // end of the last complete chunk
    quint32 largestFrameBytes = 0;
    std::vector<IndexEntry> index;
    std::atomic<qint64> written{0};
};

} // namespace platform::video
