#include "imaging/dsvideo/tdsvideopreviewthread.h"

#include "imaging/dsvideo/tdsvideo.h"

namespace {

TDSVideoPreviewThread::Rgb rgbOf(QRgb colour) {
    return {static_cast<unsigned char>(qRed(colour)), static_cast<unsigned char>(qGreen(colour)),
            static_cast<unsigned char>(qBlue(colour))};
}

} // namespace

TDSVideoPreviewThread::TDSVideoPreviewThread(TDSVideo* owner) : Owner(owner), PenRamp(BuildPenRamp()) {}

TDSVideoPreviewThread::~TDSVideoPreviewThread() {
    stop();
}

std::array<TDSVideoPreviewThread::Rgb, TDSVideoPreviewThread::RampSize> TDSVideoPreviewThread::BuildPenRamp() {
    std::array<Rgb, RampSize> ramp{};
    for (int k = 0; k < RampSize; ++k) {
        if (k < 16)
            ramp[k] = {static_cast<unsigned char>(16 * k), 0, 0};
        else if (k < 32)
            ramp[k] = {static_cast<unsigned char>(16 * (31 - k)), static_cast<unsigned char>(16 * (k - 16)), 0};
        else
            ramp[k] = {0, static_cast<unsigned char>(16 * (47 - k)), static_cast<unsigned char>(16 * (k - 32))};
    }
    return ramp;
}

void TDSVideoPreviewThread::start() {
    if (m_thread.joinable())
        return;
    Owner->m_threadRunning = true;
    m_thread = std::thread(&TDSVideoPreviewThread::Execute, this);
}

void TDSVideoPreviewThread::stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(Owner->m_threadGuard);
        Owner->m_threadStop = true;
    }
    Owner->m_threadWake.notify_all();
    // Every wait of the loop ends at the stop flag or its own deadline, so the join is bounded by those.
    m_thread.join();
    Owner->m_threadRunning = false;
}

void TDSVideoPreviewThread::Execute() {
    Owner->m_frameThreadId = std::this_thread::get_id();
    Rgb pen = rgbOf(Owner->m_currentPenRgb.load());
    bool goodGrab = false;
    while (!Owner->m_threadStop.load()) {
        Owner->m_threadState = 1;
        TDSVideo::Grab grab = Owner->FetchSample();
        if (grab == TDSVideo::Grab::Failed && goodGrab)
            break;
        if (grab == TDSVideo::Grab::Frame)
            grab = Pass(pen);
        goodGrab = goodGrab || grab == TDSVideo::Grab::Frame;
        WaitWhileHeldOrPaused();
        if (grab != TDSVideo::Grab::Frame)
            continue;
        if (Owner->m_pass.flickeringLine) {
            pen = PenRamp[RampIndex];
            RampIndex = (RampIndex + 1) % RampSize;
        } else if (Owner->m_penReload.exchange(false)) {
            pen = rgbOf(Owner->m_currentPenRgb.load());
        }
    }
    {
        std::lock_guard lock(Owner->m_threadGuard);
        Owner->m_threadStop = true;
    }
    Owner->m_stillHandshake.cancel();
    Owner->m_origStillHandshake.cancel();
    Owner->m_frameThreadId = std::thread::id();
    Owner->m_threadRunning = false;
    Owner->m_threadWake.notify_all();
}

TDSVideo::Grab TDSVideoPreviewThread::Pass(const Rgb& pen) {
    {
        // The frame's settings are taken under the pass guard, which a setter waits for: a setter that must take
        // effect before it returns sees the frame that took the old settings end its filter stage first.
        const auto pass = Owner->m_filterStage.Begin();
        Owner->m_pass = Owner->m_settings.Snapshot();
        if (Owner->PrepareFrame() != TDSVideo::Grab::Frame)
            return TDSVideo::Grab::NoNewFrame;
        Owner->m_origStillHandshake.serve();
        Owner->CopyToBackup();
        Owner->RunColorFilter();
        Owner->RunFilter();
    }
    Owner->FramePaint();
    Owner->OnMTAction(pen.red, pen.green, pen.blue);
    if (Owner->VideoRecodeing())
        Owner->RecodeVideo_AddFrame();
    Owner->BeforePaint(pen.red, pen.green, pen.blue);
    Owner->PaintData();
    Owner->m_stillHandshake.serve();
    return TDSVideo::Grab::Frame;
}

void TDSVideoPreviewThread::WaitWhileHeldOrPaused() {
    std::unique_lock lock(Owner->m_threadGuard);
    while ((Owner->m_threadHold.load() || Owner->m_threadPaused.load()) && !Owner->m_threadStop.load()) {
        if (Owner->m_threadHold.load())
            Owner->m_threadState = 2;
        Owner->m_threadParked = Owner->m_threadPaused.load();
        Owner->m_threadWake.notify_all();
        // The flags change under this guard and wake the wait; the deadline only re-reads them.
        Owner->m_threadWake.wait_for(lock, TDSVideo::ThreadStopDeadline);
    }
    Owner->m_threadParked = false;
    Owner->m_threadState = 1;
}
