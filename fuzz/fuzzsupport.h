#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

// What every fuzz target shares: inputs as Qt byte blocks, a private folder for
// the files a target must write, and silence for the warnings a parser or
// FFmpeg gives on every bad input (they would flood the run and slow it down).
namespace fuzzsupport {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Qt's and FFmpeg's (a value of HALVORIX_FFMPEG_LOG given outside is kept).
inline void silenceMessages() {
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    setenv("HALVORIX_FFMPEG_LOG", "quiet", 0);
}

// A fresh folder for the life of the process: in memory where the system has a
// shared-memory file system (the store syncs every file it writes, which on a
// disk would make a run crawl), else under the system's temporary folder.
inline QString privateFolder(const char* name) {
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QByteArray pattern = base.toLocal8Bit() + "/halvorix-" + name + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (!made)
        std::abort();
    return QString::fromLocal8Bit(made);
}

} // namespace fuzzsupport
