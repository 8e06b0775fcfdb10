#pragma once

class QWidget;

namespace mosaiq {

// Places a top-level window in the middle of the screen it is on (the primary
// screen before it was ever shown), its frame included.
void MoveToScreenCentre(QWidget& window);

} // namespace mosaiq
