#pragma once

#include <QImage>

// The picture the measuring panel shows while it has no frame: 100 x 99
// pixels, 24 bits.
QImage DefaultLogo();
