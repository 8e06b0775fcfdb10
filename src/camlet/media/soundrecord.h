#pragma once

#include "camlet/media/sounddevicetable.h"

#include <QObject>
#include <QtGui/qwindowdefs.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::sound {
class SoundCapture;
}
class TRecordNotifyThread;

// Captures PCM sound from the current capture device into a looping buffer and hands each filled half of it to
// OnBufferFullEvent: bytes 0 to half - 1, then half to 2 x half - 1, in turn, about every half buffer.
//
// The device table is read once, when the component is made: the default device first, then the system's capture
// devices. Failures come back as results, never as exceptions; a half that cannot be read is skipped.
//
// Threads: the owner's thread (the main thread) calls every member but ProcessInput; those calls block at most for
// the sound server's deadlines, and RecordStop also for the next half (see there). Each instance has a
// notification thread of its own while it records, which runs ProcessInput and so OnBufferFullEvent. The handler
// must be done with the bytes when it returns and must not touch the main thread's widgets; it has one half-buffer
// time before the next half is due.
class TSoundRecord : public QObject {
    Q_OBJECT

public:
    // Sender, the half's bytes and their count.
    using TBufferFullEvent = std::function<void(TSoundRecord* Sender, unsigned char* Buffer, int Length)>;
    // How long RecordStop waits beyond one half-buffer time for the half that is due.
    static constexpr int StopGraceMs = 500;

    explicit TSoundRecord(QObject* owner = nullptr);
    ~TSoundRecord() override;

    bool CanWork() const { return DeviceFound; }
    int GetRecordDeviceCount() const { return DeviceTable.count(); }
    int GetCurrentRecordDeviceIndex() const { return DeviceTable.currentIndex(); }
    void SetCurrentRecordDeviceIndex(int index) { DeviceTable.setCurrentIndex(index); }
    QString GetDeviceName(int index) const { return DeviceTable.description(index); }

    // Opens the current device (the device argument only has to be a valid index) with a buffer of
    // (bytes per second / 1000) x bufferLengthMs bytes. A running recording is stopped first. The window has no
    // meaning here and is ignored.
    bool InitDSound(int device, int bufferLengthMs, int channels, int sampleRate, int bitsPerSample, WId window);
    // Stops a running recording and releases the buffer.
    void UninitDSound();

    // Captures from the start of the buffer and starts this instance's notification thread, ending the one it
    // had first. False without a buffer or when capture does not start.
    bool RecordStart();
    // Ends the notification thread after the half that is due, which is still handed on, or after one half-buffer
    // time and StopGraceMs when none comes (a stalled device); then stops capturing. False without a buffer or when
    // the device has failed.
    bool RecordStop();
    // Stops at once, without waiting for the half that is due, which is dropped: for an owner that has no use
    // for it any more (a call that has ended). Blocks only while a half is being handed on. False without a buffer
    // or when the device has failed.
    bool RecordCancel();
    // Hands half 0 or 1 to OnBufferFullEvent; any other index does nothing. Called by the notification thread.
    void ProcessInput(unsigned long notificationIndex);

    TBufferFullEvent GetOnBufferFullEvent() const;
    // Takes effect from the next half on; a half being handed on still goes to the handler it started with.
    void SetOnBufferFullEvent(TBufferFullEvent handler);

    bool Recording() const { return RecordingFlag.load(); }
    // Bytes of the capture buffer after a successful InitDSound, else 0.
    int GetBufferSize() const { return BufferSize; }

private:
    void endNotifyThread(int waitForHalfMs);

    SoundDeviceTable DeviceTable;
    bool DeviceFound;
    std::unique_ptr<platform::sound::SoundCapture> Capture;
    int BufferSize = 0;
    std::atomic<bool> RecordingFlag{false};
    // The capture buffer as the handler sees it: the notification thread copies each half to its place here and
    // hands on the start of that place, so that halves come at offset 0 and at offset half in turn.
    std::vector<unsigned char> CaptureCopy;
    mutable std::mutex HandlerGuard;
    TBufferFullEvent OnBufferFullEvent;
    std::unique_ptr<TRecordNotifyThread> NotifyThread;
};
