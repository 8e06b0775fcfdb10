#pragma once

#include "support/deadline.h"

#include <QProcess>
#include <QString>

// Another program holding a hive's lock: flock(1) takes the lock file and keeps it until release() (or the
// holder's end) closes its input.
class LockHolder {
public:
    // True once the lock is taken.
    bool hold(const QString& lockFile) {
        process_.start(QStringLiteral("flock"),
                       {lockFile, QStringLiteral("-c"), QStringLiteral("echo held; read line")});
        return process_.waitForReadyRead(testsupport::deadlineMs(10000)) && process_.readLine().trimmed() == "held";
    }
    bool holding() const { return process_.state() == QProcess::Running; }
    bool release() {
        process_.closeWriteChannel();
        return process_.waitForFinished(testsupport::deadlineMs(10000));
    }
    ~LockHolder() {
        if (holding())
            release();
    }

private:
    QProcess process_;
};
