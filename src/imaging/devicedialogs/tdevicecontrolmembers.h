#pragma once

#include "platform/capture/devicecontrols.h"

#include <QStringList>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// The device-control members both toolkit panels offer over their open
// capture device: crossbar, TV standards (the toolkit's 19-entry table, names
// exact and case-sensitive), picture adjustments and camera controls (has,
// get, set, with the automatic flag), and the "Video Source" and "Video
// Crossbar" dialogs with their availability. A panel derives from it and
// names its device's controls; while it has none (no device, or the preview
// is torn down) every member answers false and writes no out argument.
//
// Threads: the panel's thread (the main thread). The dialogs are modal.
class TDeviceControlMembers {
public:
    virtual ~TDeviceControlMembers() = default;

    bool GetCrossbarPinCounts(int& outputs, int& inputs) const;
    bool Crossbar_CanRoute(int output, int input) const;
    bool Crossbar_Route(int output, int input);
    bool Crossbar_IsRoutedTo(int output, int& input) const;
    bool Crossbar_PinInfo(bool isInput, int index, int& relatedIndex, int& physicalType) const;

    bool Has_VideoDeviceAdjust(int property, int& minimum, int& maximum, int& step, int& defaultValue,
                               int& capabilityFlags) const;
    bool VideoDeviceAdjust_Get(int property, int& value, int& flags) const;
    bool VideoDeviceAdjust_Set(int property, int value, int flags);
    bool Has_CameraControl(int property, int& minimum, int& maximum, int& step, int& defaultValue,
                           int& capabilityFlags) const;
    bool CameraControl_Get(int property, int& value, int& flags) const;
    bool CameraControl_Set(int property, int value, int flags);

    // False, leaving the list as it is, without a decoder.
    bool RefreshTVFormatList();
    const QStringList& TVFormatList() const { return m_tvFormats; }
    // False for a null buffer, a size below 20 or a current standard the table does not name.
    bool GetTVFormat(char* buffer, int bufferSize) const;
    // False for a null name, "None" or any name not in the table.
    bool SetTVFormat(const char* name);

    // The device has adjustments or camera controls ("Video Source"), formats
    // ("Video Format") or inputs ("Video Crossbar").
    bool F_HasWDMCaptureDialog_Filter() const;
    bool F_HasWDMCaptureDialog_Pin() const;
    bool F_HasWDMCaptureDialog_Crossbar() const;
    // Shown at (30, 30) in the panel; true when the dialog was shown.
    bool Show_WDMCaptureDialog_Filter();
    bool Show_WDMCaptureDialog_Crossbar();

    // Called with each dialog just before it runs modally, so a host or test can reach or close it.
    std::function<void(QDialog* dialog)> OnDialogOpened;

protected:
    // The source whose device's controls the members reach; null while there are none.
    virtual platform::capture::CaptureSource* CaptureSourceOfPanel() const = 0;
    // The window dialogs are placed in and owned by.
    virtual QWidget* DialogOwnerOfPanel() = 0;
    // Sets one bit of the toolkit's standard mask; a panel whose frame thread
    // cannot follow a restart of the source under it stops the thread around
    // the change.
    virtual bool ApplyTvStandard(platform::capture::DeviceControls& controls, std::uint32_t standard) {
        return controls.setTvStandard(standard);
    }
    // "Video Format" over the device's formats, the current one chosen; the format chosen when it is accepted.
    std::optional<platform::capture::CaptureFormat> RunFormatDialog(const platform::capture::CaptureDevice& device,
                                                                    QWidget* owner);

private:
    std::optional<platform::capture::DeviceControls> panelControls() const;
    int runDialog(QDialog& dialog, QWidget* owner);

    QStringList m_tvFormats;
};
