#pragma once

// What an invoice must state beyond the first tables, each kept in a table of its own so the
// first tables stay as they are: the KSeF kind of each VAT rate and an exempt rate's legal
// basis, whether a contractor is a private person and its country, the goods of annex 15 (and
// the lines that sold them), and the cash method of the company. With them the rules these
// facts decide: the buyer's tax id as KSeF writes it and when split payment applies.

#include <optional>
#include <string>
#include <vector>

class Database;
class pozfaklist;

// The tables with the triggers that drop a deleted row's facts: a schema step (schemasteps.h).
const char* sql_invoice_truth();

// ---- VAT rates

// A kind of rate for KSeF: its code (kept in the table) and its name in "Stawki VAT".
struct RateKindDef {
    const char* code;
    const char* label;
};
// Every kind, in the order of the menu: "23/22", "8/7", "5", "4/3", "0 KR", "0 WDT", "0 EX",
// "zw", "np I", "np II", "oo".
const std::vector<RateKindDef>& rateKinds();
// The name of a kind; "" for a code that is none.
std::string rateKindLabel(const std::string& code);
// The kind a rate has until one is chosen, as the e-invoice has always read it: a name
// beginning with "zw" is exempt, else the percentage 23 or 22, 8 or 7, 5, 4 or 3, 0 (domestic);
// "" for any other percentage (no kind: KSeF has no such rate).
std::string inferredRateKind(const std::string& name, const std::string& percentage);
// Whether a rate of this percentage can be of the kind: the four kinds of a percentage need
// one of theirs, the others 0 %.
bool rateKindFits(const std::string& kind, const std::string& percentage);
// The code P_12 of a line at a rate of this kind and percentage ("23", "22", "0 WDT", "zw" …);
// "" when the kind does not fit the percentage.
std::string ksefRateCode(const std::string& kind, const std::string& percentage);
// The kind of the rate vatid: the one chosen in "Stawki VAT", else the inferred one ("" for a
// rate that does not exist or has none).
std::string rateKind(Database& db, int vatid);
// The legal basis of an exempt rate: the one kept with the rate, else the basis the program
// kept for all exempt rates before each rate had its own (ksef_ustawienia
// "podstawa_zwolnienia"); "" when there is none.
std::string rateBasis(Database& db, int vatid);
// Keeps the kind and basis of the rate (the basis only for an exempt kind).
int setRateKind(Database& db, int vatid, const std::string& kind, const std::string& basis,
                std::string* err = nullptr);
// Which element carries an exemption's basis: P_19B for a provision of the VAT directive,
// P_19A for one of the act ("ustawa"), P_19C for any other basis.
std::string exemptBasisElement(const std::string& basis);

// ---- buyers

struct BuyerFacts {
    bool found = false; // a row is kept; else the defaults
    bool prywatna = false;
    std::string kraj = "PL";
};
BuyerFacts buyerFacts(Database& db, int firmaid);
// The contractor of this name (as an invoice keeps its buyer); the defaults when none.
BuyerFacts buyerFactsByName(Database& db, const std::string& nazwa);
bool buyerIsPrivate(Database& db, int firmaid);
std::string buyerCountry(Database& db, int firmaid);
int setBuyerFacts(Database& db, int firmaid, bool prywatna, const std::string& kraj,
                  std::string* err = nullptr);
// A country code as kept: two capital letters ("de " -> "DE"); "" when it is not two letters.
std::string countryCode(const std::string& typed);
// Whether the country (ISO code) is a member state of the EU other than Poland.
bool euCountry(const std::string& country);

// The buyer's tax id as the e-invoice writes it.
enum class BuyerIdKind {
    None,  // BrakID: a private person, or nothing typed
    Nip,   // a Polish NIP: NIP
    EuVat, // KodUE + NrVatUE
    Other, // KodKraju + NrID
};
struct BuyerTaxId {
    BuyerIdKind kind = BuyerIdKind::None;
    std::string code;   // KodUE (Greece EL, Northern Ireland XI) or KodKraju; "" for None/Nip
    std::string number; // the ten digits of a NIP, the number after the prefix, the other id
};
// What was typed in "NIP" for a buyer of that country. A private buyer has none. A number with
// the two-letter prefix of a member state ("DE 123 456 789", "ATU12345678") is an EU VAT
// number of that state; a Polish buyer's NIP is its ten digits ("PL" allowed); without a prefix
// a buyer of a member state gets its country's prefix, a buyer from elsewhere an id of its
// country as typed.
BuyerTaxId buyerTaxId(const std::string& typed, const std::string& country, bool prywatna);

// ---- annex 15 and split payment

bool productAnnex15(Database& db, int towarid);
// The mark of the goods of this name in the register, which a line of that name copies.
bool productAnnex15ByName(Database& db, const std::string& nazwa);
int setProductAnnex15(Database& db, int towarid, bool marked, std::string* err = nullptr);
// Whether any line of the list carries the mark.
bool anyAnnex15Line(const pozfaklist& lines);
// Split payment ("mechanizm podzielonej płatności") is due when the invoice's gross total is
// 15 000,00 zł or more, the buyer has a Polish NIP and a line sells goods of annex 15. A gross
// that is not an amount never makes it due.
bool splitPaymentApplies(const std::string& gross, const BuyerTaxId& buyer, bool annex15Line);

// ---- the company

// "metoda kasowa": the company accounts VAT when paid.
bool cashMethod(Database& db);
int setCashMethod(Database& db, bool on, std::string* err = nullptr);
