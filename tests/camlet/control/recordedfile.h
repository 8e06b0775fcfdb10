#pragma once

#include "camlet/media/mp4codec.h"
#include "support/riffreader.h"

#include <QFile>
#include <QList>
#include <QString>

#include <optional>

// What a finished recording holds, read with the RIFF reader: its stream header and format, and each frame with
// its index entry.
struct Recorded {
    static constexpr quint32 KeyFrameIndexFlag = 0x10;

    std::optional<RiffChunk> riff;
    QString error;
    const RiffChunk* strh = nullptr;
    const RiffChunk* strf = nullptr;
    QList<quint32> frameSizes;   // from idx1
    QList<QByteArray> frameData; // the movi chunks, in file order
    bool everyFrameKey = true;

    explicit Recorded(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
            return;
        }
        riff = riffreader::parse(file.readAll(), error);
        if (!riff) {
            return;
        }
        const RiffChunk* hdrl = riff->child("hdrl");
        const RiffChunk* strl = hdrl ? hdrl->child("strl") : nullptr;
        strh = strl ? strl->child("strh") : nullptr;
        strf = strl ? strl->child("strf") : nullptr;
        const RiffChunk* idx1 = riff->child("idx1");
        const RiffChunk* movi = riff->child("movi");
        if (!strh || !strf || !idx1 || !movi) {
            error = QStringLiteral("strh, strf, movi or idx1 missing");
            riff.reset();
            return;
        }
        for (int entry = 0; entry + 16 <= idx1->data.size(); entry += 16) {
            everyFrameKey = everyFrameKey && idx1->u32(entry + 4) == KeyFrameIndexFlag;
            frameSizes << idx1->u32(entry + 12);
        }
        for (const RiffChunk* frame : movi->all("00dc")) {
            frameData << frame->data;
        }
    }
    bool valid() const { return riff.has_value(); }
    int frames() const { return int(frameSizes.size()); }

    // Each frame decoded at width x height (24-bit, bottom-up); none when a frame does not decode at that size.
    std::optional<QList<QByteArray>> decodedFrames(int width, int height) const {
        TMP4Codec decoder;
        if (!decoder.InitMP4Codec(width, height)) {
            return std::nullopt;
        }
        QList<QByteArray> pictures;
        for (const QByteArray& frame : frameData) {
            QByteArray picture(qsizetype(width) * height * 3, '\0');
            if (!decoder.DecodeVideoData(frame.constData(), int(frame.size()), picture.data(), nullptr, 0)) {
                return std::nullopt;
            }
            pictures << picture;
        }
        return pictures;
    }
};
