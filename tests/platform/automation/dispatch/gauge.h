/*
 * Gives the dispatch tests one object whose members are served from a table of small handlers. A
 * call enters through invoke, which hands the object, its notify sinks and the arguments to the
 * shared table; the table picks the handler by id and kind. The handlers work on the public
 * fields, so a test can set state directly and see what a call changed. Events take the other
 * direction: a handler raises them on the object's own event sinks and reads back what the sinks
 * left in the arguments.
 */
#pragma once

#include "platform/automation/dispatch/dispatchtable.h"
#include "platform/automation/dispatch/eventsinks.h"
#include "platform/automation/dispatch/propertynotifysinks.h"

#include <stdexcept>

// A small automation object with the shapes of member a control has: text and
// boolean properties, a property whose put refuses some values, methods with
// arguments and results, failing methods and an event with an in-out key.
class Gauge : public platform::automation::DispatchObject {
public:
    // The enum is unscoped so that its values pass as a DispId without a cast. OnKeyPressId has no
    // entry in the member table: it is the id under which the event reaches the sinks.
    enum : platform::automation::DispId {
        CaptionId = -518,
        VisibleId = 1,
        LimitId = 39,
        AddId = 16,
        FailId = 17,
        CrashId = 18,
        PressKeyId = 19,
        PartlyId = 20,
        OnKeyPressId = 11,
    };

    QString caption = QStringLiteral("Gauge");
    bool visible = false;
    std::int32_t limit = 200;
    // Counts the runs of Add that got past reading their arguments, so a test can tell a refused
    // call from one that was carried out.
    int addCalls = 0;
    platform::automation::PropertyNotifySinks notifySinks;
    platform::automation::EventSinks events;

    std::optional<platform::automation::DispId> idOfName(const QString& name) const override {
        return table().idOfName(name);
    }

    // The table receives the address of notifySinks because it does the asking before a put and
    // the announcing after it; the put handlers below contain no notification of their own.
    platform::automation::HResult invoke(platform::automation::DispId id, platform::automation::InvokeKind kind,
                                         platform::automation::Arguments& arguments,
                                         platform::automation::Variant& result,
                                         platform::automation::ErrorInfo& error) override {
        return table().invoke(*this, &notifySinks, id, kind, arguments, result, error);
    }

    static const platform::automation::DispatchTable<Gauge>& table() {
        using namespace platform::automation;
        using K = InvokeKind;
        // Built on the first call and then shared by every Gauge, so the handlers capture nothing
        // and receive their object as the first parameter. A property has one entry for each kind
        // under the same id, with the argument count a call must bring: 0 for a get, 1 for a put.
        static const DispatchTable<Gauge> members(
            QStringLiteral("IGauge"), QStringLiteral("Test.Gauge"),
            {
                {QStringLiteral("Caption"), CaptionId, K::PropertyGet, 0,
                 [](Gauge& g, Arguments&, Variant& r) {
                     r = Variant::fromString(g.caption);
                     return S_OK;
                 }},
                {QStringLiteral("Caption"), CaptionId, K::PropertyPut, 1,
                 [](Gauge& g, Arguments& a, Variant&) {
                     g.caption = a.string(0);
                     return S_OK;
                 }},
                {QStringLiteral("Visible"), VisibleId, K::PropertyGet, 0,
                 [](Gauge& g, Arguments&, Variant& r) {
                     r = Variant::fromBool(g.visible);
                     return S_OK;
                 }},
                {QStringLiteral("Visible"), VisibleId, K::PropertyPut, 1,
                 [](Gauge& g, Arguments& a, Variant&) {
                     g.visible = a.boolean(0);
                     return S_OK;
                 }},
                {QStringLiteral("Limit"), LimitId, K::PropertyGet, 0,
                 [](Gauge& g, Arguments&, Variant& r) {
                     r = Variant::fromInt32(g.limit);
                     return S_OK;
                 }},
                {QStringLiteral("Limit"), LimitId, K::PropertyPut, 1,
                 [](Gauge& g, Arguments& a, Variant&) {
                     const std::int32_t value = a.int32(0);
                     // Returning before the assignment keeps the old limit, and S_FALSE keeps the
                     // table from announcing a change. A put of 0 therefore leaves 200 in place.
                     if (value <= 0)
                         return S_FALSE;
                     g.limit = value;
                     return S_OK;
                 }},
                {QStringLiteral("Add"), AddId, K::Method, 2,
                 [](Gauge& g, Arguments& a, Variant& r) {
                     // Both arguments are read before the counter moves, so an argument that is no
                     // number ends the call with addCalls untouched.
                     const std::int32_t sum = a.int32(0) + a.int32(1);
                     ++g.addCalls;
                     r = Variant::fromInt32(sum);
                     return S_OK;
                 }},
                {QStringLiteral("Fail"), FailId, K::Method, 0,
                 [](Gauge&, Arguments&, Variant& r) -> HResult {
                     // The result is filled before the throw on purpose: a test can then check
                     // that a failed call hands back an empty result and not this 1.
                     r = Variant::fromInt32(1);
                     throw DispatchException(QStringLiteral("Socket Error # 10061 连接被拒绝"));
                 }},
                {QStringLiteral("Crash"), CrashId, K::Method, 0,
                 [](Gauge&, Arguments&, Variant&) -> HResult { throw std::runtime_error("disk gone"); }},
                {QStringLiteral("Partly"), PartlyId, K::Method, 0,
                 [](Gauge&, Arguments&, Variant&) -> HResult {
                     // Unlike the two exceptions above, this one does not make the call fail: the
                     // caller gets S_FALSE, with the text in the error info.
                     throw DispatchShortfall(QStringLiteral("no sound playback device"));
                 }},
                {QStringLiteral("PressKey"), PressKeyId, K::Method, 1,
                 [](Gauge& g, Arguments& a, Variant& r) {
                     // The key travels by reference, so each sink sees what the one before it
                     // left, and the value after raise is the final one. With 65 going in and a
                     // sink that adds 32, the method returns 97.
                     Arguments key{Variant::fromInt16Ref(static_cast<std::int16_t>(a.int32(0)))};
                     g.events.raise(OnKeyPressId, key);
                     r = Variant::fromInt32(key.int16Ref(0));
                     return S_OK;
                 }},
            });
        return members;
    }
};
