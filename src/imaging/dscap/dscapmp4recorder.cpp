#include "imaging/dscap/dscapmp4recorder.h"

#include <QFile>

using platform::video::AviStreamHeader;
using platform::video::fourCC;

TDScapMp4Recorder::~TDScapMp4Recorder() {
    Stop();
}

bool TDScapMp4Recorder::Start(const QString& file, int width, int height) {
    std::lock_guard lock(m_guard);
    if (m_recording.load() || m_file || width < 1 || height < 1 || width > 0x7fff || height > 0x7fff)
        return false;
    // The codec comes first: a file whose frames could never be coded is not created at all.
    auto codec = std::make_unique<TMP4Codec>();
    if (!codec->InitMP4Codec(width, height))
        return false;
    AviStreamHeader header;
    header.type = fourCC("vids");
    header.handler = fourCC("MP42");
    header.scale = 40;
    header.rate = 1000;
    header.right = static_cast<qint16>(width);
    header.bottom = static_cast<qint16>(height);
    const auto& format = codec->GetCompressedFormat();
    auto writer = std::make_unique<platform::video::AviWriter>();
    if (!writer->open(file, header, QByteArray(format.data(), qsizetype(format.size())))) {
        writer.reset();
        return false;
    }
    m_encodeBuffer.assign(std::size_t(codec->GetMaxCompressedSize()), 0);
    m_codec = std::move(codec);
    m_file = std::move(writer);
    m_fileName = file;
    m_width = width;
    m_height = height;
    m_frameIndex = 0;
    m_bytesSinceEvent = 0;
    m_recording = true;
    return true;
}

bool TDScapMp4Recorder::AddFrame(const unsigned char* frame, int length, int maxFileSizeMb, bool* sizeLimitPassed) {
    if (sizeLimitPassed)
        *sizeLimitPassed = false;
    std::lock_guard lock(m_guard);
    if (!m_recording.load() || !m_file || !m_codec || !frame)
        return false;
    if (std::int64_t(length) != std::int64_t(m_width) * m_height * 3)
        return false;
    int encoded = 0;
    if (!m_codec->EncodeVideoData(reinterpret_cast<const char*>(frame), length, m_encodeBuffer.data(), &encoded,
                                  TMP4Codec::KeyFrameFlag))
        return false;
    if (!m_file->writeFrame(m_encodeBuffer.data(), encoded, true))
        return false;
    ++m_frameIndex;
    m_bytesSinceEvent += encoded;
    if (m_bytesSinceEvent > std::int64_t(maxFileSizeMb) * BytesPerMegabyte) {
        m_bytesSinceEvent = 0;
        if (sizeLimitPassed)
            *sizeLimitPassed = true;
    }
    return true;
}

bool TDScapMp4Recorder::Stop() {
    m_recording = false;
    std::lock_guard lock(m_guard);
    if (!m_file)
        return false;
    m_file->close();
    m_file.reset();
    m_codec.reset();
    m_encodeBuffer.clear();
    m_encodeBuffer.shrink_to_fit();
    return true;
}
