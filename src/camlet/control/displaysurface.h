#pragma once

#include <QImage>
#include <QSize>

#include <optional>

class QWidget;

// Where the display panel's staging surface comes from: a picture in the pixel
// format of the screen that shows the panel. Main thread only.
class TDisplaySurfaceFactory {
public:
    virtual ~TDisplaySurfaceFactory() = default;
    // The format pictures are staged in; nothing when no screen shows the panel.
    virtual std::optional<QImage::Format> DisplayFormat(const QWidget& panel) = 0;
    // A surface of that size and format, black; a null image when it cannot be made.
    virtual QImage CreateSurface(QSize size, QImage::Format format) = 0;
};

// Stages pictures as the panel's screen holds them: 15-bit and 16-bit screens
// in their 5-5-5 and 5-6-5 layouts, every other depth in 32 bits.
class TScreenSurfaceFactory final : public TDisplaySurfaceFactory {
public:
    std::optional<QImage::Format> DisplayFormat(const QWidget& panel) override;
    QImage CreateSurface(QSize size, QImage::Format format) override;
};
