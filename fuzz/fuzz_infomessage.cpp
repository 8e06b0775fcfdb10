// One datagram of the info channel as the programs take it: code page 936
// bytes turned into text, split into fields, and read as every reply and
// message the programs act on (resolution replies with their ports and model,
// error replies), plus the text's way back onto the wire.

#include "camlet/media/infomessage.h"
#include "fuzzsupport.h"
#include "platform/text/codepage936.h"
#include "desktop/resolution/resolutionreply.h"
#include "desktop/resolution/servermodel.h"

namespace {

class ReplyReader : public TInfoMessageOwner {
public:
    bool HandleInfoMessage(const QString& text, const QHostAddress&, quint16) override {
        QStringList fields;
        if (!SplitMessage(text, fields))
            return false;
        for (const QString& field : fields) {
            if (field.isEmpty() || field.size() > InfoFieldMaxChars || field.contains(u'~') || field.contains(u'^'))
                std::abort();
            ReadPortField(field);
            ReadServerModel(field);
        }
        if (const auto reply = ReadServerInfo1(fields)) {
            const TServerModel model = reply->Model;
            if (model.CameraCount < 0 || model.CameraCount > MaxCameraCount)
                std::abort();
        }
        if (const auto reply = ReadServerInfo(fields); reply && reply->Model) {
            if (reply->Model->CameraCount < 0 || reply->Model->CameraCount > MaxCameraCount)
                std::abort();
        }
        if (const auto error = ReadErrorReply(fields))
            ErrorUiStringIndex(*error);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram = fuzzsupport::bytes(data, size);
    ReplyReader reader;
    InfoUDPServerUDPRead(reader, QHostAddress(QHostAddress::LocalHost), 17999, datagram);
    // Back onto the wire: the text never grows past two bytes a character.
    const QString text = platform::text::fromCodePage936(datagram);
    if (platform::text::toCodePage936(text).size() > 2 * text.size())
        std::abort();
    return 0;
}
