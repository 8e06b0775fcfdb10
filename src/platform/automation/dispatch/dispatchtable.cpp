/*
 * Finds members by DISPID and kind and runs them under one calling convention.
 * DispatchTable::invoke passes the index from find to call, which checks it and the argument
 * count, asks the sinks about a put, runs the member and turns exceptions into result codes. The
 * signatures and the derived table's callables share one order, so an index serves both.
 */
#include "platform/automation/dispatch/dispatchtable.h"

#include <exception>
#include <stdexcept>

namespace platform::automation {

DispatchTableBase::DispatchTableBase(QString interfaceName, QString errorSource, QList<Signature> signatures)
    : interfaceName_(std::move(interfaceName)), errorSource_(std::move(errorSource)),
      signatures_(std::move(signatures)) {
    for (qsizetype i = 0; i < signatures_.size(); ++i) {
        // find returns the first match, so a repeated member yields an earlier index than its own:
        // if members 0 and 2 clash, i = 2 finds 0. A get and a put may share a DISPID because
        // their kinds differ.
        if (find(signatures_[i].id, signatures_[i].kind) != i)
            throw std::invalid_argument("dispatch table " + interfaceName_.toStdString() + " declares member " +
                                        signatures_[i].name.toStdString() + " twice");
    }
}

std::optional<DispId> DispatchTableBase::idOfName(const QString& name) const {
    // Kinds are ignored, so where a get and a put share a name, the one declared first supplies
    // the DISPID.
    for (const Signature& signature : signatures_)
        if (signature.name.compare(name, Qt::CaseInsensitive) == 0)
            return signature.id;
    return std::nullopt;
}

qsizetype DispatchTableBase::find(DispId id, InvokeKind kind) const {
    for (qsizetype i = 0; i < signatures_.size(); ++i)
        if (signatures_[i].id == id && signatures_[i].kind == kind)
            return i;
    return -1;
}

HResult DispatchTableBase::call(qsizetype index, const PropertyNotifySinks* notifySinks, Arguments& arguments,
                                Variant& result, ErrorInfo& error, const BoundCall& member) const {
    // Cleared before any check, so an early return leaves nothing from a previous call.
    error = {};
    result = {};
    // This must precede running the member: for index -1, invoke's callable holds a null pointer.
    if (index < 0)
        return DISP_E_MEMBERNOTFOUND;
    const Signature& signature = signatures_.at(index);
    if (arguments.size() != signature.arity)
        return DISP_E_BADPARAMCOUNT;

    const bool isPut = signature.kind == InvokeKind::PropertyPut || signature.kind == InvokeKind::PropertyPutRef;
    const auto fail = [&](const QString& description) {
        error = {errorSource_, interfaceName_, description};
        result = {};
        return DISP_E_EXCEPTION;
    };
    // No failure of a member may unwind into the host: every one becomes a
    // result code, with error info where there is a message to give.
    try {
        if (isPut && notifySinks && !notifySinks->requestEdit(signature.id))
            return S_FALSE;
        const HResult outcome = member(arguments, result);
        // A put that returns S_FALSE or throws, a shortfall included, is not announced.
        if (isPut && outcome == S_OK && notifySinks)
            notifySinks->changed(signature.id);
        return outcome;
    } catch (const ArgumentTypeMismatch&) {
        result = {};
        return DISP_E_TYPEMISMATCH;
    } catch (const DispatchShortfall& shortfall) {
        // DispatchShortfall and DispatchException derive from std::runtime_error, so their
        // handlers must stand before the std::exception one; otherwise a shortfall would end as
        // DISP_E_EXCEPTION with its result cleared.
        error = {errorSource_, interfaceName_, shortfall.description()};
        return S_FALSE;
    } catch (const DispatchException& failure) {
        return fail(failure.description());
    } catch (const std::exception& failure) {
        return fail(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        return fail(QStringLiteral("Unknown failure"));
    }
}

} // namespace platform::automation
