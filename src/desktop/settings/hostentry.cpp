/*
 * Converts a host entry to and from the texts of a list row, and supplies value names and defaults
 * for it. SubItems, FromRow and HostEntryValueNames depend on one shared field order, because
 * values are matched by position; a field added or moved in one must change in all three. The
 * default ports follow from the model index, which HostTypeNumber reads from the TYPE text.
 */
#include "desktop/settings/hostentry.h"

#include "hostdefaults.h"

namespace {

constexpr int LastR350Type = 3;

} // namespace

QStringList THostEntry::SubItems() const {
    // UnopenedPW is not among these, so an entry rebuilt by FromRow has it empty unless the caller
    // copies it over.
    return {ID, IDV, IP, C1, C2, C3, C4, CP, LAN, LANIP, TYPE, PW, VideoPort, ControlPort};
}

THostEntry THostEntry::FromRow(const QString& caption, const QStringList& subItems) {
    THostEntry entry;
    entry.Name = caption;
    QString* const fields[] = {&entry.ID,   &entry.IDV, &entry.IP,        &entry.C1,         &entry.C2,
                               &entry.C3,   &entry.C4,  &entry.CP,        &entry.LAN,        &entry.LANIP,
                               &entry.TYPE, &entry.PW,  &entry.VideoPort, &entry.ControlPort};
    // For a missing index value() gives an empty string, which also replaces member defaults such
    // as the "1" of C1.
    for (qsizetype index = 0; index < qsizetype(std::size(fields)); ++index)
        *fields[index] = subItems.value(index);
    return entry;
}

THostEntry THostEntry::Defaults() {
    THostEntry entry;
    entry.LANIP = DefaultLanAddress();
    entry.PW = DefaultHostPassword();
    // The 0 here matches the "0" that TYPE starts with.
    entry.VideoPort = DefaultVideoPortText(0);
    entry.ControlPort = DefaultControlPortText(0);
    return entry;
}

QStringList HostEntryValueNames() {
    return {QStringLiteral("Name"), QStringLiteral("ID"),        QStringLiteral("IDV"),        QStringLiteral("IP"),
            QStringLiteral("C1"),   QStringLiteral("C2"),        QStringLiteral("C3"),         QStringLiteral("C4"),
            QStringLiteral("CP"),   QStringLiteral("LAN"),       QStringLiteral("LANIP"),      QStringLiteral("TYPE"),
            QStringLiteral("PW"),   QStringLiteral("VideoPort"), QStringLiteral("ControlPort")};
}

QString DefaultLanAddress() {
    return QStringLiteral(HALVORIX_DEFAULT_LAN_ADDRESS);
}

QString DefaultHostPassword() {
    return QStringLiteral(HALVORIX_DEFAULT_HOST_PASSWORD);
}

QString DefaultResolverAddress() {
    return QStringLiteral(HALVORIX_DEFAULT_RESOLVER_ADDRESS);
}

int HostTypeNumber(const QString& type) {
    bool ok = false;
    const int number = type.toInt(&ok, 10);
    return ok ? number : 0;
}

bool IsR650HostType(int type) {
    // Type 3 gives false and 4 gives true; 0, the result for unreadable text, falls on the R350
    // side.
    return type > LastR350Type;
}

QString DefaultVideoPortText(int type) {
    return IsR650HostType(type) ? QStringLiteral("5816") : QStringLiteral("5815");
}

QString DefaultControlPortText(int type) {
    return IsR650HostType(type) ? QStringLiteral("15817") : QStringLiteral("15816");
}
