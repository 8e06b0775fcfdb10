#pragma once

#include <QByteArray>
#include <QString>

// Code page 936 (GBK) at the edges of the program: texts inside are QString,
// texts on the wire and in the branding file are code page 936 bytes.
namespace platform::text {

// A character that code page 936 cannot hold becomes '?', as the original
// Windows conversion did, so a wire text never grows or loses its framing.
QByteArray toCodePage936(const QString& text);

// A byte sequence that is not valid code page 936 becomes U+FFFD for each bad
// byte; the rest of the text is kept.
QString fromCodePage936(const QByteArray& bytes);

} // namespace platform::text
