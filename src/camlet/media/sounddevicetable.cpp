/*
 * Takes one snapshot of the sound devices for a direction and keeps the index of the chosen entry.
 * That index is -1 or lies inside the list, which lets currentDeviceName index it after a single
 * test.
 */
#include "camlet/media/sounddevicetable.h"

namespace {

// Length counts UTF-16 units: when unit 255 of a longer text opens a surrogate pair, 254 units
// remain.
QString cutDescription(const QString& description) {
    QString cut = description.left(SoundDeviceTable::MaxDescriptionLength);
    // Never leave half of a character that takes two code units.
    if (!cut.isEmpty() && cut.size() < description.size() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

} // namespace

SoundDeviceTable::SoundDeviceTable(platform::sound::SoundDirection direction) {
    const auto devices = platform::sound::SoundDeviceList::read(direction);
    if (!devices)
        return;
    for (const platform::sound::SoundDevice& device : *devices) {
        if (devices_.size() >= MaxDevices)
            break;
        devices_.append({device.name, cutDescription(device.description)});
    }
    if (!devices_.isEmpty())
        currentIndex_ = 0;
}

void SoundDeviceTable::setCurrentIndex(int index) {
    if (index >= 0 && index < count() && index != currentIndex_)
        currentIndex_ = index;
}

QString SoundDeviceTable::description(int index) const {
    return index >= 0 && index < count() ? devices_[index].description : QString();
}

std::optional<QByteArray> SoundDeviceTable::currentDeviceName() const {
    if (currentIndex_ < 0)
        return std::nullopt;
    return devices_[currentIndex_].name;
}
