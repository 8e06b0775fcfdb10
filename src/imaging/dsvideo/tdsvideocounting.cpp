/*
 * Runs the two counting filters on the current frame and passes their results to host events, and
 * works out micrometres per pixel from an object of known size. The counts go through m_counting,
 * which keeps the results the event methods then read, so a count has to succeed before its event
 * is raised. Calibration works on a captured copy instead: threshold, label, choose the largest
 * nearly square object, then divide.
 */
#include "imaging/dsvideo/tdsvideo.h"

#include "imaging/histogram.h"
#include "imaging/objectlabelling.h"

#include <cmath>
#include <cstdlib>

// ---- Counting filters (frame thread)

void TDSVideo::CountRegion() {
    if (m_frameBuffer.empty())
        return;
    // A counting run takes the place of noise removal: its kept history is of no further use.
    ReleaseNoiseHistory();
    TCountInner inner;
    inner.on = m_roi->ShowInner();
    const TVtROI::Edges margins = m_roi->Margins();
    inner.marginLeft = margins.left;
    inner.marginTop = margins.top;
    inner.marginRight = margins.right;
    inner.marginBottom = margins.bottom;
    if (m_counting.CountParticles(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(),
                                  inner))
        FilterCount();
}

void TDSVideo::CountExRegion() {
    if (m_frameBuffer.empty())
        return;
    ReleaseNoiseHistory();
    if (m_counting.CountColourClasses(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion()))
        FilterCountEx();
}

void TDSVideo::FilterCount() {
    OnFilterCount(this, m_counting.Object1Count(), m_counting.Object2Count());
}

void TDSVideo::FilterCountEx() {
    OnFilterCountEx(this, m_counting.CountExUnit(0), m_counting.CountExUnit(1));
}

bool TDSVideo::Calibration(float size) {
    // A scale value of 0 (or none at all) would give infinite or undefined micrometres per pixel.
    const float scale = m_scaleValue;
    if (!std::isfinite(size) || !std::isfinite(scale) || scale == 0.0f)
        return false;
    // One whole painted frame, copied under the frame guard.
    QImage picture;
    if (!CaptureVideoFrame(&picture))
        return false;
    if (!Histogram(&picture))
        return false;
    const int threshold = AutoThreshold();
    if (threshold < 0)
        return false;
    // A new QImage has uninitialised pixels, hence the clearing before the threshold is drawn into
    // it.
    QImage mask(picture.size(), QImage::Format_Grayscale8);
    ZeroImage(&mask);
    RenderImage_ThresholdFull(&picture, &mask, true, false, false, false, 0, static_cast<unsigned char>(threshold), 0,
                              0, 0, 0, 0, 0);
    QImage labelled;
    int count = 0;
    if (!ObjectMarkerFull(&mask, &labelled, count))
        return false;
    int bestWidth = 0, bestHeight = 0;
    std::int64_t bestPixels = 0;
    for (const TLabelledObject& object : LabelledObjects(labelled, count)) {
        if (object.pixels == 0)
            continue;
        // The sides must differ by less than a tenth of the shorter one, rounded down and capped
        // at 10: 200 x 195 passes (5 < 10), 50 x 46 does not (4 < 4). With a side below 10 pixels
        // the tolerance is 0 and nothing passes, so the divisors below are at least 10.
        const int tolerance = std::min({10, object.width() / 10, object.height() / 10});
        if (object.pixels > bestPixels && std::abs(object.width() - object.height()) < tolerance) {
            bestWidth = object.width();
            bestHeight = object.height();
            bestPixels = object.pixels;
        }
    }
    if (bestPixels == 0)
        return false;
    // A size of 1000 across 200 pixels at scale 2 gives 1000 / 200 / 2 = 2.5 per pixel.
    SetF_umPerPixel_X(size / float(bestWidth) / scale);
    SetF_umPerPixel_Y(size / float(bestHeight) / scale);
    return true;
}
