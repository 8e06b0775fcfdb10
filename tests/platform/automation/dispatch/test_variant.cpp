/*
 * Checks which values a Variant gives back when read as another type, and when it gives back
 * nothing. The conversions run from tables: a _data method fills rows of a value and the expected
 * optional, and the method of the same name fetches each row and compares, with an empty optional
 * standing for a refused conversion. The remaining tests build their variants in place and cover
 * writing through an int16 reference, object identity, reading an object out of Arguments, and
 * equality. The tests share no state, so their order does not matter.
 */
#include "platform/automation/dispatch/arguments.h"
#include "platform/automation/dispatch/variant.h"
#include "recordingsinks.h"

#include <QTest>

#include <limits>

using namespace platform::automation;

// A table column keeps its cells as Qt metatypes, so addColumn and QFETCH do not compile for these
// types without the declarations. They have to stand outside any namespace.
Q_DECLARE_METATYPE(platform::automation::Variant)
Q_DECLARE_METATYPE(std::optional<std::int32_t>)
Q_DECLARE_METATYPE(std::optional<bool>)

class TestVariant : public QObject {
    Q_OBJECT
private slots:
    void toInt32_data() {
        QTest::addColumn<Variant>("value");
        QTest::addColumn<std::optional<std::int32_t>>("expected");
        QTest::newRow("int32") << Variant::fromInt32(-7) << std::optional<std::int32_t>(-7);
        QTest::newRow("bool made from true reads 1") << Variant::fromBool(true) << std::optional<std::int32_t>(1);
        QTest::newRow("bool made from false reads 0") << Variant::fromBool(false) << std::optional<std::int32_t>(0);
        QTest::newRow("host's automation true") << Variant::fromAutomationBool(-1) << std::optional<std::int32_t>(-1);
        QTest::newRow("int16 reference") << Variant::fromInt16Ref(13) << std::optional<std::int32_t>(13);
        QTest::newRow("whole double") << Variant::fromDouble(200.0) << std::optional<std::int32_t>(200);
        // Both ends of the range are powers of two that a double holds exactly. -2147483648.0 is
        // the lowest int32 and converts; 2147483648.0 below is one more than the highest,
        // 2147483647, and must give nothing instead of wrapping round.
        QTest::newRow("double at the lower end")
            << Variant::fromDouble(-2147483648.0) << std::optional<std::int32_t>(std::numeric_limits<int>::min());
        // A fraction is refused, not rounded: 2.5 becomes neither 2 nor 3, while 200.0 above
        // converts.
        QTest::newRow("double with a fraction") << Variant::fromDouble(2.5) << std::optional<std::int32_t>();
        QTest::newRow("double above the range") << Variant::fromDouble(2147483648.0) << std::optional<std::int32_t>();
        QTest::newRow("not a number") << Variant::fromDouble(std::numeric_limits<double>::quiet_NaN())
                                      << std::optional<std::int32_t>();
        QTest::newRow("string of digits") << Variant::fromString(QStringLiteral("12")) << std::optional<std::int32_t>();
        QTest::newRow("empty") << Variant() << std::optional<std::int32_t>();
    }
    void toInt32() {
        QFETCH(Variant, value);
        QFETCH(std::optional<std::int32_t>, expected);
        QCOMPARE(value.toInt32(), expected);
    }

    void toBool_data() {
        QTest::addColumn<Variant>("value");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("true") << Variant::fromBool(true) << std::optional<bool>(true);
        QTest::newRow("false") << Variant::fromBool(false) << std::optional<bool>(false);
        QTest::newRow("any non-zero automation boolean") << Variant::fromAutomationBool(5) << std::optional<bool>(true);
        QTest::newRow("widened true") << Variant::fromInt32(-1) << std::optional<bool>(true);
        QTest::newRow("widened 1") << Variant::fromInt32(1) << std::optional<bool>(true);
        // The low 16 bits decide. 0x10000 is 65536, non-zero as an int32, but its low half is 0
        // and it reads false; 0x10001 has 1 there and reads true.
        QTest::newRow("high bits only are false") << Variant::fromInt32(0x10000) << std::optional<bool>(false);
        QTest::newRow("low bits decide") << Variant::fromInt32(0x10001) << std::optional<bool>(true);
        QTest::newRow("string") << Variant::fromString(QStringLiteral("true")) << std::optional<bool>();
        QTest::newRow("double") << Variant::fromDouble(1.0) << std::optional<bool>();
        QTest::newRow("empty") << Variant() << std::optional<bool>();
    }
    void toBool() {
        QFETCH(Variant, value);
        QFETCH(std::optional<bool>, expected);
        QCOMPARE(value.toBool(), expected);
    }

    void textAndBytesReadOnlyAsThemselves() {
        QCOMPARE(Variant::fromString(QStringLiteral("密码")).toString(),
                 std::optional<QString>(QStringLiteral("密码")));
        // The length is passed because the first byte is zero: without it QByteArray would stop
        // there and hold nothing.
        QCOMPARE(Variant::fromBytes(QByteArray("\x00\x01", 2)).toBytes(),
                 std::optional<QByteArray>(QByteArray("\x00\x01", 2)));
        QCOMPARE(Variant::fromInt32(1).toString(), std::optional<QString>());
        QCOMPARE(Variant::fromString(QStringLiteral("a")).toBytes(), std::optional<QByteArray>());
    }

    void int16ReferenceIsWrittenThrough() {
        Variant key = Variant::fromInt16Ref(65);
        QVERIFY(key.setInt16Ref(97));
        QCOMPARE(key.int16Ref(), std::optional<std::int16_t>(97));
        QCOMPARE(key.type(), Variant::Type::Int16Ref);
    }

    void onlyAReferenceCanBeWrittenThrough() {
        Variant value = Variant::fromInt32(65);
        // A refused write reports false and must leave both the number and the type as they were,
        // which the next comparison checks.
        QVERIFY(!value.setInt16Ref(97));
        QCOMPARE(value, Variant::fromInt32(65));
        QCOMPARE(value.int16Ref(), std::optional<std::int16_t>());
    }

    void objectIsHeldByIdentity() {
        auto log = std::make_shared<QStringList>();
        const auto font = std::make_shared<RecordingEventSink>("font", log);
        // Same name and same log, but a separate allocation. If equality looked at contents
        // instead of the pointer, the inequality below would fail.
        const auto sameLooking = std::make_shared<RecordingEventSink>("font", log);
        const Variant value = Variant::fromDispatch(font);
        QCOMPARE(value.type(), Variant::Type::Dispatch);
        QCOMPARE(value.toDispatch(), font);
        QCOMPARE(value, Variant::fromDispatch(font));
        QVERIFY(value != Variant::fromDispatch(sameLooking));
        QCOMPARE(value.toInt32(), std::optional<std::int32_t>());
        // A null object pointer gives an empty variant, not a Dispatch variant holding null.
        QVERIFY(Variant::fromDispatch(nullptr).isEmpty());
    }

    void objectArgumentMayBeNone() {
        auto log = std::make_shared<QStringList>();
        const auto font = std::make_shared<RecordingEventSink>("font", log);
        const Arguments arguments{Variant::fromDispatch(font), Variant(), Variant::fromInt32(1)};
        QCOMPARE(arguments.dispatch(0), font);
        // An empty argument stands for no object and reads as nullptr; an argument of another
        // type, such as the int32 at index 2, throws.
        QCOMPARE(arguments.dispatch(1), nullptr);
        QVERIFY_THROWS_EXCEPTION(ArgumentTypeMismatch, arguments.dispatch(2));
    }

    void equalityTellsTypesApart() {
        // Reading alike is not being equal: fromBool(true) converts to int32 1, yet it differs
        // from fromInt32(1) because the types differ.
        QVERIFY(Variant::fromBool(true) != Variant::fromInt32(1));
        QVERIFY(Variant::fromAutomationBool(-1) != Variant::fromBool(true));
        QCOMPARE(Variant::fromString(QStringLiteral("x")), Variant::fromString(QStringLiteral("x")));
        QVERIFY(Variant().isEmpty());
    }
};

// No application object is made; these tests run no event loop.
QTEST_APPLESS_MAIN(TestVariant)
#include "test_variant.moc"
