/*
 * Catches what event handlers throw at the point where Qt delivers events, so that a failure ends
 * in a message box and a log line and the event loop goes on. Both kinds of box share one stored
 * title and one check for a screen.
 */
#include "desktop/startup/application.h"

#include <QMessageBox>

#include <exception>

namespace {

// Set once at start-up, before any message box; main thread only.
QString& StoredTitle() {
    static QString title;
    return title;
}

} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TApplication::SetTitle(const QString& title) {
    StoredTitle() = title;
}

QString TApplication::Title() {
    // Until a non-empty title is set, the boxes fall back to Qt's display name.
    return StoredTitle().isEmpty() ? applicationDisplayName() : StoredTitle();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ShowException(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        ShowException(QString());
    }
    // After a failure the event is reported to Qt as not handled.
    return false;
}

void TApplication::ShowException(const QString& message) {
    qCritical("%s", qPrintable(message));
    if (HasScreen())
        QMessageBox::critical(nullptr, Title(), message);
}

void TApplication::ShowMessage(const QString& message) {
    qCritical("%s", qPrintable(message));
    if (HasScreen())
        QMessageBox::information(nullptr, Title(), message);
}

bool TApplication::HasScreen() {
    const QString platform = platformName();
    return platform != QLatin1StringView("offscreen") && platform != QLatin1StringView("minimal");
}
