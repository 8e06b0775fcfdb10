/*
 * Checks how the text of an info datagram is cut into fields and how a received datagram reaches
 * its owner. A tilde separates fields and a caret ends the message. SplitMessage trims the text,
 * then replaces the list, or returns false and leaves it alone if nothing remains.
 * InfoUDPServerUDPRead does no splitting: it decodes the bytes and passes text, sender and port to
 * a TInfoMessageOwner.
 */
#include "camlet/media/infomessage.h"

#include <QTest>

// Keeps three parallel lists, where the same index in each belongs to one message.
class RecordingOwner final : public TInfoMessageOwner {
public:
    bool HandleInfoMessage(const QString& text, const QHostAddress& sender, quint16 senderPort) override {
        texts.append(text);
        senders.append(sender);
        ports.append(senderPort);
        return true;
    }
    QStringList texts;
    QList<QHostAddress> senders;
    QList<quint16> ports;
};

class TestInfoMessage : public QObject {
    Q_OBJECT
private slots:
    void splitsIntoFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("keyword only") << "VideoSize^" << QStringList{"VideoSize"};
        QTest::newRow("two fields") << "Len~544^" << QStringList{"Len", "544"};
        QTest::newRow("resolution reply")
            << "ServerInfo~10.0.0.5~5815~0~on^" << QStringList{"ServerInfo", "10.0.0.5", "5815", "0", "on"};
        QTest::newRow("empty field dropped") << "Channel~~2^" << QStringList{"Channel", "2"};
        QTest::newRow("leading separator dropped") << "~Channel~2" << QStringList{"Channel", "2"};
        QTest::newRow("no terminator") << "Channel~3" << QStringList{"Channel", "3"};
        QTest::newRow("blanks around, rest after terminator ignored")
            << "  ServerInfo~10.0.0.5~6000~x~on^Version~9^" << QStringList{"ServerInfo", "10.0.0.5", "6000", "x", "on"};
        QTest::newRow("control characters at the ends") << "\r\n\tError~x^\r\n" << QStringList{"Error", "x"};
        QTest::newRow("blanks inside fields kept") << "Error~ bad  text ^" << QStringList{"Error", " bad  text "};
        QTest::newRow("tab inside a field kept") << "a\tb~c" << QStringList{"a\tb", "c"};
        // Text that holds only separators is not empty text: the call succeeds and leaves an empty
        // list.
        QTest::newRow("separators alone") << "~~" << QStringList{};
        QTest::newRow("terminator first") << "^ServerInfo~1" << QStringList{};
        QTest::newRow("double terminator") << "VideoSize~3^^" << QStringList{"VideoSize", "3"};
        QTest::newRow("code page text") << QStringLiteral("Error~密码错误!^")
                                        << QStringList{"Error", QStringLiteral("密码错误!")};
        // The limit applies to each field by itself. In the longer case "bcd" is dropped, yet
        // reading goes on at the next separator and "x" is still found.
        const QString longest(InfoFieldMaxChars, u'a');
        QTest::newRow("field of 511 kept") << "Error~" + longest + "~x" << QStringList{"Error", longest, "x"};
        QTest::newRow("longer field keeps its first 511")
            << "Error~" + longest + "bcd~x^" << QStringList{"Error", longest, "x"};
    }
    void splitsIntoFields() {
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        // The old entry proves that a successful split replaces the list and does not append to
        // it.
        QStringList list{"stale"};
        QVERIFY(SplitMessage(text, list));
        QCOMPARE(list, fields);
    }

    void emptyTextLeavesListAlone_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks and controls only") << QStringLiteral(" \t\r\n \x01 ");
        QTest::newRow("nul bytes") << QString(3, QChar(0));
    }
    void emptyTextLeavesListAlone() {
        QFETCH(QString, text);
        QStringList list{"kept"};
        QVERIFY(!SplitMessage(text, list));
        QCOMPARE(list, QStringList{"kept"});
    }

    void readerHandsDecodedTextAndSenderToOwner() {
        RecordingOwner owner;
        const QHostAddress sender("127.0.0.3");
        // The eight bytes above 0x7F must become four characters, two bytes each, while the ASCII
        // around them stays as it is.
        InfoUDPServerUDPRead(owner, sender, 17999, QByteArray("Error~\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3!^"));
        // An empty datagram is still handed over, as empty text, so the owner has to cope with it.
        InfoUDPServerUDPRead(owner, sender, 17999, QByteArray());
        QCOMPARE(owner.texts, (QStringList{QStringLiteral("Error~密码错误!^"), QString()}));
        // value(0) returns a default when nothing was recorded, so a missing call fails the
        // comparison without reading past the list.
        QCOMPARE(owner.senders.value(0), sender);
        QCOMPARE(owner.ports.value(0), quint16(17999));
    }
};

QTEST_APPLESS_MAIN(TestInfoMessage)
#include "test_infomessage.moc"
