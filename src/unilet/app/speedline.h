#pragma once

#include <QString>
#include <QtGlobal>

namespace unilet {

// The link speed the window shows in status panel 1 and reports to the server
// once a second ("NetSpeed~" + the line), in English:
//   rate " kbit/sec," frames " fps,Frame:" total frames ",Bytes:" amount unit
// for example "11.72 kbit/sec,25 fps,Frame:500,Bytes:1.91 MB".

// The number with that many decimals (0 to 9; any other count gives 3), as a
// right-aligned field of 10 characters stripped of its leading blanks.
QString FormatFixed(double number, int decimals);

// The control's counters are 32-bit and wrap, and the control reads them as
// signed numbers; they are taken here as unsigned, so a difference across a
// wrap is still the true count (modulo 2^32) and no total shows negative.
struct TSpeedSample {
    // Bytes and frames since the previous tick.
    quint32 ByteDifference = 0;
    quint32 FrameDifference = 0;
    // The control's counts now.
    quint32 TotalFrames = 0;
    quint32 TotalBytes = 0;

    // The sample between the counts of the previous tick and those of now.
    static TSpeedSample Between(qint32 lastBytes, qint32 lastFrames, qint32 bytesNow, qint32 framesNow);
};

// The speed line of one tick: the rate is the byte difference x 8 / 1024 as a
// 32-bit float with two decimals; the amount is the total / 1024 in KB with
// two decimals, or once more / 1024 in MB when that is above 1024.
QString BuildSpeedLine(const TSpeedSample& sample);

} // namespace unilet
