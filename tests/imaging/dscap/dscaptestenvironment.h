#pragma once

#include "platform/registry/registrykey.h"
#include "support/video/codecdriver.h"

#include <QDir>
#include <QTemporaryDir>

// The panel's device list holds only the test pattern (no V4L2 node of the machine), and the MP42 codec of
// this build is installed in the test's private machine hive.
inline bool setUpPatternOnlyDevices(const QTemporaryDir& emptyDeviceFolder) {
    qputenv("HALVORIX_DEVICE_FOLDER", emptyDeviceFolder.path().toLocal8Bit());
    qputenv("HALVORIX_CAPTURE_SOURCES", "pattern:");
    QDir(platform::registry::RegistryKey::hiveFolder(platform::registry::Hive::Machine)).removeRecursively();
    return registerBuiltCodecDriver();
}
