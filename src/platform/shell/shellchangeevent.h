#pragma once

#include <QEvent>
#include <QString>

namespace platform::shell {

// The kinds of change the shell reports, with the numbers the system's code has always used for them.
enum class ShellChange : quint32 {
    FolderCreated = 0x00000008,
    FolderRemoved = 0x00000010,
    MediaInserted = 0x00000020,
    MediaRemoved = 0x00000040,
    FolderRenamed = 0x00020000,
};

// One change, posted to the receiver of a ShellChangeNotifier as event 1026. path2 is the new path of a rename
// and empty otherwise; a media change carries the volume's root as path1.
class ShellChangeEvent : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(1026);

    ShellChangeEvent(ShellChange change, QString path1, QString path2 = QString())
        : QEvent(EventType), change_(change), path1_(std::move(path1)), path2_(std::move(path2)) {}

    ShellChange change() const { return change_; }
    QString path1() const { return path1_; }
    QString path2() const { return path2_; }

private:
    ShellChange change_;
    QString path1_;
    QString path2_;
};

} // namespace platform::shell
