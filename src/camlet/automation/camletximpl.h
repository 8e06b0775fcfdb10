#pragma once

#include "camlet/control/camletx.h"
#include "platform/automation/dispatch/dispatchtable.h"
#include "platform/automation/inprocess/controlobject.h"

#include <QPointer>

#include <cstdint>
#include <memory>

class FontObject;

// The automation object of the video-client control: ICamletX by DISPID
// around the form TCamletX, the connection point of ICamletXEvents, fed from
// the form's signals, and that of property notifications.
//
// Conventions of every member: booleans read 1 or 0 and any non-zero value
// put is true; refusals return S_FALSE; a failure inside a member returns
// DISP_E_EXCEPTION with source "Camlet.CamletX" and the failure's message, and
// its later steps do not run. Every put asks the property-notification sinks
// first (a refusal is S_FALSE with nothing changed) and announces the change
// after it.
//
// Threads: every member and every event on the host's main thread. Events that
// arise on the control's own threads reach the sinks after the form has handed
// them to the main thread; those raised inside a member call reach the sinks
// before the call returns.
//
// Lifetime: an object held by a shared pointer (as created by its class) keeps
// itself alive for the length of each member call and of each event it raises,
// so a host may let go of its last reference inside any event sink, also inside
// a call such as Connect. The form then goes at once, or when its own running
// code has returned.
class TCamletXImpl : public platform::automation::ControlObject, public std::enable_shared_from_this<TCamletXImpl> {
public:
    using DispId = platform::automation::DispId;
    using HResult = platform::automation::HResult;

    // resolutionServerPort: where Connect_ID sends, as for TCamletX.
    explicit TCamletXImpl(int resolutionServerPort = TCamletX::DefaultResolutionServerPort);
    ~TCamletXImpl() override;
    TCamletXImpl(const TCamletXImpl&) = delete;
    TCamletXImpl& operator=(const TCamletXImpl&) = delete;

    // ICamletX's members in the order of declaration.
    static const platform::automation::DispatchTableBase& Interface();

    std::optional<DispId> idOfName(const QString& name) const override;
    HResult invoke(DispId id, platform::automation::InvokeKind kind, platform::automation::Arguments& arguments,
                   platform::automation::Variant& result, platform::automation::ErrorInfo& error) override;

    QWidget* widget() override { return Form_.data(); }
    platform::automation::EventSinks& eventSinks() override { return Events_; }
    platform::automation::PropertyNotifySinks& propertyNotifySinks() override { return Notifications_; }

    // The form; throws DispatchException once it went with the host's window.
    TCamletX& Form();
    std::shared_ptr<FontObject> Font();

    // Standard form properties that mean nothing on this desktop: kept as put.
    struct StoredFormProperties {
        bool AutoScroll = true;
        bool AutoSize = false;
        int32_t AxBorderStyle = 0; // afbNone
        bool KeyPreview = false;
        int32_t PixelsPerInch = 96;
        int32_t PrintScale = 1; // poProportional
        bool Scaled = true;
        QString HelpFile;
        bool DoubleBuffered = false;
        // An OLE colour naming a system colour (top bit set), which the form
        // cannot show; 0 while the form shows the colour it was given.
        int32_t SystemColor = 0;
    };
    StoredFormProperties Stored;

private:
    // Binds the form's signals to the senders of ICamletXEvents.
    void BindControlEvents();

    platform::automation::EventSinks Events_;
    platform::automation::PropertyNotifySinks Notifications_;
    QPointer<TCamletX> Form_;
    // The receiver of the form's signals: freed, it disconnects them all.
    std::unique_ptr<QObject> Binding_ = std::make_unique<QObject>();
    std::shared_ptr<FontObject> Font_;
};
