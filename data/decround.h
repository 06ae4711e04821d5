#pragma once

// DECROUND, the program's rounding of decimal text to two places, and the SUM it relies on.

#include <string>
#include <string_view>

struct sqlite3;

// Rounds decimal text on its digits: only the third decimal decides, further digits and
// points are ignored, the integer part keeps every digit. "2.675" -> "2.68", "" -> "0.00".
std::string decround(std::string_view text);
// DECROUND of a REAL value, as the SQL function rounds one: written in 15 significant digits
// first (the engine's own formatting), then rounded on its digits.
std::string decroundReal(double value);

// Writes a number given in exponent notation as plain decimal text ("5.5e-3" -> "0.0055").
// Text that is not a number in exponent notation comes back unchanged.
std::string expandExponent(std::string_view text);

// Registers DECROUND(x) on the connection: NULL gives NULL, REAL arguments are first written
// in 15 significant digits, the result is text. Also KWDECIMAL(x): 1 when x is decimal text
// that Decimal::zeroIfEmpty accepts (NULL as empty), else 0.
int registerDecround(sqlite3* db);

// Replaces the engine's SUM(x) by one that gives 0 over no rows (the engine gives NULL), so
// DECROUND(SUM(...)) of nothing is 0.00. Otherwise it sums as the engine does.
int registerSum(sqlite3* db);
