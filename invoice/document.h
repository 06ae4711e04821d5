#pragma once

// The invoice as plain data: everything an output or a rule needs, gathered from the database
// by one function, so that a series of outputs shows one and the same invoice and no output
// reads the database again for it.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "data/pozfak.h"

class Database;
class fakturadat;
class pozfaklist;

namespace invoice {

// A contractor's fields; the seller is the company of konfiguracja laid out the same way
// (its symbol is empty).
struct Party {
    std::string nazwa, symbol, adres, kod, miejscowosc, telefon, email, nip, regon, bank, konto;
    // The buyer's facts kept beside its contractor (the seller is Polish and a company).
    bool prywatna = false;
    std::string kraj = "PL";
};

// The header of faktura without the buyer.
struct Header {
    std::string nazwa, uwagi, miejsce_wystawienia, wystawil, data_wystawienia, data_sprzedazy;
    std::string srodek_transportu, sposob_zaplaty, termin_zaplaty, zapl_kwota, zapl_dnia;
};

// A row of stawka_vat: its name, its percentage as stored, and the value the engine orders the
// percentage by (stawka+0; a NULL percentage comes before every number).
struct Rate {
    std::string nazwa;
    std::string stawka;
    bool noPercentage = false;
    double order = 0;
    std::string kind;  // its kind for KSeF (invoicefacts.h), "" when it has none
    std::string basis; // an exempt rate's legal basis
};

// Net, rate name, VAT, gross: one row of the VAT summary; the totals row has "" as its name.
using SummaryRow = std::array<std::string, 4>;

struct VatSummary {
    std::vector<SummaryRow> rows; // per rate, by percentage
    SummaryRow totals{"0.00", "", "0.00", "0.00"};
};

// What is kept about the invoice in ksef_faktura: the number KSeF gave it, the Base64URL
// SHA-256 of the file last written and that file; the verification link when it has both a
// number and a hash.
struct KsefData {
    bool found = false;
    std::string numer, skrot, plik, link;
};

// The output settings of konfiguracja read with the seller, and the kept basis of exemption.
struct OutputSettings {
    int copyKind = 0; // p_typ
    std::string writePath;
    int textCols = 0;
    int textEol = 0;
    std::string htmlTemplate;
    std::string exemptBasis;
    bool cashMethod = false; // "metoda kasowa"
};

struct Document {
    int id = 0; // 0: no invoice
    Header header;
    Party buyer;
    Party seller;
    // In their order, with their computed values (DECROUND text); lp is the position from 1.
    std::vector<pozfakdata> lines;
    std::map<int, Rate> rates; // every rate, by id
    VatSummary summary;
    std::string amountDue = "0.00"; // the gross total
    std::string amountInWords;
    KsefData ksef;
    OutputSettings settings;
    std::string error; // the first database error met while gathering, "" when none
};

// Reads the invoice, its lines, the rates, the company and its KSeF data in one read
// transaction and computes the summary and the amount due. An id below 1 gives an empty
// document (id 0) with the company and settings.
Document gather(Database& db, int invoiceId);

// The invoice as it stands in the form: header, buyer and lines from the records being edited.
// Nothing computed beyond what the records hold.
Document fromRecords(const fakturadat& header, const pozfaklist& lines);

} // namespace invoice
