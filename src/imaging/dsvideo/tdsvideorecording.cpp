#include "imaging/dsvideo/tdsvideo.h"

#include "platform/video/avi/aviwriter.h"
#include "platform/video/codec/bitmapinfoheader.h"
#include "platform/video/codec/compressortable.h"
#include "platform/video/codec/videocompressor.h"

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

// ---- Compressor list

void TDSVideo::RefreshCompressList() {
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
    // A slot holds its compressor only when the compressor takes frames of the current size.
    for (const QString& handler : m_compressHandlers)
        m_compressorHandles.push_back(VideoCompressor::open(handler, FrameWidth(), FrameHeight()));
}

void TDSVideo::SetF_CurrentCompressIndex(int value) {
    if (value == m_currentCompressIndex)
        return;
    m_currentCompressIndex = std::clamp(value, 0, std::max(GetCompressCount() - 1, 0));
    // Our codec drivers have neither a configuration nor an about dialog.
    m_hasConfigureBox = false;
    m_hasAboutBox = false;
}

bool TDSVideo::ShowConfigureBox() {
    return false;
}

bool TDSVideo::ShowAboutBox() {
    return false;
}

QString TDSVideo::GetCompressName(int index) const {
    if (m_compressList.isEmpty())
        return QString();
    return m_compressList[std::clamp(index, 0, GetCompressCount() - 1)];
}

// ---- Recording

bool TDSVideo::StartRecodeVideo(const QString& fileName) {
    if (!DeviceOpened() || m_videoRecodeing.load())
        return false;
    return RecodeVideo_Init(fileName);
}

bool TDSVideo::RecodeVideo_Init(const QString& fileName) {
    // The stream's rate is 1000 over 1000 div FrameRate: rates outside 1 to 1000 have no such stream.
    if (m_frameRate < 1 || m_frameRate > 1000 || !DeviceOpened())
        return false;
    std::lock_guard lock(m_recordGuard);
    if (m_aviFile)
        return false;
    const int width = FrameWidth();
    const int height = FrameHeight();
    std::unique_ptr<VideoCompressor> compressor;
    const int index = m_currentCompressIndex;
    if (index >= 1 && index <= int(m_compressorHandles.size()) && m_compressorHandles[std::size_t(index - 1)])
        compressor = VideoCompressor::open(m_compressHandlers[index - 1], width, height);
    QByteArray format = compressor ? compressor->compressedFormat() : frameInfo(width, height).toBytes();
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
    m_aviFile = std::move(file);
    m_recordCompressor = std::move(compressor);
    m_compressedFrame.resize(m_recordCompressor ? std::size_t(m_recordCompressor->maxCompressedSizeBytes()) : 0);
    m_recordWidth = width;
    m_recordHeight = height;
    m_framesWritten = 0;
    m_videoRecodeing = true;
    return true;
}

bool TDSVideo::RecodeVideo_AddFrame() {
    if (!m_videoRecodeing.load())
        return false;
    std::lock_guard lock(m_recordGuard);
    if (!m_aviFile || m_frameBuffer.empty())
        return false;
    // A frame of another size than the recording's would not fit the stream's format.
    if (m_frameWidth.load() != m_recordWidth || m_frameHeight.load() != m_recordHeight)
        return false;
    const auto* frame = reinterpret_cast<const char*>(m_frameBuffer.data());
    const int frameBytes = int(m_frameBuffer.size());
    if (m_recordCompressor) {
        const auto compressed =
            m_recordCompressor->compress(frame, frameBytes, m_compressedFrame.data(), int(m_compressedFrame.size()),
                                         VideoCompressor::keyFrameFlag, m_framesWritten);
        if (!compressed || !m_aviFile->writeFrame(m_compressedFrame.data(), compressed->sizeBytes, true))
            return false;
    } else if (!m_aviFile->writeFrame(frame, frameBytes, true)) {
        return false;
    }
    ++m_framesWritten;
    return true;
}

bool TDSVideo::StopRecodeVideo() {
    if (!DeviceOpened() || !m_videoRecodeing.load())
        return false;
    return RecodeVideo_Uninit();
}

bool TDSVideo::RecodeVideo_Uninit() {
    m_videoRecodeing = false;
    // The guard waits for a frame being written; the file then gets its sizes and index.
    std::lock_guard lock(m_recordGuard);
    if (m_aviFile)
        m_aviFile->close();
    m_aviFile.reset();
    m_recordCompressor.reset();
    m_compressedFrame = {};
    return true;
}
