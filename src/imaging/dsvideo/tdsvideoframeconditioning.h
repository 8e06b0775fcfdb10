#pragma once

#include "imaging/dsvideo/dsvideosettings.h"
#include "imaging/noisehistory.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The measuring panel's grab after the sample arrives: the mean over the last
// frames (noise reduction by averaging) and the background layer that levels
// the picture to one colour, each with the history it keeps between frames.
//
// Threads: Apply runs on the frame thread; Release runs there too,
// or on the main thread once the frame thread has ended. RefreshBackground
// may be called on any thread: the next frame with the layer on takes a new
// layer.
class TDSVideoFrameConditioning {
public:
    // Makes frame from sample by the frame's settings: the sample swapped in (sample keeps the bytes of the frame
    // before), replaced by the mean of the last rnLevel samples while averaging; then the background layer added
    // while it is on. Both buffers hold one whole width x height frame.
    void Apply(std::vector<unsigned char>& sample, std::vector<unsigned char>& frame, int width, int height,
               const TDSVideoSettings& settings);
    void RefreshBackground() { m_layerRefresh = true; }
    // Frees the history and the layer.
    void Release();

private:
    // The layer that takes frame to the background colour (the frame's mean colour when that is black).
    bool GetBKLayer(const std::vector<unsigned char>& frame, const TDSVideoSettings& settings);
    bool CombinBKLayer(std::vector<unsigned char>& frame) const;

    TNoiseHistory m_average; // over the whole frame
    std::vector<std::int32_t> m_backgroundLayer;
    int m_layerBytes = 0;
    std::atomic<bool> m_layerRefresh{false};
};
