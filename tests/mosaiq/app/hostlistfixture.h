#pragma once

// What the host-list and settings-dialog tests share: an empty store to start
// from, a text table with chosen demonstration points, and host entries.

#include "mosaiq/texts/texttable.h"
#include "platform/registry/registrykey.h"
#include "desktop/settings/hostentry.h"
#include "desktop/settings/nyreg.h"

#include <QList>
#include <QStringList>

namespace hostlistfixture {

inline void ClearStore() {
    platform::registry::RegistryKey::remove(platform::registry::Hive::User,
                                            QString::fromLatin1(TnyRegBaseKey).chopped(1));
}

inline THostEntry Entry(const QString& name, const QString& id, const QString& type = QStringLiteral("0")) {
    THostEntry entry = THostEntry::Defaults();
    entry.Name = name;
    entry.ID = id;
    entry.IDV = id + QStringLiteral("-check");
    entry.IP = QStringLiteral("192.0.2.10");
    entry.C1 = QStringLiteral("门口");
    entry.TYPE = type;
    entry.PW = QStringLiteral("secret of ") + id;
    entry.VideoPort = DefaultVideoPortText(HostTypeNumber(type));
    entry.ControlPort = DefaultControlPortText(HostTypeNumber(type));
    return entry;
}

// A table whose demonstration points carry the given names and IDs; a point
// not given is named "---No Demo---".
inline mosaiq::TTextTable TableWithDemoPoints(const QList<std::pair<QString, QString>>& points) {
    const mosaiq::TTextTable builtIn;
    QStringList records;
    for (int index = 0; index < mosaiq::TTextTable::DemoPointFirst +
                                    mosaiq::TTextTable::DemoPointCount * mosaiq::TTextTable::DemoPointTexts;
         ++index)
        records.append(builtIn.Text(index));
    for (int point = 0; point < mosaiq::TTextTable::DemoPointCount; ++point) {
        const int first = mosaiq::TTextTable::DemoPointFirst + point * mosaiq::TTextTable::DemoPointTexts;
        records[first] = point < points.size() ? points.at(point).first : QStringLiteral("---No Demo---");
        records[first + 1] = point < points.size() ? points.at(point).second : QStringLiteral("90000000");
    }
    mosaiq::TTextTable table;
    table.ApplyBranding(builtIn.Charset(), records);
    return table;
}

inline QStringList IDs(const QList<THostEntry>& entries) {
    QStringList ids;
    for (const THostEntry& entry : entries)
        ids.append(entry.ID);
    return ids;
}

} // namespace hostlistfixture
