/*
 * Checks the text messages exchanged with the resolution server: requests are built and compared
 * as text, replies start as raw bytes and pass through fieldsOf to the reader under test. Fields
 * are separated by a tilde and a message ends at a caret. The readers see only the list of fields,
 * so the rows pin the splitting along with the reading. A reply reader returns an empty optional
 * for a message it does not accept, while an odd port or model inside an accepted one affects that
 * value alone. The model text is also tested by itself through ReadServerModel.
 */
#include "camlet/media/infomessage.h"
#include "platform/text/codepage936.h"
#include "desktop/resolution/resolutionreply.h"
#include "desktop/resolution/resolutionrequest.h"

#include <QTest>

// Lets the data tables carry these types in a QVariant. The macro has to stand outside any
// namespace and before the first use of the type in a column.
Q_DECLARE_METATYPE(TServerFamily)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<TResolutionError>)

namespace {

// The road of a received datagram: code page 936 bytes, decoded, then split.
QStringList fieldsOf(const QByteArray& datagram) {
    // Decoding has to come before splitting: the second byte of a character in code page 936 can
    // have the value of a tilde or a caret, so splitting the raw bytes could cut a character in
    // two. The result of SplitMessage is not looked at; the reader judges the fields alone.
    QStringList fields;
    SplitMessage(platform::text::fromCodePage936(datagram), fields);
    return fields;
}

} // namespace

class TestResolutionMessages : public QObject {
    Q_OBJECT
private slots:
    void read1Request_data() {
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<QString>("idCheckCode");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");
        // The stored ID is text, but it is sent as a number, so 0077 goes out as 77.
        QTest::newRow("leading zeros dropped") << "0077"
                                               << "A1B2"
                                               << "secret"
                                               << "Read1~77~A1B2~secret^";
        QTest::newRow("all zeros") << "0000"
                                   << "A1B2"
                                   << "secret"
                                   << "Read1~0~A1B2~secret^";
        // One stray character spoils the whole number: the 77 in front of it is not kept, and 0 is
        // sent.
        QTest::newRow("no number") << "77x"
                                   << "A1B2"
                                   << "secret"
                                   << "Read1~0~A1B2~secret^";
        QTest::newRow("empty ID") << ""
                                  << "A1B2"
                                  << "secret"
                                  << "Read1~0~A1B2~secret^";
        // This is 2 to the power of 32, which no 32-bit integer holds; it goes out as 0, like text
        // that is no number.
        QTest::newRow("beyond 32 bits") << "4294967296"
                                        << "A1B2"
                                        << "secret"
                                        << "Read1~0~A1B2~secret^";
        // The largest signed 32-bit value, which still goes through unchanged.
        QTest::newRow("largest") << "2147483647"
                                 << "c"
                                 << "p"
                                 << "Read1~2147483647~c~p^";
        QTest::newRow("negative") << "-12"
                                  << "c"
                                  << "p"
                                  << "Read1~-12~c~p^";
        // The builder gives the placeholder no special meaning and sends it like any other
        // password.
        QTest::newRow("placeholder password goes out") << "5"
                                                       << "c"
                                                       << "#******#"
                                                       << "Read1~5~c~#******#^";
        // The request is still Unicode text at this point, so the characters appear as they are
        // and not as code page bytes.
        QTest::newRow("chinese password") << "5"
                                          << "c"
                                          << "密码"
                                          << "Read1~5~c~密码^";
    }
    void read1Request() {
        QFETCH(QString, storedId);
        QFETCH(QString, idCheckCode);
        QFETCH(QString, password);
        QFETCH(QString, expected);
        QCOMPARE(BuildRead1Request(storedId, idCheckCode, password), expected);
    }

    void controlsReadRequest() {
        // This builder takes the ID as a number, so there is no text to convert, and -1 is written
        // as it stands.
        QCOMPARE(BuildReadRequest(77, "A1B2", "pw"), QStringLiteral("Read~77~A1B2~pw^"));
        QCOMPARE(BuildReadRequest(-1, "A1B2", "pw"), QStringLiteral("Read~-1~A1B2~pw^"));
    }

    void requestSplitsBackIntoItsFields() {
        QStringList fields;
        // The ID comes back as 77 and not 0077, because the builder already dropped the zeros. The
        // closing caret belongs to no field.
        QVERIFY(SplitMessage(BuildRead1Request("0077", "A1B2", "#******#"), fields));
        QCOMPARE(fields, QStringList({"Read1", "77", "A1B2", "#******#"}));
    }

    void serverInfo1_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("address");
        QTest::addColumn<std::optional<int>>("videoPort");
        QTest::addColumn<std::optional<int>>("controlPort");
        QTest::addColumn<bool>("onLine");
        QTest::addColumn<TServerFamily>("family");
        QTest::addColumn<int>("cameras");
        // Expected for a port that cannot be used. In rows with a refused reply it is only filler,
        // as serverInfo1() returns before comparing it.
        const std::optional<int> none;
        // By position: keyword, address, video port, a field not checked here, control port, state
        // and model. R650-16 is then taken apart into family and camera count.
        QTest::newRow("R650 with 16 cameras")
            << QByteArray("ServerInfo1~10.0.0.5~6000~x~16000~on~R650-16^") << true << "10.0.0.5"
            << std::optional<int>(6000) << std::optional<int>(16000) << true << TServerFamily::R650 << 16;
        // Empty fields are dropped in splitting, so the two tildes in a row do not hold a place
        // open. Six fields are left where seven are needed, and the whole reply is refused.
        QTest::newRow("empty field 3 leaves six fields")
            << QByteArray("ServerInfo1~10.0.0.5~6000~~16000~on~R650-16^") << false << "" << none << none << false
            << TServerFamily::Unrecognised << 0;
        // ReadServerModel and ServerInfo replies tell a lone question mark apart as NotDetected; a
        // ServerInfo1 reply gives Unrecognised for it.
        QTest::newRow("undetected model is unrecognised here")
            << QByteArray("ServerInfo1~10.0.0.5~6000~x~16000~on~?^") << true << "10.0.0.5" << std::optional<int>(6000)
            << std::optional<int>(16000) << true << TServerFamily::Unrecognised << 0;
        // An unknown family does not spoil the reply, but its count is not kept: the 4 becomes 0.
        QTest::newRow("other family") << QByteArray("ServerInfo1~10.0.0.5~6000~x~16000~on~R950-4^") << true
                                      << "10.0.0.5" << std::optional<int>(6000) << std::optional<int>(16000) << true
                                      << TServerFamily::Unrecognised << 0;
        // A port that is no number stays empty while the rest of the reply is still read.
        QTest::newRow("off line, ports no numbers") << QByteArray("ServerInfo1~10.0.0.5~abc~x~def~off~R350-2^") << true
                                                    << "10.0.0.5" << none << none << false << TServerFamily::R350 << 2;
        QTest::newRow("on compared case-sensitively")
            << QByteArray("ServerInfo1~10.0.0.5~6000~x~16000~On~R350-1^") << true << "10.0.0.5"
            << std::optional<int>(6000) << std::optional<int>(16000) << false << TServerFamily::R350 << 1;
        // 70000 is above 65535, the highest port number, and 0 is not taken as a port either; both
        // stay empty without the reply being refused.
        QTest::newRow("ports outside the port range") << QByteArray("ServerInfo1~10.0.0.5~70000~x~0~on~R650-8^") << true
                                                      << "10.0.0.5" << none << none << true << TServerFamily::R650 << 8;
        // Blanks before the keyword and text after the caret do no harm either. The count of
        // 5000000 is cut down to 16.
        QTest::newRow("camera count kept to the system's cameras")
            << QByteArray("  ServerInfo1~10.0.0.5~6000~x~16000~on~R650-5000000^trailing") << true << "10.0.0.5"
            << std::optional<int>(6000) << std::optional<int>(16000) << true << TServerFamily::R650 << 16;
        // An eighth field is harmless here, whereas a ServerInfo reply with one field too many
        // loses its model.
        QTest::newRow("fields beyond the model ignored")
            << QByteArray("ServerInfo1~10.0.0.5~6000~x~16000~on~R650-4~extra^") << true << "10.0.0.5"
            << std::optional<int>(6000) << std::optional<int>(16000) << true << TServerFamily::R650 << 4;
        QTest::newRow("keyword in another case") << QByteArray("serverinfo1~10.0.0.5~6000~x~16000~on~R650-16^") << false
                                                 << "" << none << none << false << TServerFamily::Unrecognised << 0;
        // ServerInfo has a reader of its own, so this one must refuse it even when the fields
        // behind it would fit.
        QTest::newRow("other keyword") << QByteArray("ServerInfo~10.0.0.5~6000~x~16000~on~R650-16^") << false << ""
                                       << none << none << false << TServerFamily::Unrecognised << 0;
    }
    void serverInfo1() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, read);
        QFETCH(QString, address);
        QFETCH(std::optional<int>, videoPort);
        QFETCH(std::optional<int>, controlPort);
        QFETCH(bool, onLine);
        QFETCH(TServerFamily, family);
        QFETCH(int, cameras);
        const auto reply = ReadServerInfo1(fieldsOf(datagram));
        QCOMPARE(reply.has_value(), read);
        // The comparison above has passed, so an empty reply was expected here and there are no
        // values to look at.
        if (!reply)
            return;
        QCOMPARE(reply->ServerAddress, address);
        QCOMPARE(reply->VideoPort, videoPort);
        QCOMPARE(reply->ControlPort, controlPort);
        QCOMPARE(reply->OnLine, onLine);
        QCOMPARE(reply->Model.Family, family);
        QCOMPARE(reply->Model.CameraCount, cameras);
    }

    void serverInfo_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("read");
        QTest::addColumn<std::optional<int>>("videoPort");
        QTest::addColumn<bool>("onLine");
        QTest::addColumn<bool>("hasModel");
        QTest::addColumn<TServerFamily>("family");
        QTest::addColumn<int>("cameras");
        // Filler for rows without a model: serverInfo() compares family and cameras only where
        // hasModel is true.
        const auto unrecognised = TServerFamily::Unrecognised;
        // This reply has no control port: the state is the fifth field and a model may follow as
        // the sixth.
        QTest::newRow("five fields carry no model") << QByteArray("ServerInfo~10.0.0.5~6000~x~on^") << true
                                                    << std::optional<int>(6000) << true << false << unrecognised << 0;
        // A model that is NotDetected differs from no model: the optional holds a value here.
        QTest::newRow("undetected model")
            << QByteArray("ServerInfo~10.0.0.5~6000~x~on~?^") << true << std::optional<int>(6000) << true << true
            << TServerFamily::NotDetected << 0;
        QTest::newRow("two-camera R350") << QByteArray("ServerInfo~10.0.0.5~6000~x~on~R350-2^") << true
                                         << std::optional<int>(6000) << true << true << TServerFamily::R350 << 2;
        // A family without a count gives 4 cameras, the same as a count that cannot be read.
        QTest::newRow("bare family name") << QByteArray("ServerInfo~10.0.0.5~6000~x~on~R350^") << true
                                          << std::optional<int>(6000) << true << true << TServerFamily::R350 << 4;
        // The model is taken from exactly six fields. With seven it is left out, although R350-2
        // stands in its usual place, and the other values are still read.
        QTest::newRow("seven fields carry no model") << QByteArray("ServerInfo~10.0.0.5~6000~x~on~R350-2~more^") << true
                                                     << std::optional<int>(6000) << true << false << unrecognised << 0;
        QTest::newRow("port no number") << QByteArray("ServerInfo~10.0.0.5~abc~x~on^") << true << std::optional<int>()
                                        << true << false << unrecognised << 0;
        QTest::newRow("off line") << QByteArray("ServerInfo~10.0.0.5~6000~x~On^") << true << std::optional<int>(6000)
                                  << false << false << unrecognised << 0;
        // The dropped empty field leaves one fewer than the five needed, so the reply is refused
        // and the values in this row are not compared.
        QTest::newRow("empty field leaves four") << QByteArray("ServerInfo~10.0.0.5~6000~~on^") << false
                                                 << std::optional<int>() << false << false << unrecognised << 0;
    }
    void serverInfo() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, read);
        QFETCH(std::optional<int>, videoPort);
        QFETCH(bool, onLine);
        QFETCH(bool, hasModel);
        QFETCH(TServerFamily, family);
        QFETCH(int, cameras);
        const auto reply = ReadServerInfo(fieldsOf(datagram));
        QCOMPARE(reply.has_value(), read);
        if (!reply)
            return;
        QCOMPARE(reply->ServerAddress, QStringLiteral("10.0.0.5"));
        QCOMPARE(reply->VideoPort, videoPort);
        QCOMPARE(reply->OnLine, onLine);
        QCOMPARE(reply->Model.has_value(), hasModel);
        // hasModel equals has_value() by now, so the model can be dereferenced.
        if (hasModel)
            QCOMPARE(*reply->Model, (TServerModel{family, cameras}));
    }

    void errorReply_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<std::optional<TResolutionError>>("expected");
        // Index of the interface text for the error; -1 is filler in rows where no error is
        // expected and is not compared.
        QTest::addColumn<int>("uiString");
        // The texts as the server sends them: code page 936 bytes.
        QTest::newRow("unknown product ID") << QByteArray("Error~\xB2\xFA\xC6\xB7ID\xB4\xED\xCE\xF3!^")
                                            << std::optional(TResolutionError::UnknownProductId) << 16;
        QTest::newRow("wrong check code")
            << QByteArray("Error~\xB2\xFA\xC6\xB7ID\xD0\xA7\xD1\xE9\xC2\xEB\xB4\xED\xCE\xF3!^")
            << std::optional(TResolutionError::WrongIdCheckCode) << 17;
        QTest::newRow("wrong password") << QByteArray("Error~\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3!^")
                                        << std::optional(TResolutionError::WrongPassword) << 18;
        // The wrong-password text without its exclamation mark: the text has to match as a whole.
        QTest::newRow("other text") << QByteArray("Error~\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3^")
                                    << std::optional<TResolutionError>() << -1;
        QTest::newRow("no text") << QByteArray("Error^") << std::optional<TResolutionError>() << -1;
        // A known text is not enough; the keyword must match too, including its case.
        QTest::newRow("other keyword") << QByteArray("error~\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3!^")
                                       << std::optional<TResolutionError>() << -1;
    }
    void errorReply() {
        QFETCH(QByteArray, datagram);
        QFETCH(std::optional<TResolutionError>, expected);
        QFETCH(int, uiString);
        // The empty result covers both a message that is no error reply and an error with an
        // unknown text, so a caller cannot tell these apart from it.
        const auto error = ReadErrorReply(fieldsOf(datagram));
        QCOMPARE(error, expected);
        if (error)
            QCOMPARE(ErrorUiStringIndex(*error), uiString);
    }

    void serverModel_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<TServerFamily>("family");
        QTest::addColumn<int>("cameras");
        // Four characters of family, one separator, then the count.
        QTest::newRow("R650-12") << "R650-12" << TServerFamily::R650 << 12;
        QTest::newRow("any separator") << "R650x8" << TServerFamily::R650 << 8;
        QTest::newRow("R350-1") << "R350-1" << TServerFamily::R350 << 1;
        QTest::newRow("count no number") << "R650-abc" << TServerFamily::R650 << 4;
        // A number too large to convert gives 4, like text that is no number, while 17 in the next
        // row can be read and is cut to 16.
        QTest::newRow("count beyond 32 bits") << "R650-99999999999" << TServerFamily::R650 << 4;
        QTest::newRow("count kept to 16") << "R650-17" << TServerFamily::R650 << 16;
        // Zero is a readable count and is kept, not replaced by 4.
        QTest::newRow("no cameras") << "R650-0" << TServerFamily::R650 << 0;
        // The first hyphen is the separator, so the count reads as -3 and is raised to 0.
        QTest::newRow("negative count") << "R350--3" << TServerFamily::R350 << 0;
        // The family is compared with its case, and the count of an unrecognised one is dropped,
        // here from 4 to 0.
        QTest::newRow("family in another case") << "r650-4" << TServerFamily::Unrecognised << 0;
        QTest::newRow("short name") << "R65" << TServerFamily::Unrecognised << 0;
        QTest::newRow("undetected") << "?" << TServerFamily::NotDetected << 0;
        // NotDetected needs the question mark to stand alone; with a 4 behind it the text is just
        // an unknown name.
        QTest::newRow("question mark and more") << "?4" << TServerFamily::Unrecognised << 0;
    }
    void serverModel() {
        QFETCH(QString, model);
        QFETCH(TServerFamily, family);
        QFETCH(int, cameras);
        QCOMPARE(ReadServerModel(model), (TServerModel{family, cameras}));
    }
};

// These tests need no event loop and no display, so they run without an application object.
QTEST_APPLESS_MAIN(TestResolutionMessages)
#include "test_resolutionmessages.moc"
