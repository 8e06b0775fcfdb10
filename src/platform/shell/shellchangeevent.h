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
        : QEvent(EventType), m_change(change), m_path1(std::move(path1)), m_path2(std::move(path2)) {}

    ShellChange change() const { return m_change; }
    QString path1() const { return m_path1; }
    QString path2() const { return m_path2; }

private:
    ShellChange m_change;
    QString m_path1;
    QString m_path2;
};

} // namespace platform::shell
