// hostlistwriter: stores a host list for trying unilet by hand, as the
// multi-picture client would. Each argument is one row of NAME=VALUE pairs
// separated by commas; values not given take their defaults. Prints the list as
// stored, passwords left out.
//
//   hostlistwriter "Name=Gate,LAN=Yes,LANIP=127.0.0.3,TYPE=3,CP=Yes,PW=pw" "Name=Remote,ID=77,IP=127.0.0.2,PW=pw"
//
// --unless-hosts-besides ID,ID... stores the rows only when every stored row
// has one of those IDs or the ID of a row given (the built-in demonstration
// points and a demonstration host of one's own are no operator's hosts);
// otherwise it leaves the stored list alone and ends with status 3.
#include "desktop/settings/hostlist.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

// The row of one argument; false with a message for a name that no row holds.
// Ports not given are the defaults of the row's TYPE.
bool ParseRow(const QString& argument, THostEntry& row, QString& message) {
    const THostEntry defaults = THostEntry::Defaults();
    const QStringList names = HostEntryValueNames();
    QStringList values = QStringList{defaults.Name} + defaults.SubItems();
    QStringList given;
    for (const QString& pair : argument.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        const qsizetype index = equals > 0 ? names.indexOf(pair.left(equals)) : -1;
        if (index < 0) {
            message = QStringLiteral("not a value of a row: %1 (the values are %2)").arg(pair, names.join(u' '));
            return false;
        }
        values[index] = pair.mid(equals + 1);
        given << names[index];
    }
    row = THostEntry::FromRow(values.first(), values.mid(1));
    const int type = HostTypeNumber(row.TYPE);
    if (!given.contains(QStringLiteral("VideoPort")))
        row.VideoPort = DefaultVideoPortText(type);
    if (!given.contains(QStringLiteral("ControlPort")))
        row.ControlPort = DefaultControlPortText(type);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    std::optional<QStringList> notOperatorHosts;
    if (arguments.size() >= 2 && arguments.first() == u"--unless-hosts-besides") {
        notOperatorHosts = arguments.at(1).split(u',', Qt::SkipEmptyParts);
        arguments = arguments.mid(2);
    }
    QList<THostEntry> rows;
    for (const QString& argument : arguments) {
        THostEntry row;
        QString message;
        if (!ParseRow(argument, row, message)) {
            std::fprintf(stderr, "hostlistwriter: %s\n", qPrintable(message));
            return 2;
        }
        rows.append(row);
    }
    if (notOperatorHosts) {
        for (const THostEntry& row : rows)
            notOperatorHosts->append(row.ID);
        for (const THostEntry& stored : ReadHostList(TMissingHostRows::Skip)) {
            if (!notOperatorHosts->contains(stored.ID)) {
                std::printf("hostlistwriter: hosts are stored already; the list stays as it is\n");
                return 3;
            }
        }
    }
    QString reason;
    if (!WriteHostList(rows, &reason)) {
        std::fprintf(stderr, "hostlistwriter: the host list cannot be stored: %s\n", qPrintable(reason));
        return 1;
    }
    const QList<THostEntry> stored = ReadHostList();
    for (qsizetype number = 0; number < stored.size(); ++number) {
        QStringList shown = stored[number].SubItems();
        shown[11] = QStringLiteral("(password)");
        std::printf("%lld %s: %s\n", static_cast<long long>(number), qPrintable(stored[number].Name),
                    qPrintable(shown.join(u' ')));
    }
    return 0;
}
