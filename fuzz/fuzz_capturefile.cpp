// A capture file source as a panel opens it by name ("file:PATH"): any still
// picture Qt reads or any media file, opened, started and read for its first
// frames. Every frame handed out must be a whole bottom-up picture of the
// format the source announced or, for a media file whose pictures change size,
// of the size its picture has; frames are due when their time has come, so a
// read that would wait only reports that it timed out.

#include "fuzzsupport.h"
#include "platform/capture/captureformat.h"
#include "platform/capture/devicelist.h"

#include <sys/mman.h>
#include <unistd.h>

using platform::capture::CaptureDevice;
using platform::capture::DeviceList;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = memfd_create("fuzz.capture", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data, size) != ssize_t(size))
        std::abort();
    {
        std::unique_ptr<CaptureDevice> device = DeviceList::open(QStringLiteral("file:/proc/self/fd/%1").arg(fd));
        if (device && device->start(nullptr)) {
            const auto format = device->format();
            if (format.width <= 0 || format.height <= 0 || format.width > platform::capture::MaxPictureSide ||
                format.height > platform::capture::MaxPictureSide)
                std::abort();
            constexpr size_t maxFrameBytes =
                size_t(platform::capture::MaxPictureSide) * platform::capture::MaxPictureSide * 3;
            std::vector<unsigned char> frame;
            for (int read = 0; read < 4; ++read) {
                const auto status = device->readFrame(frame, CaptureDevice::Clock::now());
                if (status == CaptureDevice::ReadStatus::Frame &&
                    (frame.empty() || frame.size() % 3 != 0 || frame.size() > maxFrameBytes))
                    std::abort();
                if (status != CaptureDevice::ReadStatus::Frame && status != CaptureDevice::ReadStatus::TimedOut)
                    break;
            }
            device->requestStop();
            device->stop();
        }
    }
    ::close(fd);
    return 0;
}
