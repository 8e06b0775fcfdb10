// Installs the MP42 codec driver that the program carries, for every program on this machine. No arguments; the
// outcome is shown in one message box, or on standard error when there is no display, and the exit code tells
// which step failed.

#include "codecset/codecinstall.h"
#include "codecset/messageoutput.h"

#include <QApplication>
#include <QCoreApplication>

namespace {

bool HasDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        QCoreApplication application(argc, argv);
        TStandardErrorOutput output;
        return RunCodecSet(output);
    }
    QApplication application(argc, argv);
    TMessageBoxOutput output;
    return RunCodecSet(output);
}
