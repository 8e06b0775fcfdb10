/*
 * Stores the counting settings and two flags under one mutex, and returns copies so that no caller
 * reads them unlocked. Each setter locks separately, so a Snapshot taken between two setter calls
 * holds the first change without the second; values are stored as given, with no check that low is
 * below high.
 */
#include "imaging/countunits.h"

TCountUnits::Settings TCountUnits::Snapshot() const {
    std::lock_guard lock(m_guard);
    return m_settings;
}

void TCountUnits::SetLuma1(std::int32_t low, std::int32_t high) {
    std::lock_guard lock(m_guard);
    m_settings.luma1 = {low, high};
}

void TCountUnits::SetLuma2(std::int32_t low, std::int32_t high) {
    std::lock_guard lock(m_guard);
    m_settings.luma2 = {low, high};
}

void TCountUnits::SetClass1(const TCountUnit& unit) {
    std::lock_guard lock(m_guard);
    m_settings.class1 = unit;
}

void TCountUnits::SetClass2(const TCountUnit& unit) {
    std::lock_guard lock(m_guard);
    m_settings.class2 = unit;
}

unsigned char TCountUnits::Flag1() const {
    std::lock_guard lock(m_guard);
    return m_flag1;
}

unsigned char TCountUnits::Flag2() const {
    std::lock_guard lock(m_guard);
    return m_flag2;
}

void TCountUnits::SetFlag1(unsigned char value) {
    std::lock_guard lock(m_guard);
    m_flag1 = value;
}

void TCountUnits::SetFlag2(unsigned char value) {
    std::lock_guard lock(m_guard);
    m_flag2 = value;
}
