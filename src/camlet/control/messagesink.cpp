/*
 * Opens a message box that deletes itself once the operator closes it.
 */
#include "camlet/control/messagesink.h"

#include <QMessageBox>

void TMessageBoxSink::ShowMessage(const QString& text) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}
