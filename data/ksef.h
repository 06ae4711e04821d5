#pragma once

// What the program keeps about an invoice sent to KSeF, the national e-invoicing system: the
// tax number checks, the form of the number KSeF gives an invoice, the verification link of
// its QR code, and the two tables (settings, and per invoice its KSeF number with the file
// that was written for it).

#include <string>

class Database;

// The ten digits of a NIP typed as "778-140-25-69", "778 140 25 69" or "PL7781402569"; "" when
// what is left is not ten digits.
std::string nipDigits(const std::string& typed);
// Nothing but blanks: no number was typed, so there is no checksum to question.
bool blank(const std::string& text);
// A NIP of the tax office's form: ten digits, not starting with 0, its checksum right (weights
// 6 5 7 2 3 4 5 6 7, the sum modulo 11 is the last digit; a remainder of 10 is never valid).
bool nipValid(const std::string& typed);

enum class KsefNumberCheck {
    Ok,
    BadForm,  // not NIP-YYYYMMDD-12 hexadecimal digits-2 check characters
    OtherNip, // the number was given to another seller
    BadCheck, // the two check characters do not fit the rest: a typing or copying error
};
// The two check characters of a KSeF number: CRC-8 (polynomial 0x07, initial value 0) of its
// first 32 characters, written as two hexadecimal digits. Letters count as capitals.
bool ksefNumberCrcValid(const std::string& number);
// A KSeF number such as "5265877635-20250826-0100001AF629-AF", against the seller's NIP.
KsefNumberCheck checkKsefNumber(const std::string& number, const std::string& sellerNip);

// Where invoices go: the three public environments of KSeF, or an address of the user's own
// (a test server) with its CA file. Kept in the settings under "srodowisko".
enum class KsefEnvironment { Production, Demo, Test, Custom };
// The setting's text of an environment and back; a missing or unknown text is Production.
std::string ksefEnvironmentKey(KsefEnvironment env);
KsefEnvironment ksefEnvironmentFromKey(const std::string& key);
// The Polish name shown for it: "Produkcyjne", "Przedprodukcyjne (Demo)", "Testowe",
// "Własny adres".
std::string ksefEnvironmentName(KsefEnvironment env);
// The host of the verification links: qr.ksef.mf.gov.pl, qr-demo..., qr-test...; an own
// address is a test server, so its invoices verify against the test host.
std::string ksefQrHost(KsefEnvironment env);
// The environment chosen in the settings of this file.
KsefEnvironment ksefEnvironment(Database& db);

// The verification link "KOD I": https:// + the environment's QR host + /invoice/ + the
// seller's NIP + "/" + the issue date (YYYY-MM-DD) written DD-MM-YYYY + "/" + the Base64URL
// SHA-256 of the file.
std::string ksefVerifyLink(const std::string& sellerNip, const std::string& issueDate,
                           const std::string& fileHash,
                           const std::string& qrHost = "qr.ksef.mf.gov.pl");

// The tables, with IF NOT EXISTS: the second schema step (schemasteps.h).
const char* sql_ksef();
// The tables of sending to KSeF (what is on its way and what came back), IF NOT EXISTS.
const char* sql_ksef_send();
// The stan of an invoice whose request left and whose answer has not been settled: KSeF may
// be numbering it, so it is neither changed nor deleted meanwhile.
extern const char* const kKsefSendInProgress;
// The other states of a document in KSeF as the windows name them: not sent yet (no row),
// accepted (with its number) and refused (with the reason).
extern const char* const kKsefSendToSend;
extern const char* const kKsefSendAccepted;
extern const char* const kKsefSendRejected;

// An invoice's KSeF data: its number (empty until the user pastes it), the Base64URL SHA-256
// of the file last written for it and that file's text.
struct KsefRecord {
    bool found = false;
    std::string numer;
    std::string skrot;
    std::string plik;
};
KsefRecord ksefRecord(Database& db, int invoiceId, std::string* err = nullptr);
// Keeps the file written for an invoice (and its hash); a number already kept stays.
int ksefKeepFile(Database& db, int invoiceId, const std::string& xml, std::string* err = nullptr);
// Sets the number of an invoice that has a kept file.
int ksefSetNumber(Database& db, int invoiceId, const std::string& numer,
                  std::string* err = nullptr);
// Forgets the number, the hash and the file of an invoice.
int ksefForget(Database& db, int invoiceId, std::string* err = nullptr);

// The settings table: one text per key, "" for a key not set.
std::string ksefSetting(Database& db, const std::string& key);
int ksefSetSetting(Database& db, const std::string& key, const std::string& value,
                   std::string* err = nullptr);
