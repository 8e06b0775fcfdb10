/*
 * Hands frames over to threads that want a still, and cuts stills out. Capture runs the caller's
 * copy through the handshake of the chosen point, which the frame thread answers with Serve.
 */
#include "imaging/dsvideo/tdsvideostills.h"

#include <algorithm>

void TDSVideoStills::CancelWaiting() {
    m_painted.cancel();
    m_grabbed.cancel();
}

bool TDSVideoStills::Capture(Point point, const std::function<bool()>& copy) {
    bool copied = false;
    const bool served = Handshake(point).request([&] { copied = copy(); });
    return served && copied;
}

bool TDSVideoStills::CopyRegion(const QImage& frame, const TFilterRegion& region, QImage* bitmap, bool regionOnly,
                                bool keepFormat) {
    if (frame.isNull() || !bitmap)
        return false;
    QImage copy;
    if (regionOnly && region.x1 != region.x2 && region.y1 != region.y2) {
        const int left = std::min(region.x1, region.x2);
        const int top = std::min(region.y1, region.y2);
        // The corners may come in any order and the larger one is exclusive: x1 = 30 and x2 = 10
        // give columns 10 to 29, 20 wide.
        copy = frame.copy(left, top, std::max(region.x1, region.x2) - left, std::max(region.y1, region.y2) - top);
    } else {
        copy = frame.copy();
    }
    if (keepFormat && !bitmap->isNull() && bitmap->format() != copy.format())
        copy = copy.convertToFormat(bitmap->format());
    *bitmap = copy;
    return true;
}
