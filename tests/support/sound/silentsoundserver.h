#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A sound-server socket that takes connections into its backlog and never answers them: a server that hangs.
// While it lives, PULSE_SERVER points this process at it (and is left unset afterwards).
class SilentSoundServer {
public:
    SilentSoundServer() {
        const QByteArray path = QFile::encodeName(folder_.filePath(QStringLiteral("silent")));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(socket_, 64) == 0)
            qputenv("PULSE_SERVER", "unix:" + path);
    }
    ~SilentSoundServer() {
        if (socket_ >= 0)
            ::close(socket_);
        qunsetenv("PULSE_SERVER");
    }
    SilentSoundServer(const SilentSoundServer&) = delete;
    SilentSoundServer& operator=(const SilentSoundServer&) = delete;

private:
    QTemporaryDir folder_;
    int socket_ = -1;
};
