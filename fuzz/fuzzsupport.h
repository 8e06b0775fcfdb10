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

// A fresh folder under the system's temporary folder, for the life of the process.
inline QString privateFolder(const char* name) {
    QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/halvorix-" + name + "-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (!made)
        std::abort();
    return QString::fromLocal8Bit(made);
}

} // namespace fuzzsupport
