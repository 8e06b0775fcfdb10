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
    CaptureFormat format() const override { return m_format; }
    void requestStop() override { m_wake.signal(); }

protected:
    CaptureFormat m_format;
    WakeEvent m_wake;
};

} // namespace platform::capture
