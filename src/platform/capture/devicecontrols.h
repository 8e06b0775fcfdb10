#pragma once

#include "platform/capture/capturesource.h"
#include "platform/capture/controlmapping.h"
#include "platform/capture/crossbarmapping.h"

#include <cstdint>
#include <optional>

namespace platform::capture {

// The analog controls of a running or stopped capture source as the toolkit's
// panels offer them: the crossbar (the device's inputs), the TV standard of
// the video decoder (the toolkit's 19-entry table), the picture adjustments
// (proc amp) and the camera controls, each with its range, value and
// automatic mode. Properties are the numbers of ProcAmpProperty and
// CameraControlProperty; values pass in the device's own units.
//
// A device without inputs has no crossbar, one without standards no decoder;
// every call on a missing part answers none or false.
//
// Threads: the source's owner thread (the main thread) only. Setting a
// standard stops and restarts a running source (it blocks for that, at most
// one read deadline); every other call is one device request.
class DeviceControls {
public:
    struct Range {
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        std::int32_t step = 1;
        std::int32_t defaultValue = 0;
        std::int32_t capabilityFlags = 0; // ControlFlagManual, and ControlFlagAuto when it has an automatic mode

        friend bool operator==(const Range&, const Range&) = default;
    };
    struct Value {
        std::int32_t value = 0;
        std::int32_t flags = 0; // ControlFlagAuto while automatic, else ControlFlagManual
    };

    explicit DeviceControls(CaptureSource& source) : source_(source) {}

    const CaptureDevice& device() const { return source_.device(); }

    bool hasCrossbar() const;
    // Output pins first, input pins second.
    std::optional<std::pair<int, int>> crossbarPinCounts() const;
    bool canRoute(int output, int input) const;
    bool route(int output, int input);
    std::optional<int> routedInput(int output) const;
    std::optional<CrossbarPin> pinInfo(bool isInput, int index) const;

    bool hasTvDecoder() const;
    // Bits of the toolkit's analog standard mask.
    std::optional<std::uint32_t> availableTvStandards() const;
    std::optional<std::uint32_t> currentTvStandard() const;
    // One bit of the analog mask; false when the device has no decoder or refuses.
    bool setTvStandard(std::uint32_t analogStandard);

    std::optional<Range> procAmpRange(int property) const;
    std::optional<Value> procAmp(int property) const;
    // ControlFlagAuto in flags turns the automatic mode on (the value is then
    // not written); otherwise the automatic mode goes off and the value is set.
    bool setProcAmp(int property, std::int32_t value, std::int32_t flags);

    std::optional<Range> cameraControlRange(int property) const;
    std::optional<Value> cameraControl(int property) const;
    bool setCameraControl(int property, std::int32_t value, std::int32_t flags);

private:
    std::optional<Range> rangeOf(const std::optional<ControlMapping>& mapping) const;
    std::optional<Value> valueOf(const std::optional<ControlMapping>& mapping) const;
    bool set(const std::optional<ControlMapping>& mapping, std::int32_t value, std::int32_t flags);

    CaptureSource& source_;
};

} // namespace platform::capture
