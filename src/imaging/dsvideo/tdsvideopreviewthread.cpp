/*
 * Runs the frame loop on its own thread. Execute fetches a sample, sends a good one through Pass
 * for filtering, drawing, recording and painting, waits out a hold or pause, then picks the pen
 * colour for the next frame. start and stop steer the loop through the owner's m_threadControl.
 * The destructor still reaches the owner through stop, so the owner must outlive this object.
 */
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
        // The peaks meet at 240: k = 15 gives red 240, k = 16 gives red 240 with green 0, k = 31
        // and k = 32 both give pure green 240, and k = 47 ends at blue 240.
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
    Owner->m_threadControl.Starting();
    m_thread = std::thread(&TDSVideoPreviewThread::Execute, this);
}

void TDSVideoPreviewThread::stop() {
    if (!m_thread.joinable())
        return;
    Owner->m_threadControl.AskToStop();
    // Every wait of the loop ends at the stop flag or its own deadline, so the join is bounded by those.
    m_thread.join();
}

void TDSVideoPreviewThread::Execute() {
    TDSVideoFrameThreadControl& control = Owner->m_threadControl;
    control.Enter();
    Rgb pen = rgbOf(Owner->m_currentPenRgb.load());
    bool goodGrab = false;
    while (!control.StopAsked()) {
        control.BeginPass();
        TDSVideo::Grab grab = Owner->FetchSample();
        // Failures before the first good frame are retried; after one, a failure ends the loop.
        if (grab == TDSVideo::Grab::Failed && goodGrab)
            break;
        if (grab == TDSVideo::Grab::Frame)
            grab = Pass(pen);
        goodGrab = goodGrab || grab == TDSVideo::Grab::Frame;
        // Reached without a new frame too, so a hold or pause takes effect even when no samples
        // arrive.
        control.WaitWhileHeldOrPaused(TDSVideo::ThreadStopDeadline);
        if (grab != TDSVideo::Grab::Frame)
            continue;
        if (Owner->FlickeringLine()) {
            // Steps once per completed frame, so the whole ramp takes 48 frames.
            pen = PenRamp[RampIndex];
            RampIndex = (RampIndex + 1) % RampSize;
        } else if (Owner->m_penReload.exchange(false)) {
            // The exchange takes the request as it reads it. During flickering it is not read, so
            // a colour change stays pending until flickering ends.
            pen = rgbOf(Owner->m_currentPenRgb.load());
        }
    }
    // Both ways out of the loop pass here, so no reader keeps waiting for a hand-over that will
    // not come.
    Owner->m_stills.CancelWaiting();
    control.Leave();
}

TDSVideo::Grab TDSVideoPreviewThread::Pass(const Rgb& pen) {
    if (Owner->PrepareFrame() != TDSVideo::Grab::Frame)
        return TDSVideo::Grab::NoNewFrame;
    Owner->m_stills.Serve(TDSVideoStills::Point::Grabbed);
    Owner->CopyToBackup();
    {
        // Only the filters are marked: a setter that waits for them must not wait on a still taken from another
        // thread or on a frame event whose handler calls that setter's thread.
        const auto filters = Owner->m_filterStage.Begin();
        Owner->RunColorFilter();
        Owner->RunFilter();
    }
    Owner->FramePaint();
    Owner->OnMTAction(pen.red, pen.green, pen.blue);
    if (Owner->VideoRecodeing())
        Owner->RecodeVideo_AddFrame();
    Owner->BeforePaint(pen.red, pen.green, pen.blue);
    Owner->PaintData();
    Owner->m_stills.Serve(TDSVideoStills::Point::Painted);
    return TDSVideo::Grab::Frame;
}
