/*
 * Draws a label, sizes it to its text and lets the mouse drag it. The setters store a value and
 * then call ReAdjustSize when the size may change, xPaint when the picture must change at once, or
 * both in that order. Painting has two paths chosen by immediatePaint, and both cover the whole
 * widget. The mouse events only convert positions and pass them to the F_ handlers, which hold the
 * dragging state.
 */
#include "imaging/paintpanel/paintpanel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TPaintPanel::TPaintPanel(QWidget* parent) : QWidget(parent) {
    // paintEvent paints the full area itself, so Qt need not fill the background first.
    setAutoFillBackground(false);
    resize(1, 1);
}

void TPaintPanel::setMargin(int& margin, int value) {
    // The margin is a reference to the member being set, so this one check serves all four sides.
    if (value < 0 || value == margin)
        return;
    margin = value;
    ReAdjustSize();
}

void TPaintPanel::SetF_Margin_Left(int value) {
    setMargin(FMargin_Left, value);
}

void TPaintPanel::SetF_Margin_Top(int value) {
    setMargin(FMargin_Top, value);
}

void TPaintPanel::SetF_Margin_Right(int value) {
    setMargin(FMargin_Right, value);
}

void TPaintPanel::SetF_Margin_Bottom(int value) {
    setMargin(FMargin_Bottom, value);
}

void TPaintPanel::SetF_MainName(const QString& value) {
    if (value == FMainName)
        return;
    FMainName = value;
    ReAdjustSize();
}

void TPaintPanel::SetF_ShowAll(bool value) {
    if (value == FShowAll)
        return;
    FShowAll = value;
    ReAdjustSize();
    xPaint();
}

void TPaintPanel::SetF_Selected(bool value) {
    if (value == FSelected)
        return;
    // The outline lies inside the panel in both states, so selecting needs a repaint but no new
    // size.
    FSelected = value;
    xPaint();
}

int TPaintPanel::Add(const QString& text) {
    FLines.append(text);
    ReAdjustSize();
    return int(FLines.size()) - 1;
}

void TPaintPanel::Modify(int index, const QString& text) {
    if (index < 0 || index >= FLines.size())
        return;
    FLines[index] = text;
    ReAdjustSize();
    // A new text can have the same width as the old one; the resize then changes nothing and would
    // not cause a paint.
    xPaint();
}

void TPaintPanel::ReAdjustSize() {
    const QFontMetrics metrics(font());
    int textWidth = metrics.horizontalAdvance(FMainName);
    int textHeight = metrics.height();
    if (FShowAll) {
        for (const QString& line : FLines) {
            textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
            textHeight += metrics.height();
        }
    }
    // With a font height of 15, two shown lines and margins of 3, the height is 3 x 15 + 6 = 51.
    resize(textWidth + FMargin_Left + FMargin_Right, textHeight + FMargin_Top + FMargin_Bottom);
}

void TPaintPanel::xPaint() {
    // Only a shown panel can paint; a hidden one paints when it is shown.
    if (!isVisible())
        return;
    immediatePaint = true;
    // repaint calls paintEvent before it returns, so the flag is seen by this paint and not by
    // later ones.
    repaint();
    immediatePaint = false;
}

void TPaintPanel::drawText(QPainter& painter) const {
    const QFontMetrics metrics(font());
    painter.setPen(Qt::black);
    int y = FMargin_Top;
    // QPainter places text by its baseline, so the ascent is added to the top of the line.
    painter.drawText(FMargin_Left, y + metrics.ascent(), FMainName);
    if (!FShowAll)
        return;
    for (const QString& line : FLines) {
        y += metrics.height();
        painter.drawText(FMargin_Left, y + metrics.ascent(), line);
    }
}

void TPaintPanel::drawFrame(QPainter& painter, bool fillWhite) const {
    // A one-pixel grey outline at the edges, or a two-pixel blue one while selected.
    const int penWidth = FSelected ? 2 : 1;
    painter.setPen(QPen(FSelected ? QColor(0, 0, 255) : QColor(128, 128, 128), penWidth, Qt::SolidLine, Qt::SquareCap,
                        Qt::MiterJoin));
    painter.setBrush(fillWhite ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
    if (FSelected)
        painter.drawRect(QRectF(1, 1, width() - 2, height() - 2));
    else
        painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
}

void TPaintPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (immediatePaint) {
        // The frame's white fill would cover the text, so it has to come first here.
        drawFrame(painter, true);
        drawText(painter);
        return;
    }
    painter.fillRect(rect(), Qt::white);
    drawText(painter);
    drawFrame(painter, false);
}

void TPaintPanel::F_OnMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton)
        return;
    FDragging = true;
    GrabX = x;
    GrabY = y;
    // The drag state is complete before the owner is called, so Dragging already reads true inside
    // the callback.
    if (!FSelected && OnSelectedEvent)
        OnSelectedEvent(this);
}

void TPaintPanel::F_OnMouseMove(int x, int y) {
    // The position is relative to the panel, which moves along with the cursor, so the grab point
    // stays fixed. Grabbed at x 5 and moved to x 8, the panel shifts by 3 and the cursor is at 5
    // within it again.
    if (FDragging)
        move(pos().x() + x - GrabX, pos().y() + y - GrabY);
}

void TPaintPanel::F_OnMouseUp(Qt::MouseButton, int, int) {
    FDragging = false;
}

void TPaintPanel::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    F_OnMouseDown(event->button(), at.x(), at.y());
}

void TPaintPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    F_OnMouseMove(at.x(), at.y());
}

void TPaintPanel::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    F_OnMouseUp(event->button(), at.x(), at.y());
}
