#pragma once

#include "support/deadline.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs ffprobe on a media file and returns its JSON answer (streams, packets
// with their flags, read counts), or an empty object when ffprobe fails.
// With decodeFrames, every frame is decoded and counted (nb_read_frames).
inline QJsonObject probeMedia(const QString& path, bool decodeFrames = false) {
    QProcess ffprobe;
    QStringList arguments{"-v", "error", "-count_packets", "-show_streams", "-show_packets", "-of", "json"};
    if (decodeFrames)
        arguments << "-count_frames";
    ffprobe.start(QStringLiteral("ffprobe"), arguments << path);
    if (!ffprobe.waitForFinished(testsupport::deadlineMs(60000)) || ffprobe.exitStatus() != QProcess::NormalExit ||
        ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}
