#include "camlet/control/camrel.h"

#include "camlet/control/picturesource.h"
#include "camlet/control/picturestretch.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

#include <utility>

TCamrel::TCamrel(QWidget* parent)
    : QWidget(parent), messageSink_(std::make_unique<TMessageBoxSink>()),
      surfaceFactory_(std::make_unique<TScreenSurfaceFactory>()), panelSize_(size()) {
    // Every paint covers its whole region (the picture, or black), so Qt need not clear it first.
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

void TCamrel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    std::lock_guard lock(surfaceLock_);
    panelSize_ = size();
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
    RequestRepaint(true);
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
    RequestRepaint(true);
}

void TCamrel::ShowNoPicture() {
    {
        std::lock_guard lock(surfaceLock_);
        shownRect_ = QRect();
        sourceIsNewest_ = false;
    }
    update();
}

void TCamrel::SetPictureSource(const TShownPictureSource* source) {
    std::lock_guard lock(surfaceLock_);
    pictureSource_ = source;
    sourceIsNewest_ = false;
}

TShownGeometry TCamrel::ShownGeometry(int width, int height) const {
    std::lock_guard lock(surfaceLock_);
    if (OffscreenSurface.isNull() || !PixelLayout || width <= 0 || height <= 0) {
        return {};
    }
    const QRect source = CropRect(width, height, QRect(0, 0, width, height));
    return {source, source.isEmpty() ? QRect() : TargetRect(source.size())};
}

void TCamrel::NewPictureReady() {
    bool wholePanel = false;
    {
        std::lock_guard lock(surfaceLock_);
        // A source picture after a staged one covers another part of the panel.
        wholePanel = !sourceIsNewest_;
        sourceIsNewest_ = true;
    }
    RequestRepaint(wholePanel);
}

QRect TCamrel::CropRect(int width, int height, const QRect& bounds) const {
    const QRect crop(QPoint(BorderLeft, BorderTop), QPoint(width - BorderRight - 1, height - BorderBottom - 1));
    // Margins that leave nothing, or reach outside the picture, show nothing.
    return crop.isValid() && bounds.contains(crop) ? crop : QRect();
}

QRect TCamrel::TargetRect(QSize part) const {
    return KeepAspect ? GetNewScaleSize(part.width(), part.height(), panelSize_.width(), panelSize_.height())
                      : QRect(QPoint(0, 0), panelSize_);
}

void TCamrel::RequestRepaint(bool wholePanel) {
    if (wholePanel) {
        std::lock_guard lock(surfaceLock_);
        wholePanelAsked_ = true;
    }
    // One repaint request in flight is enough: it paints the newest picture.
    if (!repaintRequested_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                repaintRequested_ = false;
                bool whole = false;
                {
                    std::lock_guard lock(surfaceLock_);
                    whole = std::exchange(wholePanelAsked_, false);
                }
                Repaint(whole);
            },
            Qt::QueuedConnection);
    }
}

void TCamrel::Repaint(bool wholePanel) {
    QRect target;
    if (!wholePanel && pictureSource_) {
        target = pictureSource_->ShownTarget();
    }
    // Painted and flushed now rather than at a later pass of the event loop: the request has already waited its
    // turn in the queue, and one request in flight per panel keeps the rate at the stream's.
    // A picture where the last one was covers the same pixels; anywhere else the margins change too.
    if (target.isEmpty() || target != paintedTarget_) {
        repaint();
    } else {
        repaint(target);
    }
}

void TCamrel::paintEvent(QPaintEvent* event) {
    // Held to the end of the paint: a staged picture is written into the surface in place, and the pipeline draws
    // into the newest picture only after asking where it is shown, which takes this lock; both wait for this paint
    // (about a tenth of a millisecond) rather than rest on a reference count that either thread may drop last.
    std::lock_guard lock(surfaceLock_);
    QImage picture;
    QRect source;
    QRect target;
    bool keepTarget = false;
    const bool displaySetUp = !OffscreenSurface.isNull() && PixelLayout;
    if (displaySetUp && sourceIsNewest_ && pictureSource_) {
        const TShownSnapshot shown = pictureSource_->ShownPicture();
        picture = shown.Picture;
        source = shown.Source;
        // Where the panel shows it now, which a resize since the picture was made may have moved.
        target = source.isEmpty() ? QRect() : TargetRect(source.size());
        // The picture this panel painted last is being drawn anew in its own pixels: the panel keeps what it shows
        // there until the repaint that the source asks for once it is drawn (or put back).
        keepTarget = shown.BeingDrawn && !target.isEmpty();
        paintedTarget_ = target;
    } else {
        picture = OffscreenSurface;
        source = shownRect_;
        target = source.isEmpty() ? QRect() : TargetRect(source.size());
        paintedTarget_ = QRect();
    }
    QPainter painter(this);
    if (!keepTarget && (picture.isNull() || source.isEmpty() || target.isEmpty())) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    for (const QRect& margin : event->region() - target) {
        painter.fillRect(margin, Qt::black);
    }
    if (keepTarget) {
        return;
    }
    // Not through the painter where it can be helped: its stretch samples every pixel even when whole rows repeat.
    if (StretchOntoRasterSurface(painter, picture, source, target)) {
        return;
    }
    if (source.size() == target.size()) {
        painter.drawImage(target.topLeft(), picture, source);
    } else {
        painter.drawImage(target, picture, source);
    }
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
