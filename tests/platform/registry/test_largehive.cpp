// A hive as large as a long host list makes it: it is stored and read back whole, a write the reader would
// refuse is refused and leaves the file as it was, files of the earlier layout still load, and a process that
// keeps the hive it read sees every change another program makes.
#include "platform/file/replacefile.h"
#include "platform/registry/hivedocument.h"
#include "platform/registry/registrykey.h"
#include "support/deadline.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

using namespace platform::registry;

namespace {

const QString testKey = QStringLiteral("SOFTWARE\\Halvorix\\Test");
const QString listKey = testKey + QStringLiteral("\\HostList");

QString hivePath() {
    return RegistryKey::hiveFolder(Hive::User) + QStringLiteral("/hive.json");
}

QByteArray fileBytes() {
    QFile file(hivePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A row with the values a host row holds, of about the same length.
HiveNode rowOf(int row) {
    HiveNode entry{QString::number(row), {}, {}};
    const QString number = QString::number(row);
    entry.set("Name", QStringLiteral("Camera at the north gate, building ") + number);
    entry.set("Address", QStringLiteral("cam-%1.site.example.org").arg(row));
    entry.set("Port", quint32(4000 + row % 1000));
    entry.set("User", QStringLiteral("operator-") + number);
    entry.set("Password", QStringLiteral("sealed:v1:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=") + number);
    entry.set("Group", QStringLiteral("Perimeter and loading bays"));
    entry.set("Description", QStringLiteral("Fixed camera, infrared, looking at the gate from the east"));
    entry.set("VideoTimeOut", quint32(10));
    entry.set("Reconnect", quint32(1));
    entry.set("Quality", quint32(75));
    entry.set("Layout", QStringLiteral("quarter"));
    entry.set("Mark", number);
    return entry;
}

HiveNode listOf(int rows) {
    HiveNode list;
    list.set("Count", quint32(rows));
    for (int row = 0; row < rows; ++row)
        list.children.push_back(rowOf(row));
    return list;
}

bool writeDocument(const QByteArray& bytes) {
    return QDir().mkpath(RegistryKey::hiveFolder(Hive::User)) &&
           platform::file::replaceFile(hivePath(), bytes, {}).ok();
}

// The hive holding one string value in the test key.
HiveNode hiveWith(const QString& name, const QString& text) {
    HiveNode root;
    HiveNode* key = &root;
    for (const QString& part : testKey.split(QLatin1Char('\\'))) {
        key->children.push_back(HiveNode{part, {}, {}});
        key = &key->children.back();
    }
    key->set(name, text);
    return root;
}

} // namespace

class TestLargeHive : public QObject {
    Q_OBJECT
private slots:
    void init() { QDir(RegistryKey::hiveFolder(Hive::User)).removeRecursively(); }

    void fiftyThousandRowsStoreAndLoadWhole() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key && key->writeString("Before", "kept"));
        const int rows = 50000;
        QString error;
        QVERIFY2(RegistryKey::replaceTree(Hive::User, listKey, listOf(rows), &error), qPrintable(error));

        const std::optional<HiveNode> list = RegistryKey::readTree(Hive::User, listKey);
        QVERIFY(list);
        QCOMPARE(list->children.size(), size_t(rows));
        for (int row : {0, 1, 24999, rows - 1}) {
            QCOMPARE(list->children[size_t(row)].name, QString::number(row));
            QVERIFY(list->children[size_t(row)].values == rowOf(row).values);
        }
        QCOMPARE(key->readString("Before"), QStringLiteral("kept"));
        // Another program reading the file from the start takes it whole too.
        QString why;
        const std::optional<HiveNode> fromFile = parseHiveDocument(fileBytes(), &why);
        QVERIFY2(fromFile, qPrintable(why));
    }

    void writeTheReaderWouldRefuseLeavesTheFile() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key && key->writeString("Before", "kept"));
        const QByteArray before = fileBytes();
        QVERIFY(!before.isEmpty());

        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                "would hold [0-9]+ bytes, more than [0-9]+ that a reader takes; the hive stays as it was"));
        QVERIFY(!key->writeBinary("Huge", QByteArray(maxHiveDocumentBytes / 4 * 3 + 1, 'x')));
        QCOMPARE(fileBytes(), before);
        QCOMPARE(key->readString("Before"), QStringLiteral("kept"));
        QCOMPARE(key->readBinary("Huge"), std::nullopt);
        QVERIFY(key->writeString("After", "stored"));
        QCOMPARE(key->readString("After"), QStringLiteral("stored"));
    }

    // A document is byte for byte what Qt's JSON writer, which earlier versions used, makes of the same hive, and
    // reads back as the hive it was written from, whatever the texts in its names and values.
    void documentIsWhatEarlierVersionsWroteAndReadsBack_data() {
        QTest::addColumn<QString>("text");
        QString controls;
        for (char16_t code = 0; code < 0x20; ++code)
            controls.append(QChar(code));
        controls.append(QChar(0x7F));
        QTest::newRow("plain") << QStringLiteral("Camera 1");
        QTest::newRow("empty") << QString();
        QTest::newRow("quotes, backslashes and slashes") << QStringLiteral("a\"b\\c/d\\\"");
        QTest::newRow("every control character") << controls;
        QTest::newRow("Chinese") << QStringLiteral("东区演示点");
        QTest::newRow("outside the basic plane") << QStringLiteral("cam \U0001F600 x\U00010000");
        QTest::newRow("mixed") << QStringLiteral("é\n\"监控\t") + controls + QStringLiteral("€");
        // Halves of pairs alone, reversed and last, as a text cut between the halves of a character holds them.
        QTest::newRow("surrogates alone") << QString::fromUtf16(u"a\xD800"
                                                                u"b\xDC00\xDE00\xD83D\xD83D\xDE00\xD800");
    }
    void documentIsWhatEarlierVersionsWroteAndReadsBack() {
        QFETCH(QString, text);
        HiveNode root = hiveWith(text, text);
        HiveNode& key = root.make({QStringLiteral("SOFTWARE"), text, QStringLiteral("Nested")});
        key.set(QStringLiteral("zero"), quint32(0));
        key.set(QStringLiteral("largest"), quint32(0xFFFFFFFF));
        key.set(text, text.toUtf8());
        key.set(QStringLiteral("nothing"), QByteArray());
        key.children.push_back(HiveNode{QString(), {}, {}});

        const QByteArray document = hiveDocument(root);
        QCOMPARE(QJsonDocument::fromJson(document).toJson(QJsonDocument::Compact), document);
        QString why;
        const std::optional<HiveNode> parsed = parseHiveDocument(document, &why);
        QVERIFY2(parsed, qPrintable(why));
        QVERIFY(*parsed == root);
    }

    // Qt's parser drops a byte order mark that opens a text as it stands, so a stored text that opens with one is
    // written escaped: it reads back whole, here and in earlier versions.
    void textOpeningWithAByteOrderMarkReadsBack() {
        const QString text = QChar(0xFEFF) + QStringLiteral("x");
        HiveNode root = hiveWith(text, text);
        root.children.front().name = text;
        const QByteArray document = hiveDocument(root);
        QString why;
        const std::optional<HiveNode> parsed = parseHiveDocument(document, &why);
        QVERIFY2(parsed, qPrintable(why));
        QVERIFY(*parsed == root);
        const QJsonObject earlier = QJsonDocument::fromJson(document).object();
        QCOMPARE(earlier.value(QStringLiteral("keys")).toArray().at(0).toObject().value(QStringLiteral("name")), text);
    }

    // The reader takes what Qt's JSON parser, which earlier versions read with, took as a hive, and nothing else:
    // a store that loaded before must not be taken as damaged now, nor a damaged one as whole. "v" is the value
    // read, or why it is refused: for its JSON, or for a type where Qt's parser took the JSON.
    void documentsAreTakenAsEarlierVersionsTookThem_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("v");
        auto value = [](const QByteArray& fields) { return "{\"values\":[{\"name\":\"v\"," + fields + "}]}"; };
        QTest::newRow("indented") << QByteArray(
                                         "{\n    \"values\": [\n        {\"name\": \"v\", \"dword\": 7}\n    ]\n}\n")
                                  << "7";
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + value("\"string\":\"x\"") << "x";
        QTest::newRow("escapes") << value("\"string\":\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\"")
                                 << QStringLiteral("a\"\\/\b\f\n\r\té\U0001F600");
        QTest::newRow("unknown escape") << value("\"string\":\"\\x\\q\"") << "xq";
        QTest::newRow("byte order mark opening a text") << value("\"string\":\"\xEF\xBB\xBFx\"") << "x";
        QTest::newRow("byte order mark opening a field's name")
            << value("\"\xEF\xBB\xBFstring\":\"x\",\"dword\":3") << "3";
        QTest::newRow("control character unescaped") << value("\"string\":\"a\tb\"") << "a\tb";
        QTest::newRow("number with a bare point") << value("\"dword\":7.") << "7";
        QTest::newRow("number without whole part") << value("\"dword\":.0e1") << "0";
        QTest::newRow("whole number written with an exponent") << value("\"dword\":4.294967295E9") << "4294967295";
        QTest::newRow("string before dword") << value("\"dword\":\"x\",\"string\":\"y\"") << "y";
        QTest::newRow("other fields skipped") << value("\"note\":[1,{\"a\":null,\"b\":true}],\"string\":\"x\"") << "x";
        QTest::newRow("last of a field given twice") << value("\"string\":5,\"string\":\"x\"") << "x";
        QTest::newRow("escaped field name") << value("\"str\\u0069ng\":\"x\"") << "x";
        QTest::newRow("binary") << value("\"binary\":\"eHl6\"") << "xyz";
        QTest::newRow("no JSON") << QByteArray("{ not json") << "refused: JSON";
        QTest::newRow("text after the end") << value("\"string\":\"x\"") + "x"
                                            << "refused: JSON";
        QTest::newRow("comma before the end") << value("\"string\":\"x\",") << "refused: JSON";
        QTest::newRow("leading zero") << value("\"dword\":07") << "refused: JSON";
        QTest::newRow("number beyond a double") << value("\"dword\":1e400") << "refused: JSON";
        QTest::newRow("number below a double") << value("\"dword\":1e-400") << "refused: JSON";
        QTest::newRow("fraction") << value("\"dword\":1.5") << "refused: types";
        QTest::newRow("negative") << value("\"dword\":-1") << "refused: types";
        QTest::newRow("beyond 32 bits") << value("\"dword\":4294967296") << "refused: types";
        QTest::newRow("malformed UTF-8") << value("\"string\":\"\xC0\x80\"") << "refused: JSON";
        QTest::newRow("UTF-8 of a surrogate") << value("\"string\":\"\xED\xA0\x80\"") << "refused: JSON";
        QTest::newRow("short escape") << value("\"string\":\"\\u12\"") << "refused: JSON";
        QTest::newRow("text not ended") << QByteArray("{\"values\":[{\"name\":\"v\",\"string\":\"x") << "refused: JSON";
        QTest::newRow("mistyped field given last") << value("\"string\":\"x\",\"name\":5") << "refused: types";
        QTest::newRow("malformed base64") << value("\"binary\":\"e*\"") << "refused: types";
        QTest::newRow("nested as deep as it may be")
            << "{\"values\":[{\"name\":\"v\",\"string\":\"x\"}],\"other\":" + QByteArray(1023, '[') +
                   QByteArray(1023, ']') + "}"
            << "x";
        QTest::newRow("nested deeper") << "{\"values\":[{\"name\":\"v\",\"string\":\"x\"}],\"other\":" +
                                              QByteArray(1024, '[') + QByteArray(1024, ']') + "}"
                                       << "refused: JSON";
    }
    void documentsAreTakenAsEarlierVersionsTookThem() {
        QFETCH(QByteArray, document);
        QFETCH(QString, v);
        QString why;
        const std::optional<HiveNode> root = parseHiveDocument(document, &why);
        QCOMPARE(QJsonDocument::fromJson(document).isObject(), !v.startsWith(QLatin1String("refused: JSON")));
        if (v.startsWith(QLatin1String("refused"))) {
            QVERIFY(!root);
            QVERIFY(!why.isEmpty());
            return;
        }
        QVERIFY2(root, qPrintable(why));
        const HiveValue* value = root->value(QStringLiteral("v"));
        QVERIFY(value);
        if (const auto* text = std::get_if<QString>(&value->data))
            QCOMPARE(*text, v);
        else if (const auto* dword = std::get_if<quint32>(&value->data))
            QCOMPARE(QString::number(*dword), v);
        else
            QCOMPARE(QString::fromLatin1(std::get<QByteArray>(value->data)), v);
    }

    // Files written by the earlier version, indented, load as they are; a new write is compact.
    void indentedFileLoadsAndIsWrittenCompact() {
        const QByteArray indented = QJsonDocument::fromJson(hiveDocument(hiveWith("Old", "value"))).toJson();
        QVERIFY(indented.contains("\n    "));
        QVERIFY(writeDocument(indented));
        auto key = RegistryKey::open(Hive::User, testKey);
        QVERIFY(key);
        QCOMPARE(key->readString("Old"), QStringLiteral("value"));
        QVERIFY(key->writeString("New", "value"));
        QVERIFY(!fileBytes().contains('\n'));
        QCOMPARE(key->readString("Old"), QStringLiteral("value"));
    }

    // The file replaced again and again by another writer, each time with one of the same length: every read
    // sees the version that is there now, never one this process kept from before.
    void readsSeeEveryReplacementOfTheFile() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key);
        for (int round = 0; round < 300; ++round) {
            const QString text = round % 2 ? QStringLiteral("odd.") : QStringLiteral("even");
            QVERIFY(writeDocument(hiveDocument(hiveWith("Value", text))));
            QCOMPARE(key->readString("Value"), text);
        }
    }

    void readsSeeAnotherProcessesChange() {
        auto key = RegistryKey::open(Hive::User, testKey, true);
        QVERIFY(key && key->writeString("Mine", "value"));
        QCOMPARE(key->readDword("Theirs0"), std::nullopt);
        QProcess writer;
        writer.start(QStringLiteral(REGISTRY_WRITER), {testKey, QStringLiteral("Theirs"), QStringLiteral("3")});
        QVERIFY(writer.waitForFinished(testsupport::deadlineMs(20000)));
        QCOMPARE(writer.exitCode(), 0);
        QCOMPARE(key->readDword("Theirs2"), quint32(2));
        QCOMPARE(key->readString("Mine"), QStringLiteral("value"));
        QVERIFY(key->writeDword("Theirs2", 7));
        QCOMPARE(key->readDword("Theirs1"), quint32(1));
        QCOMPARE(key->readDword("Theirs2"), quint32(7));
    }
};

QTEST_GUILESS_MAIN(TestLargeHive)
#include "test_largehive.moc"
