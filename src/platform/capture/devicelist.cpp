/*
 * Finds capture devices and opens them by locator. list() gathers the video nodes of a folder,
 * then the named sources, and keeps those that open() accepts; open() picks the device class from
 * the form of the locator. Each device is opened only to read its name and is released again, so a
 * caller passes the entry's locator to open() to use it.
 */
#include "platform/capture/devicelist.h"

#include "platform/capture/filedevice.h"
#include "platform/capture/patterndevice.h"
#include "platform/capture/v4l2device.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace platform::capture {
namespace {

const QString PatternPrefix = QStringLiteral("pattern:");
const QString FilePrefix = QStringLiteral("file:");

} // namespace

QString DeviceList::defaultDeviceFolder() {
    const QString folder = qEnvironmentVariable("HALVORIX_DEVICE_FOLDER");
    return folder.isEmpty() ? QStringLiteral("/dev") : folder;
}

QStringList DeviceList::defaultNamedSources() {
    return qEnvironmentVariable("HALVORIX_CAPTURE_SOURCES").split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

std::vector<DeviceEntry> DeviceList::list(const QString& deviceFolder, const QStringList& namedSources) {
    static const QRegularExpression nodeName(QStringLiteral("^video(\\d+)$"));
    std::vector<std::pair<int, QString>> nodes;
    const QDir folder(deviceFolder);
    // Device nodes are not regular files, so QDir lists them only with the System flag.
    for (const QString& entry : folder.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const auto match = nodeName.match(entry);
        if (match.hasMatch())
            nodes.emplace_back(match.captured(1).toInt(), folder.filePath(entry));
    }
    // Pairs compare by number first, which puts video2 before video10; sorting the names would
    // reverse them.
    std::sort(nodes.begin(), nodes.end());

    std::vector<DeviceEntry> entries;
    auto add = [&entries](const QString& locator) {
        if (const auto device = open(locator))
            entries.push_back({device->name(), locator});
    };
    for (const auto& node : nodes)
        add(node.second);
    for (const QString& locator : namedSources)
        add(locator);
    return entries;
}

std::unique_ptr<CaptureDevice> DeviceList::open(const QString& locator, QString* error) {
    if (locator == PatternPrefix)
        return std::make_unique<PatternDevice>();
    if (locator.startsWith(FilePrefix))
        return FileDevice::open(locator.mid(FilePrefix.size()), error);
    // A colon marks a named source, so an unknown name, or "pattern:" with text after it, fails
    // here instead of being tried as a node path.
    if (locator.contains(QLatin1Char(':'))) {
        if (error)
            *error = QStringLiteral("no source is named %1").arg(locator);
        return nullptr;
    }
    return V4l2Device::open(locator, error);
}

} // namespace platform::capture
