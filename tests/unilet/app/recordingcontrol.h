#pragma once

#include "camlet/automation/camletxdispids.h"
#include "platform/automation/inprocess/controlobject.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <map>

// A stand-in for the hosted video control: it records every call the window
// makes (member number, kind, arguments) and answers S_OK, so tests can see
// what the window asked of its control and in which order. A property put is
// kept and read back by the next get; a test may set what a get returns, make
// members fail, and raise the control's events.
class RecordingControl : public platform::automation::ControlObject {
public:
    struct Call {
        platform::automation::DispId id;
        platform::automation::InvokeKind kind;
        QList<platform::automation::Variant> arguments;

        bool operator==(const Call&) const = default;
    };

    RecordingControl() : widget_(new QWidget) { widget_->setObjectName(QStringLiteral("CamletX1")); }
    ~RecordingControl() override { delete widget_; }

    QWidget* widget() override { return widget_; }
    platform::automation::EventSinks& eventSinks() override { return events_; }
    platform::automation::PropertyNotifySinks& propertyNotifySinks() override { return notifications_; }

    std::optional<platform::automation::DispId> idOfName(const QString&) const override { return std::nullopt; }
    platform::automation::HResult invoke(platform::automation::DispId id, platform::automation::InvokeKind kind,
                                         platform::automation::Arguments& arguments,
                                         platform::automation::Variant& result,
                                         platform::automation::ErrorInfo& error) override {
        using platform::automation::InvokeKind;
        calls.append({id, kind, arguments.values()});
        if (failing.contains(id)) {
            error.description = QStringLiteral("refused by the test");
            return platform::automation::DISP_E_EXCEPTION;
        }
        // A connect stands at once, as the control reports it: from the event loop.
        if (id == ICamletXDispIds::Connect || id == ICamletXDispIds::Connect_PW)
            QMetaObject::invokeMethod(
                widget_.data(), [this] { events_.raise(ICamletXEventsDispIds::OnConnect); }, Qt::QueuedConnection);
        if (kind == InvokeKind::PropertyPut && !arguments.values().isEmpty())
            properties[id] = arguments.values().first();
        if (kind == InvokeKind::PropertyGet) {
            const auto value = properties.find(id);
            result = value != properties.end() ? value->second : platform::automation::Variant::fromInt32(0);
        }
        return platform::automation::S_OK;
    }

    // Raises one of the control's events to the window's sink.
    void raise(platform::automation::DispId event) { events_.raise(event); }

    // The calls of one member, in order.
    QList<Call> callsOf(platform::automation::DispId id) const {
        QList<Call> found;
        for (const Call& call : calls)
            if (call.id == id)
                found.append(call);
        return found;
    }

    QList<Call> calls;
    // What property gets return; 0 for a property neither set nor put.
    std::map<platform::automation::DispId, platform::automation::Variant> properties;
    // Members that fail with DISP_E_EXCEPTION.
    QSet<platform::automation::DispId> failing;

private:
    QPointer<QWidget> widget_;
    platform::automation::EventSinks events_;
    platform::automation::PropertyNotifySinks notifications_;
};
