#pragma once

// The checks before an invoice or one of its lines is stored, as data: in their order, what
// each failing check finds (the field to correct, whether the store is refused or the user is
// asked to go on, the text of the alert). The tab shows them one after the other and stops at
// the first refusal or "Nie"; the steps that compare with the register come after them.

#include <optional>
#include <string>
#include <vector>

class Database;
class fakturadat;
class pozfaklist;
class towardat;

namespace invoice {

// Where the user corrects what a check found. LinesPage: the lines page, no field in it.
enum class Field {
    Numer,
    Miejsce,
    Wystawil,
    DataWystawienia,
    DataSprzedazy,
    Forma,
    Termin,
    LinesPage,
    OAdres,
    ONip,
    ORegon,
    OKonto,
    ONazwa,
    TNazwa,
    TPkwiu,
    TNetto,
    TIlosc,
    TJm,
    TRabat,
};

enum class Verdict {
    Refuse, // alert with "OK"; nothing is stored
    Ask,    // "Tak" goes on to the next check, "Nie" stops
};

struct Finding {
    Field field;
    Verdict verdict;
    std::string text;
    bool operator==(const Finding&) const = default;
};

// The header of the invoice as typed (id -1 for a new one), with or without lines.
std::vector<Finding> checkInvoice(Database& db, const fakturadat& typed, bool hasLines);

// The line in the editor as typed.
struct LineForm {
    std::string nazwa, pkwiu, netto, ilosc, jm;
    int vatid = -1;
    bool edited = false;  // something was typed or picked since the editor was filled
    bool newLine = false; // not one of the invoice's lines being edited
    std::string rabat;    // the discount in per cent
};
// Nothing when the editor is empty and untouched: there is no line to store.
std::vector<Finding> checkLine(Database& db, const LineForm& line, const pozfaklist& lines);

// The stock question for a line of the product stored: none for a service, for a sale dated
// before the last stock change, or when the stock covers the quantity (the quantity this
// invoice already took out of stock, when it is stored, counts as available).
std::optional<Finding> checkStock(Database& db, const towardat& stored, const std::string& saleDate,
                                  const std::string& quantity, int invoiceId);

} // namespace invoice
