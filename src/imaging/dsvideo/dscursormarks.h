#pragma once

#include <QImage>

#include <array>

// The five cursor marks of the measuring panel, marks 0 to 4: arrows of
// 12 x 20, 16 x 26, 17 x 30, 19 x 34 and 22 x 40 pixels, 24-bit
// (QImage::Format_BGR888), each a black outline around a grey pointer on a
// white background. White is transparent when a mark is drawn, black stays
// black and every other pixel takes the mark's colour.
std::array<QImage, 5> DSCursorMarks();
