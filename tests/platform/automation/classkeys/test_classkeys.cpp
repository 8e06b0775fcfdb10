/*
 * Runs two validators over data tables in which every row holds a string and the verdict the
 * validator must return for it. Qt Test pairs a slot with the function of the same name ending in
 * _data: it fills the table once, then runs the slot for each row. The rows share no state, so a
 * further form is covered by adding a row.
 */
#include "platform/automation/classkeys/classkeys.h"

#include <QTest>

using platform::automation::isValidClsid;
using platform::automation::isValidProgId;

// Class names become key names, bus names and file names: only the plain forms pass.
class TestClassKeys : public QObject {
    Q_OBJECT

private slots:
    void progIds_data() {
        QTest::addColumn<QString>("progId");
        QTest::addColumn<bool>("valid");
        QTest::newRow("two names") << QStringLiteral("Camlet.CamletX") << true;
        QTest::newRow("three, digits, underscore, hyphen") << QStringLiteral("_a.B-2_c.x9") << true;
        // "A." and 253 letters make 255 characters, the longest length accepted; the next row is
        // one letter longer and must fail.
        QTest::newRow("255 characters") << QStringLiteral("A.") + QString(253, u'b') << true;
        QTest::newRow("256 characters") << QStringLiteral("A.") + QString(254, u'b') << false;
        QTest::newRow("one name") << QStringLiteral("Camlet") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("empty name") << QStringLiteral("Camlet..X") << false;
        QTest::newRow("trailing dot") << QStringLiteral("Camlet.") << false;
        QTest::newRow("name starts with a digit") << QStringLiteral("Camlet.1X") << false;
        QTest::newRow("name starts with a hyphen") << QStringLiteral("-Camlet.X") << false;
        QTest::newRow("slash") << QStringLiteral("Camlet/x.X") << false;
        // Guards the end of the match: in a regular expression a plain $ also matches before a
        // final line feed, which would let this string through.
        QTest::newRow("trailing line feed") << QStringLiteral("Camlet.X\n") << false;
        QTest::newRow("non-ASCII letter") << QStringLiteral("Caml\u00e9t.X") << false;
    }

    void progIds() {
        QFETCH(QString, progId);
        QFETCH(bool, valid);
        QCOMPARE(isValidProgId(progId), valid);
    }

    void clsids_data() {
        QTest::addColumn<QString>("clsid");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper case") << QStringLiteral("{0123ABCD-4567-89EF-0123-456789ABCDEF}") << true;
        QTest::newRow("lower case") << QStringLiteral("{0123abcd-4567-89ef-0123-456789abcdef}") << true;
        QTest::newRow("no braces") << QStringLiteral("0123ABCD-4567-89EF-0123-456789ABCDEF") << false;
        QTest::newRow("not hexadecimal") << QStringLiteral("{0123ABCG-4567-89EF-0123-456789ABCDEF}") << false;
        // The length and the number of hyphens stay right here. Only the first hyphen sits one
        // place early, so a check that merely counts characters would pass it.
        QTest::newRow("hyphen moved") << QStringLiteral("{0123ABC-D4567-89EF-0123-456789ABCDEF}") << false;
        QTest::newRow("one digit short") << QStringLiteral("{0123ABCD-4567-89EF-0123-456789ABCDE}") << false;
        QTest::newRow("trailing line feed") << QStringLiteral("{0123ABCD-4567-89EF-0123-456789ABCDEF}\n") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void clsids() {
        QFETCH(QString, clsid);
        QFETCH(bool, valid);
        QCOMPARE(isValidClsid(clsid), valid);
    }
};

QTEST_GUILESS_MAIN(TestClassKeys)
#include "test_classkeys.moc"
