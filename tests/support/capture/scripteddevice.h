#pragma once

#include "platform/capture/capturedevice.h"
#include "platform/capture/wakeevent.h"

#include <atomic>
#include <chrono>

// A capture device whose faults a test chooses: a bind that fails, a format
// it refuses, frames of the wrong length, loss after some good frames, or a
// read that never returns on its own. By default it is named like the one
// capture card the toolkit treats apart ("Halvorix Cap L3") and delivers
// 64 x 48 frames every 2 ms, frame n filled with the byte n mod 251.
// Thread contract: that of CaptureDevice; the counters may be read from any
// thread.
class ScriptedDevice : public platform::capture::CaptureDevice {
public:
    struct Script {
        QString name = QStringLiteral("Halvorix Cap L3");
        platform::capture::CaptureFormat format{64, 48, 20'000};
        std::chrono::milliseconds interval{2};
        bool failStart = false;         // start() fails as a bind would
        bool refuseFormat = false;      // setFormat() refuses every format
        int loseAfterFrames = -1;       // after this many frames, every read reports the device lost
        int shortFrameEvery = 0;        // every n-th frame lacks its last byte
        bool blockUntilStopped = false; // reads ignore their deadline and return only when stopped
    };

    ScriptedDevice();
    explicit ScriptedDevice(Script script);

    QString name() const override { return m_script.name; }
    std::vector<platform::capture::PixelFormatEntry> formats() const override;
    bool setFormat(const platform::capture::CaptureFormat& asked) override;
    platform::capture::CaptureFormat format() const override { return m_script.format; }

    bool start(QString* error) override;
    ReadStatus readFrame(std::vector<unsigned char>& bytes, Clock::time_point deadline) override;
    void requestStop() override;
    void stop() override;

    int framesDelivered() const { return m_delivered.load(); }
    int starts() const { return m_starts.load(); }
    int stops() const { return m_stops.load(); }

private:
    Script m_script;
    platform::capture::WakeEvent m_wake;
    std::atomic<int> m_delivered{0};
    std::atomic<int> m_starts{0};
    std::atomic<int> m_stops{0};
};
