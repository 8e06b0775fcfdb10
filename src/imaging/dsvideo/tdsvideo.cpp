#include "imaging/dsvideo/tdsvideo.h"

#include "imaging/defaultlogo.h"
#include "imaging/dsvideo/tdsvideopreviewthread.h"

#include <QPalette>

#include <cstdio>
#include <cstdlib>

namespace {

// The region a new panel starts with: an empty rectangle at (100, 100).
std::unique_ptr<TVtROI> initialRegion() {
    const TPoint corners[2] = {{100, 100}, {100, 100}};
    return std::make_unique<TVtROI>(TVtROI::RectangleSelection, corners, 2, 0, 0);
}

} // namespace

TDSVideo::TDSVideo(QWidget* parent) : QFrame(parent), m_logo(DefaultLogo()), m_roi(initialRegion()) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    // The tools follow the mouse with no button held too (rubber bands, the colour under the mouse, the cursor).
    setMouseTracking(true);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    TakeProcessCapture();
}

TDSVideo::~TDSVideo() {
    // The frame thread works on this panel's memory: it ends before anything goes.
    FreeDS();
    RecodeVideo_Uninit();
}

void TDSVideo::CloseDS() {
    // A recording is finished before the capture stops, so its file has its sizes and index.
    RecodeVideo_Uninit();
    FreeDS();
    m_recorder.ClearCompressList();
    m_videoFormatGUIDList.clear();
    m_videoDeviceList.clear();
    std::fflush(nullptr);
    std::_Exit(0);
}
