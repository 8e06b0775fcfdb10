#pragma once

#include <QString>
#include <QtGlobal>

// Requests to the resolution server, which names the current address of a
// video server known only by its product ID. The request goes out as one
// info-channel message from the program's own info socket, so the reply comes
// back on that socket like any other message.

inline constexpr quint16 ResolutionServerPort = 17999;

// A host entry keeps its product ID as text; the request carries it as a 32-bit
// number in decimal, so leading zeros are not sent ("0077" goes out as 77) and
// a text that is no such number goes out as 0.
qint32 ProductIdNumber(const QString& storedId);

// "Read1~" ID "~" ID check code "~" password "^": the request of the
// single-window and multi-picture clients. The check code and the password go
// out exactly as stored, the no-password placeholder included.
QString BuildRead1Request(const QString& storedId, const QString& idCheckCode, const QString& password);

// "Read~" ID "~" ID check code "~" password "^": the control's request, whose
// caller passes the product ID as a number.
QString BuildReadRequest(qint32 productId, const QString& idCheckCode, const QString& password);
