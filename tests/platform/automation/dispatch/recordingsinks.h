/*
 * Provides an event sink and a property notify sink that append one line for each call to a log
 * the test also holds. Since several sinks can share one log, the order of its lines is the order
 * of the calls across them. The optional callbacks let a test change arguments, connect or
 * disconnect sinks, throw, or read the object's state in the middle of a call.
 */
#pragma once

#include "platform/automation/dispatch/dispatchobject.h"
#include "platform/automation/dispatch/propertynotifysinks.h"

#include <QStringList>

#include <functional>
#include <memory>

// Sinks that write what reaches them into a log shared by all sinks of a test,
// so a test sees the order across sinks, and that may act when called.
class RecordingEventSink : public platform::automation::DispatchObject {
public:
    using Action = std::function<void(platform::automation::DispId, platform::automation::Arguments&)>;

    RecordingEventSink(QString name, std::shared_ptr<QStringList> log, Action action = {})
        : name_(std::move(name)), log_(std::move(log)), action_(std::move(action)) {}

    std::optional<platform::automation::DispId> idOfName(const QString&) const override { return std::nullopt; }

    // The line is composed and logged before the action runs, so it shows the key as this sink
    // received it, and it stays in the log even if the action throws.
    platform::automation::HResult invoke(platform::automation::DispId id, platform::automation::InvokeKind kind,
                                         platform::automation::Arguments& arguments, platform::automation::Variant&,
                                         platform::automation::ErrorInfo&) override {
        QString entry = QStringLiteral("%1 %2").arg(name_).arg(id);
        if (kind != platform::automation::InvokeKind::Method)
            entry += QStringLiteral(" not as a method");
        // Only 16-bit by-reference arguments leave a trace, as in "first 11 key 65"; an event
        // without one logs just name and id.
        for (const auto& argument : arguments.values())
            if (argument.int16Ref())
                entry += QStringLiteral(" key %1").arg(*argument.int16Ref());
        log_->append(entry);
        if (action_)
            action_(id, arguments);
        return platform::automation::S_OK;
    }

private:
    QString name_;
    std::shared_ptr<QStringList> log_;
    Action action_;
};

class RecordingNotifySink : public platform::automation::PropertyNotifySink {
public:
    RecordingNotifySink(QString name, std::shared_ptr<QStringList> log,
                        platform::automation::HResult verdict = platform::automation::S_OK,
                        std::function<QString()> observe = {})
        : name_(std::move(name)), log_(std::move(log)), verdict_(verdict), observe_(std::move(observe)) {}

    // The verdict decides whether the put may go on: S_OK agrees, anything else refuses. It is
    // returned after logging, so a refusing sink appears in the log too.
    platform::automation::HResult onRequestEdit(platform::automation::DispId id) override {
        log_->append(QStringLiteral("%1 request %2%3").arg(name_).arg(id).arg(observed()));
        return verdict_;
    }
    void onChanged(platform::automation::DispId id) override {
        log_->append(QStringLiteral("%1 changed %2%3").arg(name_).arg(id).arg(observed()));
    }

private:
    // Called anew for each notification, so the text shows the state at that moment; without a
    // callback the line ends after the id.
    QString observed() const { return observe_ ? QStringLiteral(" seeing ") + observe_() : QString(); }

    QString name_;
    std::shared_ptr<QStringList> log_;
    platform::automation::HResult verdict_;
    std::function<QString()> observe_;
};
