#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

// Counts the replacements of one file by another renamed over it, as every writer of the settings store replaces
// its file, from the moment it is made. The renames away from the new files' names are watched too: unread events
// alike in all but their cookie would be merged into one.
class FileReplacements {
public:
    FileReplacements(const QString& folder, const QByteArray& name)
        : descriptor_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), name_(name) {
        if (descriptor_ < 0 ||
            inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_MOVED_TO) < 0)
            qFatal("cannot watch %s", qPrintable(folder));
    }
    ~FileReplacements() { close(descriptor_); }
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;

    // The replacements since it was made or last asked.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t length; (length = read(descriptor_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name)
                    ++count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int descriptor_;
    QByteArray name_;
};

} // namespace testsupport
