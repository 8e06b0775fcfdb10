// Build step: registers a codec driver in the machine hive named by HALVORIX_MACHINE_HIVE, so that programs run
// from the build tree find it. Usage: registercodec <type> <handler> <driver file>
#include "platform/video/codec/compressortable.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: registercodec <type> <handler> <driver file>\n");
        return 2;
    }
    if (!platform::video::CompressorTable::install(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                                   QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "registercodec: cannot write the compressor table\n");
        return 1;
    }
    return 0;
}
