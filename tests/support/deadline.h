#pragma once

#include <QtGlobal>

#include <chrono>

// Every deadline a test waits on goes through here: it is written for the AddressSanitizer build and multiplied by
// HALVORIX_TEST_TIME_FACTOR, which a slower build (ThreadSanitizer's) sets for its tests, so that no deadline has to
// be dropped or raised one by one. Waits that show something does NOT happen grow as well: they only take longer.
namespace testsupport {

inline int timeFactor() {
    static const int factor = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("HALVORIX_TEST_TIME_FACTOR", &ok);
        return ok && value > 0 ? value : 1;
    }();
    return factor;
}

// A deadline in milliseconds, for QtTest's waits and Qt's waitFor... calls.
inline int deadlineMs(int milliseconds) {
    return milliseconds * timeFactor();
}

template <class Rep, class Period>
std::chrono::duration<Rep, Period> deadline(std::chrono::duration<Rep, Period> written) {
    return written * timeFactor();
}

// QTRY_VERIFY's and QTRY_COMPARE's own five seconds, scaled.
inline int tryDeadlineMs() {
    return deadlineMs(5000);
}

} // namespace testsupport
