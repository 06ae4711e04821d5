#pragma once

// The number a new invoice gets: one more than the highest leading number among the invoices
// issued from the first day of the period on, as N/MM/YYYY (the month's count) or, with the
// simplified numbering of the settings, N/YYYY (the year's count).

#include <string>
#include <vector>

class Database;

namespace invoice {

// The leading number of a stored invoice number: its digits before the first '/' or '-',
// after blanks and a '+'; "" when there are none (a number such as "FV/7"). Leading zeros go.
// Kept as digits, so a number of any length is read whole.
std::string leadingNumber(const std::string& stored);

// One more than the highest leading number of stored, as digits ("1" when none has one). Any
// length: after "2147483647" comes "2147483648", after "999…9" a digit more.
std::string nextCount(const std::vector<std::string>& stored);

// The number of an invoice issued on date (YYYY-MM-DD) when the invoices issued from the first
// day of its month (simplified: of its year) on carry the stored numbers.
std::string nextNumberAfter(const std::vector<std::string>& stored, const std::string& date,
                            bool simplified);

// The same in a series of its own whose numbers begin with prefix ("KOR/" for corrections):
// the prefix is taken off the stored numbers before their count is read ("KOR/7/03/2027"
// counts 7) and written before the new number.
std::string nextNumberAfter(const std::vector<std::string>& stored, const std::string& date,
                            bool simplified, const std::string& prefix);

// The first day (YYYY-MM-DD) of the period numbered together: the month of date, or its year
// with the simplified numbering.
std::string numberingPeriodStart(const std::string& date, bool simplified);
// The setting f_numprosta: simplified numbering, counted per year.
bool simplifiedNumbering(Database& db);

// The same read from the database: the setting f_numprosta and the numbers of the invoices
// issued from the period's first day on (later dates too, as a number typed ahead counts).
// A failed read leaves *error set and counts what was read.
std::string nextNumber(Database& db, const std::string& date, std::string* error = nullptr);

} // namespace invoice
