#pragma once

#include "platform/automation/dispatch/dispatchobject.h"
#include "platform/automation/dispatch/propertynotifysinks.h"

#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

namespace platform::automation {

// The part of a dispatch table that does not depend on the object's class:
// member lookup and the calling convention every member shares.
class DispatchTableBase {
public:
    struct Signature {
        QString name;
        DispId id;
        InvokeKind kind;
        int arity; // arguments the caller passes; a put's value counts as one
    };

    const QString& interfaceName() const { return interfaceName_; }
    const QString& errorSource() const { return errorSource_; }
    std::optional<DispId> idOfName(const QString& name) const;
    // Every member in the order the table declares it.
    const QList<Signature>& signatures() const { return signatures_; }

protected:
    using BoundCall = std::function<HResult(Arguments&, Variant&)>;

    // Throws std::invalid_argument when two members share a DISPID and a kind,
    // so a wrong table stops the program where it is built.
    DispatchTableBase(QString interfaceName, QString errorSource, QList<Signature> signatures);

    // -1 when the table has no member of that DISPID and kind.
    qsizetype find(DispId id, InvokeKind kind) const;

    // The shared convention: parameter count, the property-notification
    // protocol of puts, and failures turned into result codes and error info.
    HResult call(qsizetype index, const PropertyNotifySinks* notifySinks, Arguments& arguments, Variant& result,
                 ErrorInfo& error, const BoundCall& member) const;

private:
    QString interfaceName_;
    QString errorSource_;
    QList<Signature> signatures_;
};

// The static member table of one automation interface of class Object: name,
// DISPID, kind, arity and the callable for each get, put, putref and method.
// A member's callable reads its arguments with the typed readers of Arguments,
// fills `result` for a get or a method with a return value, and returns S_OK or
// the S_FALSE of a refusal; it fails by throwing (DispatchException carries a
// message), which the table returns as DISP_E_EXCEPTION with error info whose
// source is the table's error source. A member that did only part of its work
// throws DispatchShortfall: S_FALSE with error info, its result kept.
//
// Puts and putrefs first ask the property-notification sinks; a refusal
// returns S_FALSE and the callable does not run. A put that returns S_OK is
// announced to the sinks afterwards.
template <class Object> class DispatchTable : public DispatchTableBase {
public:
    using Call = std::function<HResult(Object&, Arguments&, Variant& result)>;

    struct Member {
        QString name;
        DispId id;
        InvokeKind kind;
        int arity;
        Call call;
    };

    DispatchTable(QString interfaceName, QString errorSource, std::initializer_list<Member> members)
        : DispatchTableBase(std::move(interfaceName), std::move(errorSource), signaturesOf(members)) {
        for (const Member& member : members)
            calls_.append(member.call);
    }

    // `notifySinks` may be null for an object without property notifications.
    HResult invoke(Object& object, const PropertyNotifySinks* notifySinks, DispId id, InvokeKind kind,
                   Arguments& arguments, Variant& result, ErrorInfo& error) const {
        const qsizetype index = find(id, kind);
        const Call* member = index < 0 ? nullptr : &calls_.at(index);
        return call(index, notifySinks, arguments, result, error,
                    [&](Arguments& args, Variant& value) { return (*member)(object, args, value); });
    }

private:
    static QList<Signature> signaturesOf(std::initializer_list<Member> members) {
        QList<Signature> signatures;
        for (const Member& member : members)
            signatures.append({member.name, member.id, member.kind, member.arity});
        return signatures;
    }

    QList<Call> calls_;
};

} // namespace platform::automation
