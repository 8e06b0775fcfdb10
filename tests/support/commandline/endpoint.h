#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace testsupport {

// An IPv4 address and port as the fake peers' command lines take them: "a.b.c.d:port".
struct Endpoint {
    QHostAddress address;
    quint16 port = 0;

    QString toString() const { return QStringLiteral("%1:%2").arg(address.toString()).arg(port); }
};

// None unless the text is an IPv4 address, a colon and a port from 0 to 65535.
std::optional<Endpoint> parseEndpoint(const QString& text);

} // namespace testsupport
