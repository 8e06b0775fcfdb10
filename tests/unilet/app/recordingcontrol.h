#pragma once

#include "platform/automation/inprocess/controlobject.h"

#include <QList>
#include <QPointer>
#include <QWidget>

// A stand-in for the hosted video control: it records every call the window
// makes (member number, kind, arguments) and answers S_OK, so tests can see
// what the window asked of its control and in which order.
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
                                         platform::automation::Arguments& arguments, platform::automation::Variant&,
                                         platform::automation::ErrorInfo&) override {
        calls.append({id, kind, arguments.values()});
        return platform::automation::S_OK;
    }

    QList<Call> calls;

private:
    QPointer<QWidget> widget_;
    platform::automation::EventSinks events_;
    platform::automation::PropertyNotifySinks notifications_;
};
