// The text table and the branding file that replaces its picture, character
// set and texts; files are written by the test into a private folder.

#include "mosaiq/brandingfixture.h"
#include "mosaiq/texts/brandingfile.h"
#include "mosaiq/texts/texttable.h"
#include "platform/text/codepage936.h"
#include "desktop/texts/uistrings.h"
#include "desktop/settings/hostentry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace mosaiq;

using namespace brandingfixture;

namespace {

// Writes the bytes under the fixed branding file name, replacing what an earlier call left there.
// The QFile closes and flushes when the function returns, so the caller can read the complete file
// at once. A failed write ends the program, since a missing or short file would make the refusal
// tests pass for the wrong reason.
QString WriteFile(const QTemporaryDir& folder, const QByteArray& bytes) {
    const QString path = folder.filePath(QLatin1StringView(TBrandingFile::FileName));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

// Most tests take the same path: bytes are built in memory, written to the private folder and read
// back through TBrandingFile::Load, and the decoded texts may then go into a TTextTable. The table
// is compared by index, so the position of a record in the file decides which text it replaces.
class TestBrandingFile : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again for each data row. Replacing the
    // pointer deletes the previous folder, so a directory or FIFO from one row cannot stand in the
    // way of the next.
    void init() {
        FFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(FFolder->isValid());
    }

    // Valid indices run from 0 to Count - 1, and one step outside at either end gives an empty
    // string rather than a failure. The client texts and demonstration points are blocks within
    // the same index space, reached through their First constants.
    void builtInTableHoldsTheClientTextsAndDisabledDemoPoints() {
        const TTextTable table;
        QCOMPARE(table.Charset(), 1);
        QVERIFY(!table.Text(TTextTable::Count - 1).isEmpty());
        QVERIFY(table.Text(TTextTable::Count).isEmpty());
        QVERIFY(table.Text(-1).isEmpty());
        // The embedded clients get exactly their own built-in texts.
        const QStringList clientTexts = BuiltInUiStrings();
        for (int index = 0; index < TTextTable::ClientTextCount; ++index)
            QCOMPARE(table.Text(TTextTable::ClientTextFirst + index), clientTexts.at(index));
        // Demonstration points 2 and 3 are disabled, and no point carries a password of its own.
        for (int point = 0; point < TTextTable::DemoPointCount; ++point) {
            // Each point owns DemoPointTexts consecutive entries. The entry at offset 0 shows
            // whether the point is disabled, and the one at offset 12 is compared with the default
            // password.
            const int first = TTextTable::DemoPointFirst + point * TTextTable::DemoPointTexts;
            if (point >= 2)
                QCOMPARE(table.Text(first), QStringLiteral("---No Demo---"));
            QCOMPARE(table.Text(first + 12), DefaultHostPassword());
        }
        QCOMPARE(table.Text(87), QStringLiteral("通话"));
    }

    // A round trip through ToBytes and Load. The three texts cover quotation marks, an empty
    // string and a mix of Chinese and Latin letters, which must return unchanged from the file's
    // encoding.
    void validFileGivesPictureCharsetAndDecodedTexts() {
        const QStringList texts{QStringLiteral("\"客户\"监控系统"), QString(), QStringLiteral("设置 Setup")};
        const std::optional<TBrandingFile> branding = Load(ValidBytes(texts, 134));
        QVERIFY(branding);
        QCOMPARE(branding->Charset, 134);
        QCOMPARE(branding->Texts, texts);
        QCOMPARE(branding->Picture.size(), QSize(TBrandingFile::PictureWidth, TBrandingFile::PictureHeight));
        // Rows are stored top first, pixels blue, green, red.
        QCOMPARE(branding->Picture.pixelColor(0, 0), TopColour);
        QCOMPARE(branding->Picture.pixelColor(TBrandingFile::PictureWidth - 1, 0), QColor(Qt::green));
        QCOMPARE(branding->Picture.pixelColor(0, TBrandingFile::PictureHeight - 1), BottomColour);

        TTextTable table;
        // Taken before the branding is applied, to prove that the fourth text survives a file with
        // only three records.
        const QString builtInFourth = table.Text(3);
        table.ApplyBranding(branding->Charset, branding->Texts);
        QCOMPARE(table.Charset(), 134);
        QCOMPARE(table.Text(0), texts.at(0));
        // An empty record still counts as a replacement: the table shows nothing at index 1 and
        // does not fall back to the built-in text.
        QCOMPARE(table.Text(1), QString());
        QCOMPARE(table.Text(2), texts.at(2));
        QCOMPARE(table.Text(3), builtInFourth);
    }

    // A file without texts is valid and not an error. Its character set is applied all the same,
    // so the table goes from 1 to 134 while every text stays as built in.
    void noRecordsKeepsEveryBuiltInText() {
        const std::optional<TBrandingFile> branding = Load(WithRecords(0, QByteArray()));
        QVERIFY(branding);
        QVERIFY(branding->Texts.isEmpty());
        TTextTable table;
        table.ApplyBranding(branding->Charset, branding->Texts);
        const TTextTable builtIn;
        for (int index = 0; index < TTextTable::Count; ++index)
            QCOMPARE(table.Text(index), builtIn.Text(index));
        QCOMPARE(table.Charset(), 134);
    }

    void recordsBeyondTheTableAreNotRead() {
        // 150 announced: the first 122 are read; what follows would be refused if it were read.
        QByteArray records;
        // Each text carries its own index, so finding 121 in the last one shows that the records
        // were read in order and none was skipped.
        for (int index = 0; index < TTextTable::Count; ++index)
            records += Record(platform::text::toCodePage936(QStringLiteral("文%1").arg(index)));
        // Read as a little-endian length this is 2147483647, far above MaxTextBytes, so a reader
        // that went on past the table's size would refuse the file.
        records += QByteArray("\xff\xff\xff\x7f", 4);
        const std::optional<TBrandingFile> branding = Load(WithRecords(150, records));
        QVERIFY(branding);
        QCOMPARE(branding->Texts.size(), TTextTable::Count);
        QCOMPARE(branding->Texts.last(), QStringLiteral("文121"));
    }

    void zeroByteEndsAText() {
        // The explicit size 5 is needed because the literal begins with a zero byte, where a plain
        // C string would end. The two characters take four bytes in code page 936, so the record
        // announces nine bytes and yields two characters.
        const QByteArray text = platform::text::toCodePage936(QStringLiteral("监控")) + QByteArray("\0tail", 5);
        const std::optional<TBrandingFile> branding = Load(WithRecords(1, Record(text)));
        QVERIFY(branding);
        QCOMPARE(branding->Texts, QStringList{QStringLiteral("监控")});
    }

    // The limit itself is allowed. Each 'a' is one byte and one character, so the decoded size
    // equals the byte count.
    void longestTextIsAccepted() {
        const std::optional<TBrandingFile> branding =
            Load(WithRecords(1, Record(QByteArray(TBrandingFile::MaxTextBytes, 'a'))));
        QVERIFY(branding);
        QCOMPARE(branding->Texts.first().size(), TBrandingFile::MaxTextBytes);
    }

    void damagedFileIsRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        for (const auto& [name, bytes] : BadFiles())
            QTest::newRow(name) << bytes;
    }

    // Calls the static Load directly because the refusal is the expected result and its reason has
    // to be checked: a damaged file must give both no value and a text that says why.
    void damagedFileIsRefused() {
        QFETCH(QByteArray, bytes);
        QString reason;
        QVERIFY(!TBrandingFile::Load(WriteFile(*FFolder, bytes), &reason));
        QVERIFY(!reason.isEmpty());
    }

    void onlyARegularFileIsRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("folder") << QStringLiteral("folder");
        QTest::newRow("fifo without writer") << QStringLiteral("fifo");
    }

    // For "missing" nothing is created, so the path leads nowhere. The other two rows put a
    // directory or a FIFO under the very name that Load is given.
    void onlyARegularFileIsRead() {
        // A FIFO in its place must not hold the start-up waiting for a writer.
        QFETCH(QString, kind);
        const QString path = FFolder->filePath(QLatin1StringView(TBrandingFile::FileName));
        if (kind == QLatin1StringView("folder"))
            QVERIFY(QDir(FFolder->path()).mkdir(QLatin1StringView(TBrandingFile::FileName)));
        else if (kind == QLatin1StringView("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QString reason;
        QVERIFY(!TBrandingFile::Load(path, &reason));
        QVERIFY(!reason.isEmpty());
    }

    // Each case has one defect, so the refusal can be traced to it: first a correct picture with a
    // text one byte too long, then no texts at all with a picture of the wrong size.
    void writerRefusesWhatTheReaderWould() {
        TBrandingFile branding;
        branding.Picture = SamplePicture();
        branding.Texts = {QString(TBrandingFile::MaxTextBytes + 1, QLatin1Char('a'))};
        QVERIFY(!branding.ToBytes());
        branding.Texts.clear();
        branding.Picture = QImage(640, 480, QImage::Format_RGB32);
        QVERIFY(!branding.ToBytes());
    }

private:
    // For tests that expect success. QVERIFY on an empty optional would only say that it failed,
    // so the reason for a refusal goes to the test log here.
    std::optional<TBrandingFile> Load(const QByteArray& bytes) {
        QString reason;
        std::optional<TBrandingFile> branding = TBrandingFile::Load(WriteFile(*FFolder, bytes), &reason);
        if (!branding)
            qWarning("refused: %s", qPrintable(reason));
        return branding;
    }

    // Filled by init, which runs after a test's _data function, so data functions must not use it.
    // Destroying the object removes the folder and its contents from disk.
    std::unique_ptr<QTemporaryDir> FFolder;
};

// The guiless variant creates a QCoreApplication only, which is enough for QImage and files and
// needs no display.
QTEST_GUILESS_MAIN(TestBrandingFile)
#include "test_brandingfile.moc"
