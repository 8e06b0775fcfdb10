#pragma once

#include <QDirIterator>
#include <QStringList>

namespace testsupport {

// The recordings (AVI files) anywhere below folder, in name order.
inline QStringList recordingsUnder(const QString& folder) {
    QStringList found;
    QDirIterator files(folder, {QStringLiteral("*.avi")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        found << files.next();
    found.sort();
    return found;
}

} // namespace testsupport
