/*
 * Reads, checks, compares and replaces the process's HALVORIX_ settings. One name pattern decides
 * what counts as a setting, both when reading the environment and when checking a received map.
 */
#include "platform/automation/localserver/creatorsettings.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace platform::automation::creatorsettings {

bool isSettingName(const QString& name) {
    // At least one character must follow the prefix, so HALVORIX_ alone is no setting.
    static const QRegularExpression pattern(QStringLiteral("^HALVORIX_[A-Za-z0-9_]+$"));
    return pattern.match(name).hasMatch();
}

bool wellFormed(const CreatorSettings& settings) {
    return std::all_of(settings.keyBegin(), settings.keyEnd(), isSettingName);
}

CreatorSettings own() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    CreatorSettings settings;
    for (const QString& name : environment.keys()) {
        if (isSettingName(name))
            settings.insert(name, environment.value(name));
    }
    return settings;
}

void adopt(const CreatorSettings& settings) {
    // own() returns a snapshot, so unsetting variables does not disturb the loop.
    for (const QString& name : own().keys()) {
        if (!settings.contains(name))
            qunsetenv(name.toLocal8Bit().constData());
    }
    for (auto setting = settings.begin(); setting != settings.end(); ++setting)
        qputenv(setting.key().toLocal8Bit().constData(), setting.value().toLocal8Bit());
}

QStringList differing(const CreatorSettings& a, const CreatorSettings& b) {
    QSet<QString> names(a.keyBegin(), a.keyEnd());
    names.unite(QSet<QString>(b.keyBegin(), b.keyEnd()));
    QStringList differ;
    for (const QString& name : names) {
        // value() gives an empty string for a missing name, so contains() is needed to tell a
        // variable set to nothing from one not set.
        if (a.value(name) != b.value(name) || a.contains(name) != b.contains(name))
            differ << name;
    }
    // A QSet has no fixed order; sorting makes the list the same on each run.
    differ.sort();
    return differ;
}

} // namespace platform::automation::creatorsettings
