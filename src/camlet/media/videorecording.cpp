/*
 * Passes pictures through an encoder into an AVI file, using one buffer allocated when the
 * recording is opened. Open returns an object only when both encoder and file are ready, and Close
 * shuts both. A frame that fails to encode or to be written is not counted, and its failure does
 * not end the recording.
 */
#include "camlet/media/videorecording.h"

using platform::video::AviStreamHeader;
using platform::video::fourCC;

TVideoRecording::TVideoRecording(int width, int height) : Width(width), Height(height) {}

TVideoRecording::~TVideoRecording() {
    // A destructor cannot report why closing failed; an owner that needs the reason calls Close
    // itself first.
    QString ignored;
    Close(ignored);
}

AviStreamHeader TVideoRecording::StreamHeader(int width, int height) {
    // The interval and the 1000 form a rate: 1000 / 40 = 25 frames per second.
    return platform::video::videoStreamHeader(fourCC("MP42"), FrameIntervalMs, 1000, width, height);
}

std::unique_ptr<TVideoRecording> TVideoRecording::Open(const QString& fileName, int width, int height, QString& error) {
    if (width <= 0 || height <= 0) {
        error = QStringLiteral("no picture has arrived yet");
        return nullptr;
    }
    if (width > MaxWidth || height > MaxHeight) {
        error = QStringLiteral("pictures of %1 x %2 are larger than a recording holds").arg(width).arg(height);
        return nullptr;
    }
    std::unique_ptr<TVideoRecording> recording(new TVideoRecording(width, height));
    // The encoder comes first: a file whose frames could never be written is not created at all.
    if (!recording->RecordEncoder.InitMP4Codec(width, height)) {
        error = QStringLiteral("the MP42 codec cannot be set up for %1 x %2").arg(width).arg(height);
        return nullptr;
    }
    // EncodeVideoData passes this same maximum to the compressor as the room in the destination,
    // so the buffer must not be smaller.
    recording->EncodeBuffer = std::make_unique<char[]>(std::size_t(recording->RecordEncoder.GetMaxCompressedSize()));
    const auto& format = recording->RecordEncoder.GetCompressedFormat();
    // The whole 44-byte field goes into the file, so a shorter codec format is followed by zeros.
    if (!recording->RecordFile.open(fileName, StreamHeader(width, height),
                                    QByteArray(format.data(), qsizetype(format.size())))) {
        error = recording->RecordFile.errorString();
        return nullptr;
    }
    return recording;
}

std::optional<int> TVideoRecording::WriteRecordFrame(const unsigned char* picture, int length) {
    if (!RecordFile.isOpen() || !picture) {
        return std::nullopt;
    }
    int encodedBytes = 0;
    if (!RecordEncoder.EncodeVideoData(reinterpret_cast<const char*>(picture), length, EncodeBuffer.get(),
                                       &encodedBytes, TMP4Codec::KeyFrameFlag)) {
        return std::nullopt;
    }
    // An encoding failure returns before this line and leaves the flag alone, so FileRefusal
    // speaks of the last frame that reached the file.
    FileRefused = !RecordFile.writeFrame(EncodeBuffer.get(), encodedBytes, true);
    if (FileRefused) {
        return std::nullopt;
    }
    ++FrameIndex;
    return encodedBytes;
}

std::optional<QString> TVideoRecording::FileRefusal() const {
    return FileRefused ? std::optional(RecordFile.errorString()) : std::nullopt;
}

bool TVideoRecording::Close(QString& error) {
    RecordEncoder.CloseMP4Codec();
    if (!RecordFile.close()) {
        error = RecordFile.errorString();
        return false;
    }
    return true;
}
