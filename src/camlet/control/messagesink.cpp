#include "camlet/control/messagesink.h"

#include <QMessageBox>

void TMessageBoxSink::ShowMessage(const QString& text) {
    QMessageBox box;
    box.setText(text);
    box.exec();
}
