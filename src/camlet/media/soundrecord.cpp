/*
 * Owns the capture, a byte copy of its buffer and the thread that reports filled halves. Once
 * recording starts, that thread calls ProcessInput, which copies the half and passes it to the
 * current handler. The thread holds references to the recorder and the capture, so it has to end
 * before either is replaced or destroyed.
 */
#include "camlet/media/soundrecord.h"

#include "camlet/media/recordnotifythread.h"
#include "platform/sound/soundcapture.h"

#include <chrono>

using platform::sound::PcmFormat;
using platform::sound::SoundCapture;

TSoundRecord::TSoundRecord(QObject* owner)
    : QObject(owner), DeviceTable(platform::sound::SoundDirection::Capture), DeviceFound(DeviceTable.count() > 0) {}

TSoundRecord::~TSoundRecord() {
    // A half handed on now would reach a component that is going away.
    endNotifyThread(0);
}

bool TSoundRecord::InitDSound(int device, int bufferLengthMs, int channels, int sampleRate, int bitsPerSample,
                              WId /*window*/) {
    const auto deviceName = DeviceTable.currentDeviceName();
    if (device < 0 || device >= DeviceTable.count() || !deviceName)
        return false;
    // The buffer the notification thread reads from is replaced below.
    UninitDSound();
    const PcmFormat format{channels, sampleRate, bitsPerSample};
    if (!format.isValid() || bufferLengthMs <= 0)
        return false;
    Capture = SoundCapture::open(*deviceName, format, format.bytesForMs(bufferLengthMs));
    if (!Capture)
        return false;
    BufferSize = static_cast<int>(Capture->bufferBytes());
    CaptureCopy.assign(static_cast<size_t>(Capture->bufferBytes()), 0);
    return true;
}

void TSoundRecord::UninitDSound() {
    if (Recording() || NotifyThread)
        RecordStop();
    Capture.reset();
    BufferSize = 0;
}

bool TSoundRecord::RecordStart() {
    if (!Capture)
        return false;
    if (NotifyThread) {
        // The old thread must be gone before a new one is made: assigning over NotifyThread would
        // start the second while the first still ran.
        Capture->stop();
        endNotifyThread(0);
    }
    if (!Capture->start())
        return false;
    NotifyThread = std::make_unique<TRecordNotifyThread>(*this, *Capture);
    RecordingFlag = true;
    return true;
}

bool TSoundRecord::RecordStop() {
    RecordingFlag = false;
    // The thread ends before capture stops, so the half that is due can still arrive. For a half
    // lasting 500 ms the wait is at most 500 + 500 = 1000 ms, plus any handler still running.
    if (Capture)
        endNotifyThread(static_cast<int>(Capture->format().msForBytes(Capture->halfBytes())) + StopGraceMs);
    return Capture ? Capture->stop() : false;
}

bool TSoundRecord::RecordCancel() {
    RecordingFlag = false;
    // A zero wait gives a deadline that has already passed when the thread checks it, so it does
    // not wait for another half.
    endNotifyThread(0);
    return Capture ? Capture->stop() : false;
}

void TSoundRecord::endNotifyThread(int waitForHalfMs) {
    if (!NotifyThread)
        return;
    NotifyThread->finish(std::chrono::steady_clock::now() + std::chrono::milliseconds(waitForHalfMs));
    NotifyThread.reset();
}

void TSoundRecord::ProcessInput(unsigned long notificationIndex) {
    if (notificationIndex > 1 || !Capture)
        return;
    const int half = static_cast<int>(notificationIndex);
    const qint64 halfBytes = Capture->halfBytes();
    // With halves of 4000 bytes, half 0 goes to offset 0 and half 1 to offset 4000.
    unsigned char* region = CaptureCopy.data() + half * halfBytes;
    if (!Capture->copyHalf(half, region))
        return;
    // Works on a copy taken under the lock and calls it with the lock released, so a handler may
    // itself call SetOnBufferFullEvent without deadlock.
    const TBufferFullEvent handler = GetOnBufferFullEvent();
    if (handler)
        handler(this, region, static_cast<int>(halfBytes));
}

TSoundRecord::TBufferFullEvent TSoundRecord::GetOnBufferFullEvent() const {
    const std::lock_guard lock(HandlerGuard);
    return OnBufferFullEvent;
}

void TSoundRecord::SetOnBufferFullEvent(TBufferFullEvent handler) {
    const std::lock_guard lock(HandlerGuard);
    OnBufferFullEvent = std::move(handler);
}
