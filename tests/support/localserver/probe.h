#pragma once

#include <QObject>
#include <QString>

// The default interface of the test servers' objects: enough to tell which
// process serves an object and that arguments and results cross intact.
class Probe : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "Halvorix.Test.IProbe")
public:
    using QObject::QObject;

public slots:
    int ProcessId();
    int Add(int P_Left, int P_Right);
    QString Echo(const QString& P_Text);
    // The value of the process's environment variable, or "(unset)".
    QString Setting(const QString& P_Name);
    int Fail();
};
