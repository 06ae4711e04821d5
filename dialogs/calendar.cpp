/*
 * Answers questions about leap years, month lengths and weekdays by Gregorian rules and two fixed
 * tables, and writes dates as text.
 */
#include "dialogs/calendar.h"

#include <cstdio>

namespace {
constexpr int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Days before each month in a common year; getdayofweek adds the leap day itself.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
} // namespace

bool isLeap(int year) {
    if (year < 100) {
        year += 1900;
    }
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysinmonth(int year, int month) {
    if (month < 1 || month > 12) {
        return 0;
    }
    if (month == 2 && isLeap(year)) {
        return 29;
    }
    return kDaysIn[month - 1];
}

int getdayofweek(int year, int month, int day) {
    if (month < 1 || month > 12) {
        return 0;
    }
    long p = year - 1;
    long n = 365 * p + p / 4 - p / 100 + p / 400 + kDaysBefore[month - 1] + day;
    // For 2024-03-01 n is 738945, and 738946 with the leap day; 738946 % 7 is 5, a Friday.
    if (isLeap(year) && month > 2) {
        ++n;
    }
    // Day 1 of year 1 was a Monday; keep the result in 0..6 for any input.
    long r = n % 7;
    return static_cast<int>(r < 0 ? r + 7 : r);
}

std::string makeDateString(int year, int month, int day) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04i-%02i-%02i", year, month, day);
    return buf;
}
