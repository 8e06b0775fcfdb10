/*
 * Takes both paths from QStandardPaths and normalises them with cleanPath(), without checking that
 * the folders exist or creating them.
 */
#include "platform/shell/specialfolders.h"

#include <QDir>
#include <QStandardPaths>

namespace platform::shell {

QString SpecialFolders::desktop() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

QString SpecialFolders::trash() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/Trash"));
}

} // namespace platform::shell
