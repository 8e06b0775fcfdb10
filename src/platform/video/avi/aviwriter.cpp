/*
 * Streams frames to disk behind headers whose sizes are still provisional, and keeps one index
 * entry per frame in memory until the file is closed. Opening writes the headers, each frame is
 * appended at endPosition, and closing appends the index there and then goes back to patch the
 * header fields. endPosition moves past a frame only when its whole chunk is written, so after a
 * failure it still marks the end of the good data. Each size check counts the index to come, which
 * also keeps the offsets and sizes within their 32-bit fields.
 */
#include "platform/video/avi/aviwriter.h"

#include "platform/file/filesizelimit.h"
#include "platform/file/regularfile.h"

#include <QtEndian>

#include <cmath>

namespace platform::video {

namespace {

constexpr quint32 hasIndexFlag = 0x10;      // main header: the file ends with 'idx1'
constexpr quint32 keyFrameIndexFlag = 0x10; // index entry: the frame decodes on its own
constexpr qint64 chunkHeaderBytes = 8;
constexpr qint64 indexEntryBytes = 16;
constexpr std::size_t reservedIndexEntries = 25 * 60 * 10; // ten minutes at 25 frames per second

// Offsets of the fields that close() fills in.
constexpr qint64 riffSizePosition = 4;
constexpr qint64 mainFlagsPosition = 44;
constexpr qint64 totalFramesPosition = 48;
constexpr qint64 mainSuggestedBufferPosition = 60;
constexpr qint64 streamLengthPosition = 140;

// RIFF chunks start at even offsets: 5 bytes take 6 in the file, 6 take 6. The chunk's own size
// field still holds the unpadded 5.
constexpr qint64 padded(qint64 sizeBytes) {
    return sizeBytes + (sizeBytes & 1);
}

// Appends little-endian fields to the header block and remembers where the
// fields that close() fills in ended up.
class HeaderBuilder {
public:
    void fourCC(const FourCC& code) { bytes.append(code.data(), 4); }
    void fourCC(const char (&text)[5]) { bytes.append(text, 4); }
    void u32(quint32 value) {
        char le[4];
        qToLittleEndian(value, le);
        bytes.append(le, 4);
    }
    void u16(quint16 value) {
        char le[2];
        qToLittleEndian(value, le);
        bytes.append(le, 2);
    }
    qint64 position() const { return bytes.size(); }
    QByteArray bytes;
};

} // namespace

// A larger limit is cut to what 32-bit RIFF sizes can express; the casts to quint32 further down
// rely on this.
AviWriter::AviWriter(qint64 fileSizeLimitBytes) : fileSizeLimit(qMin(fileSizeLimitBytes, maxFileSizeBytes)) {}

// The result of close() is lost here, so a caller that must know whether the file was completed
// calls close() itself first.
AviWriter::~AviWriter() {
    close();
}

bool AviWriter::open(const QString& path, const AviStreamHeader& header, const QByteArray& format) {
    if (file.isOpen())
        return fail(QStringLiteral("a file is already open"));
    // The index outlives close(), so frameCount() still answers for the finished file; it starts
    // again from nothing here.
    index.clear();
    index.reserve(reservedIndexEntries);
    largestFrameBytes = 0;
    written = 0;
    lastError.clear();
    platform::file::ignoreFileSizeSignal();
    openLimit = qMin(fileSizeLimit, platform::file::processFileSizeLimit().value_or(fileSizeLimit));
    QString reason;
    std::optional<platform::file::RegularFile> created = platform::file::RegularFile::openForWriting(path, &reason);
    if (!created)
        return fail(QStringLiteral("cannot create %1: %2").arg(path, reason));
    // Unbuffered, so a full disk shows in the write that hits it and not in a later flush. The
    // descriptor passes from created to file, which closes it.
    if (!file.open(created->release(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return fail(QStringLiteral("cannot create %1: %2").arg(path, file.errorString()));
    filePath = path;
    streamHeader = header;
    if (!writeHeaders(header, format)) {
        // Closed directly, because close() would append an index and patch headers that may not be
        // on disk.
        file.close();
        return false;
    }
    return true;
}

bool AviWriter::setFormat(const QByteArray& format) {
    if (!file.isOpen())
        return fail(QStringLiteral("no file is open"));
    // A format of another length moves the 'movi' list and everything behind it, so frames already
    // written would be overwritten or misplaced.
    if (frameCount() > 0)
        return fail(QStringLiteral("the format is fixed once a frame is written"));
    return writeHeaders(streamHeader, format);
}

bool AviWriter::writeHeaders(const AviStreamHeader& header, const QByteArray& format) {
    // Scale 1 and rate 25 give 40000, scale 1001 and rate 30000 give 33367. A rate of 0 is stored
    // as 0 instead of being divided by.
    const quint32 microsecondsPerFrame =
        header.rate == 0 ? 0 : quint32(std::llround(1e6 * double(header.scale) / double(header.rate)));
    // List lengths here include their own 8-byte header, which is taken off when they are stored.
    // A 40-byte format gives a formatChunk of 48, strlList 124 and hdrlList 200, so the 'movi'
    // list starts at 12 + 200 = 212.
    const qint64 formatChunk = chunkHeaderBytes + padded(format.size());
    const qint64 strlList = 12 + chunkHeaderBytes + 56 + formatChunk;
    const qint64 hdrlList = 12 + chunkHeaderBytes + 56 + strlList;

    HeaderBuilder h;
    h.fourCC("RIFF");
    h.u32(0); // riff size, at close
    h.fourCC("AVI ");
    h.fourCC("LIST");
    h.u32(quint32(hdrlList - chunkHeaderBytes));
    h.fourCC("hdrl");
    h.fourCC("avih");
    h.u32(56);
    h.u32(microsecondsPerFrame);
    h.u32(0); // max bytes per second: unknown
    h.u32(0); // padding granularity
    h.u32(hasIndexFlag);
    Q_ASSERT(h.position() == totalFramesPosition);
    h.u32(0); // total frames, at close
    h.u32(header.initialFrames);
    h.u32(1); // streams
    Q_ASSERT(h.position() == mainSuggestedBufferPosition);
    h.u32(0); // suggested buffer size, at close
    h.u32(quint32(qint32(header.right) - header.left));
    h.u32(quint32(qint32(header.bottom) - header.top));
    for (int i = 0; i < 4; ++i)
        h.u32(0);
    h.fourCC("LIST");
    h.u32(quint32(strlList - chunkHeaderBytes));
    h.fourCC("strl");
    h.fourCC("strh");
    h.u32(56);
    h.fourCC(header.type);
    h.fourCC(header.handler);
    h.u32(header.flags);
    h.u16(header.priority);
    h.u16(header.language);
    h.u32(header.initialFrames);
    h.u32(header.scale);
    h.u32(header.rate);
    h.u32(header.start);
    Q_ASSERT(h.position() == streamLengthPosition);
    h.u32(0); // length in frames, at close
    h.u32(header.suggestedBufferSize);
    h.u32(header.quality);
    h.u32(header.sampleSize);
    h.u16(quint16(header.left));
    h.u16(quint16(header.top));
    h.u16(quint16(header.right));
    h.u16(quint16(header.bottom));
    h.fourCC("strf");
    h.u32(quint32(format.size()));
    h.bytes.append(format);
    if (format.size() & 1)
        h.bytes.append('\0');
    // Remembered because it depends on the format's length; the fields before the format have
    // constant offsets.
    moviListPosition = h.position();
    h.fourCC("LIST");
    h.u32(4); // movi size, at close
    h.fourCC("movi");

    // With a 40-byte format this is 224, where the first frame goes. The resize below drops what a
    // longer earlier format left behind, and the file position stays here, since writeFrame() does
    // not seek before it writes.
    endPosition = h.position();
    if (endPosition + chunkHeaderBytes > openLimit)
        return fail(QStringLiteral("the headers alone exceed the file size limit"));
    // The headers may be written again, with another format, before the first frame.
    if (!file.seek(0) || !writeAll(h.bytes.constData(), h.bytes.size()) || !file.resize(endPosition))
        return fail(QStringLiteral("cannot write the headers of %1: %2").arg(filePath, file.errorString()));
    written = endPosition;
    return true;
}

bool AviWriter::writeFrame(const void* data, qint64 sizeBytes, bool keyFrame) {
    if (!file.isOpen())
        return fail(QStringLiteral("no file is open"));
    if (sizeBytes < 0 || (sizeBytes > 0 && !data))
        return fail(QStringLiteral("no frame data"));
    const qint64 frameEnd = endPosition + chunkHeaderBytes + padded(sizeBytes);
    // Room for the index, this frame's entry included, is set aside before anything is written.
    // With endPosition 224 and no frames yet, 5 bytes of data end at 224 + 8 + 6 = 238 and need
    // 238 + 8 + 16 = 262 in all.
    const qint64 finalSize = frameEnd + chunkHeaderBytes + indexEntryBytes * (frameCount() + 1);
    if (finalSize > openLimit)
        return fail(QStringLiteral("the frame would take the file past %1 bytes").arg(openLimit));

    char chunkHeader[chunkHeaderBytes] = {'0', '0', 'd', 'c'};
    qToLittleEndian(quint32(sizeBytes), chunkHeader + 4);
    const char pad = 0;
    if (!writeAll(chunkHeader, chunkHeaderBytes) || !writeAll(data, sizeBytes) ||
        ((sizeBytes & 1) && !writeAll(&pad, 1))) {
        // Taken before the seek, which may reset the file's error text.
        const QString reason = file.errorString();
        // Later frames overwrite the partial chunk; close() cuts what is left.
        file.seek(endPosition);
        return fail(QStringLiteral("cannot write a frame to %1: %2").arg(filePath, reason));
    }
    // Index offsets count from the 'movi' list type.
    index.push_back(
        {keyFrame ? keyFrameIndexFlag : 0, quint32(endPosition - (moviListPosition + 8)), quint32(sizeBytes)});
    largestFrameBytes = qMax(largestFrameBytes, quint32(sizeBytes));
    endPosition = frameEnd;
    // endPosition belongs to the writing thread; written is the atomic copy that other threads
    // read.
    written = endPosition;
    return true;
}

bool AviWriter::close() {
    if (!file.isOpen())
        return true;
    // The index goes first because the sizes depend on whether it was stored: the RIFF size, and
    // the flag that announces it.
    const bool indexed = writeIndex();
    if (!indexed) {
        const QString reason = file.errorString();
        // What the failed write left behind is cut off; the sizes below describe the frames alone.
        file.resize(endPosition);
        fail(QStringLiteral("cannot write the index of %1 (%2); its %3 frames are kept without one")
                 .arg(filePath, reason)
                 .arg(frameCount()));
    }
    const qint64 fileEnd = indexed ? endPosition + chunkHeaderBytes + indexEntryBytes * frameCount() : endPosition;
    const bool sized = writeSizes(fileEnd, indexed);
    // Replaces the message about the index if both steps failed.
    if (!sized)
        fail(QStringLiteral("cannot finish %1: %2").arg(filePath, file.errorString()));
    file.close();
    written = fileEnd;
    return indexed && sized;
}

// Starts at endPosition, over anything a failed frame left there; the final resize cuts what
// reaches beyond the index.
bool AviWriter::writeIndex() {
    HeaderBuilder idx;
    idx.bytes.reserve(chunkHeaderBytes + indexEntryBytes * frameCount());
    idx.fourCC("idx1");
    idx.u32(quint32(indexEntryBytes * frameCount()));
    for (const IndexEntry& entry : index) {
        idx.fourCC("00dc");
        idx.u32(entry.flags);
        idx.u32(entry.offset);
        idx.u32(entry.sizeBytes);
    }
    return file.seek(endPosition) && writeAll(idx.bytes.constData(), idx.bytes.size()) &&
           file.resize(endPosition + idx.bytes.size());
}

// Every field lies in the headers, which are on disk already: these writes take no new space and pass where a
// full disk or a file-size limit stopped the index.
bool AviWriter::writeSizes(qint64 fileEnd, bool indexed) {
    return patch(riffSizePosition, quint32(fileEnd - chunkHeaderBytes)) &&
           patch(moviListPosition + 4, quint32(endPosition - (moviListPosition + chunkHeaderBytes))) &&
           patch(mainFlagsPosition, indexed ? hasIndexFlag : 0) && patch(totalFramesPosition, quint32(frameCount())) &&
           patch(mainSuggestedBufferPosition, largestFrameBytes) && patch(streamLengthPosition, quint32(frameCount()));
}

// A short write counts as a failure. An empty block succeeds without touching data, which may then
// be null.
bool AviWriter::writeAll(const void* data, qint64 sizeBytes) {
    return sizeBytes == 0 || file.write(static_cast<const char*>(data), sizeBytes) == sizeBytes;
}

// Moves the file position away from endPosition, so it is for use only after the last frame.
bool AviWriter::patch(qint64 position, quint32 value) {
    char le[4];
    qToLittleEndian(value, le);
    return file.seek(position) && writeAll(le, 4);
}

bool AviWriter::fail(const QString& what) {
    lastError = what;
    return false;
}

} // namespace platform::video
