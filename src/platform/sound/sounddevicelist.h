#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform::sound {

enum class SoundDirection { Playback, Capture };

struct SoundDevice {
    // The server's name for the device; empty for the server's default device, whichever that is when opened.
    QByteArray name;
    QString description;
};

// The devices one can play to (sinks) or capture from (sources), as the server lists them now: first an entry for
// the server's default device, then every device with its description. Capture devices list the real inputs first
// and the monitors of sinks after them, so that the first device a caller picks by position is a real input
// wherever there is one; a machine whose only inputs are monitors still lists them, to be chosen by name, but its
// default entry then opens nothing: a monitor is never taken for a microphone (SoundCapture::open). A server
// without such devices gives an empty list.
//
// Threads: any thread; blocks up to the connection and operation deadlines of PulseConnection.
class SoundDeviceList {
public:
    static inline const QString DefaultPlaybackDescription = QStringLiteral("Default sound output");
    static inline const QString DefaultCaptureDescription = QStringLiteral("Default sound input");

    // No list (the reason in *error) when no sound server answers.
    static std::optional<QList<SoundDevice>> read(SoundDirection direction, QString* error = nullptr);
};

} // namespace platform::sound
