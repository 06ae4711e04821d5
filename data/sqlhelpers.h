#pragma once

// The query helpers every tab and window uses. Errors of the statements go to *error when
// given (the caller's dbErrMsg) and are never shown.

#include <string>

class Database;

// The first value of the first result row; "" when there is no row, for NULL, and when the
// statement fails.
std::string execSQL(Database& db, const std::string& sql, std::string* error = nullptr);

// Typed text as a non-negative decimal with two places ("12,5" -> "12.50", "" -> "0.00"),
// or "" when it is not a plain number (no query runs then).
std::string validateDecimal(Database& db, const std::string& text, std::string* error = nullptr);

// A date as YYYY-MM-DD, never empty: what the user typed (see parsedate), else today.
std::string validateDate(Database& db, const std::string& text, std::string* error = nullptr);

// True when the text, commas already turned into points, is a plain decimal number: an
// optional sign, digits with at most one point and at least one digit, then only blanks.
bool isPlainDecimal(const std::string& text);
