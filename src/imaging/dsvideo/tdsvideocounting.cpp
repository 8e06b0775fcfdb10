#include "imaging/dsvideo/tdsvideo.h"

#include "imaging/histogram.h"
#include "imaging/objectlabelling.h"
#include "imaging/particlecount.h"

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
    TParticleCounts counts;
    if (!CountParticles(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(), m_countUnits,
                        inner, counts))
        return;
    m_object1Count = counts.class1;
    m_object2Count = counts.class2;
    FilterCount();
}

void TDSVideo::CountExRegion() {
    if (m_frameBuffer.empty())
        return;
    ReleaseNoiseHistory();
    const int current = m_currentCountEx.load();
    TCountExUnit& table = m_countExUnits[std::size_t(current)];
    const bool classes = table.ClassCount.load() > 0;
    if (!CountColourClasses(m_frameBuffer.data(), m_frameWidth.load(), m_frameHeight.load(), FilterRegion(), table))
        return;
    if (classes)
        FilterCountEx();
    int next = (current + 1) % 2;
    if (m_countExUnits[std::size_t(next)].ClassCount.load() <= 0)
        next = (next + 1) % 2;
    m_currentCountEx = next;
}

void TDSVideo::FilterCount() {
    OnFilterCount(this, m_object1Count.load(), m_object2Count.load());
}

void TDSVideo::FilterCountEx() {
    OnFilterCountEx(this, &m_countExUnits[0], &m_countExUnits[1]);
}

// ---- Colour-class tables (any thread)

TCountExUnit* TDSVideo::CountExUnit(int index) {
    return index == 0 || index == 1 ? &m_countExUnits[std::size_t(index)] : nullptr;
}

void TDSVideo::CountEx_ClearAll() {
    m_countExUnits[0].ClassCount = 0;
    m_countExUnits[1].ClassCount = 0;
}

bool TDSVideo::CountEx_Clear(int index) {
    TCountExUnit* table = CountExUnit(index);
    if (!table)
        return false;
    table->ClassCount = 0;
    return true;
}

int TDSVideo::CountEx_Add(int index, int minimum, int maximum, unsigned char red, unsigned char green,
                          unsigned char blue) {
    TCountExUnit* table = CountExUnit(index);
    if (!table)
        return -1;
    const int k = table->ClassCount.load();
    if (k < 0 || k >= TCountExUnit::MaxClasses)
        return -1;
    // The class is whole before the count shows it to the frame thread.
    table->MinPixels[std::size_t(k)] = minimum;
    table->MaxPixels[std::size_t(k)] = maximum;
    table->MarkRed[std::size_t(k)] = red;
    table->MarkGreen[std::size_t(k)] = green;
    table->MarkBlue[std::size_t(k)] = blue;
    table->ClassCount = k + 1;
    return k;
}

bool TDSVideo::CountEx_Get(int index, int k, int& minimum, int& maximum, unsigned char& red, unsigned char& green,
                           unsigned char& blue) const {
    if ((index != 0 && index != 1))
        return false;
    const TCountExUnit& table = m_countExUnits[std::size_t(index)];
    if (k < 0 || k >= table.ClassCount.load() || k >= TCountExUnit::MaxClasses)
        return false;
    minimum = table.MinPixels[std::size_t(k)];
    maximum = table.MaxPixels[std::size_t(k)];
    red = table.MarkRed[std::size_t(k)];
    green = table.MarkGreen[std::size_t(k)];
    blue = table.MarkBlue[std::size_t(k)];
    return true;
}

bool TDSVideo::CountEx_Set(int index, int k, int minimum, int maximum, unsigned char red, unsigned char green,
                           unsigned char blue) {
    TCountExUnit* table = CountExUnit(index);
    if (!table || k < 0 || k >= table->ClassCount.load() || k >= TCountExUnit::MaxClasses)
        return false;
    table->MinPixels[std::size_t(k)] = minimum;
    table->MaxPixels[std::size_t(k)] = maximum;
    table->MarkRed[std::size_t(k)] = red;
    table->MarkGreen[std::size_t(k)] = green;
    table->MarkBlue[std::size_t(k)] = blue;
    return true;
}

bool TDSVideo::CountEx_GetT(int index, int& low, int& high) const {
    if (index != 0 && index != 1)
        return false;
    low = m_countExUnits[std::size_t(index)].LowLuma;
    high = m_countExUnits[std::size_t(index)].HighLuma;
    return true;
}

bool TDSVideo::CountEx_SetT(int index, int low, int high) {
    TCountExUnit* table = CountExUnit(index);
    if (!table || low < 0 || low > high || high > 255)
        return false;
    table->LowLuma = low;
    table->HighLuma = high;
    return true;
}

// ---- Histogram and calibration (main thread)

bool TDSVideo::Histogram(const QImage* bitmap) {
    std::lock_guard lock(m_histogramGuard);
    return HistogramEx(bitmap, m_histogram.get());
}

int TDSVideo::AutoThreshold() {
    std::lock_guard lock(m_histogramGuard);
    return AutoThresholdEx(m_histogram.get());
}

MT_HistogramData TDSVideo::HistogramData() const {
    std::lock_guard lock(m_histogramGuard);
    return *m_histogram;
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
        const int tolerance = std::min({10, object.width() / 10, object.height() / 10});
        if (object.pixels > bestPixels && std::abs(object.width() - object.height()) < tolerance) {
            bestWidth = object.width();
            bestHeight = object.height();
            bestPixels = object.pixels;
        }
    }
    if (bestPixels == 0)
        return false;
    SetF_umPerPixel_X(size / float(bestWidth) / scale);
    SetF_umPerPixel_Y(size / float(bestHeight) / scale);
    return true;
}
