/*
 * Catches C++ exceptions that leave an event handler, logs them and shows a message box, so that
 * they do not unwind through Qt's event loop; the event then counts as not handled.
 */
#include "unilet/app/application.h"

#include <QMessageBox>

#include <exception>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ShowException(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        ShowException(QString());
    }
    return false;
}

void TApplication::ShowException(const QString& message) {
    qCritical("%s", qPrintable(message));
    QMessageBox::critical(nullptr, applicationDisplayName(), message);
}
