/*
 * Makes small AVI files with the ffmpeg program and derives altered copies of them. The two
 * generators only build an argument list and share runFfmpeg, which alone fills in error. The
 * copying functions work on the raw bytes and report failure by an empty string alone. They empty
 * the target before they read the source, so the two paths must name different files, and a failed
 * copy can leave an empty target behind.
 */
#include "support/testavi.h"
#include "support/deadline.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace {

QString runFfmpeg(const QStringList& arguments, const QString& path, QString* error) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    // The wait also fails when the program could not be started, so a missing ffmpeg ends here as
    // well; its own messages are added because errorString() does not carry them.
    if (!ffmpeg.waitForFinished(testsupport::deadlineMs(60000)) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("ffmpeg failed: %1 %2")
                         .arg(ffmpeg.errorString(), QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
        return QString();
    }
    return path;
}

} // namespace

QString writeTestAvi(const QString& folder, const QString& name, double seconds, bool withSound, QString* error) {
    const QString path = QDir(folder).filePath(name);
    // ffmpeg applies options to the next file named, so each -f lavfi must stand before its -i.
    // The -y overwrites an existing file without asking.
    QStringList arguments{QStringLiteral("-v"),
                          QStringLiteral("error"),
                          QStringLiteral("-y"),
                          QStringLiteral("-f"),
                          QStringLiteral("lavfi"),
                          QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=176x144:rate=25")};
    if (withSound)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("sine=frequency=440:sample_rate=8000");
    // The generated sources have no end of their own; -t, given after the inputs, limits the
    // output. One second gives 25 pictures.
    arguments << QStringLiteral("-t") << QString::number(seconds) << QStringLiteral("-c:v")
              << QStringLiteral("msmpeg4v2") << QStringLiteral("-vtag") << QStringLiteral("MP42");
    if (withSound)
        arguments << QStringLiteral("-c:a") << QStringLiteral("pcm_s16le");
    arguments << path;
    return runFfmpeg(arguments, path, error);
}

QString writeMjpegAvi(const QString& folder, const QString& name, QSize size, double seconds, QString* error) {
    const QString path = QDir(folder).filePath(name);
    return runFfmpeg({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=gray:size=%1x%2:rate=25").arg(size.width()).arg(size.height()),
                      QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("mjpeg"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuvj420p"), path},
                     path, error);
}

QString writeAviCopyWithFields(const QString& source, const QString& target, const char* chunkId,
                               const QList<QPair<int, quint32>>& fields) {
    QFile in(source), out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray bytes = in.readAll();
    // This is a plain byte search, so the first place where the id's letters occur is taken as the
    // chunk.
    const qsizetype chunk = bytes.indexOf(chunkId);
    if (chunk < 0)
        return QString();
    for (const auto& [offset, value] : fields) {
        // A chunk's data starts after its 4-byte id and 4-byte length: offset 4 in a chunk found
        // at 100 writes bytes 112 to 115. A field that would pass the end of the file fails the
        // copy.
        const qsizetype at = chunk + 8 + offset;
        if (at + 4 > bytes.size())
            return QString();
        qToLittleEndian<quint32>(value, bytes.data() + at);
    }
    return out.write(bytes) == bytes.size() ? target : QString();
}

QString writeAviCopyWithBlankPictures(const QString& source, const QString& target, int count) {
    QFile in(source), out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray bytes = in.readAll();
    // The index repeats the picture ids in its entries, so the search must stop before it. Without
    // an index no picture is blanked, and any count above 0 fails.
    const qsizetype index = bytes.lastIndexOf("idx1");
    int blanked = 0;
    // The pictures' chunks, between the list "movi" and the index (the headers name "00dc" too).
    for (qsizetype at = bytes.indexOf("00dc", bytes.indexOf("movi")); at >= 0 && at < index && blanked < count;
         at = bytes.indexOf("00dc", at + 8)) {
        const quint32 length = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (at + 8 + qsizetype(length) > bytes.size())
            return QString();
        // The zeros take exactly the room of the old data, so the chunk's length and the positions
        // in the index still hold.
        bytes.replace(at + 8, length, QByteArray(length, '\0'));
        ++blanked;
    }
    if (blanked < count)
        return QString();
    return out.write(bytes) == bytes.size() ? target : QString();
}

QString writeTruncatedCopy(const QString& source, const QString& target, qint64 sizeBytes) {
    QFile in(source), out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    // A size beyond the end of the source copies the whole file.
    out.write(in.read(sizeBytes));
    return target;
}
