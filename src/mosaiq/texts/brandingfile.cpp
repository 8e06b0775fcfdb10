/*
 * Converts a TBrandingFile to and from its byte layout. Load takes the fields strictly in sequence
 * through TExactReader and checks each one before relying on it, so the first bad or incomplete
 * field ends the reading with a reason. ToBytes appends the same fields in the same order; a
 * change to one side needs the same change in the other and a new Version. Texts are Unicode in
 * memory and code page 936 in the file.
 */
#include "mosaiq/texts/brandingfile.h"

#include "mosaiq/texts/texttable.h"
#include "platform/file/regularfile.h"
#include "platform/text/codepage936.h"

#include <QtEndian>

#include <cerrno>
#include <unistd.h>

namespace mosaiq {

namespace {

constexpr char Magic[] = "VTRES";
// Leaves out the terminating zero that the array Magic also holds.
constexpr qsizetype MagicSize = 5;
constexpr qint32 Version = 1;

// A regular file read in exact pieces: a read that the file cannot fill fails
// instead of returning less, so a truncated file is refused at the first
// field it lacks.
class TExactReader {
public:
    // Opened without waiting, so that a FIFO or device placed under the name
    // cannot hold the start-up; only a regular file is read.
    TExactReader(const QString& path, QString* reason)
        : FFile(platform::file::RegularFile::openForReading(path, reason)) {}

    // Must be true before Read or ReadInt32 is called, since both go through FFile without
    // checking it.
    bool IsOpen() const { return FFile.has_value(); }

    // read() may deliver less than asked, so the loop continues until size is used up and retries
    // when a signal interrupts it. End of file or an error gives false, with into perhaps partly
    // filled. A size of 0 succeeds without reading, which an empty text relies on.
    bool Read(char* into, qsizetype size) {
        while (size > 0) {
            const ssize_t got = ::read(FFile->descriptor(), into, static_cast<size_t>(size));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            into += got;
            size -= got;
        }
        return true;
    }

    std::optional<qint32> ReadInt32() {
        char bytes[4];
        if (!Read(bytes, sizeof bytes))
            return std::nullopt;
        return qFromLittleEndian<qint32>(bytes);
    }

private:
    std::optional<platform::file::RegularFile> FFile;
};

void AppendInt32(QByteArray& bytes, qint32 value) {
    char little[4];
    qToLittleEndian(value, little);
    bytes.append(little, sizeof little);
}

} // namespace

std::optional<TBrandingFile> TBrandingFile::Load(const QString& path, QString* reason) {
    TExactReader file(path, reason);
    if (!file.IsOpen())
        return std::nullopt;
    // Writes through reason unchecked, so callers of Load must pass a valid pointer.
    const auto refuse = [reason](const QString& why) {
        *reason = why;
        return std::nullopt;
    };

    char magic[MagicSize];
    if (!file.Read(magic, MagicSize) || QByteArrayView(magic, MagicSize) != QByteArrayView(Magic, MagicSize))
        return refuse(QStringLiteral("no branding file magic"));
    const std::optional<qint32> version = file.ReadInt32();
    // An empty optional also compares unequal to Version, so this one test covers both a missing
    // and a different version; the message tells them apart.
    if (version != Version)
        return refuse(version ? QStringLiteral("version %1 is not 1").arg(*version) : QStringLiteral("no version"));
    const std::optional<qint32> width = file.ReadInt32();
    // The height is read only after the right width; otherwise it stays empty and the next test
    // refuses both cases.
    const std::optional<qint32> height = width == PictureWidth ? file.ReadInt32() : std::nullopt;
    if (height != PictureHeight)
        return refuse(QStringLiteral("the picture is not %1 x %2").arg(PictureWidth).arg(PictureHeight));

    TBrandingFile branding;
    branding.Picture = QImage(PictureWidth, PictureHeight, QImage::Format_BGR888);
    for (int row = 0; row < PictureHeight; ++row) {
        // Format_BGR888 holds its bytes in the file's order, so a row's 1800 bytes go straight
        // into the image. Going by scan line keeps the code independent of QImage's row alignment.
        if (!file.Read(reinterpret_cast<char*>(branding.Picture.scanLine(row)), qsizetype{PictureWidth} * 3))
            return refuse(QStringLiteral("the picture ends at row %1").arg(row));
    }
    char charset = 0;
    if (!file.Read(&charset, 1))
        return refuse(QStringLiteral("no character set"));
    // Where char is signed, a set such as 134 would otherwise become -122.
    branding.Charset = static_cast<unsigned char>(charset);
    const std::optional<qint32> count = file.ReadInt32();
    if (!count)
        return refuse(QStringLiteral("no text count"));

    // The table's size bounds the loop however large the stored count is; a negative count gives
    // no texts.
    for (qint32 record = 0; record < *count && record < TTextTable::Count; ++record) {
        const std::optional<qint32> length = file.ReadInt32();
        // Checked before the buffer is allocated, so a damaged length cannot ask for more than
        // MaxTextBytes.
        if (!length || *length < 0 || *length > MaxTextBytes)
            return refuse(length ? QStringLiteral("text %1 has length %2").arg(record).arg(*length)
                                 : QStringLiteral("the file ends before text %1").arg(record));
        QByteArray text(*length, Qt::Uninitialized);
        if (!file.Read(text.data(), *length))
            return refuse(QStringLiteral("the file ends inside text %1").arg(record));
        // All of the record's bytes are already consumed, so the next record starts in the right
        // place: with length 6 and a zero at index 2, two bytes are kept and six are passed.
        const qsizetype end = text.indexOf('\0');
        branding.Texts.append(platform::text::fromCodePage936(end < 0 ? text : text.left(end)));
    }
    return branding;
}

std::optional<QByteArray> TBrandingFile::ToBytes() const {
    if (Picture.width() != PictureWidth || Picture.height() != PictureHeight)
        return std::nullopt;
    const QImage rows = Picture.convertToFormat(QImage::Format_BGR888);
    QByteArray bytes(Magic, MagicSize);
    AppendInt32(bytes, Version);
    AppendInt32(bytes, PictureWidth);
    AppendInt32(bytes, PictureHeight);
    for (int row = 0; row < PictureHeight; ++row)
        bytes.append(reinterpret_cast<const char*>(rows.constScanLine(row)), qsizetype{PictureWidth} * 3);
    // Only one byte is stored, so Charset must be 0 to 255 to come back unchanged from Load.
    bytes.append(static_cast<char>(Charset));
    AppendInt32(bytes, static_cast<qint32>(Texts.size()));
    for (const QString& text : Texts) {
        const QByteArray encoded = platform::text::toCodePage936(text);
        // The limit counts encoded bytes, not characters: 1023 Chinese characters of two bytes
        // each fit with 2046, 1024 do not.
        if (encoded.size() > MaxTextBytes)
            return std::nullopt;
        AppendInt32(bytes, static_cast<qint32>(encoded.size()));
        bytes.append(encoded);
    }
    return bytes;
}

} // namespace mosaiq
