/*
 * Decodes an info datagram for its owner and splits message texts into fields; the datagram
 * handler does not split, so that is left to whoever handles the text.
 */
#include "camlet/media/infomessage.h"

#include "platform/text/codepage936.h"

namespace {

bool isBlankOrControl(QChar c) {
    return c.unicode() <= 32;
}

} // namespace

bool SplitMessage(const QString& text, QStringList& list) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankOrControl(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlankOrControl(text[end - 1])) {
        --end;
    }
    if (begin == end) {
        return false;
    }

    // Cleared only now, so a blank text leaves the caller's list untouched.
    list.clear();
    QString field;
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = text[i];
        if (c == u'^') {
            break;
        }
        if (c == u'~') {
            if (!field.isEmpty()) {
                list.append(field);
            }
            // Only the ends of the whole text were trimmed: "a ~~ b^c" gives "a " and " b".
            field.clear();
        } else if (field.size() < InfoFieldMaxChars) {
            field.append(c);
        }
    }
    if (!field.isEmpty()) {
        list.append(field);
    }
    return true;
}

void InfoUDPServerUDPRead(TInfoMessageOwner& owner, const QHostAddress& sender, quint16 senderPort,
                          const QByteArray& data) {
    owner.HandleInfoMessage(platform::text::fromCodePage936(data), sender, senderPort);
}
