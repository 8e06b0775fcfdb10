#pragma once

#include "platform/capture/captureformat.h"

#include <cstdint>
#include <vector>

// The reference picture of reference-frame counting and the comparison of
// each frame with it: the sum of the pixels' luma differences, or the number
// of pixels whose luma changed by more than a threshold (the frame then
// becomes the reference). The marking variants paint the changed pixels on
// request and outline them with a running dashed rectangle. Frames and the
// reference are 24-bit bottom-up pictures.
//
// Threads: the measuring panel's frame thread alone uses a TBasicFrame.
class TBasicFrame {
public:
    // Larger pictures are refused: no frame source delivers them, and the reference would be a copy.
    static constexpr int MaxSide = platform::capture::MaxPictureSide;

    // False, keeping the old reference, for a null buffer or a side below 1 or above MaxSide.
    bool LoadBasicFrame(const unsigned char* buffer, int width, int height);

    // -1, changing nothing, for a null buffer, no reference or a size other
    // than the reference's. The sum is counted in 64 bits and given as at most
    // INT32_MAX, so a large frame never turns it negative or into -1.
    int CompareBasicFrame(const unsigned char* buffer, int width, int height);
    int CompareBasicFrameMark(unsigned char* buffer, int width, int height, int threshold, unsigned char rectRed,
                              unsigned char rectGreen, unsigned char rectBlue, unsigned char paint,
                              unsigned char pointRed, unsigned char pointGreen, unsigned char pointBlue);
    int CountBasicFrame(const unsigned char* buffer, int width, int height, int threshold);
    int CountBasicFrameMark(unsigned char* buffer, int width, int height, int threshold, unsigned char rectRed,
                            unsigned char rectGreen, unsigned char rectBlue, unsigned char paint,
                            unsigned char pointRed, unsigned char pointGreen, unsigned char pointBlue);

    // The reference as loaded or last replaced by a count, and its size.
    const std::vector<unsigned char>& RefData() const { return m_refData; }
    std::int32_t RefWidth() const { return m_refWidth; }
    std::int32_t RefHeight() const { return m_refHeight; }

    bool HasRect = false;
    std::int32_t DashPeriod = 20;
    std::int32_t DashPhase = 0;

private:
    struct Marking {
        bool paint;
        unsigned char blue, green, red;
    };
    bool matches(const unsigned char* buffer, int width, int height) const;
    template <bool Count, bool Mark, typename Pixel>
    std::int64_t visit(Pixel* buffer, int threshold, const Marking& marking);

    std::vector<unsigned char> m_refData;
    // The luma of every reference pixel, kept with it, so that a comparison works out only the frame's.
    std::vector<unsigned char> m_refLuma;
    std::int32_t m_refWidth = 0;
    std::int32_t m_refHeight = 0;
};
