/*
 * Writes and removes the two parts that make a program startable as a local server: the class's
 * registry keys and the bus's activation file. Both parts carry the same command line, built in
 * one place, but only the file's copy gets the extra escaping its format needs. The start-up step
 * at the end picks between registering, unregistering and carrying on from the parsed switches,
 * and tells the caller through its result whether to exit.
 */
#include "platform/automation/localserver/serverregistration.h"

#include "platform/automation/classkeys/classkeys.h"
#include "platform/file/replacefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace platform::automation {

namespace {

// The bus splits Exec like a shell does, so a path with blanks or quotes is
// put in single quotes (a quote inside as '"'"', since the activation file
// takes no backslash but as an escape of its own); a plain path stays as it is.
QString quotedForExec(const QString& path) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9/._+-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    // For example, /opt/it's becomes '/opt/it'"'"'s': the first quoted part closes, a
    // double-quoted apostrophe follows, and a new single-quoted part opens.
    quoted.replace(u'\'', QStringLiteral("'\"'\"'"));
    return u'\'' + quoted + u'\'';
}

// A line break would end the Exec line early; no program path needs one.
bool hasControlCharacter(const QString& path) {
    return std::any_of(path.begin(), path.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

ClassNames namesOf(const ServerClass& serverClass) {
    return {serverClass.progId, serverClass.clsid, serverClass.description};
}

bool writeServiceFile(const QString& progId, const QString& executablePath, QString* error) {
    platform::file::ReplaceOptions options;
    // Octal: the owner may write the file, everyone else may only read it.
    options.mode = 0644;
    options.createFolder = true;
    const platform::file::ReplaceResult written =
        platform::file::replaceFile(serviceFilePath(progId), serviceFileText(progId, executablePath).toUtf8(), options);
    if (!written.ok()) {
        *error = written.reason;
        return false;
    }
    return true;
}

bool removeServiceFile(const QString& progId, QString* error) {
    QFile file(serviceFilePath(progId));
    // A file that is not there counts as removed, so unregistering twice succeeds.
    if (!file.exists() || file.remove())
        return true;
    *error = file.errorString();
    return false;
}

} // namespace

QString serviceFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1/services");
}

QString serviceFilePath(const QString& progId) {
    return serviceFolder() + u'/' + progId + QStringLiteral(".service");
}

QString commandLine(const QString& executablePath) {
    return quotedForExec(executablePath) + QStringLiteral(" /Automation");
}

QString serviceFileText(const QString& progId, const QString& executablePath) {
    // The activation file reads "\\" as one backslash.
    QString exec = commandLine(executablePath);
    // Doubling comes after quoting, so it covers the finished command line: '/opt/a\b' is written
    // as '/opt/a\\b' and read back with one backslash. The registry keys take commandLine()
    // without this step.
    exec.replace(u'\\', QStringLiteral("\\\\"));
    // The two-argument arg() fills both places in one pass, so a path that itself contains %1 or
    // %2 is written unchanged.
    return QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(progId, exec);
}

bool registerServer(const ServerClass& serverClass, QString* error, const QString& executablePath) {
    // Checked before anything is written, because the ProgID becomes both a file name and the Name
    // line of the activation file.
    if (!isValidProgId(serverClass.progId)) {
        *error = QStringLiteral("not a valid ProgID: %1").arg(serverClass.progId);
        return false;
    }
    // The canonical path is absolute and free of symbolic links, so it does not depend on the
    // folder the program was started from. It is empty when the file does not exist, which the
    // next test refuses.
    const QString path = QFileInfo(executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath)
                             .canonicalFilePath();
    if (path.isEmpty() || hasControlCharacter(path)) {
        *error = QStringLiteral("the program's path cannot be resolved or written: %1").arg(path);
        return false;
    }
    // The activation file is written only once the keys are in place; the first step that fails
    // ends the work and its reason stays in error.
    return writeClassRegistration(namesOf(serverClass), QStringLiteral("LocalServer32"), commandLine(path), {}, {},
                                  error) &&
           writeServiceFile(serverClass.progId, path, error);
}

bool unregisterServer(const ServerClass& serverClass, QString* error) {
    return removeClassRegistration(namesOf(serverClass), error) && removeServiceFile(serverClass.progId, error);
}

std::optional<int> applyRegistrationSwitches(const ServerSwitches& switches, const ServerClass& serverClass) {
    QString error;
    // These two switches are looked at before the client switches, so /RegServer together with
    // /Automation registers and exits. When both are given, regServer wins.
    if (switches.regServer || switches.unregServer) {
        const bool done =
            switches.regServer ? registerServer(serverClass, &error) : unregisterServer(serverClass, &error);
        if (!done)
            qCritical("%s: %s", qPrintable(serverClass.progId), qPrintable(error));
        return done ? 0 : 1;
    }
    if (!switches.startedForClient() && !registerServer(serverClass, &error))
        qWarning("%s is not registered: %s", qPrintable(serverClass.progId), qPrintable(error));
    return std::nullopt;
}

} // namespace platform::automation
