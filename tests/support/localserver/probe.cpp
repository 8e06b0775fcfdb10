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

int Probe::Fail() {
    throw std::runtime_error("probe failure");
}
