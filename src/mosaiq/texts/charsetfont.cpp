/*
 * Turns a character-set code into a script and adds a family that covers it to a copy of the font.
 * A code without a script, or a script that no installed family covers, returns the font
 * unchanged.
 */
#include "mosaiq/texts/charsetfont.h"

#include <QFontDatabase>
#include <QStringList>

#include <optional>

namespace mosaiq {

namespace {

// The script of each Windows character-set code that names one.
std::optional<QFontDatabase::WritingSystem> ScriptOf(int charset) {
    switch (charset) {
    case 2:
        return QFontDatabase::Symbol;
    case 128:
        return QFontDatabase::Japanese;
    case 129:
    case 130:
        return QFontDatabase::Korean;
    case 134:
        return QFontDatabase::SimplifiedChinese;
    case 136:
        return QFontDatabase::TraditionalChinese;
    case 161:
        return QFontDatabase::Greek;
    case 162:
    case 186:
    case 238:
        return QFontDatabase::Latin;
    case 163:
        return QFontDatabase::Vietnamese;
    case 177:
        return QFontDatabase::Hebrew;
    case 178:
        return QFontDatabase::Arabic;
    case 204:
        return QFontDatabase::Cyrillic;
    case 222:
        return QFontDatabase::Thai;
    default:
        return std::nullopt;
    }
}

} // namespace

QFont FontWithCharset(const QFont& font, int charset) {
    const std::optional<QFontDatabase::WritingSystem> script = ScriptOf(charset);
    if (!script)
        return font;
    // QFontDatabase needs a QGuiApplication, so codes that name a script may be passed only once
    // one exists.
    const QStringList covering = QFontDatabase::families(*script);
    if (covering.isEmpty())
        return font;
    QFont applied = font;
    QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
    // Appended last, so the font's own families keep precedence and this one fills in for missing
    // characters; a family already listed is not added twice.
    if (!families.contains(covering.constFirst()))
        families.append(covering.constFirst());
    applied.setFamilies(families);
    return applied;
}

} // namespace mosaiq
