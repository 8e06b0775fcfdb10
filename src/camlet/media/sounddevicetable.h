#pragma once

#include "platform/sound/sounddevicelist.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The device table that TSoundPlay and TSoundRecord fill once when they are made: at most MaxDevices entries, the
// first standing for the system's default device, each with a description of at most MaxDescriptionLength
// characters, and the current entry (the first, or none when the table is empty).
//
// Threads: the thread that owns the component.
class SoundDeviceTable {
public:
    static constexpr int MaxDevices = 64;
    static constexpr int MaxDescriptionLength = 255;

    // Reads the devices of the direction now; no sound server leaves the table empty.
    explicit SoundDeviceTable(platform::sound::SoundDirection direction);

    int count() const { return static_cast<int>(devices_.size()); }
    // -1 when there is no current entry.
    int currentIndex() const { return currentIndex_; }
    // Makes entry index current when it is an entry other than the current one.
    void setCurrentIndex(int index);
    // The description of entry index; empty outside the table.
    QString description(int index) const;
    // The server's name of the current device (empty for the default device); nothing without a current entry.
    std::optional<QByteArray> currentDeviceName() const;

private:
    QList<platform::sound::SoundDevice> devices_;
    int currentIndex_ = -1;
};
