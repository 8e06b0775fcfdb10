// Writes a run of settings through TnyReg, for the test of two processes
// writing the same store at once: tnyregwriter <value-name prefix> <count>.
#include "desktop/settings/nyreg.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>

namespace {

// The store's lock is taken by polling, so under a busy machine a writer that
// keeps losing the race sees a write refused after the lock's time-out. That
// refusal is reported, not a lost value; what this program checks is that no
// value written stands lost at the end, so a refused write is tried again.
bool writeWithRetry(const std::function<bool()>& write) {
    for (int attempt = 0; attempt < 10; ++attempt)
        if (write())
            return true;
    return false;
}

} // namespace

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
        if (!writeWithRetry([&] { return reg.WriteInteger(QStringLiteral("Race"), prefix + QString::number(i), i); }))
            return 1;
        if (!writeWithRetry(
                [&] { return reg.WriteString(QStringLiteral("Race\\") + prefix, QString::number(i), prefix); }))
            return 1;
    }
    return 0;
}
