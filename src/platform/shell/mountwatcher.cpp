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

MountWatcher::MountWatcher(QObject* parent) : QObject(parent), m_roots(currentRoots()) {
    // The table signals a change as an exceptional condition (POLLPRI); it is always readable.
    m_mountTable = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (m_mountTable < 0) {
        qWarning("mount changes are not followed: /proc/self/mountinfo cannot be opened");
        return;
    }
    m_notifier = new QSocketNotifier(m_mountTable, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountWatcher::refresh);
}

MountWatcher::~MountWatcher() {
    delete m_notifier;
    if (m_mountTable >= 0)
        ::close(m_mountTable);
}

void MountWatcher::refresh() {
    const QStringList now = currentRoots();
    const QStringList before = std::exchange(m_roots, now);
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
