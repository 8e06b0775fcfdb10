/*
 * Follows the mount table through a notifier and reports which record volume roots came or went.
 * Each refresh lists the volumes anew and compares them with the stored list, so mounts that do
 * not alter that list cause no signal.
 */
#include "platform/shell/mountwatcher.h"

#include "platform/shell/recordvolumes.h"

#include <QSocketNotifier>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform::shell {

namespace {

QStringList currentRoots() {
    QStringList roots;
    for (const RecordVolume& volume : RecordVolumes::list())
        roots.append(volume.root);
    return roots;
}

} // namespace

MountWatcher::MountWatcher(QObject* parent) : QObject(parent), roots_(currentRoots()) {
    // The table signals a change as an exceptional condition (POLLPRI); it is always readable.
    mountTable_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mountTable_ < 0) {
        qWarning("mount changes are not followed: /proc/self/mountinfo cannot be opened");
        // Without the notifier the object remains usable: roots() holds the first list and
        // refresh() can still be called directly.
        return;
    }
    notifier_ = new QSocketNotifier(mountTable_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MountWatcher::refresh);
}

MountWatcher::~MountWatcher() {
    delete notifier_;
    if (mountTable_ >= 0)
        ::close(mountTable_);
}

void MountWatcher::refresh() {
    const QStringList now = currentRoots();
    // The stored list is replaced before any signal, so a receiver calling roots() already sees
    // the new state. Removals are reported before arrivals.
    const QStringList before = std::exchange(roots_, now);
    for (const QString& root : before) {
        if (!now.contains(root))
            emit volumeRemoved(root);
    }
    for (const QString& root : now) {
        if (!before.contains(root))
            emit volumeArrived(root);
    }
}

} // namespace platform::shell
