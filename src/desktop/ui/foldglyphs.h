#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// The fold panel's four built-in glyphs, "EXPAND_H", "EXPAND_V", "COLLAPS_H"
// and "COLLAPS_V": a silver bar with a raised edge, a navy arrow at its start
// and a row of grip dots, ringed by olive, the colour drawing treats as
// transparent. The glyph shown while folded is 12 pixels across the fold
// axis. An unknown name gives a null image.
QImage DefaultFoldGlyph(const QString& name);

// The hover form of a glyph: each pixel keeps only the colour bits it shares
// with tint (an AND of the two colours).
QImage TintedFoldGlyph(const QImage& glyph, const QColor& tint);

// The colour a glyph treats as transparent: that of its bottom-left pixel.
QRgb FoldGlyphTransparentColor(const QImage& glyph);
