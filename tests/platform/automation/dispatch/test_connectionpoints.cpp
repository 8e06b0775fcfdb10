/*
 * Checks how sinks are connected, called and released, first through a Gauge and then on a bare
 * EventSinks. Property tests put a limit and compare the returned code, the stored value and the
 * log of requests and changes. Event tests raise an event, either through the PressKey method or
 * directly, and compare the log with the order expected. Each test builds its own object and log,
 * so nothing carries over between them.
 */
#include "gauge.h"
#include "recordingsinks.h"

#include <QTest>

using namespace platform::automation;

namespace {

// Goes through invoke and not through the field, because only a put made that way asks and tells
// the notify sinks.
HResult putLimit(Gauge& gauge, std::int32_t value) {
    Arguments arguments{Variant::fromInt32(value)};
    Variant result;
    ErrorInfo error;
    return gauge.invoke(Gauge::LimitId, InvokeKind::PropertyPut, arguments, result, error);
}

// Returns the key as the sinks left it, or -1 if the call did not end with S_OK. The result may be
// dereferenced after that check because PressKey sets it to a number before it returns S_OK.
std::int16_t pressKey(Gauge& gauge, std::int16_t key) {
    Arguments arguments{Variant::fromInt32(key)};
    Variant result;
    ErrorInfo error;
    if (gauge.invoke(Gauge::PressKeyId, InvokeKind::Method, arguments, result, error) != S_OK)
        return -1;
    return static_cast<std::int16_t>(*result.toInt32());
}

} // namespace

class TestConnectionPoints : public QObject {
    Q_OBJECT
private slots:
    void putAsksEverySinkThenAnnouncesTheChange() {
        Gauge gauge;
        auto log = std::make_shared<QStringList>();
        // Captures the gauge by reference, so each sink reads the limit at the time it is called:
        // 200 when asked, 300 when told.
        const auto limit = [&gauge] { return QString::number(gauge.limit); };
        gauge.notifySinks.connect(std::make_shared<RecordingNotifySink>("a", log, S_OK, limit));
        gauge.notifySinks.connect(std::make_shared<RecordingNotifySink>("b", log, S_OK, limit));
        QCOMPARE(putLimit(gauge, 300), S_OK);
        QCOMPARE(gauge.limit, 300);
        // Asked before the change, told after it.
        QCOMPARE(*log, QStringList({"a request 39 seeing 200", "b request 39 seeing 200", "a changed 39 seeing 300",
                                    "b changed 39 seeing 300"}));
    }

    void refusalByAnySinkLeavesThePropertyAlone_data() {
        QTest::addColumn<HResult>("verdict");
        QTest::newRow("S_FALSE") << S_FALSE;
        QTest::newRow("a failure code") << E_FAIL;
    }
    void refusalByAnySinkLeavesThePropertyAlone() {
        QFETCH(HResult, verdict);
        Gauge gauge;
        auto log = std::make_shared<QStringList>();
        gauge.notifySinks.connect(std::make_shared<RecordingNotifySink>("a", log));
        gauge.notifySinks.connect(std::make_shared<RecordingNotifySink>("b", log, verdict));
        gauge.notifySinks.connect(std::make_shared<RecordingNotifySink>("c", log));
        // Both verdicts reach the caller as S_FALSE, so even a sink's E_FAIL counts as a refusal
        // and not as a failed call. Asking stops at "b": "c" is never asked, and "a", which had
        // agreed, hears nothing further.
        QCOMPARE(putLimit(gauge, 300), S_FALSE);
        QCOMPARE(gauge.limit, 200);
        QCOMPARE(*log, QStringList({"a request 39", "b request 39"}));
    }

    void putRefusedByTheObjectIsNotAnnounced() {
        Gauge gauge;
        auto log = std::make_shared<QStringList>();
        gauge.notifySinks.connect(std::make_shared<RecordingNotifySink>("a", log));
        // The sinks are asked before the handler sees the value, so the request is logged although
        // 0 is then refused; no change line may follow.
        QCOMPARE(putLimit(gauge, 0), S_FALSE);
        QCOMPARE(gauge.limit, 200);
        QCOMPARE(*log, QStringList({"a request 39"}));
    }

    void disconnectedNotifySinkHearsNothing() {
        Gauge gauge;
        auto log = std::make_shared<QStringList>();
        // This sink would refuse every put, so the success below also shows that it is no longer
        // asked.
        const Cookie refusing = gauge.notifySinks.connect(std::make_shared<RecordingNotifySink>("a", log, S_FALSE));
        QVERIFY(gauge.notifySinks.disconnect(refusing));
        QCOMPARE(putLimit(gauge, 300), S_OK);
        QCOMPARE(gauge.limit, 300);
        QVERIFY(log->isEmpty());
    }

    void eventReachesEverySinkInConnectionOrder() {
        Gauge gauge;
        auto log = std::make_shared<QStringList>();
        gauge.events.connect(std::make_shared<RecordingEventSink>("first", log));
        gauge.events.connect(std::make_shared<RecordingEventSink>("second", log));
        QCOMPARE(pressKey(gauge, 65), 65);
        QCOMPARE(*log, QStringList({"first 11 key 65", "second 11 key 65"}));
    }

    void sinksChangeTheKeyOneAfterAnother() {
        Gauge gauge;
        auto log = std::make_shared<QStringList>();
        const auto lowerCase = [](DispId, Arguments& key) { key.setInt16Ref(0, key.int16Ref(0) + 32); };
        const auto swallow = [](DispId, Arguments& key) { key.setInt16Ref(0, 0); };
        gauge.events.connect(std::make_shared<RecordingEventSink>("lower", log, lowerCase));
        gauge.events.connect(std::make_shared<RecordingEventSink>("watch", log));
        // "watch" changes nothing but stands second, so its log line proves that it was handed 97
        // and not the original 65.
        QCOMPARE(pressKey(gauge, 65), 97);
        gauge.events.connect(std::make_shared<RecordingEventSink>("swallow", log, swallow));
        // "swallow" is last in the order and sets the key to 0, which is what the method returns.
        // The log still holds the two lines of the first key press, hence five lines in all.
        QCOMPARE(pressKey(gauge, 65), 0);
        QCOMPARE(*log, QStringList({"lower 11 key 65", "watch 11 key 97", "lower 11 key 65", "watch 11 key 97",
                                    "swallow 11 key 97"}));
    }

    void cookiesNameConnections() {
        EventSinks events;
        auto log = std::make_shared<QStringList>();
        const Cookie a = events.connect(std::make_shared<RecordingEventSink>("a", log));
        const Cookie b = events.connect(std::make_shared<RecordingEventSink>("b", log));
        QVERIFY(a != 0 && b != 0 && a != b);
        // A null sink is not connected and yields 0, the value no real connection gets;
        // disconnecting 0 therefore reports false.
        QCOMPARE(events.connect(nullptr), Cookie(0));
        QVERIFY(events.disconnect(a));
        QVERIFY(!events.disconnect(a));
        QVERIFY(!events.disconnect(0));
        events.raise(7);
        QCOMPARE(*log, QStringList({"b 7"}));
        QCOMPARE(events.size(), 1);
    }

    void sinkDisconnectedDuringAnEventIsNotCalled() {
        EventSinks events;
        auto log = std::make_shared<QStringList>();
        // Declared ahead of the first sink because the action captures it by reference; it gets
        // its value further down, before any event is raised.
        Cookie second = 0;
        events.connect(std::make_shared<RecordingEventSink>("first", log, [&](DispId, Arguments&) {
            events.disconnect(second);
            events.connect(std::make_shared<RecordingEventSink>("late", log));
        }));
        second = events.connect(std::make_shared<RecordingEventSink>("second", log));
        // During this event "second" is disconnected before its turn and must be skipped, while
        // "late", connected in the same moment, must wait for the next event.
        events.raise(12);
        QCOMPARE(*log, QStringList({"first 12"}));
        // The action runs again and connects another "late", which again has to wait. That is why
        // only one "late 12" appears, from the sink connected during the first event.
        events.raise(12);
        QCOMPARE(*log, QStringList({"first 12", "first 12", "late 12"}));
    }

    void failingSinkDoesNotStopTheEvent() {
        EventSinks events;
        auto log = std::make_shared<QStringList>();
        events.connect(std::make_shared<RecordingEventSink>(
            "failing", log, [](DispId, Arguments&) { throw std::runtime_error("host failed"); }));
        events.connect(std::make_shared<RecordingEventSink>("next", log));
        // Has to be registered before the event is raised. It also acts as a check, since Qt Test
        // fails a test whose expected message does not arrive.
        QTest::ignoreMessage(QtWarningMsg, "event sink failed on event 8 : host failed");
        events.raise(8);
        QCOMPARE(*log, QStringList({"failing 8", "next 8"}));
    }

    void connectionKeepsItsSinkAlive() {
        EventSinks events;
        auto log = std::make_shared<QStringList>();
        auto sink = std::make_shared<RecordingEventSink>("kept", log);
        std::weak_ptr<RecordingEventSink> watch = sink;
        // Moving gives away the test's only strong reference. From here the connection alone keeps
        // the sink alive, and the weak pointer can watch it without prolonging its life.
        const Cookie cookie = events.connect(std::move(sink));
        events.raise(14);
        QVERIFY(!watch.expired());
        events.disconnect(cookie);
        // Expires only if disconnect drops the last reference at once; a copy kept elsewhere in
        // the sinks would fail here.
        QVERIFY(watch.expired());
        QCOMPARE(*log, QStringList({"kept 14"}));
    }
};

QTEST_GUILESS_MAIN(TestConnectionPoints)
#include "test_connectionpoints.moc"
