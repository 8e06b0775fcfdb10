#pragma once

#include <QFont>

namespace mosaiq {

// A form's font with the character set of the text table applied. Qt's fonts
// carry no character set: every text is Unicode. What a character set still
// says is which script the interface is written in, so the font prefers a
// family that covers that script, after its own family. The default (1),
// ANSI (0) and OEM (255) sets and codes no script stands behind leave the
// font as it is.
QFont FontWithCharset(const QFont& font, int charset);

} // namespace mosaiq
