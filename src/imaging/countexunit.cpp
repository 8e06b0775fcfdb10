/*
 * Keeps the class table and the last counts behind one mutex, handing both out as copies. A run
 * works on its Snapshot without holding the lock, so a setter called meanwhile takes effect from
 * the next Snapshot.
 */
#include "imaging/countexunit.h"

TCountExUnit::Settings TCountExUnit::Snapshot() const {
    std::lock_guard lock(m_guard);
    return m_settings;
}

void TCountExUnit::SetLuma(std::int32_t low, std::int32_t high) {
    std::lock_guard lock(m_guard);
    m_settings.luma = {low, high};
}

int TCountExUnit::AddClass(const TCountUnit& unit) {
    std::lock_guard lock(m_guard);
    const int k = m_settings.classCount;
    if (k < 0 || k >= MaxClasses)
        return -1;
    m_settings.classes[std::size_t(k)] = unit;
    // The old count is the new index: with three classes in use, the unit goes to index 3 and the
    // count becomes 4.
    m_settings.classCount = k + 1;
    return k;
}

bool TCountExUnit::SetClass(int k, const TCountUnit& unit) {
    std::lock_guard lock(m_guard);
    if (k < 0 || k >= m_settings.classCount || k >= MaxClasses)
        return false;
    m_settings.classes[std::size_t(k)] = unit;
    return true;
}

void TCountExUnit::ClearClasses() {
    std::lock_guard lock(m_guard);
    m_settings.classCount = 0;
}

TCountExUnit::CountList TCountExUnit::Counts() const {
    std::lock_guard lock(m_guard);
    return m_counts;
}

void TCountExUnit::SetCounts(const CountList& counts) {
    std::lock_guard lock(m_guard);
    m_counts = counts;
}
