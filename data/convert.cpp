/*
 * Parses integers by hand and converts between dates and day counts; the overloads without a
 * moment take it from kwClock, so a fixed clock governs them too.
 */
#include "data/convert.h"

#include <climits>

#include "data/clock.h"
#include "data/dates.h"

int toint(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Past INT_MAX further digits are consumed but not added, so v cannot overflow:
        // 99999999999 stops at 9999999999 and is clamped below.
        if (v <= INT_MAX) { // enough to know it is out of range
            v = v * 10 + (*p - '0');
        }
    }
    if (negative) {
        // The wider type holds 2147483648, so INT_MIN itself can be read before the clamp.
        v = -v;
    }
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

int toint(const std::string& text) {
    return toint(text.c_str());
}

int calcdaysago(const std::string& date, std::time_t now) {
    const auto d = parsedate(date, now);
    if (!d) {
        return 0;
    }
    std::tm tm{};
    tm.tm_year = d->year - 1900;
    tm.tm_mon = d->month - 1;
    tm.tm_mday = d->day;
    tm.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&tm);
    if (midnight == static_cast<std::time_t>(-1)) {
        return 0;
    }
    // At noon, today's date gives 0.5 and tomorrow's -0.5, and both truncate to 0.
    return static_cast<int>(std::difftime(now, midnight) / 86400.0);
}

int calcdaysago(const std::string& date) {
    return calcdaysago(date, kwClock::now());
}

std::string daysagostring(int days, std::time_t now) {
    const std::time_t then = now - static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    localtime_r(&then, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%F", &tm);
    return buf;
}

std::string daysagostring(int days) {
    return daysagostring(days, kwClock::now());
}
