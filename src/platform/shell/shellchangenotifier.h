#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

namespace platform::shell {

class FolderWatcher;
class MountWatcher;

// Posts a ShellChangeEvent to its receiver for each sub-folder created, removed or renamed in the watched folders
// and for each record volume that arrives or goes. Events are posted, never sent, so that the receiver handles
// them from its event loop as the messages they stand for; none is posted once the notifier is gone, and
// deleting the notifier does not take back those already posted.
//
// Main thread: the thread that made it, which must be the receiver's.
class ShellChangeNotifier : public QObject {
    Q_OBJECT
public:
    // Nothing, with the reason in *error, when the system gives no way to follow folders.
    static std::unique_ptr<ShellChangeNotifier> create(QObject* receiver, QString* error = nullptr);
    ~ShellChangeNotifier() override;

    // See FolderWatcher::watch: false with the reason in *error when the system refuses.
    bool watchFolder(const QString& folder, QString* error = nullptr);
    void unwatchFolder(const QString& folder);
    bool isWatching(const QString& folder) const;

private:
    ShellChangeNotifier(QObject* receiver, std::unique_ptr<FolderWatcher> folders);

    QPointer<QObject> receiver_;
    std::unique_ptr<FolderWatcher> folders_;
    std::unique_ptr<MountWatcher> mounts_;
};

} // namespace platform::shell
