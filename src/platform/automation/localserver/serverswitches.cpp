/*
 * Turns the command line into four flags by comparing each argument, stripped of its lead
 * character, with the known switch names. Arguments that match none are skipped without an error,
 * so the program can have arguments of its own.
 */
#include "platform/automation/localserver/serverswitches.h"

namespace platform::automation {

namespace {

// The switch named by one argument, without its "/" or "-", or an empty text.
QString switchName(const QString& argument) {
    if (argument.size() < 2 || (argument.front() != u'/' && argument.front() != u'-'))
        return {};
    // Only one lead character is removed: "--embedding" becomes "-embedding" and matches no
    // switch. A lone "/" was already turned away by the length test.
    return argument.mid(1);
}

} // namespace

ServerSwitches parseServerSwitches(const QStringList& arguments) {
    ServerSwitches switches;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString name = switchName(arguments.at(i));
        if (name.compare(u"RegServer", Qt::CaseInsensitive) == 0)
            switches.regServer = true;
        else if (name.compare(u"UnregServer", Qt::CaseInsensitive) == 0)
            switches.unregServer = true;
        else if (name.compare(u"Automation", Qt::CaseInsensitive) == 0)
            switches.automation = true;
        else if (name.compare(u"Embedding", Qt::CaseInsensitive) == 0)
            switches.embedding = true;
    }
    return switches;
}

} // namespace platform::automation
