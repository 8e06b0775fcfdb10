/*
 * Checks the conversion between Unicode text and code page 936 bytes in both directions, and what
 * takes the place of characters and bytes that have no counterpart.
 */
#include "platform/text/codepage936.h"

#include <QTest>

using namespace platform::text;

class TestCodePage936 : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("ServerInfo~10.0.0.5^") << QByteArray("ServerInfo~10.0.0.5^");
        // A Chinese character takes two bytes and ASCII keeps its single one, so these two
        // characters become four bytes.
        QTest::newRow("chinese") << QStringLiteral("连接") << QByteArray("\xC1\xAC\xBD\xD3");
        QTest::newRow("mixed") << QStringLiteral("Error~密码错误")
                               << QByteArray("Error~\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void roundTrip() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCodePage936(text), bytes);
        QCOMPARE(fromCodePage936(bytes), text);
    }

    void characterOutsideCodePageBecomesQuestionMark() {
        // The emoji is a surrogate pair, two units in a QString, yet it yields one question mark.
        QCOMPARE(toCodePage936(QStringLiteral("a\U0001F600b")), QByteArray("a?b"));
    }

    // A bad byte costs only itself: the z after it is still read.
    void badBytesBecomeReplacementCharacter() {
        // 0xFF is no character; a lead byte at the very end has no trail.
        QCOMPARE(fromCodePage936(QByteArray("a\xFFz")), QStringLiteral("a\uFFFDz"));
        QCOMPARE(fromCodePage936(QByteArray("ab\xC1")), QStringLiteral("ab\uFFFD"));
    }
};

QTEST_APPLESS_MAIN(TestCodePage936)
#include "test_codepage936.moc"
