#pragma once

// Stops the program's clock at local noon of a day for the life of the object.

#include "data/clock.h"

namespace kwitotest {

class FixedClock {
public:
    FixedClock(int year, int month, int day) {
        kwClock::setFixedNow(kwClock::localNoon(year, month, day));
    }
    ~FixedClock() { kwClock::reset(); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
};

} // namespace kwitotest
