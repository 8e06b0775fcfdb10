#pragma once

#include <QObject>
#include <QStringList>

class QSocketNotifier;

namespace platform::shell {

// Reports record volumes (see RecordVolumes) that arrive or go, by their roots. The kernel marks every change of
// the mount table on /proc/self/mountinfo; at each mark the volumes are listed again and compared with the last
// list.
//
// Main thread: the thread that made it reads the marks and emits the signals.
class MountWatcher : public QObject {
    Q_OBJECT
public:
    explicit MountWatcher(QObject* parent = nullptr);
    ~MountWatcher() override;

    QStringList roots() const { return roots_; }
    // Lists the volumes now and reports the difference to the last list; run at every change of the mount table.
    void refresh();

signals:
    void volumeArrived(const QString& root);
    void volumeRemoved(const QString& root);

private:
    int mountTable_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QStringList roots_;
};

} // namespace platform::shell
