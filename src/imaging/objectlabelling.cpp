/*
 * Turns a colour picture into separate objects in steps that hand pictures on: thresholding marks
 * mask bytes, labelling gives each connected group of marked pixels its own colour, and the last
 * two functions read objects back by that colour. The label colour is the only link between these
 * steps, so a labelled picture must keep its exact bytes. Background and unlabelled pixels have
 * 255 in the red byte while labels have 16 there, which keeps the three kinds apart.
 */
#include "imaging/objectlabelling.h"

#include "imaging/luma.h"

#include <cstring>

namespace {

bool isTwentyFourBit(const QImage& image) {
    return image.format() == QImage::Format_BGR888;
}

bool hasColour(const uchar* pixel, const unsigned char colour[3]) {
    return pixel[0] == colour[0] && pixel[1] == colour[1] && pixel[2] == colour[2];
}

void setColour(uchar* pixel, const unsigned char colour[3]) {
    pixel[0] = colour[0];
    pixel[1] = colour[1];
    pixel[2] = colour[2];
}

bool inRange(int value, unsigned char low, unsigned char high) {
    return low <= value && value <= high;
}

} // namespace

bool IsEightBit(const QImage& image) {
    return image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_Indexed8;
}

void ZeroImage(QImage* bitmap) {
    if (!bitmap || bitmap->isNull())
        return;
    // Only the bytes that hold pixels are cleared; padding at the end of a scan line is left as it
    // is.
    int rowBytes = 0;
    if (IsEightBit(*bitmap))
        rowBytes = bitmap->width();
    else if (isTwentyFourBit(*bitmap))
        rowBytes = bitmap->width() * 3;
    else
        return;
    for (int y = 0; y < bitmap->height(); ++y)
        std::memset(bitmap->scanLine(y), 0, std::size_t(rowBytes));
}

bool RenderImage_ThresholdFull(const QImage* source, QImage* mask, bool useLuma, bool useRed, bool useGreen,
                               bool useBlue, unsigned char lumaLow, unsigned char lumaHigh, unsigned char redLow,
                               unsigned char redHigh, unsigned char greenLow, unsigned char greenHigh,
                               unsigned char blueLow, unsigned char blueHigh) {
    // A null QImage has an invalid format, so it fails the format tests here as well.
    if (!source || !mask || !isTwentyFourBit(*source) || !IsEightBit(*mask) || source->size() != mask->size())
        return false;
    if (!useLuma && !useRed && !useGreen && !useBlue)
        return false;
    for (int y = 0; y < source->height(); ++y) {
        const uchar* pixel = source->constScanLine(y);
        uchar* out = mask->scanLine(y);
        for (int x = 0; x < source->width(); ++x, pixel += 3) {
            // A test that is switched off counts as passed, so the enabled ones combine as a
            // logical and. The bytes are in blue, green, red order, which is why red reads index
            // 2.
            const bool passes = (!useLuma || inRange(PixelLuma(pixel), lumaLow, lumaHigh)) &&
                                (!useRed || inRange(pixel[2], redLow, redHigh)) &&
                                (!useGreen || inRange(pixel[1], greenLow, greenHigh)) &&
                                (!useBlue || inRange(pixel[0], blueLow, blueHigh));
            if (passes)
                out[x] = 100;
        }
    }
    return true;
}

bool ObjectMarkerFull(const QImage* mask, QImage* labelled, int& count) {
    if (!mask || !labelled || !IsEightBit(*mask))
        return false;
    const int width = mask->width();
    const int height = mask->height();
    QImage out(width, height, QImage::Format_BGR888);
    bool any = false;
    for (int y = 0; y < height; ++y) {
        const uchar* in = mask->constScanLine(y);
        uchar* pixel = out.scanLine(y);
        for (int x = 0; x < width; ++x, pixel += 3) {
            any = any || in[x] != 0;
            setColour(pixel, in[x] ? LabelUnlabelled : LabelBackground);
        }
    }
    *labelled = out;
    if (!any)
        return false;

    struct Point {
        int x, y;
    };
    // An explicit stack replaces recursion, so a large object cannot exhaust the call stack.
    std::vector<Point> stack;
    int n = 0;
    unsigned char colour[3];
    // Pixels before the last seed hold no unlabelled colour any more, so the search resumes there.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!hasColour(labelled->constScanLine(y) + std::size_t(x) * 3, LabelUnlabelled))
                continue;
            LabelColour(n, colour);
            stack.clear();
            // The seed is coloured before it is pushed, as visit does for its neighbours. A pixel
            // therefore stops looking unlabelled at once and enters the stack only once.
            setColour(labelled->scanLine(y) + std::size_t(x) * 3, colour);
            stack.push_back({x, y});
            while (!stack.empty()) {
                const Point p = stack.back();
                stack.pop_back();
                auto visit = [&](int nx, int ny) {
                    uchar* pixel = labelled->scanLine(ny) + std::size_t(nx) * 3;
                    if (hasColour(pixel, LabelUnlabelled)) {
                        setColour(pixel, colour);
                        stack.push_back({nx, ny});
                    }
                };
                // Only side neighbours are visited, and the tests keep them within the picture.
                // Two pixels that touch at a corner alone become two objects.
                if (p.x > 0)
                    visit(p.x - 1, p.y);
                if (p.x < width - 1)
                    visit(p.x + 1, p.y);
                if (p.y > 0)
                    visit(p.x, p.y - 1);
                if (p.y < height - 1)
                    visit(p.x, p.y + 1);
            }
            ++n;
        }
    }
    count = n;
    return true;
}

bool GetObjectUnit_8bit(int label, const QImage* labelled, QImage* unit, int& pixels, unsigned char objectValue,
                        unsigned char backgroundValue) {
    if (!labelled || !unit || !isTwentyFourBit(*labelled))
        return false;
    unsigned char colour[3];
    LabelColour(label, colour);
    // The box starts inverted, so the first matching pixel sets both sides; top stays -1 until a
    // row holds the label.
    int left = labelled->width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < labelled->height(); ++y) {
        const uchar* pixel = labelled->constScanLine(y);
        bool inRow = false;
        for (int x = 0; x < labelled->width(); ++x, pixel += 3)
            if (hasColour(pixel, colour)) {
                inRow = true;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        if (inRow) {
            if (top < 0)
                top = y;
            bottom = y;
        } else if (top >= 0) {
            // A 4-connected object has no empty row between its first and last, so the first row
            // without the label after it ends the search.
            break;
        }
    }
    if (top < 0)
        return false;
    // Both ends of the box are inclusive: columns 3 to 7 give a width of 5.
    QImage cut(right - left + 1, bottom - top + 1, QImage::Format_Grayscale8);
    int found = 0;
    // The second pass tests the colour again because the box can also contain pixels of other
    // objects.
    for (int y = top; y <= bottom; ++y) {
        const uchar* pixel = labelled->constScanLine(y) + std::size_t(left) * 3;
        uchar* out = cut.scanLine(y - top);
        for (int x = left; x <= right; ++x, pixel += 3) {
            const bool object = hasColour(pixel, colour);
            out[x - left] = object ? objectValue : backgroundValue;
            found += out[x - left] == objectValue;
        }
    }
    *unit = cut;
    pixels = found;
    return true;
}

std::vector<TLabelledObject> LabelledObjects(const QImage& labelled, int count) {
    std::vector<TLabelledObject> objects(std::size_t(std::max(count, 0)));
    if (!isTwentyFourBit(labelled))
        return objects;
    for (int y = 0; y < labelled.height(); ++y) {
        const uchar* pixel = labelled.constScanLine(y);
        for (int x = 0; x < labelled.width(); ++x, pixel += 3) {
            // The red byte alone rules out background and unlabelled pixels, which both hold 255
            // there.
            if (pixel[2] != 16)
                continue;
            // This reverses LabelColour: object 300 is stored as blue 44 and green 1, and 44 + 256
            // gives 300 again.
            const int n = pixel[0] | (pixel[1] << 8);
            // Labels from count on have no entry in the vector and are skipped.
            if (n >= count)
                continue;
            TLabelledObject& object = objects[std::size_t(n)];
            // The first pixel found replaces the default box, whose left and top of 0 would
            // otherwise win every minimum. Rows are scanned downwards, so top is final from here
            // on and bottom just takes the current row.
            if (object.pixels == 0) {
                object.left = object.right = x;
                object.top = object.bottom = y;
            }
            object.left = std::min(object.left, x);
            object.right = std::max(object.right, x);
            object.bottom = y;
            ++object.pixels;
        }
    }
    return objects;
}
