#pragma once

#include "camlet/control/picturesize.h"
#include <QByteArray>
#include <QString>

#include <cstdint>

// The two messages of the video connection. Every number on the wire is a
// little-endian int32. Pure code: any thread may use it.

// Sent by the control once, right after the connect: the password's length,
// then its bytes without terminator.
QByteArray PasswordMessage(const QByteArray& password);

// Ahead of every picture from the server.
struct VideoFrameHeader {
    static constexpr int Size = 16;
    static constexpr int32_t PictureFrameType = 2;
    static constexpr int32_t MaxWidth = MaxPictureWidth;
    static constexpr int32_t MaxHeight = MaxPictureHeight;

    int32_t FrameType = 0;
    int32_t DataLength = 0;
    int32_t Width = 0;
    int32_t Height = 0;

    static VideoFrameHeader FromBytes(const char* bytes);

    // Why the header must end the connection, or an empty text when it may be
    // read on: a picture whose payload fits a buffer of frameBufferSize bytes
    // (0 bytes for no picture) and whose size, 1..720 x 1..576, fits the
    // frame buffers.
    QString Fault(int32_t frameBufferSize) const;
};
