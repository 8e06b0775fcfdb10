/*
 * Hands standard input to a handler line by line and quits the application when it ends.
 */
#include "support/commandline/inputlines.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace testsupport {

InputLines::InputLines(std::function<void(const QString&)> handler)
    : handler_(std::move(handler)), notifier_(STDIN_FILENO, QSocketNotifier::Read), lines_(stdin) {
    connect(&notifier_, &QSocketNotifier::activated, this, &InputLines::readLine);
}

void InputLines::readLine() {
    QString line;
    if (!lines_.readLineInto(&line)) {
        // A descriptor at its end stays readable, so the notifier would keep firing.
        notifier_.setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    handler_(line.trimmed());
}

} // namespace testsupport
