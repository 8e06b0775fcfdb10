#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace platform::shell {

// Follows sub-folders being created, removed and renamed in watched folders, with inotify. A watch covers one
// folder, not the folders below it. A folder reached by two paths (a link) is one watch, reported under every
// path it was watched by. A rename within or between watched folders is one rename; a folder moved in from
// elsewhere counts as created, one moved out as removed.
//
// Main thread: the thread that made it reads the events and emits the signals; a receiver may watch and unwatch
// from a signal, but must not delete the watcher there.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(QObject* parent = nullptr);
    ~FolderWatcher() override;

    // False when the system gave no inotify instance (the per-user limit); errorString() says why.
    bool isValid() const { return inotify_ >= 0; }
    QString errorString() const { return error_; }

    // False with the reason in *error when the system refuses the watch: no such folder, or the per-user limit
    // of watches reached. Watches of one path are counted: each watch is ended by one unwatch.
    bool watch(const QString& folder, QString* error = nullptr);
    void unwatch(const QString& folder);
    bool isWatching(const QString& folder) const { return watchOfPath_.contains(folder); }

signals:
    void folderCreated(const QString& path);
    void folderRemoved(const QString& path);
    void folderRenamed(const QString& oldPath, const QString& newPath);

private:
    void readEvents();
    void forgetWatch(int watch);

    int inotify_ = -1;
    QString error_;
    QSocketNotifier* notifier_ = nullptr;
    QHash<int, QStringList> pathsOfWatch_;
    QHash<QString, int> watchOfPath_;
    QHash<QString, int> useCount_;
};

} // namespace platform::shell
