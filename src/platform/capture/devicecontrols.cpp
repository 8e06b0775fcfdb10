/*
 * Translates between the pin, standard and property numbers of the panels and the V4L2 inputs,
 * standards and controls of the source's device. It keeps no copy of the device's state, so
 * answers follow the device as it is at the call. Picture and camera properties are first looked
 * up as a ControlMapping and then share rangeOf(), valueOf() and set(). Inputs and controls go
 * straight to the device, while a change of standard goes through the source.
 */
#include "platform/capture/devicecontrols.h"

#include "platform/capture/tvstandardtable.h"

namespace platform::capture {

bool DeviceControls::hasCrossbar() const {
    return !source_.device().inputs().empty();
}

std::optional<std::pair<int, int>> DeviceControls::crossbarPinCounts() const {
    const auto inputs = source_.device().inputs();
    if (inputs.empty())
        return std::nullopt;
    return std::pair{CrossbarOutputCount, int(inputs.size())};
}

bool DeviceControls::canRoute(int output, int input) const {
    return CrossbarCanRoute(int(source_.device().inputs().size()), output, input);
}

// With two inputs, route(0, 1) selects V4L2 input 1, while route(0, 2) and route(1, 0) fail before
// setInput() is called.
bool DeviceControls::route(int output, int input) {
    return canRoute(output, input) && source_.device().setInput(input);
}

std::optional<int> DeviceControls::routedInput(int output) const {
    if (!hasCrossbar() || output < 0 || output >= CrossbarOutputCount)
        return std::nullopt;
    return source_.device().currentInput();
}

std::optional<CrossbarPin> DeviceControls::pinInfo(bool isInput, int index) const {
    const auto inputs = source_.device().inputs();
    if (inputs.empty())
        return std::nullopt;
    return CrossbarPinInfo(inputs, isInput, index);
}

bool DeviceControls::hasTvDecoder() const {
    return source_.device().supportedStandards() != 0;
}

std::optional<std::uint32_t> DeviceControls::availableTvStandards() const {
    if (!hasTvDecoder())
        return std::nullopt;
    return AnalogStandardsOfV4l2(source_.device().supportedStandards());
}

std::optional<std::uint32_t> DeviceControls::currentTvStandard() const {
    if (!hasTvDecoder())
        return std::nullopt;
    const auto current = source_.device().currentStandard();
    if (!current)
        return std::nullopt;
    return AnalogStandardsOfV4l2(*current);
}

bool DeviceControls::setTvStandard(std::uint32_t analogStandard) {
    // A mask without a V4L2 counterpart gives 0 and is refused before the source is touched.
    const std::uint64_t standards = V4l2StandardsOfAnalog(analogStandard);
    if (!hasTvDecoder() || standards == 0)
        return false;
    // Asked of the source rather than the device because a stream must not run during the change:
    // PatternDevice, for one, refuses a standard while it streams.
    return source_.setStandard(standards);
}

std::optional<DeviceControls::Range> DeviceControls::rangeOf(const std::optional<ControlMapping>& mapping) const {
    if (!mapping)
        return std::nullopt;
    const auto range = source_.device().controlRange(mapping->valueId);
    if (!range)
        return std::nullopt;
    // An autoId of 0 means the property has no automatic mode. The device may also lack the mode
    // control that the mapping names, and then too only the manual flag is reported.
    const bool hasAuto = mapping->autoId && source_.device().controlRange(mapping->autoId);
    return Range{range->minimum, range->maximum, range->step, range->defaultValue,
                 ControlFlagManual | (hasAuto ? ControlFlagAuto : 0)};
}

std::optional<DeviceControls::Value> DeviceControls::valueOf(const std::optional<ControlMapping>& mapping) const {
    if (!mapping)
        return std::nullopt;
    const auto value = source_.device().control(mapping->valueId);
    if (!value)
        return std::nullopt;
    // When the mode is missing or cannot be read, the value counts as manual.
    const auto mode = mapping->autoId ? source_.device().control(mapping->autoId) : std::nullopt;
    // A mode control with more than two values (exposure) is automatic whenever it is not manual.
    const bool automatic = mode && *mode != mapping->autoOff;
    return Value{*value, automatic ? ControlFlagAuto : ControlFlagManual};
}

bool DeviceControls::set(const std::optional<ControlMapping>& mapping, std::int32_t value, std::int32_t flags) {
    // The value control must exist even when the call only turns the automatic mode on.
    if (!mapping || !source_.device().controlRange(mapping->valueId))
        return false;
    CaptureDevice& device = source_.device();
    // The automatic flag wins when both flags are set.
    if (flags & ControlFlagAuto)
        return mapping->autoId && device.setControl(mapping->autoId, mapping->autoOn);
    // Manual mode comes before the value because a device may ignore the value while automatic:
    // PatternDevice paints with a fixed gain as long as autogain is on. If the device refuses
    // manual mode, the value stays unwritten; if it has no mode control, the value is written
    // directly.
    if (mapping->autoId && device.controlRange(mapping->autoId) &&
        !device.setControl(mapping->autoId, mapping->autoOff))
        return false;
    return device.setControl(mapping->valueId, value);
}

std::optional<DeviceControls::Range> DeviceControls::procAmpRange(int property) const {
    return rangeOf(ProcAmpMapping(property));
}

std::optional<DeviceControls::Value> DeviceControls::procAmp(int property) const {
    return valueOf(ProcAmpMapping(property));
}

bool DeviceControls::setProcAmp(int property, std::int32_t value, std::int32_t flags) {
    return set(ProcAmpMapping(property), value, flags);
}

std::optional<DeviceControls::Range> DeviceControls::cameraControlRange(int property) const {
    return rangeOf(CameraControlMapping(property));
}

std::optional<DeviceControls::Value> DeviceControls::cameraControl(int property) const {
    return valueOf(CameraControlMapping(property));
}

bool DeviceControls::setCameraControl(int property, std::int32_t value, std::int32_t flags) {
    return set(CameraControlMapping(property), value, flags);
}

} // namespace platform::capture
