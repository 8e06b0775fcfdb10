#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

// Binarising, labelling and cutting out objects of pictures. 24-bit pictures
// are QImage::Format_BGR888 (blue, green, red bytes); 8-bit ones
// Format_Grayscale8 or Format_Indexed8. Rows are scan lines from the top.
// The functions touch only the pictures they are given and may run on any
// thread.

// Colours of a labelled picture (blue, green, red bytes).
constexpr unsigned char LabelBackground[3] = {0, 0, 255};
constexpr unsigned char LabelUnlabelled[3] = {16, 255, 255};
// Object n is (n mod 256, (n div 256) mod 256, 16).
inline void LabelColour(int n, unsigned char colour[3]) {
    colour[0] = static_cast<unsigned char>(n & 0xff);
    colour[1] = static_cast<unsigned char>((n >> 8) & 0xff);
    colour[2] = 16;
}

bool IsEightBit(const QImage& image);

// Every byte of every row 0: width bytes a row for an 8-bit picture, 3 x
// width for a 24-bit one; other formats are left.
void ZeroImage(QImage* bitmap);

// Mask byte 100 where the source pixel passes every test switched on (each
// low <= value <= high; luma as imaging/luma.h); other mask bytes stay. False
// for a missing or wrong-format picture, differing sizes or no test on.
bool RenderImage_ThresholdFull(const QImage* source, QImage* mask, bool useLuma, bool useRed, bool useGreen,
                               bool useBlue, unsigned char lumaLow, unsigned char lumaHigh, unsigned char redLow,
                               unsigned char redHigh, unsigned char greenLow, unsigned char greenHigh,
                               unsigned char blueLow, unsigned char blueHigh);

// Labels the 4-connected objects of a mask's non-zero pixels into a 24-bit
// picture of the mask's size, numbered in the order of their first pixel
// (rows from the top, each from the left). One scan over the picture: the
// search for the next object goes on after the last one found. False, with
// count untouched, for a missing or wrong-format mask, a missing labelled
// picture or a mask without objects.
bool ObjectMarkerFull(const QImage* mask, QImage* labelled, int& count);

// Cuts object label out of a labelled picture into an 8-bit picture of its
// bounding box: objectValue on the object, backgroundValue elsewhere; pixels
// is the object's size. False, with unit and pixels untouched, when no pixel
// has the label's colour.
bool GetObjectUnit_8bit(int label, const QImage* labelled, QImage* unit, int& pixels, unsigned char objectValue,
                        unsigned char backgroundValue);

// Bounding box and size of every object 0 to count - 1 of a labelled picture, in one pass.
struct TLabelledObject {
    int left = 0, top = 0, right = -1, bottom = -1; // inclusive; right < left for an object not found
    std::int64_t pixels = 0;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};
std::vector<TLabelledObject> LabelledObjects(const QImage& labelled, int count);
