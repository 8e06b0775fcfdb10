#include "camlet/control/mappedpicture.h"

#include <sys/mman.h>

#include <cstddef>

namespace {

// The mapping's length goes in front of the pixels, which start on a cache line as the conversion's wide stores like.
constexpr std::size_t HeaderBytes = 64;

void UnmapPicture(void* pixels) {
    auto* mapping = static_cast<unsigned char*>(pixels) - HeaderBytes;
    ::munmap(mapping, *reinterpret_cast<std::size_t*>(mapping));
}

} // namespace

QImage MakeMappedPicture(QSize size, qsizetype pitch) {
    if (size.isEmpty() || pitch < qsizetype(size.width()) * 4) {
        return QImage();
    }
    const std::size_t length = HeaderBytes + std::size_t(pitch) * std::size_t(size.height());
    void* mapping = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return QImage();
    }
    *static_cast<std::size_t*>(mapping) = length;
    uchar* pixels = static_cast<uchar*>(mapping) + HeaderBytes;
    return QImage(pixels, size.width(), size.height(), pitch, QImage::Format_RGB32, UnmapPicture, pixels);
}
