#pragma once

#include "platform/capture/capturedevice.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform::capture {

// The capture devices a panel offers: the V4L2 capture nodes of the device
// folder (video0, video1 ... in number order) and the named sources a host
// or test adds: "pattern:" (PatternDevice) and "file:PATH" (FileDevice).
// Each entry has the device's card name and the locator that opens it.
struct DeviceEntry {
    QString name;
    QString locator;
};

class DeviceList {
public:
    // HALVORIX_DEVICE_FOLDER when set, else /dev.
    static QString defaultDeviceFolder();
    // The locators in HALVORIX_CAPTURE_SOURCES, separated by ';'.
    static QStringList defaultNamedSources();

    // Nodes that cannot be opened or do not stream video captures, and named
    // sources that do not open, are left out.
    static std::vector<DeviceEntry> list(const QString& deviceFolder = defaultDeviceFolder(),
                                         const QStringList& namedSources = defaultNamedSources());

    // Opens "pattern:", "file:PATH" or a V4L2 node's path; null with a reason
    // when nothing opens.
    static std::unique_ptr<CaptureDevice> open(const QString& locator, QString* error = nullptr);
};

} // namespace platform::capture
