#include "imaging/dsvideo/tdsvideoframeconditioning.h"

#include <algorithm>

namespace {

// Every byte becomes the mean of that byte over the history's slots; the sums are kept as slots change.
template <int Level> void averageInto(unsigned char* frame, const std::uint16_t* sums, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        frame[i] = static_cast<unsigned char>(sums[i] / Level);
}

} // namespace

void TDSVideoFrameConditioning::Apply(std::vector<unsigned char>& sample, std::vector<unsigned char>& frame,
                                      const TDSVideoSettings& settings) {
    if (settings.rnOn) {
        Average(sample, frame, settings.rnLevel);
    } else {
        frame.swap(sample);
        if (!m_averageHistory.empty())
            ReleaseHistory();
    }
    if (settings.bkOn) {
        const bool refresh = m_layerRefresh.exchange(false);
        if (m_backgroundLayer.empty() || std::size_t(m_layerBytes) != frame.size() || refresh)
            GetBKLayer(frame, settings);
        CombinBKLayer(frame);
    }
}

void TDSVideoFrameConditioning::Average(const std::vector<unsigned char>& sample, std::vector<unsigned char>& frame,
                                        int level) {
    const std::size_t bytes = frame.size();
    if (m_averageHistory.empty() || m_historyLevel != level || std::size_t(m_historyFrameBytes) != bytes) {
        // The history starts with the first frame in every slot, so the first means are that frame.
        m_averageHistory.resize(bytes * std::size_t(level));
        for (int slot = 0; slot < level; ++slot)
            std::copy(sample.begin(), sample.end(),
                      m_averageHistory.begin() + std::ptrdiff_t(bytes * std::size_t(slot)));
        m_historySums.resize(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            m_historySums[i] = static_cast<std::uint16_t>(sample[i] * level);
        m_historyIndex = 0;
        m_historyFrameBytes = int(bytes);
        m_historyLevel = level;
    } else {
        unsigned char* slot = m_averageHistory.data() + bytes * std::size_t(m_historyIndex);
        const unsigned char* in = sample.data();
        std::uint16_t* sums = m_historySums.data();
        for (std::size_t i = 0; i < bytes; ++i) {
            sums[i] = static_cast<std::uint16_t>(sums[i] + in[i] - slot[i]);
            slot[i] = in[i];
        }
    }
    m_historyIndex = (m_historyIndex + 1) % level;
    switch (level) {
    case 2:
        averageInto<2>(frame.data(), m_historySums.data(), bytes);
        break;
    case 3:
        averageInto<3>(frame.data(), m_historySums.data(), bytes);
        break;
    case 4:
        averageInto<4>(frame.data(), m_historySums.data(), bytes);
        break;
    default:
        averageInto<5>(frame.data(), m_historySums.data(), bytes);
        break;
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

void TDSVideoFrameConditioning::ReleaseHistory() {
    m_averageHistory = {};
    m_historySums = {};
    m_historyFrameBytes = 0;
    m_historyLevel = -1;
}

void TDSVideoFrameConditioning::Release() {
    ReleaseHistory();
    m_backgroundLayer = {};
    m_layerBytes = 0;
    m_layerRefresh = false;
}
