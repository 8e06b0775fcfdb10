#include "imaging/dsvideo/tdsvideo.h"

#include "camlet/media/framedrawing.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

// A 24-bit bottom-up frame as a top-down picture.
QImage imageOfFrame(const unsigned char* frame, int width, int height) {
    QImage image(width, height, QImage::Format_BGR888);
    const std::size_t stride = std::size_t(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), frame + std::size_t(height - 1 - y) * stride, stride);
    return image;
}

} // namespace

TFilterRegion TDSVideo::FilterRegion() const {
    const TVtROI::Edges box = m_roi->Box();
    return {box.left, box.top, box.right, box.bottom};
}

// ---- Grab (frame thread)

bool TDSVideo::GetDataFirst() {
    return GrabFirst() == Grab::Frame;
}

bool TDSVideo::GetData() {
    return FetchSample() == Grab::Frame && PrepareFrame() == Grab::Frame;
}

TDSVideo::Grab TDSVideo::GrabFirst() {
    const int width = m_sample.width;
    const int height = m_sample.height;
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 3;
    if (width < 1 || height < 1 || m_sample.bytes.size() != bytes)
        return Grab::NoNewFrame;
    // The region is empty after every first grab, before the frame shows to the main thread; its mask follows
    // the frame there.
    m_roi->SetBox({});
    m_frameBuffer.assign(m_sample.bytes.begin(), m_sample.bytes.end());
    m_frameWidth = width;
    m_frameHeight = height;
    m_frameBytes = int(bytes);
    m_mainThreadCalls.post([this, width, height] {
        QImage mask(width, height, QImage::Format_Indexed8);
        mask.setColorTable(m_roi->Mask.colorTable());
        ClearMaskBitmap(mask);
        m_roi->Mask = mask;
    });
    ResizeToFrame(width, height);
    return Grab::Frame;
}

TDSVideo::Grab TDSVideo::FetchSample() {
    if (!m_previewing || !m_source)
        return Grab::Failed;
    // Waiting for the next frame, rather than copying the newest again, keeps an idle source from costing a core
    // and keeps a frame from being counted or recorded twice.
    if (!m_source->waitForFrame(m_lastSequence, FrameWait))
        return m_source->deviceLost() ? Grab::Failed : Grab::NoNewFrame;
    if (!m_source->latestFrame(m_sample))
        return Grab::NoNewFrame;
    m_lastSequence = m_sample.sequence;
    return Grab::Frame;
}

TDSVideo::Grab TDSVideo::PrepareFrame() {
    // A first frame, or one of another size after a format change, starts over.
    if (m_frameBuffer.empty() || m_sample.bytes.size() != m_frameBuffer.size() || m_sample.width != m_frameWidth.load())
        return GrabFirst();

    // Averaging and the background layer take their settings once for the whole grab.
    m_conditioning.Apply(m_sample.bytes, m_frameBuffer, m_frameWidth.load(), m_frameHeight.load(),
                         m_settings.Snapshot());
    ResizeToFrame(m_frameWidth.load(), m_frameHeight.load());
    if (m_referenceCounting.Counting())
        CountAgainstReference();
    return Grab::Frame;
}

void TDSVideo::ResizeToFrame(int width, int height) {
    const int packed = (width << 16) | height;
    if (m_requestedClientSize.exchange(packed) == packed)
        return;
    m_mainThreadCalls.post([this, width, height] { resize(width + 2 * frameWidth(), height + 2 * frameWidth()); });
}

void TDSVideo::SetF_RN_Level(int value) {
    m_settings.Update([value](TDSVideoSettings& settings) {
        if (value != settings.rnLevel)
            settings.rnLevel = std::clamp(value, 2, 5);
    });
}

// ---- Reference-frame counting

void TDSVideo::SetFBasicFrame_Mode(TBasicFrameMode mode) {
    if (!m_referenceCounting.Counting())
        m_settings.Set(&TDSVideoSettings::basicFrameMode, mode);
}

void TDSVideo::CountAgainstReference() {
    unsigned char* frame = m_frameBuffer.data();
    const int width = m_frameWidth.load();
    const int height = m_frameHeight.load();
    if (const auto totals = m_referenceCounting.Count(frame, width, height, m_settings.Snapshot()))
        OnBasicFrameNotify(this, totals->startTotal, totals->currentTotal, totals->hasRect, frame, width, height);
}

// ---- Backup

bool TDSVideo::CopyToBackup() {
    return m_backup.Fill(m_frameBuffer);
}

// ---- Hooks and painting (frame thread)

void TDSVideo::FramePaint() {
    if (!m_frameBuffer.empty())
        OnFramePaint(this, m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load());
}

void TDSVideo::BeforePaint(unsigned char red, unsigned char green, unsigned char blue) {
    if (m_frameBuffer.empty())
        return;
    // Read now, so that a cursor moved from OnFramePaint is drawn where it was moved to.
    const TDSVideoSettings settings = m_settings.Snapshot();
    const int mark = settings.cursorVisible;
    if (mark >= 0 && mark < int(m_cursorMarks.size())) {
        const QRgb colour = settings.cursorRgb;
        const bool flash = settings.cursorFlash;
        Paint_Cursor(settings.cursorX, settings.cursorY, m_cursorMarks[std::size_t(mark)], 255, 255, 255,
                     flash ? red : static_cast<unsigned char>(qRed(colour)),
                     flash ? green : static_cast<unsigned char>(qGreen(colour)),
                     flash ? blue : static_cast<unsigned char>(qBlue(colour)));
    }
    OnBeforePaint(this, m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load());
}

void TDSVideo::PaintData() {
    if (m_frameBuffer.empty())
        return;
    const int width = m_frameWidth.load();
    const int height = m_frameHeight.load();
    const std::size_t stride = std::size_t(width) * 3;
    bool queue = false;
    {
        std::lock_guard lock(m_shownGuard);
        // Only the newest frame is kept, in the same picture while the size stays, and one repaint is in flight.
        if (m_shown.width() != width || m_shown.height() != height)
            m_shown = QImage(width, height, QImage::Format_BGR888);
        for (int y = 0; y < height; ++y)
            std::memcpy(m_shown.scanLine(y), m_frameBuffer.data() + std::size_t(height - 1 - y) * stride, stride);
        queue = !std::exchange(m_repaintQueued, true);
    }
    if (queue)
        m_mainThreadCalls.post([this] { update(); });
}

void TDSVideo::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect client = contentsRect();
    std::lock_guard lock(m_shownGuard);
    m_repaintQueued = false;
    if (m_shown.isNull()) {
        // Truncating toward zero, as the logo is placed in a client area smaller than itself too.
        painter.drawImage(client.left() + (client.width() - m_logo.width()) / 2,
                          client.top() + (client.height() - m_logo.height()) / 2, m_logo);
        return;
    }
    painter.drawImage(client.topLeft(), m_shown);
}

// ---- Stills and copies (main thread)

bool TDSVideo::CaptureVideoFrame(QImage* bitmap) {
    std::lock_guard lock(m_shownGuard);
    return TDSVideoStills::CopyRegion(m_shown, FilterRegion(), bitmap, true, false);
}

bool TDSVideo::CopyVideoFrame(QImage* bitmap) {
    const TFilterRegion region = FilterRegion();
    if (MTFID() != 12 || region.x1 == region.x2 || region.y1 == region.y2)
        return false;
    return CaptureVideoFrame(bitmap);
}

bool TDSVideo::CaptureStillImage(QImage* bitmap, bool regionOnly) {
    if (!bitmap || !DeviceOpened() || !m_threadControl.Running())
        return false;
    // The frame thread is parked right after painting: the painted frame is the one of this pass.
    return m_stills.Capture(TDSVideoStills::Point::Painted, [&] {
        std::lock_guard lock(m_shownGuard);
        return TDSVideoStills::CopyRegion(m_shown, FilterRegion(), bitmap, regionOnly, true);
    });
}

bool TDSVideo::CaptureOrigStillImage(QImage* bitmap, bool regionOnly) {
    if (!bitmap || !DeviceOpened() || !m_threadControl.Running())
        return false;
    // The frame thread is parked right after its grab and owns no part of the frame until it goes on.
    return m_stills.Capture(TDSVideoStills::Point::Grabbed, [&] {
        return !m_frameBuffer.empty() &&
               TDSVideoStills::CopyRegion(imageOfFrame(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load()),
                                          FilterRegion(), bitmap, regionOnly, true);
    });
}

bool TDSVideo::GetpBuffer(unsigned char* buffer, int size, int* width, int* height) {
    std::lock_guard lock(m_shownGuard);
    if (m_shown.isNull() || !buffer)
        return false;
    const int w = m_shown.width();
    const int h = m_shown.height();
    const std::size_t stride = std::size_t(w) * 3;
    if (size < 0 || std::size_t(size) < stride * std::size_t(h))
        return false;
    for (int y = 0; y < h; ++y)
        std::memcpy(buffer + std::size_t(h - 1 - y) * stride, m_shown.constScanLine(y), stride);
    if (width)
        *width = w;
    if (height)
        *height = h;
    return true;
}

bool TDSVideo::FramePixel(int x, int y, unsigned char& red, unsigned char& green, unsigned char& blue) const {
    std::lock_guard lock(m_shownGuard);
    if (m_shown.isNull() || x < 0 || y < 0 || x >= m_shown.width() || y >= m_shown.height())
        return false;
    const unsigned char* pixel = m_shown.constScanLine(y) + std::size_t(x) * 3;
    blue = pixel[0];
    green = pixel[1];
    red = pixel[2];
    return true;
}
