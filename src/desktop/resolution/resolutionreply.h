#pragma once

#include "desktop/resolution/servermodel.h"

#include <QString>
#include <QStringList>

#include <optional>

// Replies of the resolution server, read from the fields of one info-channel
// message (field 0 the keyword). Each reader answers nothing when the keyword
// is not its own (compared exactly) or the reply has fewer fields than it must;
// fields beyond those read are ignored. Each client acts only on the replies
// in its own keyword list and reads only the fields it needs.

// "ServerInfo1": address, video port, (unread), control port, on-line state,
// model; at least 7 fields.
struct TServerInfo1Reply {
    QString ServerAddress;
    // Nothing when the field is not a port number; each reader then takes its
    // own default (the same field serves as video port and as R650 base port).
    std::optional<int> VideoPort;
    std::optional<int> ControlPort;
    bool OnLine = false;
    // "?" counts as unrecognised in this reply.
    TServerModel Model;
};
std::optional<TServerInfo1Reply> ReadServerInfo1(const QStringList& fields);

// "ServerInfo": address, video port, (unread), on-line state, and optionally
// the model; at least 5 fields.
struct TServerInfoReply {
    QString ServerAddress;
    std::optional<int> VideoPort;
    bool OnLine = false;
    // Only a reply of exactly 6 fields carries a model.
    std::optional<TServerModel> Model;
};
std::optional<TServerInfoReply> ReadServerInfo(const QStringList& fields);

// "Error": one of three fixed texts in field 1; at least 2 fields. Any other
// text is no error the clients know.
enum class TResolutionError { UnknownProductId, WrongIdCheckCode, WrongPassword };
std::optional<TResolutionError> ReadErrorReply(const QStringList& fields);

// The interface text the single-window client shows for an error, and for a
// server that is off line.
int ErrorUiStringIndex(TResolutionError error);
inline constexpr int OffLineUiStringIndex = 19;

// A port field as a number, nothing when it is no number or outside 1..65535
// (a larger number would otherwise wrap into some other port).
std::optional<int> ReadPortField(const QString& text);
