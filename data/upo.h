#pragma once

// The official receipt KSeF gives for the files it accepted (UPO, "urzędowe poświadczenie
// odbioru"): per file the seller's NIP, the KSeF number, the invoice number and the SHA-256 of
// the file as received. Reading it lets the user take the number over without retyping it, and
// tells whether the receipt is for the very file the program kept.

#include <string>
#include <vector>

class Database;

struct UpoDocument {
    std::string sellerNip;     // NipSprzedawcy
    std::string ksefNumber;    // NumerKSeFDokumentu
    std::string invoiceNumber; // NumerFaktury
    std::string issueDate;     // DataWystawieniaFaktury
    std::string hash;          // SkrotDokumentu, Base64 of the SHA-256, as the receipt has it
};

struct Upo {
    bool ok = false;
    std::string error; // why the text is not a receipt, in Polish
    std::vector<UpoDocument> documents;
};

// Reads a receipt of the schema http://upo.schematy.mf.gov.pl/KSeF/v4-3 (any prefix, a signature
// or other elements beside the documents are passed over).
Upo parseUpo(const std::string& xml);

// A Base64 digest in the URL alphabet without padding, as the kept files' hashes are written
// ("+/" become "-_", "=" dropped); other text comes back unchanged.
std::string base64ToBase64url(const std::string& base64);

enum class UpoMatch {
    Found,
    NotThisFile, // no document of the receipt has the kept file's hash
    Ambiguous,   // several documents with that hash and different KSeF numbers
};
struct UpoMatchResult {
    UpoMatch match = UpoMatch::NotThisFile;
    UpoDocument document;
};
// The document of the receipt that is the kept file: its hash equals keptHash (Base64URL, as
// ksef_faktura keeps it). Of several with that hash, those of the invoice's number count.
UpoMatchResult upoDocumentFor(const Upo& upo, const std::string& keptHash,
                              const std::string& invoiceNumber);
// The same against the file kept for the invoice (ksef_faktura); NotThisFile when none is kept.
UpoMatchResult upoForInvoice(Database& db, int invoiceId, const Upo& upo,
                             const std::string& invoiceNumber);
