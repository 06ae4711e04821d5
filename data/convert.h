#pragma once

// Reading integers from text and counting days, as used all over the program.

#include <ctime>
#include <string>

// The base-10 value of the leading integer part (leading white space and a sign allowed);
// 0 for a null pointer or text that does not start with a number. Clamped to the int range.
int toint(const char* text);
int toint(const std::string& text);

// Whole days from local midnight of the given date to now, truncated toward zero; a future
// date gives 0 or less. Text that is not a date gives 0.
int calcdaysago(const std::string& date);
int calcdaysago(const std::string& date, std::time_t now);

// The local date days × 86400 seconds before now, as YYYY-MM-DD.
std::string daysagostring(int days);
std::string daysagostring(int days, std::time_t now);
