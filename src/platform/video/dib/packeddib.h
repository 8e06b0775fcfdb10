#pragma once

#include <QString>

#include <cstdint>

namespace platform::video {

// Colours in the table of a packed DIB whose header starts at header and
// holds headerBytes: from the bit count of a 12-byte core header, else biClrUsed
// when not 0, else from biBitCount; 1, 4 and 8 bits give 2, 16 and 256, any
// other 0. 0 as well for a header shorter than its own size field says.
std::uint16_t DibNumColors(const unsigned char* header, int headerBytes);
// Bytes of that colour table: 3 per colour for a core header, else 4.
std::uint16_t PaletteSize(const unsigned char* header, int headerBytes);

// Writes a BMP file: the 14-byte file header, then the size bytes of the
// packed DIB as they are. False when the DIB is null, shorter than its header
// and colour table, or the file cannot be written.
bool SaveDIBImage(const QString& file, int size, const unsigned char* dib);

} // namespace platform::video
