#pragma once

#include <QString>
#include <QStringList>

// One monitoring point (video server) of the host list that the multi-picture
// client keeps and every single-window client reads: the 15 values of one
// row, as texts exactly as they are stored (the password in the clear: only
// the store seals it).
struct THostEntry {
    QString Name;
    // Product ID, the key of a row: decimal digits as typed, leading zeros kept.
    QString ID;
    // ID check code.
    QString IDV;
    // Address of the resolution server.
    QString IP;
    // Names of camera channels 1 to 4.
    QString C1 = QStringLiteral("1");
    QString C2 = QStringLiteral("2");
    QString C3 = QStringLiteral("3");
    QString C4 = QStringLiteral("4");
    // "Yes": the server asks for the password on the video stream.
    QString CP = QStringLiteral("No");
    // "Yes": the server is reached directly on the local network, at LANIP.
    QString LAN = QStringLiteral("No");
    QString LANIP;
    // Model index, 0 detect, 1 to 3 the R350 models, 4 to 8 the R650 models.
    QString TYPE = QStringLiteral("0");
    QString PW;
    QString VideoPort;
    QString ControlPort;
    // The stored text of a password that does not open with this user's key
    // (sealed under a key since replaced, or damaged): PW is then empty, so
    // nothing of it is ever sent, and the text is stored again exactly as it
    // stands until a password is entered in its place, so that it opens once
    // the right key is back. Empty for every other row. Not one of the 14
    // sub-items: a list view carries it beside them.
    QString UnopenedPW;

    // A row of a host list view holds the name as caption and these 14
    // texts: ID, IDV, IP, C1 to C4, CP, LAN, LANIP, TYPE, PW, VideoPort,
    // ControlPort.
    QStringList SubItems() const;
    // The entry of such a row; sub-items that are missing read as empty.
    static THostEntry FromRow(const QString& caption, const QStringList& subItems);

    // An entry holding every default: the configured LAN address and host
    // password, and the ports of TYPE "0".
    static THostEntry Defaults();

    bool operator==(const THostEntry&) const = default;
};

// The value names of a stored row, in their stored order: Name, then the
// sub-items' names.
QStringList HostEntryValueNames();

// The password that stands for none: a host with it gets no "Login", "OnLine",
// "OffLine" or "NetSpeed" message.
inline constexpr char PasswordPlaceholder[] = "#******#";

// Settings of the build (neutral unless the build sets them): the LAN address
// and password of a new or incomplete row, and the resolution server that the
// settings dialog offers for a new row.
QString DefaultLanAddress();
QString DefaultHostPassword();
QString DefaultResolverAddress();

// TYPE as a number: 0 when the text is no integer.
int HostTypeNumber(const QString& type);
// Model indexes above 3 are the R650 family, with their own default ports.
bool IsR650HostType(int type);
// The stored default ports of a row of that model index: "5815" and "15816",
// or "5816" and "15817" for the R650 family.
QString DefaultVideoPortText(int type);
QString DefaultControlPortText(int type);
