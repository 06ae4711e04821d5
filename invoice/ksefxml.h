#pragma once

// The invoice as a structured e-invoice of the national system KSeF: the XML file of the
// structure FA(3), a pure function of the gathered document, written section by section.

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "invoice/document.h"

// What a correction invoice (RodzajFaktury KOR) adds to the file, whose document is then the
// invoice as it is to be (the correction's number and dates, the buyer after, the lines after,
// the gross difference as the amount due). Only the lines that change are written: each line
// before (StanPrzed 1) followed by its line after under the same NrWierszaFa; the sums are the
// differences of those lines.
struct KsefCorrection {
    std::string reason; // PrzyczynaKorekty
    int type = 1;       // TypKorekty
    std::string invoiceNumber, invoiceIssueDate;
    std::string invoiceKsefNumber; // "" when the corrected invoice has none (NrKSeFN)
    std::vector<pozfakdata> before;
    // The lines that change: (lp of the line before or 0, position after from 1 or 0).
    std::vector<std::pair<int, int>> pairs;
    bool buyerCorrected = false; // Podmiot2K holds the buyer before
    invoice::Party buyerBefore;
};

// What the file needs besides the document.
struct KsefExtras {
    std::time_t generatedAt = 0; // DataWytworzeniaFa, written in UTC
    std::string systemInfo;      // the program's name and version
    // The basis of exemption for the exempt rates that have none of their own.
    std::string exemptBasis;
    std::string today; // YYYY-MM-DD; an issue date after it is refused ("" checks nothing)
    const KsefCorrection* correction = nullptr; // a correction invoice, else none
};

enum class KsefRefusal {
    None,
    NoLines,
    SellerNip,
    SellerAddress,
    Rate,      // a rate that has no FA(3) code
    Unit,      // a line without its unit
    IssueDate, // outside the dates the structure accepts
    Amount,    // a line's quantity, price or value that the structure cannot hold
    ExemptBasis,
    Number,       // the invoice number is blanks only
    FutureIssue,  // an issue date later than today
    BuyerVatId,   // an EU VAT number the structure cannot hold
    BuyerOtherId, // another country's tax id longer than the structure holds
};

struct KsefResult {
    std::string xml; // "" when refused
    KsefRefusal refusal = KsefRefusal::None;
    int line = 0; // the line (from 1) a refusal is about
    // The fields whose text was cut to the length of its element, as the user knows them
    // ("„Nazwa” odbiorcy", "„Nazwa” towaru w pozycji 2").
    std::vector<std::string> cut;
};

// The FA(3) code of a rate (P_12) and its group of sums, an index into ksefNetField and
// ksefVatField: 0 P_13_1 (23/22 %), 1 P_13_2 (8/7 %), 2 P_13_3 (5 %), 3 P_13_4 (4/3 %),
// 4 P_13_6_1 (0 % domestic), 5 P_13_6_2 (0 % WDT), 6 P_13_6_3 (0 % export), 7 P_13_7 (exempt),
// 8 P_13_8 (np I), 9 P_13_9 (np II), 10 P_13_10 (reverse charge); group -1 when it has none.
struct KsefRate {
    std::string code;
    int group = -1;
};
constexpr int kKsefGroups = 11;
// The element of the net sum of a group, and of its VAT ("" for the groups without VAT).
const char* ksefNetField(int group);
const char* ksefVatField(int group);
// A rate without a chosen kind: the kind inferred from its name and percentage.
KsefRate ksefRateOf(const std::string& name, const std::string& percentage);
// The code of a line's rate in the document, by the rate's kind; none when the rate does not
// exist or its kind does not fit its percentage.
KsefRate ksefRateOf(const invoice::Document& doc, int vatid);
// 22, 7 and 3 %: the rates before 2011.
bool ksefOldRate(const KsefRate& rate);

// A money or quantity text as the schema writes it: a point, at most `decimals` places, no
// leading zeros or plus sign; "" when it is not a number.
std::string ksefDecimal(const std::string& text, int decimals);

// A part of the gross paid with no date of payment, which the structure needs.
bool ksefPartWithoutDate(const invoice::Document& doc);

// The file, or the first reason the structure cannot hold the invoice.
KsefResult ksefXml(const invoice::Document& doc, const KsefExtras& extras);

// The alert text of a refusal.
std::string ksefRefusalText(const KsefResult& result, const invoice::Document& doc);
