#include "desktop/startup/application.h"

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
    if (HasScreen())
        QMessageBox::critical(nullptr, applicationDisplayName(), message);
}

void TApplication::ShowMessage(const QString& message) {
    qCritical("%s", qPrintable(message));
    if (HasScreen())
        QMessageBox::information(nullptr, applicationDisplayName(), message);
}

bool TApplication::HasScreen() {
    const QString platform = platformName();
    return platform != QLatin1StringView("offscreen") && platform != QLatin1StringView("minimal");
}
