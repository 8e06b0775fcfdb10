/*
 * Builds the password message and decodes the 16-byte picture header; decoding accepts whatever
 * numbers arrive, and Fault is the separate step that judges them.
 */
#include "camlet/control/videowire.h"

#include <QtEndian>

QByteArray PasswordMessage(const QByteArray& password) {
    QByteArray message(4, '\0');
    qToLittleEndian<qint32>(qint32(password.size()), message.data());
    return message + password;
}

VideoFrameHeader VideoFrameHeader::FromBytes(const char* bytes) {
    VideoFrameHeader header;
    header.FrameType = qFromLittleEndian<qint32>(bytes);
    header.DataLength = qFromLittleEndian<qint32>(bytes + 4);
    header.Width = qFromLittleEndian<qint32>(bytes + 8);
    header.Height = qFromLittleEndian<qint32>(bytes + 12);
    return header;
}

QString VideoFrameHeader::Fault(int32_t frameBufferSize) const {
    if (FrameType != PictureFrameType) {
        return QStringLiteral("frame type %1").arg(FrameType);
    }
    // A length equal to the buffer size is refused too: with a buffer of 1000 bytes, 999 passes
    // and 1000 does not.
    if (DataLength < 0 || DataLength >= frameBufferSize) {
        return QStringLiteral("payload length %1").arg(DataLength);
    }
    if (Width < 1 || Width > MaxWidth || Height < 1 || Height > MaxHeight) {
        return QStringLiteral("picture size %1 x %2").arg(Width).arg(Height);
    }
    return {};
}
