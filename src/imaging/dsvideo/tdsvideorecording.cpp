/*
 * Passes the recording calls on to m_recorder, guarded by the state of the device and of the
 * recording. StartRecodeVideo and StopRecodeVideo check both and then go through RecodeVideo_Init
 * and RecodeVideo_Uninit, while the frame thread adds its frames through RecodeVideo_AddFrame.
 */
#include "imaging/dsvideo/tdsvideo.h"

// The published recording members, over the panel's recorder.

void TDSVideo::RefreshCompressList() {
    m_recorder.RefreshCompressList(FrameWidth(), FrameHeight());
}

void TDSVideo::SetF_CurrentCompressIndex(int value) {
    m_recorder.SetCurrentCompressIndex(value);
}

bool TDSVideo::ShowConfigureBox() {
    return false;
}

bool TDSVideo::ShowAboutBox() {
    return false;
}

QString TDSVideo::GetCompressName(int index) const {
    return m_recorder.CompressName(index);
}

bool TDSVideo::StartRecodeVideo(const QString& fileName) {
    // Refuses to start over a running recording; RecodeVideo_Init itself checks just the device.
    if (!DeviceOpened() || m_recorder.Recording())
        return false;
    return RecodeVideo_Init(fileName);
}

bool TDSVideo::RecodeVideo_Init(const QString& fileName) {
    return DeviceOpened() && m_recorder.Start(fileName, FrameWidth(), FrameHeight());
}

bool TDSVideo::RecodeVideo_AddFrame() {
    // The frame is the frame thread's: its size is read from the same pass.
    if (m_frameBuffer.empty())
        return false;
    return m_recorder.AddFrame(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load());
}

bool TDSVideo::StopRecodeVideo() {
    if (!DeviceOpened() || !m_recorder.Recording())
        return false;
    return RecodeVideo_Uninit();
}

bool TDSVideo::RecodeVideo_Uninit() {
    // Returns true whether or not a recording ran; StopRecodeVideo makes that distinction.
    m_recorder.Stop();
    return true;
}
