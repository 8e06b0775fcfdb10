#pragma once

#include "camlet/automation/camletxdispids.h"
#include "platform/automation/dispatch/dispatchobject.h"

#include <QList>
#include <QThread>

#include <functional>

// An event sink that keeps each event's DISPID and the thread it arrived on,
// in order of arrival, and may act on an event (change a key, say).
class EventRecorder : public platform::automation::DispatchObject {
public:
    using DispId = platform::automation::DispId;
    using Action = std::function<void(DispId, platform::automation::Arguments&)>;

    explicit EventRecorder(Action action = {}) : action_(std::move(action)) {}

    std::optional<DispId> idOfName(const QString&) const override { return std::nullopt; }

    platform::automation::HResult invoke(DispId id, platform::automation::InvokeKind kind,
                                         platform::automation::Arguments& arguments, platform::automation::Variant&,
                                         platform::automation::ErrorInfo&) override {
        if (kind != platform::automation::InvokeKind::Method)
            return platform::automation::DISP_E_MEMBERNOTFOUND;
        ids.append(id);
        threads.append(QThread::currentThread());
        if (action_)
            action_(id, arguments);
        return platform::automation::S_OK;
    }

    // The video link's and the recording's events so far, without those the
    // form raises on its own (paint, focus, mouse).
    QList<DispId> linkEvents() const {
        using E = ICamletXEventsDispIds;
        static const QList<DispId> linkIds{E::OnConnectError, E::OnConnecting,      E::OnDisconnect,     E::OnConnect,
                                           E::OnLookUp,       E::OnRecordFileToMax, E::OnAutoReConnectOK};
        QList<DispId> link;
        for (DispId id : ids)
            if (linkIds.contains(id))
                link.append(id);
        return link;
    }

    bool allOnThread(const QThread* thread) const {
        for (const QThread* arrival : threads)
            if (arrival != thread)
                return false;
        return true;
    }

    QList<DispId> ids;
    QList<QThread*> threads;

private:
    Action action_;
};
