/*
 * Compares frames with a stored reference picture and keeps the totals. Start resets the state,
 * and the first frame Count then sees becomes the reference. In mode BFM_B the following frames
 * are counted at once; otherwise baseline frames come first and set the start total.
 */
#include "imaging/dsvideo/tdsvideoreferencecounting.h"

void TDSVideoReferenceCounting::Start(int frames) {
    if (m_counting.load())
        return;
    m_startTotal = 0;
    m_baselineFrames = frames;
    m_framesCounted = 0;
    m_currentTotal = 0;
    // Set last, so a thread that sees counting on also sees the values reset above.
    m_counting = true;
}

std::optional<TDSVideoReferenceCounting::Totals>
TDSVideoReferenceCounting::Count(unsigned char* frame, int width, int height, const TDSVideoSettings& settings) {
    const TDSVideoSettings& s = settings;
    const int threshold = s.basicFramePointNotifyValue;
    const bool render = s.basicFrameRender;
    auto mark = [&](auto compare) {
        return compare(frame, width, height, threshold, s.basicFrameRed, s.basicFrameGreen, s.basicFrameBlue,
                       static_cast<unsigned char>(s.basicFramePaintPoint), s.basicFramePointRed, s.basicFramePointGreen,
                       s.basicFramePointBlue);
    };
    const int counted = m_framesCounted.load();
    if (s.basicFrameMode == BFM_B) {
        // Here m_framesCounted just tells whether the reference is loaded; it stays at 1
        // afterwards.
        if (counted <= 0) {
            m_basicFrame.LoadBasicFrame(frame, width, height);
            m_framesCounted = 1;
        } else if (render) {
            m_currentTotal = mark([this](auto... a) { return m_basicFrame.CountBasicFrameMark(a...); });
        } else {
            m_currentTotal = m_basicFrame.CountBasicFrame(frame, width, height, threshold);
        }
    } else {
        const int baseline = m_baselineFrames.load();
        if (baseline <= 0)
            return std::nullopt;
        if (counted == 0) {
            m_basicFrame.LoadBasicFrame(frame, width, height);
            // The reference is itself the first baseline frame: with 10 baseline frames, frame 1
            // is loaded, frames 2 to 10 are compared below, and frame 11 gives the first current
            // total.
            m_framesCounted = 1;
        } else if (counted < baseline) {
            const int sum = m_basicFrame.CompareBasicFrame(frame, width, height);
            m_framesCounted = counted + 1;
            // Keeps the largest baseline difference, not the sum or the average.
            if (sum > m_startTotal.load())
                m_startTotal = sum;
        } else if (render) {
            m_currentTotal = mark([this](auto... a) { return m_basicFrame.CompareBasicFrameMark(a...); });
        } else {
            m_currentTotal = m_basicFrame.CompareBasicFrame(frame, width, height);
        }
    }
    return Totals{m_startTotal.load(), m_currentTotal.load(), bool(m_basicFrame.HasRect)};
}
