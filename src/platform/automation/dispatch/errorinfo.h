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

// Thrown by a member's implementation that did what it could but not all it was asked: dispatch returns S_FALSE
// with error info whose description says what was left undone, so that a host that looks beyond success learns it.
class DispatchShortfall : public std::runtime_error {
public:
    explicit DispatchShortfall(const QString& description)
        : std::runtime_error(description.toStdString()), description_(description) {}

    const QString& description() const { return description_; }

private:
    QString description_;
};

} // namespace platform::automation
