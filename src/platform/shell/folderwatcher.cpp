#include "platform/shell/folderwatcher.h"

#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform::shell {

namespace {

constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

QString systemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

QString childPath(const QString& folder, const char* name) {
    return folder == QLatin1String("/") ? folder + QFile::decodeName(name)
                                        : folder + QLatin1Char('/') + QFile::decodeName(name);
}

} // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent) {
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0) {
        m_error = systemError(errno);
        return;
    }
    m_notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

FolderWatcher::~FolderWatcher() {
    delete m_notifier;
    if (m_inotify >= 0)
        ::close(m_inotify);
}

bool FolderWatcher::watch(const QString& folder, QString* error) {
    if (m_inotify < 0) {
        if (error)
            *error = m_error;
        return false;
    }
    if (m_watchOfPath.contains(folder)) {
        ++m_useCount[folder];
        return true;
    }
    const int watch = ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), watchedEvents);
    if (watch < 0) {
        if (error)
            *error = errno == ENOSPC
                         ? QStringLiteral("the limit of folder watches is reached (fs.inotify.max_user_watches)")
                         : systemError(errno);
        return false;
    }
    m_watchOfPath.insert(folder, watch);
    m_useCount.insert(folder, 1);
    m_pathsOfWatch[watch].append(folder);
    return true;
}

void FolderWatcher::unwatch(const QString& folder) {
    const auto found = m_watchOfPath.constFind(folder);
    if (found == m_watchOfPath.constEnd())
        return;
    if (--m_useCount[folder] > 0)
        return;
    m_useCount.remove(folder);
    const int watch = *found;
    m_watchOfPath.erase(found);
    QStringList& paths = m_pathsOfWatch[watch];
    paths.removeAll(folder);
    if (paths.isEmpty()) {
        m_pathsOfWatch.remove(watch);
        ::inotify_rm_watch(m_inotify, watch);
    }
}

void FolderWatcher::forgetWatch(int watch) {
    for (const QString& path : m_pathsOfWatch.take(watch)) {
        m_watchOfPath.remove(path);
        m_useCount.remove(path);
    }
}

void FolderWatcher::readEvents() {
    // Large enough for hundreds of events, so that both halves of a rename arrive in one read.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    struct MovedOut {
        uint32_t cookie;
        QStringList paths;
    };
    QList<MovedOut> movedOut;
    for (;;) {
        const ssize_t length = ::read(m_inotify, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                qWarning("folder changes were lost: the system's event queue overflowed");
                continue;
            }
            if (event->mask & IN_IGNORED) {
                forgetWatch(event->wd);
                continue;
            }
            if (!(event->mask & IN_ISDIR) || event->len == 0)
                continue;
            QStringList paths;
            for (const QString& folder : m_pathsOfWatch.value(event->wd))
                paths.append(childPath(folder, event->name));
            if (event->mask & IN_MOVED_FROM) {
                movedOut.append({event->cookie, paths});
            } else if (event->mask & IN_MOVED_TO) {
                const auto from = std::find_if(movedOut.begin(), movedOut.end(),
                                               [&](const MovedOut& out) { return out.cookie == event->cookie; });
                if (from == movedOut.end()) {
                    for (const QString& path : paths)
                        emit folderCreated(path);
                    continue;
                }
                const QStringList oldPaths = from->paths;
                movedOut.erase(from);
                const qsizetype pairs = std::min(oldPaths.size(), paths.size());
                for (qsizetype i = 0; i < pairs; ++i)
                    emit folderRenamed(oldPaths[i], paths[i]);
                for (qsizetype i = pairs; i < oldPaths.size(); ++i)
                    emit folderRemoved(oldPaths[i]);
                for (qsizetype i = pairs; i < paths.size(); ++i)
                    emit folderCreated(paths[i]);
            } else if (event->mask & IN_CREATE) {
                for (const QString& path : paths)
                    emit folderCreated(path);
            } else if (event->mask & IN_DELETE) {
                for (const QString& path : paths)
                    emit folderRemoved(path);
            }
        }
    }
    // The other half of these moves lies outside the watched folders.
    for (const MovedOut& out : movedOut) {
        for (const QString& path : out.paths)
            emit folderRemoved(path);
    }
}

} // namespace platform::shell
