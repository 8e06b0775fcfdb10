#pragma once

#include "desktop/settings/hostentry.h"

#include <QList>

// A host list of count rows as an operator's may be: names with Chinese text, distinct IDs outside the
// demonstration points', addresses on the documentation network and a password each, which stores sealed.
inline QList<THostEntry> BenchHostRows(qsizetype count) {
    QList<THostEntry> rows;
    rows.reserve(count);
    for (qsizetype row = 0; row < count; ++row) {
        THostEntry entry = THostEntry::Defaults();
        entry.Name = QStringLiteral("监控点 %1").arg(row);
        entry.ID = QString::number(10000000 + row);
        entry.IDV = QStringLiteral("check %1").arg(row);
        entry.IP = QStringLiteral("192.0.2.%1").arg(row % 250);
        entry.PW = QStringLiteral("password %1").arg(row);
        rows.append(entry);
    }
    return rows;
}
