/*
 * Runs each captured frame through a fixed chain of steps that work in place on one buffer, so the
 * order in BufferNotify() decides what each step sees. The chain is idle logo, motion detection,
 * noise removal, region outline, overlay callback, recording and final callback. Settings are read
 * from atomics as they are needed, and requests are flags that the frame pass takes with
 * exchange(). The Draw_ methods pass their arguments on to shared drawing functions; the dashed
 * ones add the current dash period and phase.
 */
#include "imaging/dscap/dscapframecallback.h"

#include "camlet/media/framedrawing.h"
#include "imaging/defaultlogo.h"
#include "imaging/dscap/dscapbitmapdrawing.h"
#include "imaging/luma.h"
#include "imaging/shapedrawing.h"
#include "platform/capture/captureformat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Both corners are the same point, so the region starts with no extent.
constexpr TPoint RegionCorners[2] = {{100, 100}, {100, 100}};

// Compares each pixel with the first and stops at the first difference, so an ordinary picture is
// usually rejected after a few pixels. A single pixel counts as uniform.
bool isUniform(const unsigned char* buffer, std::size_t pixels) {
    for (std::size_t i = 1; i < pixels; ++i)
        if (std::memcmp(buffer + i * 3, buffer, 3) != 0)
            return false;
    return true;
}

} // namespace

TDScapFrameCallback::TDScapFrameCallback(QObject* sender)
    : PanelROI(std::make_unique<TVtROI>(TVtROI::RectangleSelection, RegionCorners, 2, 0, 0)), Logo(DefaultLogo()),
      m_sender(sender) {}

TDScapFrameCallback::~TDScapFrameCallback() = default;

void TDScapFrameCallback::BufferNotify(unsigned char* buffer, int length, int width, int height) {
    using platform::capture::MaxPictureSide;
    // The later steps index width * height * 3 bytes without checking again, so a shorter buffer
    // is turned away here. The product is taken in 64 bits so that it cannot overflow; a longer
    // buffer is accepted.
    if (!buffer || width < 1 || height < 1 || width > MaxPictureSide || height > MaxPictureSide ||
        std::int64_t(length) < std::int64_t(width) * height * 3)
        return;
    bounceLogo(buffer, width, height);
    // Runs before the noise filter, outline and overlay, so none of them can register as motion. A
    // logo drawn just above is part of the compared picture.
    detectMotion(buffer, width, height);
    // The setters only raise a flag; the reset itself happens here, between frames, so it never
    // cuts into a running Apply(). Taking the flag with exchange() keeps a request made later for
    // the next frame.
    if (m_noiseReset.exchange(false))
        m_noise.Reset();
    if (m_removeNoise.load())
        ApplyFullRemoveNoise(buffer, length);
    if (PanelROI && PanelROI->ShowOutline())
        PanelROI->DrawOutline(buffer, width, height);
    // The overlay is drawn before the recorder gets the frame, so it is part of the recording;
    // OnBufferNotify runs after the frame has been handed over.
    if (OnOverLayer)
        OnOverLayer(m_sender, buffer, length, width, height);
    if (m_recorder.IsRecording())
        CaptureVideoEx_AddFrame(buffer, length);
    if (OnBufferNotify)
        OnBufferNotify(m_sender, buffer, length, width, height);
    // Advanced last, so everything dashed within one frame shares a phase. With a period of 4 the
    // phase runs 0, 1, 2, 3, 0; if the period is lowered below the current phase, the next frame
    // restarts at 0.
    const int period = DashPeriod.load();
    const int phase = DashPhase.load() + 1;
    DashPhase = phase >= period ? 0 : phase;
}

void TDScapFrameCallback::bounceLogo(unsigned char* buffer, int width, int height) {
    // The logo appears only on frames of a single colour. On other frames its position is kept, so
    // it resumes where it stopped.
    if (Logo.isNull() || !isUniform(buffer, std::size_t(width) * std::size_t(height)))
        return;
    m_logoX += m_logoStepX;
    m_logoY += m_logoStepY;
    // Turns round at the right edge and takes back the step just made. With a logo 100 wide in a
    // frame 320 wide, reaching 220 sets it back to 219, and the next frame moves it to 218.
    if (Logo.width() + m_logoX >= width) {
        m_logoStepX = -1;
        --m_logoX;
    }
    if (Logo.height() + m_logoY >= height) {
        m_logoStepY = -1;
        --m_logoY;
    }
    // The same at the left edge: -1 goes back to 0 and the direction becomes positive.
    if (m_logoX < 0) {
        m_logoStepX = 1;
        ++m_logoX;
    }
    if (m_logoY < 0) {
        m_logoStepY = 1;
        ++m_logoY;
    }
    // Pure blue in the logo is the key colour and lets the frame show through. Clipping in the
    // drawing covers a logo that lies partly outside after the frame size changed.
    DrawBitmapKeyed(buffer, width, height, m_logoX, m_logoY, Logo, 0, 0, 255);
}

// Keeps m_reference at exactly width * height * 3 bytes together with its size, which the
// comparison and the copy in detectMotion() depend on.
void TDScapFrameCallback::takeReference(const unsigned char* buffer, int width, int height) {
    m_referenceWidth = width;
    m_referenceHeight = height;
    m_reference.assign(buffer, buffer + std::size_t(width) * std::size_t(height) * 3);
}

void TDScapFrameCallback::detectMotion(unsigned char* buffer, int width, int height) {
    // Read and cleared once: a request the main thread makes during this pass is kept for the next one.
    const bool newReference = m_takeReference.exchange(false);
    if (newReference) {
        takeReference(buffer, width, height);
        m_detecting = true;
    }
    // Checked after the reference request, so when both are pending the reference is taken but
    // detection ends up off.
    if (m_stopDetect.exchange(false))
        m_detecting = false;
    // A frame just taken as reference would only be compared with itself, so comparison starts
    // with a later one.
    if (!m_detecting || newReference)
        return;
    // The interval is the number of frames passed over between comparisons: at 2, two frames are
    // skipped and the third is compared.
    if (m_skipCount < MoveDetect_Interval.load()) {
        ++m_skipCount;
        return;
    }
    m_skipCount = 0;
    // A reference of another size cannot be compared pixel by pixel and would be read out of
    // bounds, so this frame replaces it and no value is reported.
    if (m_referenceWidth != width || m_referenceHeight != height) {
        takeReference(buffer, width, height);
        return;
    }
    // Starts inside out, so the first changed pixel sets all four limits. If nothing changed, the
    // maxima stay below the minima and no rectangle is drawn.
    int box[4] = {width, 0, height, 0}; // minimum x, maximum x, minimum row, maximum row
    const std::int64_t sum = compare(buffer, width, height, box);
    // The sum is kept in 64 bits and capped, so a large change in a large frame cannot wrap to a
    // negative value.
    const int value = int(std::min<std::int64_t>(sum, std::numeric_limits<int>::max()));
    MoveDetect_Value = value;
    // Each compared frame becomes the next reference, so the value measures change since the last
    // comparison. Copying before the rectangle is drawn keeps the rectangle itself out of the
    // reference.
    std::memcpy(m_reference.data(), buffer, m_reference.size());
    // The box holds stored rows, bottom first, and is flipped to picture rows: at height 240, rows
    // 10 to 50 become 229 and 189. The strict comparisons need changes in at least two columns and
    // two rows.
    if (MoveDetect_DrawRect.load() && value > MoveDetect_AlarmValue.load() && box[1] > box[0] && box[3] > box[2])
        DrawRect(buffer, width, height, box[0], height - 1 - box[2], box[1], height - 1 - box[3],
                 MoveDetect_RectColor[0].load(), MoveDetect_RectColor[1].load(), MoveDetect_RectColor[2].load());
    // Called after every comparison, whether or not the alarm value was passed; the alarm value
    // only governs the rectangle.
    if (OnMoveDetectNotify)
        OnMoveDetectNotify(m_sender, value);
}

std::int64_t TDScapFrameCallback::compare(unsigned char* buffer, int width, int height, int* box) {
    const int threshold = MoveDetect_Threshold.load();
    std::int64_t sum = 0;
    auto comparePixel = [&](int x, int row) {
        const std::size_t offset = (std::size_t(row) * std::size_t(width) + std::size_t(x)) * 3;
        const int difference = std::abs(PixelLuma(m_reference.data() + offset) - PixelLuma(buffer + offset));
        // A difference equal to the threshold is ignored, and a larger one counts in full: at a
        // threshold of 10, a difference of 10 adds nothing and 11 adds 11.
        if (difference <= threshold)
            return;
        box[0] = std::min(box[0], x);
        box[1] = std::max(box[1], x);
        box[2] = std::min(box[2], row);
        box[3] = std::max(box[3], row);
        sum += difference;
    };
    // A null mask means the whole frame is compared.
    m_masks.Watch(MoveDetect_MaskIndex.load(), width, height, [&](const QImage* mask) {
        if (!mask) {
            for (int row = 0; row < height; ++row)
                for (int x = 0; x < width; ++x)
                    comparePixel(x, row);
            return;
        }
        // A mask that could not be stretched to this frame watches only the part of the frame it covers.
        const int rows = std::min(height, mask->height());
        const int columns = std::min(width, mask->width());
        for (int row = 0; row < rows; ++row) {
            // Read as one byte per pixel, where zero excludes the pixel. Mask line n is matched
            // with stored row n, without the flip applied to the rectangle.
            const uchar* line = mask->constScanLine(row);
            for (int x = 0; x < columns; ++x)
                if (line[x] != 0)
                    comparePixel(x, row);
        }
    });
    return sum;
}

void TDScapFrameCallback::ApplyFullRemoveNoise(unsigned char* buffer, int length) {
    m_noise.Apply(buffer, length, m_removeNoiseLevel.load());
}

void TDScapFrameCallback::SetF_FullFilter_RemoveNoise(bool on) {
    // exchange() returns the old setting, so only a real change asks for a reset; setting the same
    // value again leaves the filter's state alone. The level setter works the same way.
    if (m_removeNoise.exchange(on) != on)
        m_noiseReset = true;
}

void TDScapFrameCallback::SetF_FullFilter_RemoveNoiseLevel(int level) {
    if (m_removeNoiseLevel.exchange(level) != level)
        m_noiseReset = true;
}

bool TDScapFrameCallback::CaptureVideoEx_AddFrame(unsigned char* buffer, int length) {
    bool sizeLimitPassed = false;
    // The limit is reported separately from the result, and its notification goes out only after
    // AddFrame() has returned. The return value says only whether this frame was added.
    const bool added = m_recorder.AddFrame(buffer, length, RecordVideo_MaxFileSize.load(), &sizeLimitPassed);
    if (sizeLimitPassed && OnRecordVideoToMaxFileSizeNotify)
        OnRecordVideoToMaxFileSizeNotify(m_sender);
    return added;
}

void TDScapFrameCallback::Draw_Dot(unsigned char* buffer, int width, int height, int x, int y, unsigned char red,
                                   unsigned char green, unsigned char blue) {
    PlotPixel(buffer, width, height, x, y, red, green, blue);
}

void TDScapFrameCallback::Draw_Line(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2,
                                    unsigned char red, unsigned char green, unsigned char blue) {
    DrawLine(buffer, width, height, x1, y1, x2, y2, red, green, blue);
}

// Takes no colour, and reads the phase that BufferNotify() advances once per frame, so the dashes
// appear to move from frame to frame.
void TDScapFrameCallback::Draw_Line2(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2) {
    DrawDashedLine(buffer, width, height, x1, y1, x2, y2, DashPeriod.load(), DashPhase.load());
}

void TDScapFrameCallback::Draw_Rectangle(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2,
                                         unsigned char red, unsigned char green, unsigned char blue) {
    DrawRect(buffer, width, height, x1, y1, x2, y2, red, green, blue);
}

void TDScapFrameCallback::Draw_Rectangle2(unsigned char* buffer, int width, int height, int x1, int y1, int x2,
                                          int y2) {
    DrawDashedRect(buffer, width, height, x1, y1, x2, y2, DashPeriod.load(), DashPhase.load());
}

void TDScapFrameCallback::Draw_PolyLine(unsigned char* buffer, int width, int height, const TPoint* points, int count,
                                        unsigned char red, unsigned char green, unsigned char blue) {
    DrawPolyLine(buffer, width, height, points, count, red, green, blue);
}

void TDScapFrameCallback::Draw_PolyLine2(unsigned char* buffer, int width, int height, const TPoint* points,
                                         int count) {
    DrawDashedPolyLine(buffer, width, height, points, count, DashPeriod.load(), DashPhase.load());
}

void TDScapFrameCallback::Draw_Polygon(unsigned char* buffer, int width, int height, const TPoint* points, int count,
                                       unsigned char red, unsigned char green, unsigned char blue) {
    DrawPolygon(buffer, width, height, points, count, red, green, blue);
}

// Shares period and phase with the other dashed shapes, so those drawn from one overlay callback
// move together.
void TDScapFrameCallback::Draw_Polygon2(unsigned char* buffer, int width, int height, const TPoint* points, int count) {
    DrawDashedPolygon(buffer, width, height, points, count, DashPeriod.load(), DashPhase.load());
}

void TDScapFrameCallback::Draw_EllipseFill(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2,
                                           unsigned char red, unsigned char green, unsigned char blue) {
    DrawFilledEllipse(buffer, width, height, x1, y1, x2, y2, red, green, blue);
}

void TDScapFrameCallback::Draw_Ellipse(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2,
                                       unsigned char red, unsigned char green, unsigned char blue) {
    DrawEllipse(buffer, width, height, x1, y1, x2, y2, red, green, blue);
}

void TDScapFrameCallback::Draw_Arc(unsigned char* buffer, int width, int height, int x1, int y1, int x2, int y2, int x3,
                                   int y3, int x4, int y4, unsigned char red, unsigned char green, unsigned char blue) {
    DrawArc(buffer, width, height, x1, y1, x2, y2, x3, y3, x4, y4, red, green, blue);
}

void TDScapFrameCallback::Draw_Bmp(unsigned char* buffer, int width, int height, int x, int y, const QImage& bitmap) {
    DrawBitmap(buffer, width, height, x, y, bitmap);
}

// The key colour is given as red, green, blue, although the frame stores blue first.
void TDScapFrameCallback::Draw_BmpEx(unsigned char* buffer, int width, int height, int x, int y, const QImage& bitmap,
                                     unsigned char keyRed, unsigned char keyGreen, unsigned char keyBlue) {
    DrawBitmapKeyed(buffer, width, height, x, y, bitmap, keyRed, keyGreen, keyBlue);
}

int TDScapFrameCallback::Draw_BmpEx2(unsigned char* buffer, int width, int height, int x, int y, const QImage& bitmap,
                                     unsigned char keyRed, unsigned char keyGreen, unsigned char keyBlue,
                                     float opacity) {
    // The result is the number of pixels blended, so 0 tells the caller that the frame was left
    // unchanged.
    return DrawBitmapBlended(buffer, width, height, x, y, bitmap, keyRed, keyGreen, keyBlue, opacity);
}
