#pragma once

#include "platform/video/codec/compressortable.h"

// Registers the MP42 driver of this build in the test's private machine hive, as the codec installer would.
inline bool registerBuiltCodecDriver() {
    using platform::video::CompressorTable;
    return CompressorTable::install(CompressorTable::videoType, QStringLiteral("MP42"),
                                    QStringLiteral(HALVORIX_MP42_DRIVER));
}
