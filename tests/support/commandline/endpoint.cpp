/*
 * Parses command-line text into an IPv4 endpoint, or gives nothing when a part is malformed.
 */
#include "support/commandline/endpoint.h"

namespace testsupport {

std::optional<Endpoint> parseEndpoint(const QString& text) {
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // Covers a missing colon (-1) and an empty address (0).
    if (colon <= 0)
        return std::nullopt;
    const QHostAddress address(text.left(colon));
    bool isNumber = false;
    const uint port = text.mid(colon + 1).toUInt(&isNumber);
    if (address.protocol() != QAbstractSocket::IPv4Protocol || !isNumber || port > 65535)
        return std::nullopt;
    return Endpoint{address, static_cast<quint16>(port)};
}

} // namespace testsupport
