#pragma once

// Purchase invoices: the invoices in which the company is the buyer, fetched from KSeF and
// kept whole. Table `zakup`, one row per KSeF number (unique, so a second fetch never adds a
// row twice). The file is kept byte for byte even when it does not parse or validate; then
// `blad` holds the Polish reason and the list shows it.

#include <string>
#include <vector>

class Database;

// The creation script of the purchase table (a schema step).
const char* sql_purchase();

struct PurchaseRecord {
    int id = -1;
    std::string ksefNumber; // numer_ksef
    std::string number;     // numer: the seller's number of the invoice (P_2)
    std::string sellerName; // sprzedawca
    std::string sellerNip;  // nip
    std::string issueDate;  // data_wystawienia, YYYY-MM-DD
    std::string net;        // netto, two decimals
    std::string vat;        // vat
    std::string gross;      // brutto
    std::string currency;   // waluta
    std::string kind;       // rodzaj: VAT, KOR, ZAL, ROZ, UPR, KOR_ZAL, KOR_ROZ
    std::string fetched;    // pobrano: the local date and time of the fetch
    std::string stored;     // data_zapisu: KSeF's permanent storage date (the fetch's mark)
    std::string hash;       // skrot: Base64 SHA-256 of the file as KSeF states it
    std::string file;       // plik: the XML as KSeF gave it
    std::string dueDate;    // termin, "" when the file gives none
    bool paid = false;      // zaplacono
    std::string paidOn;     // zapl_dnia
    std::string failure;    // blad: why the file did not parse or validate, "" when it did
};

// Whether an invoice of this KSeF number is kept.
bool purchaseKept(Database& db, const std::string& ksefNumber);
// Inserts a new purchase invoice; SQLITE_CONSTRAINT for a number already kept.
int storePurchase(Database& db, const PurchaseRecord& r, std::string* err = nullptr);
// Every kept purchase invoice without its file, newest issue date first.
std::vector<PurchaseRecord> listPurchases(Database& db, std::string* err = nullptr);
// One kept invoice with its file; found == false (id -1) when there is none.
PurchaseRecord purchaseByNumber(Database& db, const std::string& ksefNumber);
// Marks an invoice paid on a date (YYYY-MM-DD), or not paid with an empty date.
int setPurchasePaid(Database& db, const std::string& ksefNumber, const std::string& paidOn,
                    std::string* err = nullptr);
