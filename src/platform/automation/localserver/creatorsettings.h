#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace platform::automation {

// The settings a client's environment carries to the objects made for it: its HALVORIX_ variables (user hive,
// record roots, capture sources and the like). An object made under other settings than its creator's would read
// another user hive, where a row number names another host. The bus starts a server with an environment of its own,
// shared by every client of the login, so the settings go with each creation instead (see LocalServer).
//
// Main thread; adopt() changes the process environment, which only the main thread may do.
using CreatorSettings = QMap<QString, QString>;

namespace creatorsettings {

// This process's settings.
CreatorSettings own();

// Whether name is a setting's name: HALVORIX_ followed by letters, digits and underscores.
bool isSettingName(const QString& name);

// Whether every name is a setting's name (a string on the bus never holds a NUL).
bool wellFormed(const CreatorSettings& settings);

// Makes settings this process's own: a setting this process has and settings lacks is unset.
void adopt(const CreatorSettings& settings);

// The names whose values differ between a and b, a name set in only one of them included.
QStringList differing(const CreatorSettings& a, const CreatorSettings& b);

} // namespace creatorsettings

} // namespace platform::automation
