/*
 * Runs particle and colour-class counts on a frame and keeps what must outlive it: two atomic
 * totals, two class tables with the index of the one in turn, and a histogram record. Table
 * methods check the table index before they touch a table, and their edits reach whichever later
 * count uses that table. The threshold search works on the stored record, so Histogram has to run
 * before AutoThreshold.
 */
#include "imaging/dsvideo/dsvideocounting.h"

#include "imaging/histogram.h"

// ---- Counting filters (frame thread)

bool TDSVideoCounting::CountParticles(unsigned char* frame, int width, int height, const TFilterRegion& region,
                                      const TCountInner& inner) {
    TParticleCounts counts;
    // The leading :: is needed: the member of the same name would otherwise hide the free function
    // and the call would not compile.
    if (!::CountParticles(frame, width, height, region, m_countUnits, inner, counts))
        return false;
    m_object1Count = counts.class1;
    m_object2Count = counts.class2;
    return true;
}

bool TDSVideoCounting::CountColourClasses(unsigned char* frame, int width, int height, const TFilterRegion& region) {
    const int current = m_currentCountEx.load();
    TCountExUnit& table = m_countExUnits[std::size_t(current)];
    const bool classes = table.ClassCount() > 0;
    // A failed count returns before the turn moves, so the same table is tried on the next frame.
    if (!::CountColourClasses(frame, width, height, region, table))
        return false;
    // With table 0 current, next becomes 1; if table 1 is empty, the second step gives (1 + 1) % 2
    // = 0 and table 0 keeps the turn.
    int next = (current + 1) % 2;
    if (m_countExUnits[std::size_t(next)].ClassCount() <= 0)
        next = (next + 1) % 2;
    m_currentCountEx = next;
    return classes;
}

// ---- Colour-class tables (any thread)

TCountExUnit* TDSVideoCounting::CountExUnit(int index) {
    // Points into this object's own array, so the pointer must not outlive it.
    return index == 0 || index == 1 ? &m_countExUnits[std::size_t(index)] : nullptr;
}

void TDSVideoCounting::CountEx_ClearAll() {
    m_countExUnits[0].ClearClasses();
    m_countExUnits[1].ClearClasses();
}

bool TDSVideoCounting::CountEx_Clear(int index) {
    TCountExUnit* table = CountExUnit(index);
    if (!table)
        return false;
    table->ClearClasses();
    return true;
}

int TDSVideoCounting::CountEx_Add(int index, int minimum, int maximum, unsigned char red, unsigned char green,
                                  unsigned char blue) {
    TCountExUnit* table = CountExUnit(index);
    return table ? table->AddClass({minimum, maximum, red, green, blue}) : -1;
}

bool TDSVideoCounting::CountEx_Get(int index, int k, int& minimum, int& maximum, unsigned char& red,
                                   unsigned char& green, unsigned char& blue) const {
    if (index != 0 && index != 1)
        return false;
    // One snapshot supplies both the class count and the class, so a concurrent edit cannot mix
    // them.
    const TCountExUnit::Settings settings = m_countExUnits[std::size_t(index)].Snapshot();
    if (k < 0 || k >= settings.classCount || k >= TCountExUnit::MaxClasses)
        return false;
    const TCountUnit& unit = settings.classes[std::size_t(k)];
    minimum = unit.MinPixels;
    maximum = unit.MaxPixels;
    red = unit.MarkRed;
    green = unit.MarkGreen;
    blue = unit.MarkBlue;
    return true;
}

bool TDSVideoCounting::CountEx_Set(int index, int k, int minimum, int maximum, unsigned char red, unsigned char green,
                                   unsigned char blue) {
    TCountExUnit* table = CountExUnit(index);
    return table && table->SetClass(k, {minimum, maximum, red, green, blue});
}

bool TDSVideoCounting::CountEx_GetT(int index, int& low, int& high) const {
    if (index != 0 && index != 1)
        return false;
    const TCountExUnit::Settings settings = m_countExUnits[std::size_t(index)].Snapshot();
    low = settings.luma.low;
    high = settings.luma.high;
    return true;
}

bool TDSVideoCounting::CountEx_SetT(int index, int low, int high) {
    TCountExUnit* table = CountExUnit(index);
    // Equal bounds pass, so 100 to 100 is accepted while 200 to 100 is refused and the old range
    // stays.
    if (!table || low < 0 || low > high || high > 255)
        return false;
    table->SetLuma(low, high);
    return true;
}

// ---- Histogram (any thread, one at a time)

bool TDSVideoCounting::Histogram(const QImage* bitmap) {
    std::lock_guard lock(m_histogramGuard);
    return HistogramEx(bitmap, &m_histogram);
}

int TDSVideoCounting::AutoThreshold() {
    std::lock_guard lock(m_histogramGuard);
    return AutoThresholdEx(&m_histogram);
}

MT_HistogramData TDSVideoCounting::HistogramData() const {
    std::lock_guard lock(m_histogramGuard);
    // The copy is made before the lock is released.
    return m_histogram;
}
