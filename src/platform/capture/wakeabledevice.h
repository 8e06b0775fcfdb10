#pragma once

#include "platform/capture/capturedevice.h"
#include "platform/capture/wakeevent.h"

namespace platform::capture {

// What the capture devices of this layer share: the format they deliver and
// the wake event their reads wait on together with their own deadline, which
// requestStop() signals so that a blocked read ends at once. A device resets
// the event when it starts. Thread contract: that of CaptureDevice.
class WakeableDevice : public CaptureDevice {
public:
    CaptureFormat format() const override { return format_; }
    void requestStop() override { wake_.signal(); }

protected:
    CaptureFormat format_;
    WakeEvent wake_;
};

} // namespace platform::capture
