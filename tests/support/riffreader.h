#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <optional>
#include <vector>

// Reads a RIFF file into its tree of chunks, checking that every size fits
// its parent, so tests can look at what a media reader does not show.
struct RiffChunk {
    QByteArray id;       // "RIFF", "LIST", "avih", "00dc", ...
    QByteArray listType; // "AVI ", "hdrl", "movi", ... for RIFF and LIST chunks
    qint64 offset = 0;   // of the chunk's id in the file
    quint32 sizeBytes = 0;
    QByteArray data; // payload of a chunk that is not a list
    std::vector<RiffChunk> children;

    // The first child whose id or list type is name, or null.
    const RiffChunk* child(const char* name) const {
        for (const RiffChunk& c : children)
            if (c.id == name || c.listType == name)
                return &c;
        return nullptr;
    }
    std::vector<const RiffChunk*> all(const char* id) const {
        std::vector<const RiffChunk*> found;
        for (const RiffChunk& c : children)
            if (c.id == id)
                found.push_back(&c);
        return found;
    }
    quint32 u32(int offset) const { return qFromLittleEndian<quint32>(data.constData() + offset); }
    quint16 u16(int offset) const { return qFromLittleEndian<quint16>(data.constData() + offset); }
};

namespace riffreader {

inline bool parseChildren(const QByteArray& file, qint64 begin, qint64 end, RiffChunk& parent, QString& error) {
    qint64 at = begin;
    while (at < end) {
        if (end - at < 8) {
            error = QStringLiteral("chunk header cut off at %1").arg(at);
            return false;
        }
        RiffChunk chunk;
        chunk.offset = at;
        chunk.id = file.mid(at, 4);
        chunk.sizeBytes = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qint64 dataBegin = at + 8;
        const qint64 dataEnd = dataBegin + chunk.sizeBytes;
        if (dataEnd > end) {
            error = QStringLiteral("chunk %1 at %2 runs past its parent").arg(QString::fromLatin1(chunk.id)).arg(at);
            return false;
        }
        if (chunk.id == "LIST") {
            if (chunk.sizeBytes < 4) {
                error = QStringLiteral("list at %1 without a type").arg(at);
                return false;
            }
            chunk.listType = file.mid(dataBegin, 4);
            if (!parseChildren(file, dataBegin + 4, dataEnd, chunk, error))
                return false;
        } else {
            chunk.data = file.mid(dataBegin, chunk.sizeBytes);
        }
        parent.children.push_back(std::move(chunk));
        at = dataEnd + (dataEnd & 1);
    }
    return true;
}

// The RIFF chunk at the start of the file; its size must cover the whole file.
inline std::optional<RiffChunk> parse(const QByteArray& file, QString& error) {
    if (file.size() < 12 || !file.startsWith("RIFF")) {
        error = QStringLiteral("no RIFF header");
        return std::nullopt;
    }
    RiffChunk riff;
    riff.id = "RIFF";
    riff.sizeBytes = qFromLittleEndian<quint32>(file.constData() + 4);
    riff.listType = file.mid(8, 4);
    if (qint64(riff.sizeBytes) + 8 != file.size()) {
        error = QStringLiteral("RIFF size %1 does not match the file size %2").arg(riff.sizeBytes).arg(file.size());
        return std::nullopt;
    }
    if (!parseChildren(file, 12, file.size(), riff, error))
        return std::nullopt;
    return riff;
}

} // namespace riffreader
