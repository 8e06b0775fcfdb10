#include "imaging/dsvideo/dscursormarks.h"

#include <QPainter>
#include <QPolygon>

namespace {

QImage ArrowMark(int width, int height) {
    QImage mark(width, height, QImage::Format_BGR888);
    mark.fill(Qt::white);
    // A pointer with its tip at the top-left corner, its head two thirds of the height and a tail below.
    const int head = height * 2 / 3;
    const int tailLeft = width / 3, tailRight = width / 2;
    const QPolygon arrow({QPoint(0, 0), QPoint(width - 1, head), QPoint(tailRight, head),
                          QPoint(width * 2 / 3, height - 1), QPoint(tailLeft + 1, height - 1),
                          QPoint(tailLeft - 1, head + 1), QPoint(0, height - 3)});
    QPainter painter(&mark);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(QColor(128, 128, 128));
    painter.drawPolygon(arrow);
    return mark;
}

} // namespace

std::array<QImage, 5> DSCursorMarks() {
    return {ArrowMark(12, 20), ArrowMark(16, 26), ArrowMark(17, 30), ArrowMark(19, 34), ArrowMark(22, 40)};
}
