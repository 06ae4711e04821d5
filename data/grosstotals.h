#pragma once

// Every invoice's gross total, kept in the file (table faktura_brutto) so that a list of
// thousands of invoices does not compute each one line by line again. A total is written when
// the invoice is stored; triggers drop it whenever its lines or any VAT rate change, and what
// is missing is computed from the lines, so a total read is always what the lines give.

#include <string>

class Database;

// The statement (for a scalar subquery) of the gross total of the invoice whose id is the SQL
// expression invoiceId: the kept total, or, when there is none, the total of the lines.
std::string grossTotalSql(const std::string& invoiceId);

// The gross total from the lines: net price after discount, times quantity, plus VAT, each
// step rounded by DECROUND, then summed and rounded. 0.00 for an invoice without lines.
std::string computedGrossSql(const std::string& invoiceId);

// Keeps the total of one invoice, after its lines were written. SQLITE_OK or the failure.
int keepGrossTotal(Database& db, int invoiceId, std::string* error = nullptr);

// Computes the totals the file does not keep yet (a file from before, a changed rate).
int fillGrossTotals(Database& db, std::string* error = nullptr);
