#pragma once

class QWidget;

namespace mosaiq {

// Sets a top-level window's opacity, 0 (clear) to 255 (opaque). A platform
// that cannot show opacity (offscreen) is not asked: it would only warn at
// every step of a fade.
void SetWindowAlpha(QWidget& window, int alpha);

} // namespace mosaiq
