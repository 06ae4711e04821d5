#pragma once

// A realistic database of a small shop, written through the data layer's own functions and
// the same for the same seed: contractors, goods with rates and stock, invoices on every
// working day with 1-10 lines, payments in full, in part or not at all.

#include <string>

class Database;

namespace kwgen {

struct Options {
    unsigned seed = 1;
    int firstYear = 2017;
    int months = 120;        // from January of firstYear on
    int invoicesPerDay = 20; // on average, Monday to Friday
    int contractors = 400;
    int goods = 300;
    std::string startStock = "100000";
};

struct Summary {
    int contractors = 0;
    int goods = 0;
    int invoices = 0;
    int lines = 0;
    std::string lastDay; // the date of the last invoice
};

// Fills a database that holds the schema and nothing else of its own yet. Months are wrapped
// in one transaction each, so a big file is written in minutes, not hours. Returns SQLITE_OK
// or the first failing result code with the reason in *error.
int generate(Database& db, const Options& options, Summary* summary = nullptr,
             std::string* error = nullptr);

} // namespace kwgen
