#pragma once

#include "imaging/dsvideo/stillhandshake.h"
#include "imaging/filterregion.h"

#include <QImage>

#include <functional>

// The measuring panel's stills: two hand-overs with the frame thread, one at
// the frame as grabbed (before the filters and drawing change it) and one at
// the frame as painted, and how a still is cut from a frame.
//
// Threads: Serve and CancelWaiting run on the frame thread; Capture on any
// thread but the frame thread, from several at once; CopyRegion on any.
class TDSVideoStills {
public:
    enum class Point { Grabbed, Painted };

    // At the frame thread's hand-over point of that kind: serves a waiting reader.
    void Serve(Point point) { Handshake(point).serve(); }
    // The frame thread ends: sends waiting readers away at once.
    void CancelWaiting();
    // Calls copy while the frame thread is parked at point, on the calling thread (TStillHandshake says what copy
    // may do); false when the hand-over does not come in time or copy returns false.
    bool Capture(Point point, const std::function<bool()>& copy);

    // Copies the region of frame (the whole frame when regionOnly is false or the region is empty) into bitmap,
    // in the format bitmap holds when keepFormat is set; false without a frame or a bitmap.
    static bool CopyRegion(const QImage& frame, const TFilterRegion& region, QImage* bitmap, bool regionOnly,
                           bool keepFormat);

private:
    TStillHandshake& Handshake(Point point) { return point == Point::Grabbed ? m_grabbed : m_painted; }

    TStillHandshake m_grabbed;
    TStillHandshake m_painted;
};
