/*
 * Turns typed Polish date text into a CivilDate and back into ISO text. The two-argument parsedate
 * trims blanks, tries the day words, which count from the local date of now, then the two numeric
 * layouts, and lets isRealDate have the last word on typed numbers. The one-argument form takes
 * now from the program's clock. Nothing is kept between calls, but results depend on the process
 * time zone.
 */
#include "data/dates.h"

#include <cstdio>
#include <vector>

#include "data/clock.h"

namespace {

// A plain ASCII range, so the bytes of UTF-8 letters never count as digits, whatever the locale.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Splits "2006-03-15" or "15.03.2006" into its numbers; every part must be digits only.
bool splitNumbers(const std::string& text, char sep, std::vector<std::string>* parts) {
    // The parts gathered before a foreign character stay in the vector when false is returned, so
    // each attempt has to start from an empty one.
    parts->clear();
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            parts->push_back(cur);
            cur.clear();
        } else if (isDigit(c)) {
            cur += c;
        } else {
            return false;
        }
    }
    // The last part has no separator after it. A trailing separator therefore gives an empty part:
    // "1.2." splits into "1", "2" and "", which callers must check for.
    parts->push_back(cur);
    return true;
}

// No overflow check: parsedate passes at most four digits.
int number(const std::string& digits) {
    int v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
    }
    return v;
}

// Lower case for ASCII and for the only non-ASCII letter the date words use (Ś -> ś).
std::string lowerWord(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
        } else if (c == '\xC5' && i + 1 < s.size() && s[i + 1] == '\x9A') {
            out += "\xC5\x9B";
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

CivilDate shiftDays(const CivilDate& d, int days) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    // The day may leave the month here; mktime normalises it. 1 March 2006 minus one day is day 0
    // of March, which comes back as 28 February.
    tm.tm_mday = d.day + days;
    tm.tm_hour = 12; // midday: a daylight-saving change cannot move the date
    tm.tm_isdst = -1;
    std::mktime(&tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

} // namespace

bool isRealDate(int year, int month, int day) {
    // The month has to be checked before it indexes the table of lengths.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int len = lengths[month - 1];
    // 2000 is a leap year by the 400 rule, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && leap) {
        len = 29;
    }
    return day <= len;
}

CivilDate localDate(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::optional<CivilDate> parsedate(const std::string& input, std::time_t now) {
    std::size_t b = 0;
    std::size_t e = input.size();
    while (b < e && isBlank(input[b])) {
        ++b;
    }
    while (e > b && isBlank(input[e - 1])) {
        --e;
    }
    const std::string text = input.substr(b, e - b);

    const std::string word = lowerWord(text);
    if (word == "dzi\xC5\x9B" || word == "dzisiaj") {
        return localDate(now);
    }
    if (word == "wczoraj") {
        return shiftDays(localDate(now), -1);
    }
    if (word == "jutro") {
        return shiftDays(localDate(now), 1);
    }

    std::vector<std::string> p;
    CivilDate d;
    // The sizes tell the layouts apart: the year needs exactly four digits, month and day one or
    // two, so "06-03-15" is refused.
    if (splitNumbers(text, '-', &p) && p.size() == 3 && p[0].size() == 4 && !p[1].empty() &&
        p[1].size() <= 2 && !p[2].empty() && p[2].size() <= 2) {
        d = {number(p[0]), number(p[1]), number(p[2])};
    } else if (splitNumbers(text, '.', &p) && p.size() == 3 && !p[0].empty() && p[0].size() <= 2 &&
               !p[1].empty() && p[1].size() <= 2 && p[2].size() == 4) {
        d = {number(p[2]), number(p[1]), number(p[0])};
    } else {
        return std::nullopt;
    }
    if (!isRealDate(d.year, d.month, d.day)) {
        return std::nullopt;
    }
    return d;
}

std::optional<CivilDate> parsedate(const std::string& text) {
    return parsedate(text, kwClock::now());
}

std::string formatDate(const CivilDate& d) {
    char buf[40];
    // Three ints of at most 11 characters, two dashes and the end mark need 36 bytes, so even an
    // unchecked date fits.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}
