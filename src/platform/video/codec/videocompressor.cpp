/*
 * Opens a codec driver by handler name and wraps one of its instances for Qt callers. The handler
 * is resolved to a path through CompressorTable, the library is loaded and its table checked, and
 * only then is an instance opened, which the resulting object owns and closes. Coding and decoding
 * calls check their arguments, convert them to the driver's C types and turn its result codes into
 * empty values or false. The members take no lock, so one object must not be used by two threads
 * at once.
 */
#include "platform/video/codec/videocompressor.h"

#include "platform/video/codec/codecdriverabi.h"
#include "platform/video/codec/compressortable.h"

#include <QLibrary>
#include <QtDebug>

#include <limits>
#include <map>
#include <mutex>

namespace platform::video {

namespace {

// Drivers once loaded stay loaded for the life of the process: instances of other callers may still run in them,
// and their coding libraries keep state. The handles are kept here so that they stay reachable until exit.
const HalvorixCodecDriver* loadedDriver(const QString& path) {
    // Held through lookup, loading and the entry call, so two threads opening the same driver for
    // the first time share one QLibrary.
    static std::mutex lock;
    static std::map<QString, std::unique_ptr<QLibrary>> libraries;
    std::lock_guard guard(lock);
    // An unseen path gets a null pointer here, filled in just below. A library that failed to load
    // keeps its place in the map, and the next call tries to resolve it again.
    auto& library = libraries[path];
    if (!library)
        library = std::make_unique<QLibrary>(path);
    const auto entry = reinterpret_cast<HalvorixCodecDriverEntry>(library->resolve(HALVORIX_CODEC_DRIVER_ENTRY));
    if (!entry) {
        qWarning("codec driver %s: %s", qPrintable(path), qPrintable(library->errorString()));
        return nullptr;
    }
    return entry();
}

const HalvorixCodecDriver* loadDriver(const QString& handler) {
    const QString path = CompressorTable::driverPath(CompressorTable::videoType, handler);
    if (path.isEmpty())
        return nullptr;
    const HalvorixCodecDriver* driver = loadedDriver(path);
    if (!driver)
        return nullptr;
    // The version is tested first because the layout of the other fields depends on it. The
    // handler test refuses an entry that points at another codec's library; case is ignored, so
    // "mp42" matches "MP42".
    if (driver->version != HALVORIX_CODEC_DRIVER_VERSION || !driver->fourcc ||
        handler.compare(QLatin1String(driver->fourcc), Qt::CaseInsensitive) != 0) {
        qWarning("codec driver %s does not serve %s", qPrintable(path), qPrintable(handler));
        return nullptr;
    }
    return driver;
}

// A negative count becomes 0 instead of wrapping: -1 would otherwise tell the driver that it has
// 4294967295 bytes.
uint32_t toSize(int bytes) {
    return bytes < 0 ? 0 : static_cast<uint32_t>(bytes);
}

} // namespace

// The product is taken in 64 bits, so 30000 x 30000 x 3 = 2700000000 is seen to exceed an int's
// 2147483647 rather than overflowing. A driver may set a tighter limit and refuse the size itself.
std::unique_ptr<VideoCompressor> VideoCompressor::open(const QString& handler, int width, int height) {
    // Sizes whose pictures would not fit an int are refused before any driver sees them.
    if (width <= 0 || height <= 0 || qint64(width) * height * 3 > std::numeric_limits<int>::max())
        return nullptr;
    const HalvorixCodecDriver* driver = loadDriver(handler);
    if (!driver)
        return nullptr;
    HalvorixCodecInstance* instance = driver->open(width, height);
    if (!instance)
        return nullptr;
    return std::unique_ptr<VideoCompressor>(new VideoCompressor(driver, instance, width, height));
}

// Loads the driver if need be but opens no instance; nothing is returned when no usable driver is
// registered.
std::optional<QString> VideoCompressor::driverDescription(const QString& handler) {
    const HalvorixCodecDriver* driver = loadDriver(handler);
    if (!driver)
        return std::nullopt;
    return QString::fromUtf8(driver->description);
}

VideoCompressor::VideoCompressor(const HalvorixCodecDriver* driver, HalvorixCodecInstance* instance, int width,
                                 int height)
    : driver_(driver), instance_(instance), width_(width), height_(height) {}

VideoCompressor::~VideoCompressor() {
    // The driver's code is still in memory here because loadedDriver never unloads a library.
    driver_->close(instance_);
}

QString VideoCompressor::description() const {
    return QString::fromUtf8(driver_->description);
}

QByteArray VideoCompressor::compressedFormat() const {
    // Room for the bitmap header and more extra bytes than any MPEG-4 codec needs.
    QByteArray format(256, '\0');
    const int32_t size =
        driver_->compressedFormat(instance_, reinterpret_cast<uint8_t*>(format.data()), toSize(format.size()));
    // Error codes are negative, so a positive result is the length actually written, and the
    // unused rest of the 256 bytes is cut off.
    return size > 0 ? format.left(size) : QByteArray();
}

int VideoCompressor::maxCompressedSizeBytes() const {
    return static_cast<int>(driver_->maxCompressedSize(instance_));
}

std::optional<VideoCompressor::Compressed> VideoCompressor::compress(const char* picture, int pictureBytes, char* data,
                                                                     int capacityBytes, quint32 flags,
                                                                     int frameNumber) {
    // The picture size must match exactly, while capacity may be any non-negative number: a frame
    // that does not fit is reported by the driver and ends as an empty result, like every other
    // failure.
    if (!picture || !data || pictureBytes != pictureSizeBytes() || capacityBytes < 0)
        return std::nullopt;
    uint32_t sizeBytes = 0;
    uint32_t keyFrame = 0;
    const int32_t result = driver_->compress(instance_, reinterpret_cast<const uint8_t*>(picture), toSize(pictureBytes),
                                             reinterpret_cast<uint8_t*>(data), toSize(capacityBytes), flags,
                                             frameNumber, &sizeBytes, &keyFrame);
    if (result != HALVORIX_CODEC_OK)
        return std::nullopt;
    return Compressed{static_cast<int>(sizeBytes), keyFrame != 0};
}

bool VideoCompressor::decompress(const char* data, int dataBytes, char* picture, int capacityBytes, quint32 flags) {
    // Room beyond one picture is allowed here, unlike the exact size that compress demands.
    if (!data || !picture || dataBytes <= 0 || capacityBytes < pictureSizeBytes())
        return false;
    return driver_->decompress(instance_, reinterpret_cast<const uint8_t*>(data), toSize(dataBytes),
                               reinterpret_cast<uint8_t*>(picture), toSize(capacityBytes), flags) == HALVORIX_CODEC_OK;
}

// For a width of 640 this gives (40 + 1) x 64 = 2624 bytes, one block of 16 pixels more than the
// 2560 the pixels fill.
int VideoCompressor::directPitchBytes(int width) {
    return HALVORIX_CODEC_DIRECT_PITCH(width);
}

std::optional<VideoCompressor::LumaPlane> VideoCompressor::decodeToDisplay(const char* data, int dataBytes,
                                                                           uchar* pixels, int pitchBytes,
                                                                           qsizetype capacityBytes, quint32 flags) {
    // Capacity is narrowed to 32 bits below, so a larger value is refused rather than cut to a
    // wrong, smaller one.
    if (!data || dataBytes <= 0 || capacityBytes < 0 || capacityBytes > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    // Null pixels ask for decoding without a picture, for callers that want only the luma or need
    // to keep the decoder in step.
    HalvorixCodecPicture picture{pixels ? HALVORIX_CODEC_PICTURE_BGRA32_TOP_DOWN : HALVORIX_CODEC_PICTURE_NONE,
                                 pixels,
                                 pitchBytes,
                                 static_cast<uint32_t>(capacityBytes),
                                 nullptr,
                                 0};
    if (driver_->decodePicture(instance_, reinterpret_cast<const uint8_t*>(data), toSize(dataBytes), flags, &picture) !=
        HALVORIX_CODEC_OK)
        return std::nullopt;
    // The plane is borrowed from the driver's instance: it must be used or copied before the next
    // decode and before this object is destroyed.
    return LumaPlane{picture.luma, picture.lumaPitch};
}

} // namespace platform::video
