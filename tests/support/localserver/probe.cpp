/*
 * Tells a client about the serving process, its id and environment, and hands back values made
 * from the arguments; one slot throws instead of returning.
 */
#include "probe.h"

#include <QCoreApplication>

#include <stdexcept>

int Probe::ProcessId() {
    return static_cast<int>(QCoreApplication::applicationPid());
}

int Probe::Add(int P_Left, int P_Right) {
    return P_Left + P_Right;
}

QString Probe::Echo(const QString& P_Text) {
    return P_Text;
}

QString Probe::Setting(const QString& P_Name) {
    const QByteArray name = P_Name.toLocal8Bit();
    // A variable set to an empty string gives an empty result, not "(unset)".
    return qEnvironmentVariableIsSet(name.constData()) ? qEnvironmentVariable(name.constData())
                                                       : QStringLiteral("(unset)");
}

int Probe::Fail() {
    throw std::runtime_error("probe failure");
}
