/*
 * Draws a coloured panel with frame and caption, and turns Qt events into handler calls. Setters
 * store a value and ask for a repaint; those that affect the frame go through FrameChanged, which
 * renews the contents margins as well. paintEvent draws the single border in widget coordinates,
 * then clips and shifts the painter and calls Paint, so a subclass draws from (0, 0). Mouse
 * positions are shifted the same way before they reach the virtual mouse methods, which raise the
 * handlers.
 */
#include "desktop/ui/panel.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

void Frame3D(QPainter& painter, QRect& rect, const QColor& topColor, const QColor& bottomColor, int width) {
    // Stops early when the rectangle is used up, so a width too large for the panel draws no
    // inverted rings. A 10 x 10 rectangle at (0, 0) with width 2 is left as 6 x 6 at (2, 2).
    for (int ring = 0; ring < width && rect.width() > 0 && rect.height() > 0; ++ring) {
        const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
        // Top and left edge; the top-right and bottom-left pixels belong to the bottom colour.
        painter.fillRect(QRect(left, top, right - left, 1), topColor);
        painter.fillRect(QRect(left, top, 1, bottom - top), topColor);
        painter.fillRect(QRect(right, top, 1, bottom - top + 1), bottomColor);
        painter.fillRect(QRect(left, bottom, right - left + 1, 1), bottomColor);
        rect.adjust(1, 1, -1, -1);
    }
}

TPanel::TPanel(QWidget* parent) : QWidget(parent), FColor(palette().color(QPalette::Button)) {
    setFocusPolicy(Qt::NoFocus);
    // The default raised outer bevel already takes one pixel, so the margins are not zero even
    // before a setter is called.
    UpdateMargins();
}

void TPanel::SetColor(const QColor& color) {
    FColor = color;
    update();
}

void TPanel::SetCaption(const QString& caption) {
    FCaption = caption;
    update();
}

void TPanel::SetAlignment(TAlignment alignment) {
    FAlignment = alignment;
    update();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
    FBevelInner = bevel;
    FrameChanged();
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
    FBevelOuter = bevel;
    FrameChanged();
}

void TPanel::SetBevelWidth(int width) {
    // At least 1, so a bevel takes up room unless it is bvNone.
    FBevelWidth = qMax(1, width);
    FrameChanged();
}

void TPanel::SetBorderWidth(int width) {
    FBorderWidth = qMax(0, width);
    FrameChanged();
}

void TPanel::SetBorderStyle(TBorderStyle style) {
    FBorderStyle = style;
    FrameChanged();
}

void TPanel::FrameChanged() {
    // UpdateMargins is private: an override has to call this version, or the margins no longer
    // match the frame.
    UpdateMargins();
    update();
}

int TPanel::FrameWidth() const {
    int frame = FBorderWidth;
    // Both bevels share one width: border width 3 and two bevels of width 2 give 7. bvSpace counts
    // like the others.
    if (FBevelOuter != bvNone)
        frame += FBevelWidth;
    if (FBevelInner != bvNone)
        frame += FBevelWidth;
    return frame;
}

void TPanel::UpdateMargins() {
    const int frame = FrameWidth();
    const int border = FBorderStyle == bsSingle ? 1 : 0;
    // Margins are measured from the widget's edge, so the single border, which FrameWidth leaves
    // out, is added: bsSingle with one bevel of width 1 gives 2.
    setContentsMargins(border + frame, border + frame, border + frame, border + frame);
}

QRect TPanel::ClientRect() const {
    const int border = FBorderStyle == bsSingle ? 1 : 0;
    return rect().adjusted(border, border, -border, -border);
}

QColor TPanel::ShadowColor() const {
    return palette().color(QPalette::Dark);
}

QColor TPanel::HighlightColor() const {
    return palette().color(QPalette::Light);
}

void TPanel::DrawFrame(QPainter& painter) const {
    QRect rect(QPoint(0, 0), ClientRect().size());
    auto bevelColors = [this](TBevelCut bevel) {
        // Only bvLowered swaps the colours, so bvSpace is drawn like bvRaised.
        return bevel == bvLowered ? std::pair(ShadowColor(), HighlightColor())
                                  : std::pair(HighlightColor(), ShadowColor());
    };
    if (FBevelOuter != bvNone) {
        auto [top, bottom] = bevelColors(FBevelOuter);
        Frame3D(painter, rect, top, bottom, FBevelWidth);
    }
    // Frame3D shrinks rect with each call, so the order of the three calls decides where each part
    // lies.
    Frame3D(painter, rect, FColor, FColor, FBorderWidth);
    if (FBevelInner != bvNone) {
        auto [top, bottom] = bevelColors(FBevelInner);
        Frame3D(painter, rect, top, bottom, FBevelWidth);
    }
}

void TPanel::DrawCaption(QPainter& painter) const {
    if (FCaption.isEmpty())
        return;
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect client(QPoint(0, 0), ClientRect().size());
    const int h = QFontMetrics(font()).height();
    // client.top() is 0 here, so a height of 41 and a font height of 16 give 12. A font taller
    // than the client gives a negative top, and the text is cut evenly above and below.
    const int top = (client.top() + client.top() + client.height() - h) / 2;
    const QRect textRect(client.left(), top, client.width(), h);
    int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs;
    flags |= FAlignment == taLeftJustify    ? Qt::AlignLeft
             : FAlignment == taRightJustify ? Qt::AlignRight
                                            : Qt::AlignHCenter;
    painter.drawText(textRect, flags, FCaption);
}

void TPanel::Paint(QPainter& painter) {
    DrawFrame(painter);
    const int frame = FrameWidth();
    // Shrunk by the frame width, so the fill does not cover the frame just drawn.
    painter.fillRect(QRect(QPoint(0, 0), ClientRect().size()).adjusted(frame, frame, -frame, -frame), FColor);
    DrawCaption(painter);
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (FBorderStyle == bsSingle) {
        painter.setPen(palette().color(QPalette::Shadow));
        // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's size;
        // without the -1 its right and bottom lines would fall outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    const QRect client = ClientRect();
    // Set before the translation, as client is still in widget coordinates.
    painter.setClipRect(client);
    painter.translate(client.topLeft());
    Paint(painter);
}

void TPanel::Click() {
    if (OnClick)
        OnClick(this);
}

void TPanel::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint clientPos) {
    if (button == Qt::LeftButton)
        FLeftPressed = true;
    if (OnMouseDown)
        OnMouseDown(this, button, shift, clientPos.x(), clientPos.y());
}

void TPanel::MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint clientPos) {
    // Qt sends the release to the widget that got the press, even when the pointer has left it,
    // hence the test of the position. It is made in widget coordinates, so the single border
    // counts as inside. FLeftPressed is read before it is cleared below.
    const bool click = button == Qt::LeftButton && FLeftPressed && rect().contains(clientPos + ClientRect().topLeft());
    if (button == Qt::LeftButton)
        FLeftPressed = false;
    // OnClick comes before OnMouseUp.
    if (click)
        Click();
    if (OnMouseUp)
        OnMouseUp(this, button, shift, clientPos.x(), clientPos.y());
}

void TPanel::MouseMove(Qt::KeyboardModifiers shift, QPoint clientPos) {
    if (OnMouseMove)
        OnMouseMove(this, shift, clientPos.x(), clientPos.y());
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    MouseDown(event->button(), event->modifiers(), ToClient(event->position().toPoint()));
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    MouseUp(event->button(), event->modifiers(), ToClient(event->position().toPoint()));
}

void TPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
    // Qt sends the double click in place of the second press. Passing it on as a press sets
    // FLeftPressed, so the release that follows raises Click a second time.
    MouseDown(event->button(), event->modifiers(), ToClient(event->position().toPoint()));
}

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    MouseMove(event->modifiers(), ToClient(event->position().toPoint()));
}

void TPanel::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    // The handler gets a reference to the local copy; QWidget below still receives the event with
    // its own key.
    if (OnKeyDown)
        OnKeyDown(this, key, event->modifiers());
    QString text = event->text();
    if (OnKeyPress && !text.isEmpty())
        OnKeyPress(this, text);
    // By default QWidget ignores the key, which lets the parent widget have it.
    QWidget::keyPressEvent(event);
}

void TPanel::keyReleaseEvent(QKeyEvent* event) {
    int key = event->key();
    if (OnKeyUp)
        OnKeyUp(this, key, event->modifiers());
    QWidget::keyReleaseEvent(event);
}

void TPanel::focusInEvent(QFocusEvent* event) {
    if (OnEnter)
        OnEnter(this);
    QWidget::focusInEvent(event);
}

void TPanel::focusOutEvent(QFocusEvent* event) {
    if (OnExit)
        OnExit(this);
    QWidget::focusOutEvent(event);
}

void TPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize(this);
}
