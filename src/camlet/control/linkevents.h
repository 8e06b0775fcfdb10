#pragma once

// What the video receiver tells its owner about the connection.
//
// Threads: both are called on the receiver thread and must not block: the owner hands each event to its main
// thread, in the order they arose, without waiting for the delivery.
class TLinkEvents {
public:
    virtual ~TLinkEvents() = default;
    // The password message could not be sent (the connection is closed next).
    virtual void PasswordSendFailed() = 0;
    // The receiver has closed the connection, whatever the reason (a stop request included).
    virtual void LinkClosed() = 0;
};
