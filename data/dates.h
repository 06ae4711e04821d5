#pragma once

// Reading dates the way a Polish user types them.

#include <ctime>
#include <optional>
#include <string>

struct CivilDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    bool operator==(const CivilDate&) const = default;
};

// True for a day that exists in the calendar (years 1..9999).
bool isRealDate(int year, int month, int day);

// The local date of the given instant.
CivilDate localDate(std::time_t when);

// Free-form date text relative to now: YYYY-MM-DD, DD.MM.YYYY or D.M.YYYY, and the words
// "dziś", "dzisiaj", "wczoraj", "jutro" in any letter case. Surrounding blanks are allowed.
// Nothing for anything else, including days that do not exist.
std::optional<CivilDate> parsedate(const std::string& text, std::time_t now);
std::optional<CivilDate> parsedate(const std::string& text);

// YYYY-MM-DD.
std::string formatDate(const CivilDate& d);
