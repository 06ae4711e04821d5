#pragma once

// A correction invoice (faktura korygująca) as plain data and its rules. Once an invoice is
// issued (and above all once it is in KSeF) it is mended only by corrections: each states the
// lines as they were (the invoice after every earlier correction, so the corrections of one
// invoice form a chain) and as they are to be, and carries the differences. The corrected
// invoice itself is never changed by a correction.

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "data/ksef.h"
#include "data/pozfak.h"
#include "invoice/checks.h"
#include "invoice/document.h"
#include "invoice/ksefxml.h"

class Database;

namespace invoice {

// FA(3) TypKorekty: in which period the correction takes effect.
enum class CorrectionType {
    InvoicePeriod = 1,    // "w okresie faktury korygowanej"
    CorrectionPeriod = 2, // "w okresie faktury korygującej"
    Other = 3,            // "inna"
};

// A line as it is to be. `before` names the line of the state before that it corrects (its lp,
// from 1), 0 for a line added by the correction; a line taken off (removed) keeps its pair and
// gets the quantity 0 when computed.
struct CorrectionLine {
    int before = 0;
    bool removed = false;
    pozfakdata line; // computed values (cnetto, wnetto, wvat, wbrutto, vatnazwa) filled by compute
};

// The difference of one pair of lines (after minus before): quantity, net, VAT and gross.
// A line added has nothing before (before 0); a line before that no line after corrects has
// nothing after (after 0) and is taken off whole.
struct LineDifference {
    int before = 0; // lp of the line before, 0 for a line added
    int after = 0;  // position among the lines after, from 1
    std::string nazwa;
    std::string ilosc = "0.00", wnetto = "0.00", wvat = "0.00", wbrutto = "0.00";
};

// The difference of the VAT summary for one rate: after minus before.
struct RateDifference {
    int vatid = -1;
    std::string vatnazwa;
    std::string netto = "0.00", vat = "0.00", brutto = "0.00";
};

struct CorrectionDifferences {
    VatSummary before, after;          // the summaries of the two states
    std::vector<LineDifference> lines; // the pairs that differ in anything, in the order after
    std::vector<RateDifference> rates; // the rates whose sums differ, by percentage
    std::string netto = "0.00", vat = "0.00", brutto = "0.00"; // totals after minus before
};

// The corrected invoice as the correction names it (read-only in the form).
struct CorrectedInvoice {
    int id = 0; // faktura.id; 0: none
    std::string numer, data_wystawienia, data_sprzedazy;
    std::string ksefNumer; // "" when it has none in KSeF
};

struct Correction {
    int id = -1; // -1: not stored yet
    CorrectedInvoice invoice;
    std::string numer;
    std::string data_wystawienia;
    std::string data_sprzedazy; // the date the stock moves by; the issue date unless typed
    std::string miejsce_wystawienia, wystawil;
    std::string przyczyna; // "Przyczyna korekty", required
    CorrectionType typ = CorrectionType::InvoicePeriod;
    // The state before: the lines after every earlier correction, with their computed values
    // (lp from 1), and the buyer as the last of them (or the invoice) had it.
    std::vector<pozfakdata> before;
    Party buyerBefore;
    // The state to be.
    std::vector<CorrectionLine> after;
    bool buyerCorrected = false;
    Party buyerAfter;           // only when buyerCorrected
    std::map<int, Rate> rates;  // every rate, by id
    CorrectionDifferences diff; // filled by computeCorrection
};

// What a check of a correction finds, in Polish, for an alert (as the invoice's checks,
// checks.h: a refusal, or a question whose "Tak" goes on).
enum class CorrectionField { Invoice, Numer, DataWystawienia, Przyczyna, Lines, Line, Buyer };
struct CorrectionFinding {
    CorrectionField field;
    int line = 0; // the line after (from 1) for Line
    Verdict verdict = Verdict::Refuse;
    std::string text;
    bool operator==(const CorrectionFinding&) const = default;
};

// The refusal texts.
extern const char* const kCorrectionNotStoredText;
extern const char* const kCorrectionNothingText;
extern const char* const kCorrectionReasonText;
extern const char* const kCorrectionNegativeText;
extern const char* const kCorrectionNipText;

// A new correction of the stored invoice: the state before is the invoice after all its stored
// corrections (their order of storing), the lines after a copy of it, the number the next of
// the correction series on date (YYYY-MM-DD), place and issuer from the settings. An invoice
// not stored gives a correction with invoice.id 0 and *error set.
Correction startCorrection(Database& db, int invoiceId, const std::string& date,
                           std::string* error = nullptr);

// "Koryguj do zera": every line after is the line before with the quantity 0.
void correctToZero(Correction& c);

// Computes the values of the lines after (as the invoice's lines are computed: unit price after
// discount, net, VAT, gross, each rounded by DECROUND) and the differences.
void computeCorrection(Database& db, Correction& c);

// The checks before a store, in order; empty when it may be stored. Refused: an invoice that is
// not stored, an empty number or date, an empty reason, a changed buyer's NIP (a wrong NIP is
// mended by a correction to zero and a new invoice), a quantity after below zero, a correction
// that changes nothing (lines and buyer as before), a number another correction or invoice has,
// a state before that is no longer the invoice's current one.
std::vector<CorrectionFinding> checkCorrection(Database& db, const Correction& c);

// The stock questions (Verdict::Ask) for the goods whose quantity the correction raises beyond the
// stock, unless the correction's sale date lies before the product's last stock change.
std::vector<CorrectionFinding> checkCorrectionStock(Database& db, const Correction& c);

// Stores a new correction (header, lines before and after, buyer correction, its kept
// differences) and moves the stock of the goods by the quantity differences (a return gives
// stock back), all in one transaction. Computes first. SQLITE_OK, or the failure with *error
// set and nothing stored (c.id stays -1). A stored correction is never changed.
int storeCorrection(Database& db, Correction& c, std::string* error = nullptr);

// The number of the next correction issued on date: KOR/N/MM/YYYY, or KOR/N/YYYY with the
// simplified numbering of the settings, N counted over the corrections of the period.
std::string nextCorrectionNumber(Database& db, const std::string& date,
                                 std::string* error = nullptr);

// The corrections of an invoice in their order, with their kept differences.
struct CorrectionSummary {
    int id = 0;
    std::string numer, data_wystawienia, netto, vat, brutto;
};
std::vector<CorrectionSummary> correctionsOf(Database& db, int invoiceId,
                                             std::string* error = nullptr);

// A stored correction as one document for the outputs: the correction itself (computed), the
// corrected invoice gathered (seller, settings, rates, its header and the buyer as issued), the
// correction's KSeF data, and the amount in words of the gross difference (without its sign).
struct CorrectionDocument {
    Correction correction;
    Document invoice;
    KsefData ksef; // the correction's own (number, hash, kept file, verification link)
    std::string amountInWords;
    std::string error; // the first database error met, "" when none
};
CorrectionDocument gatherCorrection(Database& db, int correctionId);

// The FA(3) file of a correction: RodzajFaktury KOR, PrzyczynaKorekty, TypKorekty,
// DaneFaKorygowanej, the lines before (StanPrzed 1) and after, the sums as differences,
// Podmiot2K when the buyer is corrected.
KsefResult ksefCorrectionXml(const CorrectionDocument& doc, const KsefExtras& extras);
// The alert text of its refusal; a line it names is a line after (from 1).
std::string ksefCorrectionRefusalText(const KsefResult& result, const CorrectionDocument& doc);

// The correction's KSeF data, kept as an invoice's are (ksef.h).
KsefRecord ksefCorrectionRecord(Database& db, int correctionId, std::string* err = nullptr);
int ksefCorrectionKeepFile(Database& db, int correctionId, const std::string& xml,
                           std::string* err = nullptr);
int ksefCorrectionSetNumber(Database& db, int correctionId, const std::string& numer,
                            std::string* err = nullptr);

} // namespace invoice
