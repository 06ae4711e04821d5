#pragma once

// The program's one clock: every "today" and "now" comes from here, in local time. Tests fix
// it to a moment of their choice.

#include <ctime>
#include <string>

namespace kwClock {

// Now, or the fixed moment.
std::time_t now();
// The local date of now() as YYYY-MM-DD.
std::string today();

// From now on the clock stands at this moment, until reset().
void setFixedNow(std::time_t when);
// Local noon of the given day (mktime's normalising applies), handy for fixing the clock.
std::time_t localNoon(int year, int month, int day);
// Back to the system clock.
void reset();

} // namespace kwClock
