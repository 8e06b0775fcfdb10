#pragma once

#include <cstdint>
#include <optional>

namespace platform::capture {

// The picture adjustments (proc amp) and camera controls the toolkit names,
// with the numbers of the published enumerations it passes through, and the
// V4L2 controls that carry them. Values pass unchanged, in the device's units.
enum class ProcAmpProperty {
    Brightness = 0,
    Contrast = 1,
    Hue = 2,
    Saturation = 3,
    Sharpness = 4,
    Gamma = 5,
    ColorEnable = 6,
    WhiteBalance = 7,
    BacklightCompensation = 8,
    Gain = 9,
};

enum class CameraControlProperty {
    Pan = 0,
    Tilt = 1,
    Roll = 2,
    Zoom = 3,
    Exposure = 4,
    Iris = 5,
    Focus = 6,
};

// The capability and value flags of both families.
constexpr std::int32_t ControlFlagAuto = 0x1;
constexpr std::int32_t ControlFlagManual = 0x2;

struct ControlMapping {
    std::uint32_t valueId = 0; // the V4L2 control holding the value
    std::uint32_t autoId = 0;  // the V4L2 control switching automatic mode, 0 when none
    std::int32_t autoOn = 1;   // the values of autoId for automatic and manual
    std::int32_t autoOff = 0;

    // Manual always; automatic too when the property has an automatic mode.
    std::int32_t capabilityFlags() const { return ControlFlagManual | (autoId ? ControlFlagAuto : 0); }
};

// None for a property that V4L2 does not carry (colour enable, roll) or a
// number outside the enumeration.
std::optional<ControlMapping> ProcAmpMapping(int property);
std::optional<ControlMapping> CameraControlMapping(int property);

} // namespace platform::capture
