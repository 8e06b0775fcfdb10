// A branding file as mosaiq reads it at start: the file loaded, its texts put
// into the text table, and the table's demonstration points read into host
// rows with their ports. The splash picture (600 x 256 pixels, 460,800 bytes)
// is no parser input and would make every mutation slow, so the input is the
// file without it: when the header names the picture's size, the target puts
// a picture of that size after the header and the rest of the input after it.

#include "fuzzsupport.h"
#include "mosaiq/texts/brandingfile.h"
#include "mosaiq/texts/demopointrows.h"
#include "mosaiq/texts/texttable.h"
#include "desktop/settings/hostentry.h"

#include <QtEndian>

using namespace mosaiq;

namespace {

// Magic, version, width and height.
constexpr qsizetype HeaderBytes = 5 + 3 * 4;

QString brandingPath;

QByteArray fileOf(const QByteArray& input) {
    if (input.size() < HeaderBytes)
        return input;
    const qint32 width = qFromLittleEndian<qint32>(input.constData() + HeaderBytes - 8);
    const qint32 height = qFromLittleEndian<qint32>(input.constData() + HeaderBytes - 4);
    if (width != TBrandingFile::PictureWidth || height != TBrandingFile::PictureHeight)
        return input;
    return input.left(HeaderBytes) + QByteArray(qsizetype(width) * height * 3, '\x40') + input.mid(HeaderBytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    brandingPath = fuzzsupport::privateFolder("branding") + QStringLiteral("/vtcM.obd");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        QFile file(brandingPath);
        const QByteArray bytes = fileOf(fuzzsupport::bytes(data, size));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
    }
    QString reason;
    const std::optional<TBrandingFile> branding = TBrandingFile::Load(brandingPath, &reason);
    if (!branding) {
        if (reason.isEmpty())
            std::abort();
        return 0;
    }
    if (branding->Picture.size() != QSize(TBrandingFile::PictureWidth, TBrandingFile::PictureHeight) ||
        branding->Texts.size() > TTextTable::Count)
        std::abort();
    TTextTable texts;
    texts.ApplyBranding(branding->Charset, branding->Texts);
    for (const THostEntry& entry : DemoPointRows(texts)) {
        HostTypeNumber(entry.TYPE);
        if (entry.SubItems().size() != 14)
            std::abort();
    }
    return 0;
}
