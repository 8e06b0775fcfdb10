// Writes a run of settings through TnyReg, for the test of two processes
// writing the same store at once: tnyregwriter <value-name prefix> <count>.
#include "unilet/settings/tnyreg.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 2;
    const QString prefix = arguments[1];
    const int count = arguments[2].toInt();
    const TnyReg reg;
    for (int i = 0; i < count; ++i) {
        // One shared section and one section per writer, so the writers both
        // add to a key the other changes and create keys beside each other.
        if (!reg.WriteInteger(QStringLiteral("Race"), prefix + QString::number(i), i))
            return 1;
        if (!reg.WriteString(QStringLiteral("Race\\") + prefix, QString::number(i), prefix))
            return 1;
    }
    return 0;
}
