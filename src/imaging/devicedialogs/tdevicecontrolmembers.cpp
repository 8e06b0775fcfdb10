/*
 * Passes a panel's device-control calls to the capture device it has open. Nearly every member
 * starts with panelControls, which asks the panel for its source, and then turns an optional
 * result into a bool with out arguments. The dialog members check availability first and run
 * through runDialog. Only the list of TV standard names is kept between calls.
 */
#include "imaging/devicedialogs/tdevicecontrolmembers.h"

#include "imaging/devicedialogs/videocrossbardialog.h"
#include "imaging/devicedialogs/videoformatdialog.h"
#include "imaging/devicedialogs/videosourcedialog.h"
#include "platform/capture/tvstandardtable.h"

#include <cstring>

using platform::capture::CameraControlProperty;
using platform::capture::DeviceControls;
using platform::capture::ProcAmpProperty;

namespace {

// The longest name of the TV standard table and its terminator fit; smaller buffers are refused.
constexpr int MinTvFormatBuffer = 20;

// Writes all five values or none, so a caller's variables keep their contents when the device does
// not report the property.
bool giveRange(const std::optional<DeviceControls::Range>& range, int& minimum, int& maximum, int& step,
               int& defaultValue, int& capabilityFlags) {
    if (!range)
        return false;
    minimum = range->minimum;
    maximum = range->maximum;
    step = range->step;
    defaultValue = range->defaultValue;
    capabilityFlags = range->capabilityFlags;
    return true;
}

bool giveValue(const std::optional<DeviceControls::Value>& current, int& value, int& flags) {
    if (!current)
        return false;
    value = current->value;
    flags = current->flags;
    return true;
}

} // namespace

// Built anew for each call instead of being kept, so a source that the panel has opened or dropped
// since the last call is noticed at once.
std::optional<DeviceControls> TDeviceControlMembers::panelControls() const {
    platform::capture::CaptureSource* source = CaptureSourceOfPanel();
    if (!source)
        return std::nullopt;
    return DeviceControls(*source);
}

bool TDeviceControlMembers::GetCrossbarPinCounts(int& outputs, int& inputs) const {
    const auto controls = panelControls();
    // Missing controls and missing counts both end as an empty optional, so one test covers the
    // two cases.
    const auto counts = controls ? controls->crossbarPinCounts() : std::nullopt;
    if (!counts)
        return false;
    outputs = counts->first;
    inputs = counts->second;
    return true;
}

bool TDeviceControlMembers::Crossbar_CanRoute(int output, int input) const {
    const auto controls = panelControls();
    // The crossbar is checked before the route is asked for, so a device without one answers
    // false.
    return controls && controls->hasCrossbar() && controls->canRoute(output, input);
}

bool TDeviceControlMembers::Crossbar_Route(int output, int input) {
    auto controls = panelControls();
    return controls && controls->route(output, input);
}

bool TDeviceControlMembers::Crossbar_IsRoutedTo(int output, int& input) const {
    const auto controls = panelControls();
    const auto routed = controls ? controls->routedInput(output) : std::nullopt;
    // Also false when the device has controls but reports no input for this output; the input
    // argument is then untouched.
    if (!routed)
        return false;
    input = *routed;
    return true;
}

bool TDeviceControlMembers::Crossbar_PinInfo(bool isInput, int index, int& relatedIndex, int& physicalType) const {
    const auto controls = panelControls();
    const auto pin = controls ? controls->pinInfo(isInput, index) : std::nullopt;
    if (!pin)
        return false;
    relatedIndex = pin->relatedPin;
    physicalType = pin->physicalType;
    return true;
}

bool TDeviceControlMembers::Has_VideoDeviceAdjust(int property, int& minimum, int& maximum, int& step,
                                                  int& defaultValue, int& capabilityFlags) const {
    const auto controls = panelControls();
    // The property number is passed on unchecked; a property without a range gives false.
    return controls &&
           giveRange(controls->procAmpRange(property), minimum, maximum, step, defaultValue, capabilityFlags);
}

bool TDeviceControlMembers::VideoDeviceAdjust_Get(int property, int& value, int& flags) const {
    const auto controls = panelControls();
    return controls && giveValue(controls->procAmp(property), value, flags);
}

bool TDeviceControlMembers::VideoDeviceAdjust_Set(int property, int value, int flags) {
    auto controls = panelControls();
    return controls && controls->setProcAmp(property, value, flags);
}

bool TDeviceControlMembers::Has_CameraControl(int property, int& minimum, int& maximum, int& step, int& defaultValue,
                                              int& capabilityFlags) const {
    const auto controls = panelControls();
    return controls &&
           giveRange(controls->cameraControlRange(property), minimum, maximum, step, defaultValue, capabilityFlags);
}

bool TDeviceControlMembers::CameraControl_Get(int property, int& value, int& flags) const {
    const auto controls = panelControls();
    return controls && giveValue(controls->cameraControl(property), value, flags);
}

bool TDeviceControlMembers::CameraControl_Set(int property, int value, int flags) {
    auto controls = panelControls();
    return controls && controls->setCameraControl(property, value, flags);
}

bool TDeviceControlMembers::RefreshTVFormatList() {
    const auto controls = panelControls();
    if (!controls || !controls->hasTvDecoder())
        return false;
    // Cleared before the query, so when the decoder is there but its standards cannot be read, the
    // list ends up empty and does not keep the names of an earlier refresh.
    m_tvFormats.clear();
    const auto available = controls->availableTvStandards();
    if (!available)
        return false;
    m_tvFormats = platform::capture::TvStandardNames(*available);
    return true;
}

bool TDeviceControlMembers::GetTVFormat(char* buffer, int bufferSize) const {
    const auto controls = panelControls();
    if (!controls || !buffer || bufferSize < MinTvFormatBuffer)
        return false;
    const auto current = controls->currentTvStandard();
    const auto name = current ? platform::capture::TvStandardName(*current) : std::nullopt;
    if (!name)
        return false;
    const QByteArray bytes = name->toLatin1();
    // The extra byte is the terminator that QByteArray keeps behind its data. A name of 5
    // characters writes 6 bytes, and the size check above covers the longest name.
    std::memcpy(buffer, bytes.constData(), std::size_t(bytes.size()) + 1);
    return true;
}

bool TDeviceControlMembers::SetTVFormat(const char* name) {
    auto controls = panelControls();
    if (!controls || !name)
        return false;
    // The name is looked up first, so an unknown one ends the call before the decoder is asked
    // for. The change itself goes through the virtual ApplyTvStandard, which lets a panel wrap it.
    const auto standard = platform::capture::TvStandardMask(QString::fromLatin1(name));
    return standard && controls->hasTvDecoder() && ApplyTvStandard(*controls, *standard);
}

bool TDeviceControlMembers::F_HasWDMCaptureDialog_Filter() const {
    const auto controls = panelControls();
    if (!controls)
        return false;
    // One reported range is enough, so both loops stop at the first hit. They run from 0 to Gain
    // and from 0 to Focus, so a property numbered above these would not be noticed here.
    for (int property = 0; property <= int(ProcAmpProperty::Gain); ++property)
        if (controls->procAmpRange(property))
            return true;
    for (int property = 0; property <= int(CameraControlProperty::Focus); ++property)
        if (controls->cameraControlRange(property))
            return true;
    return false;
}

bool TDeviceControlMembers::F_HasWDMCaptureDialog_Pin() const {
    const auto controls = panelControls();
    // Asks for the device's list of formats, not its controls: a single format already makes the
    // dialog available.
    return controls && !controls->device().formats().empty();
}

bool TDeviceControlMembers::F_HasWDMCaptureDialog_Crossbar() const {
    const auto controls = panelControls();
    return controls && controls->hasCrossbar();
}

int TDeviceControlMembers::runDialog(QDialog& dialog, QWidget* owner) {
    // The offset is mapped from the owner to screen coordinates, as the dialog is a window of its
    // own; without an owner the placement is left to Qt.
    if (owner)
        dialog.move(owner->mapToGlobal(QPoint(30, 30)));
    // Must come before exec, which does not return until the dialog is closed.
    if (OnDialogOpened)
        OnDialogOpened(&dialog);
    return dialog.exec();
}

bool TDeviceControlMembers::Show_WDMCaptureDialog_Filter() {
    if (!F_HasWDMCaptureDialog_Filter())
        return false;
    QWidget* owner = DialogOwnerOfPanel();
    auto controls = panelControls();
    // Dereferencing relies on the availability check above, which is true only with controls
    // present. They are declared before the dialog and therefore outlive it.
    TVideoSourceDialog dialog(*controls, owner);
    runDialog(dialog, owner);
    return true;
}

bool TDeviceControlMembers::Show_WDMCaptureDialog_Crossbar() {
    if (!F_HasWDMCaptureDialog_Crossbar())
        return false;
    QWidget* owner = DialogOwnerOfPanel();
    auto controls = panelControls();
    TVideoCrossbarDialog dialog(*controls, owner);
    // The dialog's result is dropped, so the caller gets true whether the user accepted or
    // cancelled.
    runDialog(dialog, owner);
    return true;
}

std::optional<platform::capture::CaptureFormat>
TDeviceControlMembers::RunFormatDialog(const platform::capture::CaptureDevice& device, QWidget* owner) {
    TVideoFormatDialog dialog(device.formats(), device.format(), owner);
    // Cancelling gives no format. An accepted choice is only returned; this method does not set it
    // on the device, which is left to the caller.
    if (runDialog(dialog, owner) != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenFormat();
}
