/*
 * Turns the signals of a folder watcher and a mount watcher into events posted to one receiver.
 * create() checks the folder watcher before it builds the notifier, so an existing notifier has
 * passed that check. The constructor connects both watchers to one posting function, and the
 * folder calls go straight to the folder watcher.
 */
#include "platform/shell/shellchangenotifier.h"

#include "platform/shell/folderwatcher.h"
#include "platform/shell/mountwatcher.h"
#include "platform/shell/shellchangeevent.h"

#include <QCoreApplication>

namespace platform::shell {

std::unique_ptr<ShellChangeNotifier> ShellChangeNotifier::create(QObject* receiver, QString* error) {
    auto folders = std::make_unique<FolderWatcher>();
    if (!folders->isValid()) {
        if (error)
            *error = folders->errorString();
        return nullptr;
    }
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    return std::unique_ptr<ShellChangeNotifier>(new ShellChangeNotifier(receiver, std::move(folders)));
}

ShellChangeNotifier::ShellChangeNotifier(QObject* receiver, std::unique_ptr<FolderWatcher> folders)
    : receiver_(receiver), folders_(std::move(folders)), mounts_(std::make_unique<MountWatcher>()) {
    auto post = [this](ShellChange change, const QString& path1, const QString& path2 = QString()) {
        // The QPointer turns null when the receiver is destroyed, and changes are then dropped.
        // postEvent() takes ownership of the event.
        if (receiver_)
            QCoreApplication::postEvent(receiver_, new ShellChangeEvent(change, path1, path2));
    };
    connect(folders_.get(), &FolderWatcher::folderCreated, this,
            [post](const QString& path) { post(ShellChange::FolderCreated, path); });
    connect(folders_.get(), &FolderWatcher::folderRemoved, this,
            [post](const QString& path) { post(ShellChange::FolderRemoved, path); });
    connect(folders_.get(), &FolderWatcher::folderRenamed, this,
            [post](const QString& from, const QString& to) { post(ShellChange::FolderRenamed, from, to); });
    connect(mounts_.get(), &MountWatcher::volumeArrived, this,
            [post](const QString& root) { post(ShellChange::MediaInserted, root); });
    connect(mounts_.get(), &MountWatcher::volumeRemoved, this,
            [post](const QString& root) { post(ShellChange::MediaRemoved, root); });
}

// Defined here because the header only declares the two watcher classes, and std::unique_ptr needs
// the complete types to delete them.
ShellChangeNotifier::~ShellChangeNotifier() = default;

bool ShellChangeNotifier::watchFolder(const QString& folder, QString* error) {
    return folders_->watch(folder, error);
}

void ShellChangeNotifier::unwatchFolder(const QString& folder) {
    folders_->unwatch(folder);
}

bool ShellChangeNotifier::isWatching(const QString& folder) const {
    return folders_->isWatching(folder);
}

} // namespace platform::shell
