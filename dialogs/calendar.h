#pragma once

// Calendar arithmetic of the date picker. Months count from 1.

#include <string>

// Years below 100 count as 1900 + year.
bool isLeap(int year);
// 28 to 31; 0 for a month outside 1..12.
int daysinmonth(int year, int month);
// 0 (Sunday) to 6 (Saturday), for years from 1 on.
int getdayofweek(int year, int month, int day);
// YYYY-MM-DD.
std::string makeDateString(int year, int month, int day);
