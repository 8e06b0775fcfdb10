#include "imaging/dsvideo/dsvideorecorder.h"

#include "platform/video/codec/compressortable.h"
#include "platform/video/codec/videocompressor.h"

#include <algorithm>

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
    if (m_frameRate < 1 || m_frameRate > 1000 || m_file.isOpen())
        return false;
    // A compressor that refused the size when the list was made records uncompressed frames.
    std::unique_ptr<VideoCompressor> compressor;
    const int index = m_currentCompressIndex;
    if (index >= 1 && index <= int(m_compressorHandles.size()) && m_compressorHandles[std::size_t(index - 1)])
        compressor = VideoCompressor::open(m_compressHandlers[index - 1], width, height);
    const auto header =
        platform::video::videoStreamHeader({0, 0, 0, 0}, quint32(1000 / m_frameRate), 1000, width, height);
    return m_file.open(fileName, header, std::move(compressor));
}

bool TDSVideoRecorder::AddFrame(const unsigned char* frame, int width, int height) {
    // A frame of another size than the recording's would not fit the stream's format.
    return m_file.addFrame(frame, width, height);
}

void TDSVideoRecorder::Stop() {
    // The writer waits for a frame being written; the file then gets its sizes and index.
    m_file.close();
}
