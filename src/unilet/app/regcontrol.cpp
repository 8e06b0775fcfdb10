// Registers an in-process server library for the current user by calling its
// register entry point, as an installer does: "regcontrol <library>", or
// "regcontrol /u <library>" to unregister it. Ends with 0 when done.

#include "platform/automation/inprocess/objectcreation.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace platform::automation;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    const bool unregister =
        !arguments.isEmpty() && arguments.first().compare(QStringLiteral("/u"), Qt::CaseInsensitive) == 0;
    if (unregister)
        arguments.removeFirst();
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: regcontrol [/u] <library>\n");
        return 2;
    }
    const QString library = QFileInfo(arguments.first()).absoluteFilePath();
    QString error;
    const HResult result = unregister ? unregisterLibrary(library, &error) : registerLibrary(library, &error);
    if (failed(result)) {
        std::fprintf(stderr, "regcontrol: %s: %s\n", qPrintable(library), qPrintable(error));
        return 1;
    }
    return 0;
}
