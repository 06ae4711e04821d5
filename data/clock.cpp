/*
 * Serves the time from one atomic override, read once per call, and falls back to the system clock
 * while it is negative.
 */
#include "data/clock.h"

#include <atomic>

#include "data/dates.h"

namespace {

// The windows may ask from other threads; -1 means "not fixed".
std::atomic<long long> fixedNow{-1};

} // namespace

std::time_t kwClock::now() {
    const long long fixed = fixedNow.load();
    return fixed >= 0 ? static_cast<std::time_t>(fixed) : std::time(nullptr);
}

std::string kwClock::today() {
    return formatDate(localDate(now()));
}

void kwClock::setFixedNow(std::time_t when) {
    fixedNow.store(static_cast<long long>(when));
}

std::time_t kwClock::localNoon(int year, int month, int day) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    // Lets mktime decide whether summer time applies on that day, so noon stays noon all year.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

void kwClock::reset() {
    fixedNow.store(-1);
}
