#pragma once

// The query helpers every tab and window uses. Errors of the statements go to *error when
// given (the caller's dbErrMsg) and are never shown.

#include <initializer_list>
#include <optional>
#include <string>

#include "data/database.h"

// The first value of the first result row; "" when there is no row, for NULL, and when the
// statement fails. One statement; values are bound to ?1, ?2 ...
std::string execSQL(Database& db, const std::string& sql, std::string* error = nullptr);
std::string execSQL(Database& db, const std::string& sql, const SqlParams& params,
                    std::string* error = nullptr);

// Typed text as a non-negative decimal with two places ("12,5" -> "12.50", "" -> "0.00",
// "1 234,50" -> "1234.50"), or "" when it is not a plain number (no query runs then).
std::string validateDecimal(Database& db, const std::string& text, std::string* error = nullptr);
// What validateDecimal would do with typed text, for a field whose value must not change on
// the way: a negative number loses its sign there and a long one goes through floating point.
enum class DecimalInput {
    Ok,        // a number of at most 12 integer digits, not below zero (empty reads as 0)
    NotNumber, // validateDecimal refuses it
    Negative,  // a minus sign before a number other than zero
    TooLong,   // more than 12 digits before the point
};
DecimalInput checkDecimalInput(const std::string& text);

// The same as a value for arithmetic; nothing when the text is not a number.
std::optional<Decimal> validDecimal(Database& db, const std::string& text,
                                    std::string* error = nullptr);

// The first cell of an arithmetic statement over the operands, bound to ?1, ?2 ... in order;
// "" when an operand is missing (not a number), as a statement it made invalid would give.
std::string calcSQL(Database& db, const std::string& sql,
                    std::initializer_list<std::optional<Decimal>> operands,
                    std::string* error = nullptr);

// A date as YYYY-MM-DD, never empty: what the user typed (see parsedate), else today.
std::string validateDate(Database& db, const std::string& text, std::string* error = nullptr);

// True when the text, commas already turned into points, is a plain decimal number: an
// optional sign, digits with at most one point and at least one digit, then only blanks.
bool isPlainDecimal(const std::string& text);

// The text without the blanks and tabs it begins with. The engine reads " 10.00" as 10; a
// number kept that way (written by another program) reads so here too.
std::string withoutLeadingBlanks(const std::string& text);

// The text with the blanks between digit groups taken out ("1 234.50" -> "1234.50"): groups
// of three digits after a first one of one to three, each after a single blank, no-break
// space or narrow no-break space, before any point. Other text comes back unchanged.
std::string withoutDigitGroups(const std::string& text);
