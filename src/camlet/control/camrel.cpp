#include "camlet/control/camrel.h"

#include "camlet/control/picturesource.h"

#include <QMetaObject>
#include <QPainter>

#include <utility>

TCamrel::TCamrel(QWidget* parent)
    : QWidget(parent), messageSink_(std::make_unique<TMessageBoxSink>()),
      surfaceFactory_(std::make_unique<TScreenSurfaceFactory>()) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TCamrel::~TCamrel() = default;

bool TCamrel::Init() {
    const bool ready = InitDD();
    if (!ready) {
        pendingMessages_ << QStringLiteral("InitDD error !");
    }
    ShowPendingMessages();
    return ready;
}

void TCamrel::ShowPendingMessages() {
    if (pendingMessages_.isEmpty()) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [sink = messageSink_, messages = std::exchange(pendingMessages_, {})] {
            for (const QString& message : messages) {
                sink->ShowMessage(message);
            }
        },
        Qt::QueuedConnection);
}

void TCamrel::Uninit() {
    DestroyDDObjects();
    update();
}

bool TCamrel::InitDD() {
    DestroyDDObjects();
    const std::optional<QImage::Format> format = surfaceFactory_->DisplayFormat(*this);
    if (!format) {
        return false;
    }
    QImage surface = surfaceFactory_->CreateSurface(QSize(SurfaceWidth, SurfaceHeight), *format);
    if (surface.isNull()) {
        pendingMessages_ << QStringLiteral("4");
        return false;
    }
    // A display whose format pictures cannot be converted into is set up all the
    // same; it just shows nothing.
    {
        std::lock_guard lock(surfaceLock_);
        PixelLayout = PixelLayoutOf(surface.format());
        OffscreenSurface = std::move(surface);
    }
    UpdateShowingPictures();
    return true;
}

void TCamrel::DestroyDDObjects() {
    {
        std::lock_guard lock(surfaceLock_);
        OffscreenSurface = QImage();
        PixelLayout.reset();
        shownRect_ = QRect();
        sourceIsNewest_ = false;
    }
    UpdateShowingPictures();
}

void TCamrel::UpdateShowingPictures() {
    bool displaySetUp = false;
    {
        std::lock_guard lock(surfaceLock_);
        displaySetUp = !OffscreenSurface.isNull() && PixelLayout;
    }
    showingPictures_ = displaySetUp && isVisible();
}

void TCamrel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    UpdateShowingPictures();
}

void TCamrel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateShowingPictures();
}

void TCamrel::SetBorder(int left, int top, int right, int bottom) {
    std::lock_guard lock(surfaceLock_);
    BorderLeft = left;
    BorderTop = top;
    BorderRight = right;
    BorderBottom = bottom;
}

void TCamrel::UpdateFaceBuffer(const unsigned char* picture, int width, int height, bool flip) {
    if (!picture || width <= 0 || height <= 0 || width > SurfaceWidth || height > SurfaceHeight) {
        return;
    }
    {
        std::lock_guard lock(surfaceLock_);
        if (OffscreenSurface.isNull() || !PixelLayout) {
            return;
        }
        CopyPictureToSurface(picture, width, height, flip, OffscreenSurface.bits(), OffscreenSurface.bytesPerLine(),
                             *PixelLayout);
        shownRect_ = CropRect(width, height, OffscreenSurface.rect());
        sourceIsNewest_ = false;
    }
    RequestRepaint();
}

void TCamrel::UpdateFaceBitmap(const QImage& bitmap) {
    if (bitmap.isNull() || bitmap.width() > SurfaceWidth || bitmap.height() > SurfaceHeight) {
        return;
    }
    const QImage source = bitmap.convertToFormat(QImage::Format_BGR888);
    {
        std::lock_guard lock(surfaceLock_);
        if (OffscreenSurface.isNull() || !PixelLayout) {
            return;
        }
        for (int y = 0; y < source.height(); ++y) {
            ConvertRow(source.constScanLine(y), source.width(), OffscreenSurface.scanLine(y), *PixelLayout);
        }
        shownRect_ = CropRect(source.width(), source.height(), OffscreenSurface.rect());
        sourceIsNewest_ = false;
    }
    RequestRepaint();
}

void TCamrel::SetPictureSource(const TPictureSource* source) {
    std::lock_guard lock(surfaceLock_);
    pictureSource_ = source;
    sourceIsNewest_ = false;
}

void TCamrel::NewPictureReady() {
    {
        std::lock_guard lock(surfaceLock_);
        sourceIsNewest_ = true;
    }
    RequestRepaint();
}

QRect TCamrel::CropRect(int width, int height, const QRect& bounds) const {
    const QRect crop(QPoint(BorderLeft, BorderTop), QPoint(width - BorderRight - 1, height - BorderBottom - 1));
    // Margins that leave nothing, or reach outside the picture, show nothing.
    return crop.isValid() && bounds.contains(crop) ? crop : QRect();
}

void TCamrel::RequestRepaint() {
    // One repaint request in flight is enough: it paints the newest picture.
    if (!repaintRequested_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                repaintRequested_ = false;
                update();
            },
            Qt::QueuedConnection);
    }
}

void TCamrel::paintEvent(QPaintEvent*) {
    QImage surface;
    QRect source;
    {
        // Shallow copies: a picture staged while this one paints detaches first, and the pipeline does not draw
        // into a picture that is shared.
        std::lock_guard lock(surfaceLock_);
        const bool displaySetUp = !OffscreenSurface.isNull() && PixelLayout;
        if (displaySetUp && sourceIsNewest_ && pictureSource_) {
            surface = pictureSource_->NewestPicture().Picture;
            source = CropRect(surface.width(), surface.height(), surface.rect());
        } else {
            surface = OffscreenSurface;
            source = shownRect_;
        }
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (surface.isNull() || source.isEmpty()) {
        return;
    }
    const QRect target = KeepAspect ? GetNewScaleSize(source.width(), source.height(), width(), height()) : rect();
    painter.drawImage(target, surface, source);
}

QRect TCamrel::GetNewScaleSize(int sourceWidth, int sourceHeight, int panelWidth, int panelHeight) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || panelWidth <= 0 || panelHeight <= 0) {
        return QRect();
    }
    const QSize fitted = QSize(sourceWidth, sourceHeight).scaled(panelWidth, panelHeight, Qt::KeepAspectRatio);
    return QRect(QPoint((panelWidth - fitted.width()) / 2, (panelHeight - fitted.height()) / 2), fitted);
}

void TCamrel::SetMessageSink(std::unique_ptr<TMessageSink> sink) {
    messageSink_ = std::move(sink);
}

void TCamrel::SetSurfaceFactory(std::unique_ptr<TDisplaySurfaceFactory> factory) {
    surfaceFactory_ = std::move(factory);
}
