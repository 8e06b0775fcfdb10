/*
 * Plays a Script back as a capture device, without hardware. start() resets the wake event,
 * readFrame() paces its frames by waiting on it, and requestStop() signals it to end a waiting
 * read. m_delivered runs on across restarts, and the loss and short-frame rules count by it.
 */
#include "support/capture/scripteddevice.h"

#include <linux/videodev2.h>

#include <algorithm>

using namespace platform::capture;

ScriptedDevice::ScriptedDevice() : ScriptedDevice(Script{}) {}

ScriptedDevice::ScriptedDevice(Script script) : m_script(std::move(script)) {}

std::vector<PixelFormatEntry> ScriptedDevice::formats() const {
    return {{V4L2_PIX_FMT_BGR24, QStringLiteral("24-bit BGR"), {{m_script.format.width, m_script.format.height, {}}}}};
}

bool ScriptedDevice::setFormat(const CaptureFormat& asked) {
    if (m_script.refuseFormat)
        return false;
    m_script.format = asked;
    return true;
}

bool ScriptedDevice::start(QString* error) {
    if (m_script.failStart) {
        if (error)
            *error = QStringLiteral("cannot bind %1").arg(m_script.name);
        return false;
    }
    // Clears a stop requested in an earlier run, which would otherwise end the first read of this
    // one.
    m_wake.reset();
    ++m_starts;
    return true;
}

CaptureDevice::ReadStatus ScriptedDevice::readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) {
    if (m_script.blockUntilStopped) {
        // A minute stands for "never" here; the test would fail long before.
        return m_wake.wait(Clock::now() + std::chrono::minutes(1)) == WakeEvent::Result::Woken ? ReadStatus::Stopped
                                                                                               : ReadStatus::Lost;
    }
    // The default of -1 switches this off; 0 loses the device on the first read.
    if (m_script.loseAfterFrames >= 0 && m_delivered.load() >= m_script.loseAfterFrames)
        return ReadStatus::Lost;
    // A deadline earlier than the interval brings the frame sooner, not a timeout.
    const auto result = m_wake.wait(std::min(deadline, Clock::now() + m_script.interval));
    if (result == WakeEvent::Result::Woken)
        return ReadStatus::Stopped;
    const int index = ++m_delivered;
    std::size_t length = std::size_t(m_script.format.width) * m_script.format.height * BytesPerPixel;
    // With shortFrameEvery 3, frames 3, 6 and 9 are short.
    if (m_script.shortFrameEvery > 0 && index % m_script.shortFrameEvery == 0)
        --length;
    bytes.assign(length, static_cast<unsigned char>(index % 251));
    return ReadStatus::Frame;
}

void ScriptedDevice::requestStop() {
    m_wake.signal();
}

void ScriptedDevice::stop() {
    ++m_stops;
}
