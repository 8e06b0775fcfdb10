#include "imaging/dscap/dscapmotionmasks.h"

#include <QFileInfo>

bool TDScapMotionMasks::Update(int index, const QString& file) {
    if (index < 0 || index >= Count || !QFileInfo(file).isFile())
        return false;
    QImage loaded(file);
    if (!loaded.isNull()) {
        // An 8-bit mask keeps its palette indexes; any other picture becomes grey levels, black staying 0.
        if (loaded.format() != QImage::Format_Indexed8)
            loaded = loaded.convertToFormat(QImage::Format_Grayscale8);
        // Cut or widened to the mask size, not scaled; the part added is 0, outside.
        loaded = loaded.copy(0, 0, LoadWidth, LoadHeight).mirrored(false, true);
    }
    std::lock_guard lock(m_guard);
    m_masks[std::size_t(index)] = loaded;
    return !loaded.isNull();
}

bool TDScapMotionMasks::stretchLocked(QImage& mask, int width, int height) {
    if (width < MinStretchWidth || width > MaxStretchWidth || height < MinStretchHeight || height > MaxStretchHeight)
        return false;
    // Nearest pixel, as a rectangle copy stretches; the format and its indexes stay.
    QImage stretched(width, height, mask.format());
    stretched.setColorTable(mask.colorTable());
    for (int row = 0; row < height; ++row) {
        const uchar* source = mask.constScanLine(int(qint64(row) * mask.height() / height));
        uchar* target = stretched.scanLine(row);
        for (int column = 0; column < width; ++column)
            target[column] = source[qint64(column) * mask.width() / width];
    }
    mask = stretched;
    return true;
}

bool TDScapMotionMasks::Stretch(int index, int width, int height) {
    std::lock_guard lock(m_guard);
    if (index < 0 || index >= Count || m_masks[std::size_t(index)].isNull())
        return false;
    return stretchLocked(m_masks[std::size_t(index)], width, height);
}

bool TDScapMotionMasks::IsLoaded(int index) const {
    std::lock_guard lock(m_guard);
    return index >= 0 && index < Count && !m_masks[std::size_t(index)].isNull();
}

QSize TDScapMotionMasks::Size(int index) const {
    std::lock_guard lock(m_guard);
    return index >= 0 && index < Count ? m_masks[std::size_t(index)].size() : QSize();
}
