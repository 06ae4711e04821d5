#pragma once

// Storing an invoice: the stock its lines move, its header and its lines, all or nothing.

#include <string>

class fakturadat;
class pozfaklist;

// In one transaction: moves the stock of the goods on the lines by the difference from what
// was stored for the invoice before (pozfaklist::updateStorage, which reads the stored lines
// and so runs first), inserts or updates the header, and replaces the stored lines. On any
// failure everything is rolled back, a new header is new again (id -1), and *error holds the
// reason. Returns SQLITE_OK or the failing result code.
int storeInvoice(fakturadat& header, pozfaklist& lines, std::string* error = nullptr);
