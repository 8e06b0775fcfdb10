#pragma once

#include <QApplication>

// The program's application object. An exception that escapes an event
// handler is shown in a message box and the program goes on, with the window
// as it is; handlers of the system's code report their failures this way.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The message box of a failure; message may be empty for a thrown object
    // that carries none. Also written to standard error.
    static void ShowException(const QString& message);

    // A plain message box with an OK button; also written to standard error.
    static void ShowMessage(const QString& message);

    // The application title the message boxes show. Unlike Qt's display
    // name, it is not appended to the caption of every window.
    static void SetTitle(const QString& title);
    static QString Title();

    // Whether windows reach someone who can answer a message box. On the
    // offscreen platform nobody can, and a modal box would wait for ever, so
    // messages go only to standard error there.
    static bool HasScreen();
};
