#pragma once

#include <QImage>

// The toolkit's no-signal logo, one picture for both panels: 100 x 99
// pixels, 24 bits. The measuring panel shows it while it has no frame; the
// capture panel bounces it over a picture without signal, its pure blue
// pixels left out.
QImage DefaultLogo();
