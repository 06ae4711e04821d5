#pragma once

// The readable view of a purchase invoice, built from its FA(3) file: the parties, the lines
// (for a correction those before and after it), the VAT summary, the payment with its due
// dates, the annotations and the notes; currency with the exchange rate, advance and
// settlement. Widget-free: the window shows it and the printing lays it out.

#include <string>
#include <vector>

namespace ksef {

struct ViewParty {
    std::string name;
    std::string nip; // or the EU VAT number or another identifier, with its country
    std::string address;
    std::string contact; // e-mail and telephone
};

struct ViewLine {
    std::string number; // NrWierszaFa
    std::string name;
    std::string unit;
    std::string quantity;
    std::string unitPrice; // net (P_9A) or gross (P_9B)
    std::string net;       // P_11 (or the gross P_11A)
    std::string rate;      // "23%", "zw", "np" …
    std::string exchangeRate;
    bool before = false; // a line as it stood before the correction
};

struct ViewVatRow {
    std::string rate;
    std::string net;
    std::string vat;
    std::string vatPln; // in złoty, for an invoice in another currency
};

struct PurchaseView {
    bool ok = false;
    std::string reason; // why there is no view
    std::string kind;   // VAT, KOR …
    std::string title;  // "Faktura VAT", "Faktura korygująca" …
    std::string number;
    std::string issueDate;
    std::string issuePlace;
    std::string saleDate; // P_6 or the period of the invoice
    ViewParty seller;
    ViewParty buyer;
    std::string currency;
    std::string exchangeRate; // the invoice's own (KursWalutyZ), or "" when per line
    std::vector<ViewLine> lines;
    std::vector<ViewLine> orderLines; // what an advance invoice is paid for (Zamowienie)
    std::vector<ViewVatRow> vat;
    std::string gross;    // P_15
    std::string toSettle; // the settlement's amount due (Rozliczenie/DoZaplaty)
    // Payment
    std::string paymentForm;
    std::vector<std::string> dueDates;
    std::vector<std::string> accounts;
    std::string paidOn; // "" when not stated paid
    // Correction
    std::string correctionReason;
    std::vector<std::string> corrected; // "number of date (KSeF number)"
    // Advance invoices settled by this one
    std::vector<std::string> advances;
    std::vector<std::string> annotations;
    std::vector<std::string> notes; // additional descriptions and the footer
};

PurchaseView readPurchaseView(const std::string& xml);

// The Polish name of an invoice kind (RodzajFaktury).
std::string kindTitle(const std::string& kind);

} // namespace ksef
