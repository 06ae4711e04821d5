#pragma once

// Storing an invoice: the stock its lines move, its header, its lines, its kept gross total and
// what changes in its KSeF data, all or nothing.

#include <string>

class fakturadat;
class pozfaklist;

// What a store does to the invoice's KSeF data (ksef.h): nothing, drop the kept file with its
// hash and number (the file no longer describes the invoice), or set the number KSeF gave the
// kept file.
struct KsefChange {
    enum class Kind { Keep, Forget, SetNumber };
    Kind kind = Kind::Keep;
    std::string number; // for SetNumber
};

// In one transaction: moves the stock of the goods on the lines by the difference from what
// was stored for the invoice before (pozfaklist::updateStorage, which reads the stored lines
// and so runs first), inserts or updates the header, replaces the stored lines, keeps the
// gross total and makes the KSeF change. On any failure everything is rolled back, a new
// header is new again (id -1), and *error holds the reason. An invoice that has corrections
// stores only a changed payment or notes (else SQLITE_CONSTRAINT, corrections.h). Returns
// SQLITE_OK or the failing result code.
int storeInvoice(fakturadat& header, pozfaklist& lines, std::string* error = nullptr,
                 const KsefChange& ksef = {});
