#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTextStream>

#include <functional>

namespace testsupport {

// Standard input of a command-line fake, line by line: each line, trimmed, goes to the handler; when the input
// ends the application quits.
//
// Threads: the main thread, through its event loop.
class InputLines : public QObject {
    Q_OBJECT

public:
    explicit InputLines(std::function<void(const QString& line)> handler);

private:
    void readLine();

    std::function<void(const QString&)> handler_;
    QSocketNotifier notifier_;
    QTextStream lines_;
};

} // namespace testsupport
