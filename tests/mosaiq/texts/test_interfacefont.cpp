// Every interface text of the suite shows in the fonts its windows use: no character of a text table may come out
// as the missing-glyph box. A window's font often lacks Chinese characters and Qt takes them from another font that
// fontconfig offers, so each character is laid out as a window lays it out and the glyph it gets is checked.

#include "mosaiq/texts/texttable.h"
#include "desktop/texts/uistrings.h"

#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QSet>
#include <QTest>
#include <QTextLayout>

using namespace mosaiq;

namespace {

// The texts of every table: the multi-picture client's built-in table and its build's branding texts, and the
// single-window client's replaceable texts.
QStringList InterfaceTexts() {
    QStringList texts;
    const TTextTable table;
    for (int index = 0; index < TTextTable::Count; ++index)
        texts.append(table.Text(index));
    QFile branding(QStringLiteral(BRANDING_TEXTS));
    if (!branding.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", qPrintable(branding.fileName()));
    texts.append(QString::fromUtf8(branding.readAll()).split(u'\n'));
    texts.append(BuiltInUiStrings());
    return texts;
}

// The font that shows the character, with Qt's fallbacks; empty when none has a glyph for it.
QString FontShowing(const QFont& font, char32_t character) {
    QTextLayout layout(QString::fromUcs4(&character, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return {};
    for (const QGlyphRun& run : runs) {
        if (run.glyphIndexes().contains(0))
            return {};
    }
    return runs.front().rawFont().familyName();
}

} // namespace

class TestInterfaceFont : public QObject {
    Q_OBJECT
private slots:
    void everyTextShows_data() {
        QTest::addColumn<QFont>("font");
        // mosaiq's and voxlet's windows use the application's font; unilet's window asks for the Chinese system
        // font by its name, which fontconfig maps to what the machine has; the fold panels' captions ask for a
        // small bitmap font of another system.
        QTest::newRow("application font") << QGuiApplication::font();
        QFont form(QStringLiteral("宋体"));
        form.setPixelSize(13);
        QTest::newRow("single-window client") << form;
        QTest::newRow("fold panel caption") << QFont(QStringLiteral("Small Fonts"));
    }

    void everyTextShows() {
        QFETCH(QFont, font);
        QSet<char32_t> characters;
        for (const QString& text : InterfaceTexts()) {
            for (char32_t character : text.toUcs4()) {
                if (!QChar::isSpace(character) && QChar::isPrint(character))
                    characters.insert(character);
            }
        }
        QVERIFY(characters.size() > 100);
        QString missing;
        for (char32_t character : characters) {
            if (FontShowing(font, character).isEmpty())
                missing += QString::fromUcs4(&character, 1);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no font of this machine shows %1 in %2: install a "
                                                              "Chinese font (scripts/setup installs one)")
                                                   .arg(missing, font.family())));
    }
};

QTEST_MAIN(TestInterfaceFont)
#include "test_interfacefont.moc"
