// Sets up a recording into the file it is given as the camera client does, and says on its output how that went:
// "recording", or why not.
#include "camlet/media/videorecording.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    QString error;
    const auto recording = TVideoRecording::Open(QString::fromLocal8Bit(argv[1]), 176, 144, error);
    std::printf("%s\n", recording ? "recording" : qPrintable(error));
    return recording ? 0 : 1;
}
