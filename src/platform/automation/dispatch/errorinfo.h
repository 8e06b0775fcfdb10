#pragma once

#include <QString>

#include <stdexcept>

namespace platform::automation {

// What a call that returned DISP_E_EXCEPTION leaves for its caller: who failed
// (the server's ProgID-like source, e.g. "Camlet.CamletX"), on which interface,
// and the failure's message.
struct ErrorInfo {
    QString source;
    QString interfaceName;
    QString description;

    bool operator==(const ErrorInfo&) const = default;
};

// Thrown by a member's implementation to fail the call with a message; dispatch
// catches it (and any other std::exception) and returns DISP_E_EXCEPTION with
// the message as the description, so no exception crosses the boundary.
class DispatchException : public std::runtime_error {
public:
    explicit DispatchException(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}

    const QString& description() const { return description_; }

private:
    QString description_;
};

} // namespace platform::automation
