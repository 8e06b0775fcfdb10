#pragma once

#include "camlet/media/mp4codec.h"
#include "platform/video/avi/aviwriter.h"

#include <QString>

#include <memory>
#include <optional>

// One open MPEG-4 recording, the one the control and the capture panel write: an AVI file holding a single
// "MP42" stream at 25 frames per second, the encoder set up for the picture size of the start, and the buffer
// each picture is encoded into. Every frame is coded on its own (a key frame), so a recording cut off at any
// point still plays up to that point.
//
// Threads: Open, Close and the destructor run on the owner's thread; WriteRecordFrame runs on the thread that
// records (the control's recording thread, the capture panel's frame thread) between them, never at the same time
// as Close: the owner stops that thread, or holds a guard of its own over both. WriteRecordFrame blocks on the
// encoder and the file.
class TVideoRecording {
public:
    static constexpr int FrameIntervalMs = 40;
    // The largest picture: what the stream header's frame rectangle holds.
    static constexpr int MaxWidth = platform::video::maxVideoSide;
    static constexpr int MaxHeight = platform::video::maxVideoSide;

    // Sets the encoder up for width x height first, then creates the file with
    // its stream header and the encoder's compressed format. None, with the
    // reason in error, when there is no picture size yet or the codec is
    // missing or refuses the size (no file is created then), or when the file
    // cannot be created.
    static std::unique_ptr<TVideoRecording> Open(const QString& fileName, int width, int height, QString& error);
    ~TVideoRecording();
    TVideoRecording(const TVideoRecording&) = delete;
    TVideoRecording& operator=(const TVideoRecording&) = delete;

    // Encodes one picture of RecordWidth x RecordHeight x 3 bytes (24-bit,
    // bottom-up) as a key frame and appends it as the next sample. The encoded
    // size, or none when the length is not the picture's or encoding or
    // writing failed: that frame is lost and the next one may succeed.
    std::optional<int> WriteRecordFrame(const unsigned char* picture, int length);
    // Why the file refused the last frame (the disk is full, the file has
    // reached the largest size it may have, writing failed); none when the
    // file took it. Recording thread.
    std::optional<QString> FileRefusal() const;

    // Writes the index and the final sizes; false, with the reason in error,
    // when the file could not be completed. It keeps the frames written.
    bool Close(QString& error);

    int RecordWidth() const { return Width; }
    int RecordHeight() const { return Height; }
    int RecordFrameIndex() const { return FrameIndex; }

    // The stream header of a recording of width x height pictures.
    static platform::video::AviStreamHeader StreamHeader(int width, int height);

private:
    TVideoRecording(int width, int height);

    const int Width;
    const int Height;
    TMP4Codec RecordEncoder;
    std::unique_ptr<char[]> EncodeBuffer;
    // The file and its one stream.
    platform::video::AviWriter RecordFile;
    int FrameIndex = 0;
    bool FileRefused = false;
};
