/*
 * Turns inotify events on watched folders into signals about their sub-folders. Three tables work
 * together: path to watch, path to use count, and watch to all paths that lead to it; they must
 * change together when a watch is added, dropped or ended by the kernel. The socket notifier calls
 * readEvents, which drains the queue, joins the two halves of each move by their cookie and
 * reports what stays unpaired as created or removed.
 */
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

// IN_ONLYDIR is a flag for adding the watch, not an event: it makes the call fail when the path is
// not a folder.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

QString systemError(int number) {
    return QString::fromLocal8Bit(std::strerror(number));
}

QString childPath(const QString& folder, const char* name) {
    // The root already ends in a slash; adding another would give "//name", which would not match
    // paths written as "/name".
    return folder == QLatin1String("/") ? folder + QFile::decodeName(name)
                                        : folder + QLatin1Char('/') + QFile::decodeName(name);
}

} // namespace

FolderWatcher::FolderWatcher(QObject* parent) : QObject(parent) {
    // Non-blocking, because readEvents reads until the queue is empty and would otherwise hang on
    // the last read.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        error_ = systemError(errno);
        return;
    }
    notifier_ = new QSocketNotifier(inotify_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
}

FolderWatcher::~FolderWatcher() {
    // The notifier goes before the descriptor is closed, so that it never watches a closed or
    // reused number.
    delete notifier_;
    if (inotify_ >= 0)
        ::close(inotify_);
}

bool FolderWatcher::watch(const QString& folder, QString* error) {
    if (inotify_ < 0) {
        if (error)
            *error = error_;
        return false;
    }
    // A path already watched only gains a use; its events are still reported once.
    if (watchOfPath_.contains(folder)) {
        ++useCount_[folder];
        return true;
    }
    const int watch = ::inotify_add_watch(inotify_, QFile::encodeName(folder).constData(), watchedEvents);
    if (watch < 0) {
        if (error)
            *error = errno == ENOSPC
                         ? QStringLiteral("the limit of folder watches is reached (fs.inotify.max_user_watches)")
                         : systemError(errno);
        return false;
    }
    watchOfPath_.insert(folder, watch);
    useCount_.insert(folder, 1);
    // inotify returns the same number for a folder already watched through another path, so the
    // list may already hold that path.
    pathsOfWatch_[watch].append(folder);
    return true;
}

void FolderWatcher::unwatch(const QString& folder) {
    const auto found = watchOfPath_.constFind(folder);
    if (found == watchOfPath_.constEnd())
        return;
    if (--useCount_[folder] > 0)
        return;
    useCount_.remove(folder);
    // Copied out first, since erasing the entry ends the iterator's validity.
    const int watch = *found;
    watchOfPath_.erase(found);
    QStringList& paths = pathsOfWatch_[watch];
    paths.removeAll(folder);
    // The kernel's watch is ended only when no other path still relies on it.
    if (paths.isEmpty()) {
        pathsOfWatch_.remove(watch);
        ::inotify_rm_watch(inotify_, watch);
    }
}

// Drops every path of a watch the kernel has ended, for example because the folder was deleted,
// whatever their use counts. After unwatch has removed the watch itself, the entry is already gone
// and the loop does nothing.
void FolderWatcher::forgetWatch(int watch) {
    for (const QString& path : pathsOfWatch_.take(watch)) {
        watchOfPath_.remove(path);
        useCount_.remove(path);
    }
}

void FolderWatcher::readEvents() {
    // Large enough for hundreds of events, so that both halves of a rename arrive in one read.
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    struct MovedOut {
        uint32_t cookie;
        QStringList paths;
    };
    // Kept across reads, so a move whose halves fall into two reads of this loop is still paired.
    QList<MovedOut> movedOut;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR)
            continue;
        // An empty queue ends the loop here with EAGAIN, as does any other failure.
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
            // len counts the name with its padding, so this lands on the next event; it is done
            // before the branches so that each continue moves on.
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                qWarning("folder changes were lost: the system's event queue overflowed");
                continue;
            }
            if (event->mask & IN_IGNORED) {
                forgetWatch(event->wd);
                continue;
            }
            // Events about plain files are dropped, as are those without a name, which concern the
            // watched folder itself.
            if (!(event->mask & IN_ISDIR) || event->len == 0)
                continue;
            // The full paths are built before any signal goes out, so a receiver that watches or
            // unwatches cannot disturb the loops below.
            QStringList paths;
            for (const QString& folder : pathsOfWatch_.value(event->wd))
                paths.append(childPath(folder, event->name));
            if (event->mask & IN_MOVED_FROM) {
                movedOut.append({event->cookie, paths});
            } else if (event->mask & IN_MOVED_TO) {
                const auto from = std::find_if(movedOut.begin(), movedOut.end(),
                                               [&](const MovedOut& out) { return out.cookie == event->cookie; });
                // No matching first half means that the folder came from outside the watched
                // folders.
                if (from == movedOut.end()) {
                    for (const QString& path : paths)
                        emit folderCreated(path);
                    continue;
                }
                const QStringList oldPaths = from->paths;
                movedOut.erase(from);
                // The two sides may have different numbers of paths. With one old path and two new
                // ones, the first pair is a rename and the second new path is reported as created.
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
        // Reported only after the queue is drained, since a second half could have arrived until
        // then.
        for (const QString& path : out.paths)
            emit folderRemoved(path);
    }
}

} // namespace platform::shell
