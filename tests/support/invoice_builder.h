#pragma once

// Invoices for the tests, stored the way the program stores them: through storeInvoice (stock,
// header, lines and kept gross total in one transaction).

#include <string>
#include <vector>

#include "data/records.h"

class Database;

namespace kwitotest {

// One line of an invoice as typed on the lines page.
struct LineSpec {
    std::string nazwa, pkwiu, ilosc, jm, netto, rabat;
    int vatid;
};

// Stores the header (as a new invoice) and its lines on db; returns the invoice's id, and
// fails the test when the store is refused.
int storeTestInvoice(Database& db, fakturadat& header, const std::vector<LineSpec>& lines);

} // namespace kwitotest
