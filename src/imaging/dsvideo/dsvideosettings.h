#pragma once

#include "imaging/colorgains.h"
#include "imaging/regionfilters.h"

#include <QColor>

#include <array>
#include <memory>
#include <mutex>
#include <utility>

// Modes of reference-frame counting: A compares with the reference taken after the baseline frames, B counts
// the pixels changed since the frame before.
enum TBasicFrameMode { BFM_A = 1, BFM_B = 2 };

// Everything the measuring panel's frame thread works by, as one value: the
// frame averaging and background layer, reference-frame counting, the filters
// and colour gains, the cursor mark and the overlays.
struct TDSVideoSettings {
    // Frame averaging and the background layer.
    bool rnOn = false;
    int rnLevel = 3;
    bool bkOn = false;
    unsigned char bkRed = 0, bkGreen = 0, bkBlue = 0;

    // Reference-frame counting.
    TBasicFrameMode basicFrameMode = BFM_A;
    bool basicFrameRender = false;
    unsigned char basicFrameRed = 255, basicFrameGreen = 255, basicFrameBlue = 255;
    int basicFramePointNotifyValue = 100;
    bool basicFramePaintPoint = false;
    unsigned char basicFramePointRed = 0, basicFramePointGreen = 255, basicFramePointBlue = 0;

    // Region filters and colour gains; the tables are replaced whole, never changed in place.
    bool filterEnabled = false;
    int mtfid = 0;
    float gainRed = 1.0f, gainGreen = 1.0f, gainBlue = 1.0f;
    std::shared_ptr<const TGainTables> gainTables = std::make_shared<const TGainTables>(::UpdatePixelTable(1, 1, 1));
    std::shared_ptr<const TPointMap> pointMap = std::make_shared<const TPointMap>();
    int removeNoiseLevel = 5;
    int brightnessValue = 30;
    std::array<int, 3> inTValue{127, 127, 127};              // blue, green, red
    std::array<bool, 3> inUseThreshold{false, false, false}; // blue, green, red
    int thresholdValue = 127;
    bool lessThanThreshold = true;
    unsigned char calAreaRed = 255, calAreaGreen = 0, calAreaBlue = 0;
    int exposurePer = 0;
    int edgeT = 40000;
    unsigned char edgeRed = 255, edgeGreen = 255, edgeBlue = 255;
    bool edgeOnlyEdge = true;

    // Cursor mark, overlays and pens.
    int cursorVisible = -1;
    int cursorX = 0;
    int cursorY = 0;
    QRgb cursorRgb = qRgb(0, 255, 0);
    bool cursorFlash = false;
    bool showCross = false;
    bool showScale = false;
    bool flickeringLine = true;
    QRgb measurePenRgb = qRgb(255, 0, 0);
};

// The panel's settings under one guard. Setters change them on any thread;
// the frame thread reads each one where it uses it, so that a change made on
// the frame thread (from one of the panel's events, or before a region filter
// called directly) applies to the same frame. Values used together (the gains
// and their tables, the settings of one filter or of the grab) are read in one
// step, never half before and half after a change.
class TDSVideoSettingsSlot {
public:
    TDSVideoSettings Snapshot() const {
        std::lock_guard lock(m_guard);
        return m_settings;
    }
    // Reads under the guard as one step; returns what read returns.
    template <typename Reader> auto Read(Reader read) const {
        std::lock_guard lock(m_guard);
        return read(std::as_const(m_settings));
    }
    template <typename T> T Get(T TDSVideoSettings::*field) const {
        std::lock_guard lock(m_guard);
        return m_settings.*field;
    }
    template <typename T, typename V> void Set(T TDSVideoSettings::*field, V value) {
        std::lock_guard lock(m_guard);
        m_settings.*field = static_cast<T>(value);
    }
    // Reads and changes under the guard as one step; returns what change returns.
    template <typename Change> auto Update(Change change) {
        std::lock_guard lock(m_guard);
        return change(m_settings);
    }

private:
    mutable std::mutex m_guard;
    TDSVideoSettings m_settings;
};
