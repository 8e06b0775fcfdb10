#pragma once

#include "imaging/countexunit.h"
#include "imaging/countunits.h"
#include "imaging/filterregion.h"
#include "imaging/histogramdata.h"
#include "imaging/particlecount.h"

#include <QImage>

#include <array>
#include <atomic>
#include <mutex>

// The measuring panel's counting: the particle-counting settings and counts
// (filter 12), the two colour-class tables taken in turn (filter 15) and the
// histogram record of the threshold search.
//
// Threads: CountParticles and CountColourClasses run on the frame thread. The
// settings, the class tables and the counts are read and changed on any
// thread; each counting run reads one copy of its settings and each change is
// seen whole (a class is whole before its table's count shows it). The
// histogram operations take turns under their own guard.
class TDSVideoCounting {
public:
    TCountUnits& Units() { return m_countUnits; }
    int Object1Count() const { return m_object1Count.load(); }
    int Object2Count() const { return m_object2Count.load(); }

    // Filter 12 on the region; false, keeping the counts, when nothing could be counted.
    bool CountParticles(unsigned char* frame, int width, int height, const TFilterRegion& region,
                        const TCountInner& inner);
    // Filter 15 with the table whose turn it is, then the turn passes to the other table when that has
    // classes; true when the table counted had classes to report.
    bool CountColourClasses(unsigned char* frame, int width, int height, const TFilterRegion& region);

    TCountExUnit* CountExUnit(int index);
    void CountEx_ClearAll();
    bool CountEx_Clear(int index);
    int CountEx_Add(int index, int minimum, int maximum, unsigned char red, unsigned char green, unsigned char blue);
    bool CountEx_Get(int index, int k, int& minimum, int& maximum, unsigned char& red, unsigned char& green,
                     unsigned char& blue) const;
    bool CountEx_Set(int index, int k, int minimum, int maximum, unsigned char red, unsigned char green,
                     unsigned char blue);
    bool CountEx_GetT(int index, int& low, int& high) const;
    bool CountEx_SetT(int index, int low, int high);

    bool Histogram(const QImage* bitmap);
    int AutoThreshold();
    MT_HistogramData HistogramData() const;

private:
    TCountUnits m_countUnits;
    std::array<TCountExUnit, 2> m_countExUnits;
    std::atomic<int> m_currentCountEx{0};
    std::atomic<int> m_object1Count{0};
    std::atomic<int> m_object2Count{0};
    mutable std::mutex m_histogramGuard;
    MT_HistogramData m_histogram;
};
