/*
 * Turns the split fields of a resolution server message into typed replies. Each reply reader
 * checks the field count before it indexes, then the keyword, and answers nothing on a mismatch. A
 * bad port does not reject a reply; it only leaves that port empty.
 */
#include "desktop/resolution/resolutionreply.h"

namespace {

bool isOnLine(const QString& state) {
    return state == QStringLiteral("on");
}

} // namespace

std::optional<int> ReadPortField(const QString& text) {
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    // "70000" is refused here; cut to 16 bits it would become port 4464.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<TServerInfo1Reply> ReadServerInfo1(const QStringList& fields) {
    if (fields.size() < 7 || fields[0] != QStringLiteral("ServerInfo1"))
        return std::nullopt;
    TServerInfo1Reply reply;
    reply.ServerAddress = fields[1];
    reply.VideoPort = ReadPortField(fields[2]);
    reply.ControlPort = ReadPortField(fields[4]);
    reply.OnLine = isOnLine(fields[5]);
    reply.Model = ReadServerModel(fields[6]);
    // ReadServerInfo makes no such change: there the same "?" stays NotDetected.
    if (reply.Model.Family == TServerFamily::NotDetected)
        reply.Model = {TServerFamily::Unrecognised, 0};
    return reply;
}

std::optional<TServerInfoReply> ReadServerInfo(const QStringList& fields) {
    if (fields.size() < 5 || fields[0] != QStringLiteral("ServerInfo"))
        return std::nullopt;
    TServerInfoReply reply;
    reply.ServerAddress = fields[1];
    reply.VideoPort = ReadPortField(fields[2]);
    reply.OnLine = isOnLine(fields[4]);
    // With 5 fields there is no model to read; with 7 or more the model stays empty too, though
    // the reply still counts.
    if (fields.size() == 6)
        reply.Model = ReadServerModel(fields[5]);
    return reply;
}

std::optional<TResolutionError> ReadErrorReply(const QStringList& fields) {
    if (fields.size() < 2 || fields[0] != QStringLiteral("Error"))
        return std::nullopt;
    const QString& text = fields[1];
    if (text == QStringLiteral("产品ID错误!"))
        return TResolutionError::UnknownProductId;
    if (text == QStringLiteral("产品ID效验码错误!"))
        return TResolutionError::WrongIdCheckCode;
    if (text == QStringLiteral("密码错误!"))
        return TResolutionError::WrongPassword;
    // An unknown text gives the same answer as another keyword, so a caller cannot tell the two
    // apart.
    return std::nullopt;
}

int ErrorUiStringIndex(TResolutionError error) {
    switch (error) {
    case TResolutionError::UnknownProductId:
        return 16;
    case TResolutionError::WrongIdCheckCode:
        return 17;
    case TResolutionError::WrongPassword:
        return 18;
    }
    return 16;
}
