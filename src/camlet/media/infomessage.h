#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

// The info channel's text messages, shared by every program that talks to
// video and resolution servers over UDP: "~" separates fields, the first "^"
// ends the message, field 0 is the keyword.

// A field keeps at most this many characters; the rest of a longer one is
// dropped, so a peer's oversized field can neither grow a message without
// bound nor shift the fields after it.
inline constexpr qsizetype InfoFieldMaxChars = 511;

// Splits text into its non-empty fields. Blanks and control characters at the
// very start and end do not count. False for a text with nothing else, and the
// list is then left alone; otherwise the list holds exactly the fields, which
// may be none (a text of "~~" or one that begins with "^").
bool SplitMessage(const QString& text, QStringList& list);

// A program's handler of the texts its info channel receives. Called on the
// main thread, one datagram at a time; the sender lets the owner act only on
// the peers it is talking to. The result says whether the text held a field.
class TInfoMessageOwner {
public:
    virtual bool HandleInfoMessage(const QString& text, const QHostAddress& sender, quint16 senderPort) = 0;

protected:
    ~TInfoMessageOwner() = default;
};

// The info channel's datagram handler: the datagram's bytes are a code page 936
// text, handed whole to the owner. Runs on the main thread.
void InfoUDPServerUDPRead(TInfoMessageOwner& owner, const QHostAddress& sender, quint16 senderPort,
                          const QByteArray& data);
