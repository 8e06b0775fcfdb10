#pragma once

#include <QString>

// Where the control's components show a short message to the operator. A host
// or a test may put another in. Main thread only.
class TMessageSink {
public:
    virtual ~TMessageSink() = default;
    virtual void ShowMessage(const QString& text) = 0;
};

// Shows each message in a message box of its own that the operator closes.
// The box is not modal and ShowMessage returns at once: no event loop runs
// inside it, so nothing else runs in the middle of its caller.
class TMessageBoxSink final : public TMessageSink {
public:
    void ShowMessage(const QString& text) override;
};
