#pragma once

#include "imaging/filterregion.h"

#include <array>
#include <cstdint>

// The measuring panel's region filters as pure functions: each reworks, in
// place, the region of a 24-bit bottom-up frame of width x height pixels
// (buffer of width x height x 3 bytes), visiting buffer rows upward from the
// region's first and each row left to right. None does anything with a null
// buffer or an empty region; the region is clipped to the frame first.
// Luma is that of imaging/luma.h. The counting filters and the temporal
// noise removal live in files of their own.

// 0: every channel c becomes 255 - c.
void InvertRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region);
// 1: every channel becomes the pixel's luma.
void GrayScaleRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region);
// 2: every channel c becomes min(255, |c - c of the pixel to the right + 128|); the frame's last column stays.
void EmbossRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region);
// 3, 4, 5: the other two channels become 0.
void RedChannelRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region);
void GreenChannelRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region);
void BlueChannelRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region);
// 6: value is added to every channel, the result limited to 0 to 255.
void BrightnessRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int value);
// 7, 8, 9: the channel takes v = 255 - luma, or 0 when useThreshold is set and
// v <= thresholdValue; the other two channels become 0.
void InRedRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int thresholdValue,
                 bool useThreshold);
void InGreenRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int thresholdValue,
                   bool useThreshold);
void InBlueRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int thresholdValue,
                  bool useThreshold);
// 10: paints the pixels whose luma is below the threshold (lessThan) or at or
// above it (otherwise) and returns how many it painted; the caller turns the
// count into an area.
std::int64_t CalAreaRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int threshold,
                           bool lessThan, unsigned char red, unsigned char green, unsigned char blue);

// 11: each channel through its table. Identity at construction.
struct TPointMap {
    TPointMap();
    std::array<unsigned char, 256> Blue;
    std::array<unsigned char, 256> Green;
    std::array<unsigned char, 256> Red;
};
void PointMapRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, const TPointMap& map);

// 14: with g = |Y1000 - Y1000 of the pixel to the right| + |Y1000 - Y1000 of
// the pixel one buffer row up| (Y1000 the luma sum before its division), a
// pixel with g > edgeT takes the edge colour; any other becomes black unless
// onlyEdge is set, when it stays. The frame's two rightmost columns and two
// top picture rows never change.
void FindEdgeRegion(unsigned char* buffer, int width, int height, const TFilterRegion& region, int edgeT,
                    unsigned char red, unsigned char green, unsigned char blue, bool onlyEdge);
