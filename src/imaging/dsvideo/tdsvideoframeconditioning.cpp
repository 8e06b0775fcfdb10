/*
 * Turns the arriving sample into the working frame by swapping buffers, then optionally averages
 * it over recent frames and adds a signed offset per byte. The offsets come from the frame as it
 * stands after averaging and are kept until the frame's byte count changes or a refresh is asked
 * for, so other frames cost only the addition. Switching averaging off drops its history, while
 * switching the layer off keeps the layer.
 */
#include "imaging/dsvideo/tdsvideoframeconditioning.h"

#include <algorithm>

void TDSVideoFrameConditioning::Apply(std::vector<unsigned char>& sample, std::vector<unsigned char>& frame, int width,
                                      int height, const TDSVideoSettings& settings) {
    frame.swap(sample);
    if (settings.rnOn)
        m_average.Run(frame.data(), width, height, TFilterRegion{0, 0, width, height}, settings.rnLevel);
    else if (m_average.Exists())
        m_average.Release();
    if (settings.bkOn) {
        // Taken before the test, where || could skip it and leave the request to rebuild the layer
        // once more. A refresh asked for while the layer is off stays pending.
        const bool refresh = m_layerRefresh.exchange(false);
        if (m_backgroundLayer.empty() || std::size_t(m_layerBytes) != frame.size() || refresh)
            GetBKLayer(frame, settings);
        CombinBKLayer(frame);
    }
}

bool TDSVideoFrameConditioning::GetBKLayer(const std::vector<unsigned char>& frame, const TDSVideoSettings& settings) {
    if (frame.empty())
        return false;
    const std::size_t bytes = frame.size();
    m_backgroundLayer.resize(bytes);
    m_layerBytes = int(bytes);
    int target[3] = {settings.bkBlue, settings.bkGreen, settings.bkRed};
    if (target[0] == 0 && target[1] == 0 && target[2] == 0) {
        std::uint64_t sums[3] = {0, 0, 0};
        for (std::size_t i = 0; i < bytes; i += 3) {
            sums[0] += frame[i];
            sums[1] += frame[i + 1];
            sums[2] += frame[i + 2];
        }
        const std::uint64_t pixels = bytes / 3;
        for (int c = 0; c < 3; ++c)
            target[c] = int(sums[c] / pixels);
    }
    // With a target of 120, a byte of 200 stores -80 and one of 90 stores +30, so this frame comes
    // out flat at 120; on later frames the sums can leave 0..255 and are clamped.
    for (std::size_t i = 0; i < bytes; ++i)
        m_backgroundLayer[i] = target[i % 3] - frame[i];
    return true;
}

bool TDSVideoFrameConditioning::CombinBKLayer(std::vector<unsigned char>& frame) const {
    if (frame.empty() || m_backgroundLayer.empty() || std::size_t(m_layerBytes) != frame.size())
        return false;
    unsigned char* pixels = frame.data();
    const std::int32_t* layer = m_backgroundLayer.data();
    for (std::size_t i = 0, n = frame.size(); i < n; ++i)
        pixels[i] = static_cast<unsigned char>(std::clamp(pixels[i] + layer[i], 0, 255));
    return true;
}

void TDSVideoFrameConditioning::Release() {
    m_average.Release();
    m_backgroundLayer = {};
    m_layerBytes = 0;
    m_layerRefresh = false;
}
