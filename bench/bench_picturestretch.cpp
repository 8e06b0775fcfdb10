// The display's one stretching blit of a 720 x 576 picture into a window's 32-bit surface, at the sizes a picture
// panel takes: its own size, the panel under the tab strip (720 x 559), a grid cell and a maximised window. Each
// pass writes a surface larger than the caches, as a window's surface is, so that the stores are timed as they run.

#include "camlet/control/picturestretch.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <array>

namespace {

void Stretch(benchmark::State& state) {
    const QSize target(int(state.range(0)), int(state.range(1)));
    QImage picture(720, 576, QImage::Format_RGB32);
    picture.fill(0x00405060);
    // Several surfaces in turn: one would stay in the cache between passes, which no window's surface does.
    std::array<QImage, 8> surfaces;
    for (QImage& surface : surfaces) {
        surface = QImage(target, QImage::Format_RGB32);
        surface.fill(0);
    }
    std::size_t next = 0;
    for (auto _ : state) {
        QImage& surface = surfaces[next++ % surfaces.size()];
        StretchPixels(picture.constBits(), picture.bytesPerLine(), picture.rect(), surface.bits(),
                      surface.bytesPerLine(), target);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * qint64(target.width()) * target.height() * 4);
}

BENCHMARK(Stretch)->Args({720, 576})->Args({720, 559})->Args({640, 480})->Args({1280, 1008});

} // namespace

BENCHMARK_MAIN();
