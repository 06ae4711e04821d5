/*
 * Checks Polish tax numbers and the numbers KSeF assigns, builds the verification link, and reads
 * and writes the settings and the kept invoice files. Checksum, seller comparison and link all
 * take a NIP through nipDigits, so they agree on how a typed number is read. For an invoice the
 * order of calls matters: ksefKeepFile creates the row with the file and its hash, and only then
 * can ksefSetNumber add the number. The environment is stored as a text key; ksefEnvironment turns
 * it back into a value from which ksefQrHost picks the link's host.
 */
#include "data/ksef.h"

#include <cstdint>

#include "data/database.h"
#include "data/sha256.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Expects the eight characters YYYYMMDD that checkKsefNumber cuts out. The digit loop comes first
// because std::stoi throws on letters, and the month is tested before it indexes days. 20240229
// passes because 2024 is a leap year; 20250229 fails, as 29 > 28.
bool validDate(const std::string& d) {
    for (const char c : d) {
        if (!isDigit(c)) {
            return false;
        }
    }
    const int y = std::stoi(d.substr(0, 4));
    const int m = std::stoi(d.substr(4, 2));
    const int day = std::stoi(d.substr(6, 2));
    if (m < 1 || m > 12 || day < 1) {
        return false;
    }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return day <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool ksefNumberCrcValid(const std::string& number) {
    if (number.size() != 35 || !isHex(number[33]) || !isHex(number[34])) {
        return false;
    }
    // The sum covers characters 0 to 31, the two inner hyphens included; the hyphen at 32 is left
    // out and the check characters stand at 33 and 34.
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        crc ^= static_cast<std::uint8_t>(upper(number[i]));
        for (int bit = 0; bit < 8; ++bit) {
            // When the top bit is set, the shift pushes it out and the polynomial is folded in:
            // 0x80 becomes 0x100, then 0x107, and the cast keeps 0x07.
            crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    // The high half of the byte is written first, so a sum of 0xAF must read "AF" or "af".
    return upper(number[33]) == hex[crc >> 4] && upper(number[34]) == hex[crc & 0x0f];
}

// Returns either exactly ten digits or "", and callers index the result on that promise. The
// checksum is not looked at here; that is nipValid's part.
std::string nipDigits(const std::string& typed) {
    std::string t = typed;
    std::size_t b = t.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return {};
    }
    t.erase(0, b);
    if (t.size() >= 2 && (t[0] == 'P' || t[0] == 'p') && (t[1] == 'L' || t[1] == 'l')) {
        t.erase(0, 2);
    }
    std::string digits;
    for (const char c : t) {
        if (isDigit(c)) {
            digits += c;
        } else if (c != ' ' && c != '-' && c != '\t') {
            // One foreign character rejects the whole text instead of being skipped, so a mistyped
            // letter cannot vanish from the number.
            return {};
        }
    }
    return digits.size() == 10 ? digits : std::string();
}

// Empty text counts as blank too. nipDigits answers "" both for no input and for malformed input;
// this tells the two apart.
bool blank(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

bool nipValid(const std::string& typed) {
    const std::string d = nipDigits(typed);
    // The schema's own pattern: no leading zero, and not both of the next two digits zero.
    if (d.empty() || d[0] == '0' || (d[1] == '0' && d[2] == '0')) {
        return false;
    }
    static const int weights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i) {
        sum += weights[i] * (d[static_cast<std::size_t>(i)] - '0');
    }
    // For 7781402569 the weighted sum is 42+35+56+2+12+0+10+30+42 = 229, and 229 % 11 = 9 equals
    // the last digit.
    const int check = sum % 11;
    return check != 10 && check == d[9] - '0';
}

// The tests run from form to checksum to seller, and the first failure decides the answer. The
// length test must stay first, since the fixed positions after it are read without further bounds
// checks.
KsefNumberCheck checkKsefNumber(const std::string& number, const std::string& sellerNip) {
    // NIP (10) - date (8) - 12 hexadecimal digits - 2 check characters: 35 characters.
    if (number.size() != 35 || number[10] != '-' || number[19] != '-' || number[32] != '-') {
        return KsefNumberCheck::BadForm;
    }
    for (std::size_t i = 0; i < 10; ++i) {
        if (!isDigit(number[i])) {
            return KsefNumberCheck::BadForm;
        }
    }
    if (!validDate(number.substr(11, 8))) {
        return KsefNumberCheck::BadForm;
    }
    for (std::size_t i = 20; i < 32; ++i) {
        if (!isHex(number[i])) {
            return KsefNumberCheck::BadForm;
        }
    }
    if (!isHex(number[33]) || !isHex(number[34])) {
        return KsefNumberCheck::BadForm;
    }
    // Checked before the seller, so a slip in the NIP part is reported as BadCheck and not as a
    // number belonging to someone else.
    if (!ksefNumberCrcValid(number)) {
        return KsefNumberCheck::BadCheck;
    }
    // A sellerNip that nipDigits cannot read becomes "", which never equals ten digits, so the
    // answer is then OtherNip.
    if (number.substr(0, 10) != nipDigits(sellerNip)) {
        return KsefNumberCheck::OtherNip;
    }
    return KsefNumberCheck::Ok;
}

// These keys are what the settings table holds; changing one would make stored settings read back
// as Production.
std::string ksefEnvironmentKey(KsefEnvironment env) {
    switch (env) {
    case KsefEnvironment::Demo:
        return "demo";
    case KsefEnvironment::Test:
        return "test";
    case KsefEnvironment::Custom:
        return "wlasny";
    case KsefEnvironment::Production:
        break;
    }
    return "produkcja";
}

KsefEnvironment ksefEnvironmentFromKey(const std::string& key) {
    // Compares against ksefEnvironmentKey itself, so the two directions cannot drift apart. A new
    // environment must join this list, or its key is read as Production.
    for (const KsefEnvironment e :
         {KsefEnvironment::Demo, KsefEnvironment::Test, KsefEnvironment::Custom}) {
        if (key == ksefEnvironmentKey(e)) {
            return e;
        }
    }
    return KsefEnvironment::Production;
}

std::string ksefEnvironmentName(KsefEnvironment env) {
    switch (env) {
    case KsefEnvironment::Demo:
        return "Przedprodukcyjne (Demo)";
    case KsefEnvironment::Test:
        return "Testowe";
    case KsefEnvironment::Custom:
        return "Własny adres";
    case KsefEnvironment::Production:
        break;
    }
    return "Produkcyjne";
}

std::string ksefQrHost(KsefEnvironment env) {
    switch (env) {
    case KsefEnvironment::Demo:
        return "qr-demo.ksef.mf.gov.pl";
    case KsefEnvironment::Test:
    case KsefEnvironment::Custom:
        return "qr-test.ksef.mf.gov.pl";
    case KsefEnvironment::Production:
        break;
    }
    return "qr.ksef.mf.gov.pl";
}

KsefEnvironment ksefEnvironment(Database& db) {
    return ksefEnvironmentFromKey(ksefSetting(db, "srodowisko"));
}

std::string ksefVerifyLink(const std::string& sellerNip, const std::string& issueDate,
                           const std::string& fileHash, const std::string& qrHost) {
    std::string date = issueDate;
    // Turns "2025-08-26" into "26-08-2025"; text without that shape goes into the link unchanged.
    if (issueDate.size() == 10 && issueDate[4] == '-' && issueDate[7] == '-') {
        date = issueDate.substr(8, 2) + "-" + issueDate.substr(5, 2) + "-" + issueDate.substr(0, 4);
    }
    return "https://" + qrHost + "/invoice/" + nipDigits(sellerNip) + "/" + date + "/" + fileHash;
}

// The empty default of numer matters: ksefKeepFile inserts a row without naming that column.
const char* sql_ksef() {
    return R"sql(
CREATE TABLE IF NOT EXISTS ksef_ustawienia (
	klucz TEXT NOT NULL,
	wartosc TEXT,
	PRIMARY KEY(klucz)
);
CREATE TABLE IF NOT EXISTS ksef_faktura (
	fakturaid INTEGER NOT NULL,
	numer TEXT NOT NULL DEFAULT '',
	skrot TEXT NOT NULL DEFAULT '',
	plik TEXT NOT NULL DEFAULT '',
	PRIMARY KEY(fakturaid)
);
)sql";
}

const char* const kKsefSendInProgress = "w toku";
const char* const kKsefSendToSend = "do wysłania";
const char* const kKsefSendAccepted = "przyjęta";
const char* const kKsefSendRejected = "odrzucona";

// stan has no default, so whoever inserts a row must state it. With fakturaid as the key, sending
// an invoice again has to reuse or replace its row.
const char* sql_ksef_send() {
    // One row per invoice that has gone out: written before the request leaves, so a crash
    // leaves a trace to ask KSeF about. stan is 'w toku', 'przyjęta' or 'odrzucona'; skrot is
    // the standard Base64 SHA-256 of the bytes sent, as KSeF names the file; plik holds those
    // bytes while the invoice is on its way, so what KSeF accepts is kept even if the invoice
    // was written anew meanwhile.
    return R"sql(
CREATE TABLE IF NOT EXISTS ksef_wysylka (
	fakturaid INTEGER NOT NULL,
	stan TEXT NOT NULL,
	sesja TEXT NOT NULL DEFAULT '',
	referencja TEXT NOT NULL DEFAULT '',
	skrot TEXT NOT NULL DEFAULT '',
	offline INTEGER NOT NULL DEFAULT 0,
	kod INTEGER NOT NULL DEFAULT 0,
	opis TEXT NOT NULL DEFAULT '',
	numer TEXT NOT NULL DEFAULT '',
	data_przyjecia TEXT NOT NULL DEFAULT '',
	upo TEXT NOT NULL DEFAULT '',
	plik TEXT NOT NULL DEFAULT '',
	zmiana TEXT NOT NULL DEFAULT '',
	PRIMARY KEY(fakturaid)
);
)sql";
}

// found stays false when the invoice has no row. A failed query is told only through err, so a
// caller that must distinguish the two has to pass it.
KsefRecord ksefRecord(Database& db, int invoiceId, std::string* err) {
    KsefRecord r;
    const Table t =
        db.query("SELECT numer, skrot, plik FROM ksef_faktura WHERE fakturaid = ?1", {invoiceId});
    if (!t.ok() && err != nullptr) {
        *err = t.error;
    }
    if (t.rows > 0) {
        r.found = true;
        r.numer = t.at(1, 0);
        r.skrot = t.at(1, 1);
        r.plik = t.at(1, 2);
    }
    return r;
}

// Hash and text come from the same xml in one statement, so skrot always describes plik. On
// conflict numer is absent from the update, which is how a kept number survives.
int ksefKeepFile(Database& db, int invoiceId, const std::string& xml, std::string* err) {
    return db.run("INSERT INTO ksef_faktura (fakturaid, skrot, plik) VALUES (?1, ?2, ?3)"
                  " ON CONFLICT(fakturaid) DO UPDATE SET skrot = ?2, plik = ?3",
                  {invoiceId, sha256Base64url(xml), xml}, err);
}

// Being an UPDATE, it changes nothing when no file was kept, and SQL does not count that as an
// error. The number is stored as given; checkKsefNumber is not called here.
int ksefSetNumber(Database& db, int invoiceId, const std::string& numer, std::string* err) {
    return db.run("UPDATE ksef_faktura SET numer = ?2 WHERE fakturaid = ?1", {invoiceId, numer},
                  err);
}

// An invoice still in ksef_offline counts as unnumbered again after this, so offlineQueue lists it
// once more.
int ksefForget(Database& db, int invoiceId, std::string* err) {
    return db.run("DELETE FROM ksef_faktura WHERE fakturaid = ?1", {invoiceId}, err);
}

std::string ksefSetting(Database& db, const std::string& key) {
    return db.firstCell("SELECT wartosc FROM ksef_ustawienia WHERE klucz = ?1", {key});
}

int ksefSetSetting(Database& db, const std::string& key, const std::string& value,
                   std::string* err) {
    return db.run("INSERT INTO ksef_ustawienia (klucz, wartosc) VALUES (?1, ?2)"
                  " ON CONFLICT(klucz) DO UPDATE SET wartosc = ?2",
                  {key, value}, err);
}
