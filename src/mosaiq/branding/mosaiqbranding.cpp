// Writes a branding file for mosaiq: a splash picture drawn here, the given
// character set and the texts of a UTF-8 list, one record per line.
//   mosaiqbranding TEXTS CHARSET OUTPUT

#include "mosaiq/texts/brandingfile.h"

#include "platform/file/regularfile.h"
#include "platform/file/replacefile.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cstdio>

namespace mosaiq {
namespace {

// A night-blue field with a 2 x 2 wall of pictures and a camera lens: the
// product's look without any text, which would need the font system here.
QImage SplashPicture() {
    QImage picture(TBrandingFile::PictureWidth, TBrandingFile::PictureHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, picture.width(), picture.height());
    sky.setColorAt(0, QColor(12, 30, 72));
    sky.setColorAt(1, QColor(24, 88, 150));
    painter.fillRect(picture.rect(), sky);

    const QColor tiles[] = {QColor(70, 140, 90), QColor(150, 120, 60), QColor(60, 110, 160), QColor(130, 70, 110)};
    for (int index = 0; index < 4; ++index) {
        const QRect tile(330 + (index % 2) * 124, 36 + (index / 2) * 94, 116, 86);
        painter.fillRect(tile, tiles[index]);
        painter.setPen(QPen(QColor(230, 236, 245), 2));
        painter.drawRect(tile);
    }

    QRadialGradient lens(QPointF(150, 128), 90);
    lens.setColorAt(0, QColor(150, 200, 255));
    lens.setColorAt(0.35, QColor(30, 60, 110));
    lens.setColorAt(1, QColor(5, 10, 25));
    painter.setPen(QPen(QColor(200, 210, 225), 6));
    painter.setBrush(lens);
    painter.drawEllipse(QPointF(150, 128), 90, 90);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 170));
    painter.drawEllipse(QPointF(122, 98), 16, 12);
    return picture;
}

// The texts of a branding file stay far below this.
constexpr qint64 MaxTextsBytes = 1024 * 1024;

QStringList ReadTexts(const QString& path) {
    std::optional<platform::file::RegularFile> file = platform::file::RegularFile::openForReading(path, nullptr);
    const std::optional<QByteArray> bytes = file ? file->readAll(MaxTextsBytes, nullptr) : std::nullopt;
    if (!bytes)
        return {};
    QStringList lines = QString::fromUtf8(*bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace
} // namespace mosaiq

int main(int argc, char** argv) {
    using namespace mosaiq;
    if (argc != 4) {
        std::fprintf(stderr, "usage: mosaiqbranding TEXTS CHARSET OUTPUT\n");
        return 2;
    }
    bool charsetValid = false;
    TBrandingFile branding;
    branding.Picture = SplashPicture();
    branding.Charset = QString::fromLocal8Bit(argv[2]).toInt(&charsetValid);
    branding.Texts = ReadTexts(QString::fromLocal8Bit(argv[1]));
    if (!charsetValid || branding.Charset < 0 || branding.Charset > 255 || branding.Texts.isEmpty()) {
        std::fprintf(stderr, "mosaiqbranding: no texts in %s, or a character set outside 0 to 255\n", argv[1]);
        return 1;
    }
    const std::optional<QByteArray> bytes = branding.ToBytes();
    if (!bytes) {
        std::fprintf(stderr, "mosaiqbranding: the splash picture has the wrong size\n");
        return 1;
    }
    platform::file::ReplaceOptions options;
    options.mode = 0644;
    const platform::file::ReplaceResult written =
        platform::file::replaceFile(QString::fromLocal8Bit(argv[3]), *bytes, options);
    if (!written.ok()) {
        std::fprintf(stderr, "mosaiqbranding: %s\n", qPrintable(written.reason));
        return 1;
    }
    return 0;
}
