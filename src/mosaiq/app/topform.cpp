/*
 * Draws the notice and its close button into one image and runs the form from showing to closing.
 * Showing starts BlendTimer, whose tick fades the window in and starts AutoCloseTimer; that timer
 * or a click on the button calls close(), and the close event fades the window out before it is
 * accepted. Both fades are plain loops that hold up the event loop until they end. Mouse events
 * arrive through an event filter on MainImage, and FPressed carries a press over to its release.
 */
#include "mosaiq/app/topform.h"

#include "mosaiq/app/windowalpha.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace mosaiq {

namespace {

constexpr int FormWidth = 480;
constexpr int FormHeight = 308;
constexpr int PictureHeight = 238;
constexpr int GlyphSize = 18;
constexpr QPoint GlyphPlace(446, 14);

QImage CloseGlyph(bool pressed) {
    QImage glyph(GlyphSize, GlyphSize, QImage::Format_RGB32);
    glyph.fill(pressed ? QColor(150, 40, 30) : QColor(200, 70, 55));
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(pressed ? QColor(225, 225, 225) : QColor(250, 250, 250), 2));
    // The pressed cross runs from 6 to 12, the normal one from 5 to 13, so it shrinks a little
    // while held.
    const int inset = pressed ? 6 : 5;
    painter.drawLine(inset, inset, GlyphSize - inset, GlyphSize - inset);
    painter.drawLine(GlyphSize - inset, inset, inset, GlyphSize - inset);
    return glyph;
}

// The notice itself: a rounded card on white, which the window leaves out.
QImage NoticePicture() {
    QImage picture(FormWidth, PictureHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 70, 120), 2));
    QLinearGradient card(0, 0, 0, PictureHeight);
    card.setColorAt(0, QColor(232, 240, 252));
    card.setColorAt(1, QColor(196, 214, 240));
    painter.setBrush(card);
    painter.drawRoundedRect(QRectF(4, 4, FormWidth - 8, PictureHeight - 8), 14, 14);
    painter.setBrush(QColor(40, 90, 160));
    painter.drawEllipse(QPointF(60, PictureHeight / 2.0), 30, 30);
    return picture;
}

} // namespace

TTopForm::TTopForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      MainImage(new QLabel(this)), TopImageList{CloseGlyph(false), CloseGlyph(true)}, BlendTimer(new QTimer(this)),
      AutoCloseTimer(new QTimer(this)), FCloseSpot{GlyphPlace.x(), GlyphPlace.y(), GlyphPlace.x() + GlyphSize,
                                                   GlyphPlace.y() + GlyphSize},
      FPicture(NoticePicture()) {
    // The form is 70 rows higher than the picture; the mask set below is only as high as the
    // picture, so those rows are not seen.
    setFixedSize(FormWidth, FormHeight);
    setAutoFillBackground(true);
    setPalette(QPalette(Qt::white));
    MainImage->setGeometry(0, 0, FormWidth, FormHeight);
    MainImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    MainImage->installEventFilter(this);
    DrawCloseGlyph(0);
    // White is left out of the window: the mask keeps the card only.
    setMask(QBitmap::fromImage(FPicture.createMaskFromColor(QColor(Qt::white).rgb(), Qt::MaskOutColor)));
    SetOpacity(0);

    BlendTimer->setInterval(BlendIntervalMs);
    AutoCloseTimer->setInterval(AutoCloseMs);
    connect(BlendTimer, &QTimer::timeout, this, &TTopForm::BlendTimerTimer);
    connect(AutoCloseTimer, &QTimer::timeout, this, &TTopForm::AutoCloseTimerTimer);
}

TTopForm::~TTopForm() = default;

bool TTopForm::InCloseSpot(int x, int y) const {
    // The bounds are strict: with Left 446 and Right 464, x from 447 to 463 counts, so the glyph's
    // first column and row do not.
    return FCloseSpot.Left < x && x < FCloseSpot.Right && FCloseSpot.Top < y && y < FCloseSpot.Bottom;
}

void TTopForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as after minimising; they must not
    // start the fade again.
    if (!event->spontaneous())
        FormShow();
}

void TTopForm::FormShow() {
    BlendTimer->start();
}

void TTopForm::BlendTimerTimer() {
    BlendTimer->stop();
    for (int alpha = 0; alpha < 255; alpha += 2)
        SetOpacity(alpha);
    // Started only after the fade, so the fade takes nothing from the five seconds.
    AutoCloseTimer->start();
}

void TTopForm::AutoCloseTimerTimer() {
    AutoCloseTimer->stop();
    close();
}

void TTopForm::closeEvent(QCloseEvent* event) {
    FormCloseQuery();
    event->accept();
}

void TTopForm::FormCloseQuery() {
    // A click can close the form while this timer still runs; left on, it would call close() a
    // second time.
    AutoCloseTimer->stop();
    for (int alpha = 255; alpha > 0; alpha -= 2)
        SetOpacity(alpha);
}

bool TTopForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MainImage &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // MainImage lies at the form's origin and shows the picture from its top left, so label
        // coordinates serve as picture coordinates.
        const QPoint at = mouse->position().toPoint();
        if (event->type() == QEvent::MouseButtonPress)
            MainImageMouseDown(mouse->button(), at.x(), at.y());
        else
            MainImageMouseUp(mouse->button(), at.x(), at.y());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TTopForm::MainImageMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton || !InCloseSpot(x, y))
        return;
    DrawCloseGlyph(1);
    FPressed = 1;
}

void TTopForm::MainImageMouseUp(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton || FPressed != 1)
        return;
    // Reset before close(), because the picture is still seen during the fade-out and a later show
    // must start with the normal glyph.
    DrawCloseGlyph(0);
    FPressed = 0;
    if (InCloseSpot(x, y))
        close();
}

void TTopForm::DrawCloseGlyph(int index) {
    QPainter painter(&FPicture);
    painter.drawImage(FCloseSpot.Left, FCloseSpot.Top, TopImageList.at(index));
    painter.end();
    MainImage->setPixmap(QPixmap::fromImage(FPicture));
    // repaint() draws at once; update() would wait for the event loop, which a fade started by
    // close() holds up.
    MainImage->repaint();
}

void TTopForm::SetOpacity(int alpha) {
    SetWindowAlpha(*this, alpha);
    emit OpacityChanged(alpha);
}

} // namespace mosaiq
