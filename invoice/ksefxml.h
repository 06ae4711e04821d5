#pragma once

// The invoice as a structured e-invoice of the national system KSeF: the XML file of the
// structure FA(3), a pure function of the gathered document, written section by section.

#include <ctime>
#include <string>

#include "invoice/document.h"

// What the file needs besides the document.
struct KsefExtras {
    std::time_t generatedAt = 0; // DataWytworzeniaFa, written in UTC
    std::string systemInfo;      // the program's name and version
    std::string exemptBasis;     // P_19A, for an invoice with an exempt line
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
};

struct KsefResult {
    std::string xml; // "" when refused
    KsefRefusal refusal = KsefRefusal::None;
    int line = 0; // the line (from 1) a refusal is about
};

// The FA(3) code of a rate (P_12) and its group of sums: 0 P_13_1, 1 P_13_2, 2 P_13_3,
// 3 P_13_4, 4 P_13_6_1 (0 % domestic), 5 P_13_7 (exempt); group -1 when it has none.
struct KsefRate {
    std::string code;
    int group = -1;
};
KsefRate ksefRateOf(const std::string& name, const std::string& percentage);
// The code of a line's rate in the document; none when the rate does not exist.
KsefRate ksefRateOf(const invoice::Document& doc, int vatid);
// 22, 7 and 3 %: the rates before 2011.
bool ksefOldRate(const KsefRate& rate);

// A money or quantity text as the schema writes it: a point, at most `decimals` places, no
// leading zeros or plus sign; "" when it is not a number.
std::string ksefDecimal(const std::string& text, int decimals);

// The file, or the first reason the structure cannot hold the invoice.
KsefResult ksefXml(const invoice::Document& doc, const KsefExtras& extras);

// The alert text of a refusal.
std::string ksefRefusalText(const KsefResult& result, const invoice::Document& doc);
