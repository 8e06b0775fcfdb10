#include "unilet/app/speedline.h"

#include <charconv>

namespace unilet {

namespace {

constexpr int MaxDecimals = 9;
constexpr int FallbackDecimals = 3;
constexpr double BytesPerKilobyte = 1024.0;

} // namespace

QString FormatFixed(double number, int decimals) {
    if (decimals < 0 || decimals > MaxDecimals)
        decimals = FallbackDecimals;
    // A right-aligned field stripped of its blanks is the number alone: a longer number is never cut. Written
    // without the process's locale, as the line is English whatever the desktop's language.
    char text[400];
    const std::to_chars_result written =
        std::to_chars(std::begin(text), std::end(text), number, std::chars_format::fixed, decimals);
    if (written.ec != std::errc())
        return QString();
    return QString::fromLatin1(text, written.ptr - std::begin(text));
}

TSpeedSample TSpeedSample::Between(qint32 lastBytes, qint32 lastFrames, qint32 bytesNow, qint32 framesNow) {
    TSpeedSample sample;
    sample.ByteDifference = quint32(bytesNow) - quint32(lastBytes);
    sample.FrameDifference = quint32(framesNow) - quint32(lastFrames);
    sample.TotalFrames = quint32(framesNow);
    sample.TotalBytes = quint32(bytesNow);
    return sample;
}

QString BuildSpeedLine(const TSpeedSample& sample) {
    const float rate = float(sample.ByteDifference) * 8.0f / 1024.0f;
    double amount = double(sample.TotalBytes) / BytesPerKilobyte;
    QString unit = QStringLiteral(" KB");
    if (amount > BytesPerKilobyte) {
        amount /= BytesPerKilobyte;
        unit = QStringLiteral(" MB");
    }
    return FormatFixed(rate, 2) + QStringLiteral(" kbit/sec,") + QString::number(sample.FrameDifference) +
           QStringLiteral(" fps,Frame:") + QString::number(sample.TotalFrames) + QStringLiteral(",Bytes:") +
           FormatFixed(amount, 2) + unit;
}

} // namespace unilet
