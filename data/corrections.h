#pragma once

// The tables of correction invoices: a correction's header (korekta), its lines as they were
// and as they are to be (pozycjakor), the buyer as it was and, when corrected, as it is to be
// (nabywcakor), and its KSeF data (korekta_ksef, kept as an invoice's are in ksef_faktura).
// A stored correction is never changed; an invoice that has corrections cannot be deleted.

#include <string>

class Database;
class fakturadat;
class pozfaklist;

// The tables, their indexes and the trigger that keeps a corrected invoice, each with
// IF NOT EXISTS.
const char* sql_corrections();

// The sending of corrections to KSeF (korekta_wysylka, one row per correction as ksef_wysylka
// has per invoice) and the lock of a correction KSeF holds or may be numbering: triggers refuse
// to change or delete it, its lines or its buyer. The ninth schema step, IF NOT EXISTS.
const char* sql_correction_send();

// The gross total of the invoice whose id is the SQL expression invoiceId after all its
// corrections: the invoice's own (grossTotalSql) plus every correction's kept gross difference,
// rounded by DECROUND. For a scalar subquery.
std::string grossAfterCorrectionsSql(const std::string& invoiceId);

// Shown when a store would change what a corrected invoice's corrections were made from.
extern const char* const kCorrectedChangeText;

// For a store of a stored invoice: "" unless it has corrections and the header or the lines
// differ from what is stored in anything but the payment made and the notes; then the refusal
// text (kCorrectedChangeText). Such an invoice is mended by a further correction.
std::string correctedInvoiceChange(Database& db, const fakturadat& header, const pozfaklist& lines);
