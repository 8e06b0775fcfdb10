/*
 * Translates the toolkit's property numbers into V4L2 control ids by using the number as an index
 * into a constant table. One table serves the picture adjustments and one the camera controls, and
 * both go through the same bounds-checked lookup.
 */
#include "platform/capture/controlmapping.h"

#include <linux/videodev2.h>

#include <array>

namespace platform::capture {
namespace {

// The position is the ProcAmpProperty value, so entries must keep the enumeration's order. The
// empty entry at 6 holds the place of ColorEnable; without it WhiteBalance, 7, would find the
// backlight control.
constexpr std::array<std::optional<ControlMapping>, 10> ProcAmp{{
    ControlMapping{V4L2_CID_BRIGHTNESS},
    ControlMapping{V4L2_CID_CONTRAST},
    ControlMapping{V4L2_CID_HUE, V4L2_CID_HUE_AUTO},
    ControlMapping{V4L2_CID_SATURATION},
    ControlMapping{V4L2_CID_SHARPNESS},
    ControlMapping{V4L2_CID_GAMMA},
    std::nullopt,
    ControlMapping{V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE},
    ControlMapping{V4L2_CID_BACKLIGHT_COMPENSATION},
    ControlMapping{V4L2_CID_GAIN, V4L2_CID_AUTOGAIN},
}};

// Indexed by CameraControlProperty, with Roll empty at 2. Exposure names its own mode values
// because its automatic control is a menu in which 1 means manual, the opposite of the default
// autoOn.
constexpr std::array<std::optional<ControlMapping>, 7> Camera{{
    ControlMapping{V4L2_CID_PAN_ABSOLUTE},
    ControlMapping{V4L2_CID_TILT_ABSOLUTE},
    std::nullopt,
    ControlMapping{V4L2_CID_ZOOM_ABSOLUTE},
    ControlMapping{V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY,
                   V4L2_EXPOSURE_MANUAL},
    ControlMapping{V4L2_CID_IRIS_ABSOLUTE},
    ControlMapping{V4L2_CID_FOCUS_ABSOLUTE, V4L2_CID_FOCUS_AUTO},
}};

template <std::size_t N>
std::optional<ControlMapping> lookUp(const std::array<std::optional<ControlMapping>, N>& table, int property) {
    // Property 7 is valid for ProcAmp, with 10 entries, but outside Camera, with 7. An empty entry
    // and a number out of range give the same result.
    if (property < 0 || std::size_t(property) >= N)
        return std::nullopt;
    return table[std::size_t(property)];
}

} // namespace

std::optional<ControlMapping> ProcAmpMapping(int property) {
    return lookUp(ProcAmp, property);
}

std::optional<ControlMapping> CameraControlMapping(int property) {
    return lookUp(Camera, property);
}

} // namespace platform::capture
