#include "imaging/defaultlogo.h"

#include <QPainter>

QImage DefaultLogo() {
    QImage logo(100, 99, QImage::Format_BGR888);
    logo.fill(QColor(24, 24, 24));
    QPainter painter(&logo);
    painter.setPen(QPen(QColor(0, 160, 0), 3));
    painter.drawEllipse(QRect(14, 13, 72, 72));
    painter.drawLine(50, 4, 50, 94);
    painter.drawLine(5, 49, 95, 49);
    // Shapes only: text would start the font machinery, of no use for a fixed picture.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 220, 220));
    painter.drawRect(QRect(44, 43, 13, 13));
    return logo;
}
