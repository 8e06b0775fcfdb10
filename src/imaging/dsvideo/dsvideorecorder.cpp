#include "imaging/dsvideo/dsvideorecorder.h"

#include "platform/video/avi/aviwriter.h"
#include "platform/video/codec/bitmapinfoheader.h"
#include "platform/video/codec/compressortable.h"
#include "platform/video/codec/videocompressor.h"

#include <algorithm>

using platform::video::AviStreamHeader;
using platform::video::AviWriter;
using platform::video::BitmapInfoHeader;
using platform::video::CompressorTable;
using platform::video::VideoCompressor;

namespace {

// The handler code as a compressor's information block holds it: its four characters read as a little-endian
// 32-bit number, shown signed.
qint32 handlerCode(const QString& handler) {
    const QByteArray code = handler.toLatin1().leftJustified(4, '\0', true);
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(code[i]);
    return qint32(value);
}

// The frame's format: 24-bit, uncompressed, bottom-up.
BitmapInfoHeader frameInfo(int width, int height) {
    BitmapInfoHeader info;
    info.width = width;
    info.height = height;
    info.bitCount = 24;
    info.sizeImage = quint32(width) * quint32(height) * 3;
    return info;
}

} // namespace

TDSVideoRecorder::TDSVideoRecorder() = default;

TDSVideoRecorder::~TDSVideoRecorder() {
    Stop();
}

void TDSVideoRecorder::RefreshCompressList(int frameWidth, int frameHeight) {
    m_compressList = QStringList{QStringLiteral("None")};
    m_compressHandlers.clear();
    m_compressorHandles.clear();
    m_currentCompressIndex = 0;
    m_hasConfigureBox = false;
    m_hasAboutBox = false;
    for (const QString& handler : CompressorTable::handlers(CompressorTable::videoType)) {
        const std::optional<QString> description = VideoCompressor::driverDescription(handler);
        if (!description)
            continue;
        m_compressList << *description + QString::number(handlerCode(handler));
        m_compressHandlers << handler;
    }
    for (const QString& handler : m_compressHandlers)
        m_compressorHandles.push_back(VideoCompressor::open(handler, frameWidth, frameHeight));
}

void TDSVideoRecorder::ClearCompressList() {
    m_compressorHandles.clear();
    m_compressHandlers.clear();
    m_compressList.clear();
}

void TDSVideoRecorder::SetCurrentCompressIndex(int value) {
    if (value == m_currentCompressIndex)
        return;
    m_currentCompressIndex = std::clamp(value, 0, std::max(int(m_compressList.size()) - 1, 0));
    // Our codec drivers have neither a configuration nor an about dialog.
    m_hasConfigureBox = false;
    m_hasAboutBox = false;
}

QString TDSVideoRecorder::CompressName(int index) const {
    if (m_compressList.isEmpty())
        return QString();
    return m_compressList[std::clamp(index, 0, int(m_compressList.size()) - 1)];
}

bool TDSVideoRecorder::Start(const QString& fileName, int width, int height) {
    // The stream's rate is 1000 over 1000 div FrameRate: rates outside 1 to 1000 have no such stream.
    if (m_frameRate < 1 || m_frameRate > 1000 || width < 1 || height < 1)
        return false;
    std::lock_guard lock(m_guard);
    if (m_file)
        return false;
    std::unique_ptr<VideoCompressor> compressor;
    const int index = m_currentCompressIndex;
    if (index >= 1 && index <= int(m_compressorHandles.size()) && m_compressorHandles[std::size_t(index - 1)])
        compressor = VideoCompressor::open(m_compressHandlers[index - 1], width, height);
    const QByteArray format = compressor ? compressor->compressedFormat() : frameInfo(width, height).toBytes();
    if (format.isEmpty())
        return false;

    AviStreamHeader header;
    header.type = platform::video::fourCC("vids");
    header.handler = {0, 0, 0, 0};
    header.scale = quint32(1000 / m_frameRate);
    header.rate = 1000;
    header.right = qint16(width);
    header.bottom = qint16(height);
    auto file = std::make_unique<AviWriter>();
    if (!file->open(fileName, header, format))
        return false;
    m_file = std::move(file);
    m_compressor = std::move(compressor);
    m_compressedFrame.resize(m_compressor ? std::size_t(m_compressor->maxCompressedSizeBytes()) : 0);
    m_width = width;
    m_height = height;
    m_framesWritten = 0;
    m_recording = true;
    return true;
}

bool TDSVideoRecorder::AddFrame(const unsigned char* frame, int width, int height) {
    if (!m_recording.load() || !frame)
        return false;
    std::lock_guard lock(m_guard);
    // A frame of another size than the recording's would not fit the stream's format.
    if (!m_file || width != m_width || height != m_height)
        return false;
    const auto* bytes = reinterpret_cast<const char*>(frame);
    const int frameBytes = width * height * 3;
    if (m_compressor) {
        const auto compressed =
            m_compressor->compress(bytes, frameBytes, m_compressedFrame.data(), int(m_compressedFrame.size()),
                                   VideoCompressor::keyFrameFlag, m_framesWritten);
        if (!compressed || !m_file->writeFrame(m_compressedFrame.data(), compressed->sizeBytes, true))
            return false;
    } else if (!m_file->writeFrame(bytes, frameBytes, true)) {
        return false;
    }
    ++m_framesWritten;
    return true;
}

void TDSVideoRecorder::Stop() {
    m_recording = false;
    // The guard waits for a frame being written; the file then gets its sizes and index.
    std::lock_guard lock(m_guard);
    if (m_file)
        m_file->close();
    m_file.reset();
    m_compressor.reset();
    m_compressedFrame = {};
}
