/*
 * Answers one device query over a connection opened for it and closed on return. The server calls
 * onSink() or onSource() once per device on the loop thread, filling local lists through the
 * user-data pointer, while runLocked() waits for the end of the listing.
 */
#include "platform/sound/pulsedevicelist.h"

#include "platform/sound/pulseconnection.h"

#include <pulse/introspect.h>

namespace platform::sound {

namespace {

// Capture devices as the server lists them, the monitors of sinks apart, so that they can follow the real inputs.
struct CaptureDevices {
    QList<SoundDevice> inputs;
    QList<SoundDevice> monitors;
};

SoundDevice deviceOf(const char* name, const char* description) {
    // A device without a description is shown by its name.
    return {QByteArray(name), QString::fromUtf8(description ? description : name)};
}

void onSink(pa_context*, const pa_sink_info* info, int endOfList, void* devices) {
    if (endOfList == 0 && info)
        static_cast<QList<SoundDevice>*>(devices)->append(deviceOf(info->name, info->description));
}

void onSource(pa_context*, const pa_source_info* info, int endOfList, void* devices) {
    if (endOfList != 0 || !info)
        return;
    auto& capture = *static_cast<CaptureDevices*>(devices);
    (info->monitor_of_sink == PA_INVALID_INDEX ? capture.inputs : capture.monitors)
        .append(deviceOf(info->name, info->description));
}

} // namespace

std::optional<QList<SoundDevice>> readPulseDevices(SoundDirection direction, QString* error) {
    const auto connection = PulseConnection::open(PulseConnection::ConnectTimeoutMs, error);
    if (!connection)
        return std::nullopt;
    QList<SoundDevice> devices;
    CaptureDevices capture;
    // Declared last, so it is released before the connection is destroyed. The lists outlive the
    // callbacks too, because runLocked() cancels an operation that has not finished.
    PulseConnection::Lock lock(*connection);
    pa_operation* operation = direction == SoundDirection::Playback
                                  ? pa_context_get_sink_info_list(connection->context(), onSink, &devices)
                                  : pa_context_get_source_info_list(connection->context(), onSource, &capture);
    if (!connection->runLocked(operation, PulseConnection::deadlineAfter(PulseConnection::OperationTimeoutMs))) {
        if (error)
            *error = QStringLiteral("the sound server did not list its devices: %1").arg(connection->lastError());
        return std::nullopt;
    }
    if (direction == SoundDirection::Capture)
        devices = capture.inputs + capture.monitors;
    if (!devices.isEmpty()) {
        // The entry with an empty name stands for the server's default device. One microphone and
        // one monitor give default, microphone, monitor; a server with no devices gives an empty
        // list, without a default.
        devices.prepend({QByteArray(), direction == SoundDirection::Playback
                                           ? SoundDeviceList::DefaultPlaybackDescription

                                           : SoundDeviceList::DefaultCaptureDescription});
    }
    return devices;
}

} // namespace platform::sound
