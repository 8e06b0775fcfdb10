/*
 * Checks what a caller of invoke gets back: the code, the result and the error info, for calls
 * that succeed, cannot be made, fail, or do part of their work. Each test calls a fresh Gauge
 * through its member table and then looks at the object's fields for side effects. The last two
 * tests concern the table itself, namely finding ids by name and refusing a member entered twice.
 */
#include "gauge.h"
#include "recordingsinks.h"

#include <QTest>

using namespace platform::automation;

// The data tables below have columns of these types, and QFETCH gets its values out through Qt's
// metatype system.
Q_DECLARE_METATYPE(platform::automation::Variant)
Q_DECLARE_METATYPE(platform::automation::InvokeKind)
Q_DECLARE_METATYPE(platform::automation::Arguments)

class TestDispatchTable : public QObject {
    Q_OBJECT
private slots:
    void methodTakesArgumentsInOrderAndReturnsItsResult() {
        Gauge gauge;
        // The second argument is a double on purpose: the handler reads it as a 32-bit integer, so
        // 40 and 2.0 give 42.
        Arguments arguments{Variant::fromInt32(40), Variant::fromDouble(2.0)};
        Variant result;
        ErrorInfo error;
        QCOMPARE(gauge.invoke(Gauge::AddId, InvokeKind::Method, arguments, result, error), S_OK);
        QCOMPARE(result, Variant::fromInt32(42));
        QCOMPARE(error, ErrorInfo{});
    }

    void propertyPutThenGet_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<Variant>("put");
        QTest::addColumn<Variant>("expected");
        QTest::newRow("text") << int(Gauge::CaptionId) << Variant::fromString(QStringLiteral("CamletX"))
                              << Variant::fromString(QStringLiteral("CamletX"));
        // The value put is -1, yet what comes back must equal fromBool(true), so the property does
        // not hand back the number it was given.
        QTest::newRow("host's true reads back as 1")
            << int(Gauge::VisibleId) << Variant::fromAutomationBool(-1) << Variant::fromBool(true);
        // 0x10000 is not zero as a whole, but its low 16 bits are. The expected false shows that
        // only those bits decide.
        QTest::newRow("widened false") << int(Gauge::VisibleId) << Variant::fromInt32(0x10000)
                                       << Variant::fromBool(false);
        QTest::newRow("number") << int(Gauge::LimitId) << Variant::fromInt32(2000) << Variant::fromInt32(2000);
    }
    void propertyPutThenGet() {
        QFETCH(int, id);
        QFETCH(Variant, put);
        QFETCH(Variant, expected);
        Gauge gauge;
        // Starts as true so that the row putting false has something to change; with the default,
        // that row would pass even if the put did nothing.
        gauge.visible = true;
        Arguments value{put};
        Arguments none;
        Variant result;
        ErrorInfo error;
        QCOMPARE(gauge.invoke(id, InvokeKind::PropertyPut, value, result, error), S_OK);
        QCOMPARE(gauge.invoke(id, InvokeKind::PropertyGet, none, result, error), S_OK);
        QCOMPARE(result, expected);
        // Compares the numeric form as well, so that a true stored as -1 cannot pass for the
        // expected 1.
        QCOMPARE(result.toInt32(), expected.toInt32());
    }

    void callThatCannotBeMadeChangesNothing_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<InvokeKind>("kind");
        QTest::addColumn<Arguments>("arguments");
        QTest::addColumn<HResult>("expected");
        QTest::newRow("unknown member") << 99 << InvokeKind::Method << Arguments{} << DISP_E_MEMBERNOTFOUND;
        // The argument count fits Add, so the kind alone is what makes this call impossible: a
        // member is looked up by id and kind together.
        QTest::newRow("method called as a get")
            << int(Gauge::AddId) << InvokeKind::PropertyGet << Arguments{Variant::fromInt32(1), Variant::fromInt32(2)}
            << DISP_E_MEMBERNOTFOUND;
        QTest::newRow("putref of a property without one") << int(Gauge::LimitId) << InvokeKind::PropertyPutRef
                                                          << Arguments{Variant::fromInt32(5)} << DISP_E_MEMBERNOTFOUND;
        QTest::newRow("too few arguments")
            << int(Gauge::AddId) << InvokeKind::Method << Arguments{Variant::fromInt32(1)} << DISP_E_BADPARAMCOUNT;
        QTest::newRow("too many arguments")
            << int(Gauge::AddId) << InvokeKind::Method
            << Arguments{Variant::fromInt32(1), Variant::fromInt32(2), Variant::fromInt32(3)} << DISP_E_BADPARAMCOUNT;
        QTest::newRow("put without a value")
            << int(Gauge::LimitId) << InvokeKind::PropertyPut << Arguments{} << DISP_E_BADPARAMCOUNT;
        // Text is not parsed into a number, even when it holds only digits.
        QTest::newRow("text where a number is due")
            << int(Gauge::AddId) << InvokeKind::Method << Arguments{Variant::fromInt32(1), Variant::fromString("2")}
            << DISP_E_TYPEMISMATCH;
        QTest::newRow("text put to a number") << int(Gauge::LimitId) << InvokeKind::PropertyPut
                                              << Arguments{Variant::fromString("300")} << DISP_E_TYPEMISMATCH;
    }
    void callThatCannotBeMadeChangesNothing() {
        QFETCH(int, id);
        QFETCH(InvokeKind, kind);
        QFETCH(Arguments, arguments);
        QFETCH(HResult, expected);
        Gauge gauge;
        auto log = std::make_shared<QStringList>();
        gauge.notifySinks.connect(std::make_shared<RecordingNotifySink>("sink", log));
        // Result and error start with leftovers, so the checks below pass only if invoke clears
        // both even when no member runs.
        Variant result = Variant::fromInt32(7);
        ErrorInfo error{"stale", "stale", "stale"};
        QCOMPARE(gauge.invoke(id, kind, arguments, result, error), expected);
        QCOMPARE(gauge.limit, 200);
        QCOMPARE(gauge.addCalls, 0);
        QVERIFY(result.isEmpty());
        QCOMPARE(error, ErrorInfo{});
        // Only the change notice is ruled out. A put whose value turns out to have the wrong type
        // may already have asked the sink, so a request line is allowed.
        QVERIFY(!log->contains(QStringLiteral("sink changed %1").arg(id)));
    }

    void failureBecomesExceptionWithErrorInfo_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("description");
        QTest::newRow("failure with a message")
            << int(Gauge::FailId) << QStringLiteral("Socket Error # 10061 连接被拒绝");
        // Here the handler throws a plain std::runtime_error, and its what() text must become the
        // description, with the same source and interface name as for a DispatchException.
        QTest::newRow("any other exception") << int(Gauge::CrashId) << QStringLiteral("disk gone");
    }
    void failureBecomesExceptionWithErrorInfo() {
        QFETCH(int, id);
        QFETCH(QString, description);
        Gauge gauge;
        Arguments none;
        Variant result;
        ErrorInfo error;
        QCOMPARE(gauge.invoke(id, InvokeKind::Method, none, result, error), DISP_E_EXCEPTION);
        // Pins the constant to its number: the comparison above would still hold if the definition
        // changed.
        QCOMPARE(DISP_E_EXCEPTION, static_cast<HResult>(0x80020009u));
        QCOMPARE(error.source, QStringLiteral("Test.Gauge"));
        QCOMPARE(error.interfaceName, QStringLiteral("IGauge"));
        QCOMPARE(error.description, description);
        // Fail had set the result to 1 before throwing, and that value must not reach the caller.
        QVERIFY(result.isEmpty());

        // The next successful call leaves no stale error behind.
        Arguments two{Variant::fromInt32(1), Variant::fromInt32(1)};
        QCOMPARE(gauge.invoke(Gauge::AddId, InvokeKind::Method, two, result, error), S_OK);
        QCOMPARE(error, ErrorInfo{});
    }

    // A member that did only part of its work succeeds with S_FALSE and says in the error info what it left undone.
    void shortfallIsSFalseWithErrorInfo() {
        Gauge gauge;
        Arguments none;
        Variant result;
        ErrorInfo error;
        // The exception thrown by the handler ends as a success code, so a caller that tests only
        // for failure codes must read the error info to learn of the shortfall.
        QCOMPARE(gauge.invoke(Gauge::PartlyId, InvokeKind::Method, none, result, error), S_FALSE);
        QCOMPARE(error.source, QStringLiteral("Test.Gauge"));
        QCOMPARE(error.interfaceName, QStringLiteral("IGauge"));
        QCOMPARE(error.description, QStringLiteral("no sound playback device"));
    }

    void namesAreFoundWhateverTheirCase() {
        Gauge gauge;
        QCOMPARE(gauge.idOfName(QStringLiteral("caption")), std::optional<DispId>(Gauge::CaptionId));
        QCOMPARE(gauge.idOfName(QStringLiteral("PRESSKEY")), std::optional<DispId>(Gauge::PressKeyId));
        // A known name with one more character must not match, so the lookup compares whole names.
        QCOMPARE(gauge.idOfName(QStringLiteral("Caption2")), std::optional<DispId>());
    }

    void tableWithAMemberTwiceIsRefused() {
        using K = InvokeKind;
        const auto none = [](Gauge&, Arguments&, Variant&) { return S_OK; };
        // The two Limit entries are a legitimate pair, a get and a put under one id. The third
        // entry claims the same id and kind under another name, which would leave a get ambiguous,
        // so the constructor throws.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 DispatchTable<Gauge>("IGauge", "Test.Gauge",
                                                      {{"Limit", Gauge::LimitId, K::PropertyGet, 0, none},
                                                       {"Limit", Gauge::LimitId, K::PropertyPut, 1, none},
                                                       {"Other", Gauge::LimitId, K::PropertyGet, 0, none}}));
    }
};

// Runs without any application object, so a test that needs an event loop cannot be added here
// without changing this macro.
QTEST_APPLESS_MAIN(TestDispatchTable)
#include "test_dispatchtable.moc"
