#pragma once

#include <QString>

// Where the control's components show a short message to the operator. The
// default shows a modal message box; a host or a test may put another in.
// Main thread only.
class TMessageSink {
public:
    virtual ~TMessageSink() = default;
    virtual void ShowMessage(const QString& text) = 0;
};

class TMessageBoxSink final : public TMessageSink {
public:
    void ShowMessage(const QString& text) override;
};
