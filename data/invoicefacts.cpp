/*
 * Keeps and reads the facts about rates, buyers and goods that an invoice for KSeF needs beyond
 * the main tables. They live in side tables keyed by the id of the main row, and readers fall back
 * to a default or an inference when there is no row, so sql_invoice_truth has to run before the
 * other database functions. Rate kinds go through one path: kept or inferred by rateKind, then
 * matched with the percentage by ksefRateCode. Buyer facts feed buyerTaxId, whose result decides,
 * with the gross amount and the annex 15 mark, whether split payment applies.
 */
#include "data/invoicefacts.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "data/convert.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/pozfak.h"

namespace {

// Keys in ksef_ustawienia. The first is only read here, as the fallback of rateBasis; the second
// is read and written by the cash method functions.
constexpr const char* kOldBasisKey = "podstawa_zwolnienia";
constexpr const char* kCashMethodKey = "metoda_kasowa";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII only: the bytes of Polish letters in UTF-8 pass through unchanged.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string trimmed(const std::string& t) {
    std::size_t b = 0;
    while (b < t.size() && isBlank(t[b])) {
        ++b;
    }
    std::size_t e = t.size();
    while (e > b && isBlank(t[e - 1])) {
        --e;
    }
    return t.substr(b, e - b);
}

// A percentage as the rate table keeps it ("22", "23.00", "7,5"); nothing for other text.
std::optional<double> percentOf(const std::string& text) {
    std::string t = trimmed(text);
    std::size_t i = t.size() > 0 && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    bool digit = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (isDigit(t[i])) {
            digit = true;
        } else if ((t[i] == '.' || t[i] == ',') && !point) {
            point = true;
            // The comma becomes a point, since strtod in the C locale would stop at it and read
            // "7,5" as 7.
            t[i] = '.';
        } else {
            return std::nullopt;
        }
    }
    if (!digit) {
        return std::nullopt;
    }
    return std::strtod(t.c_str(), nullptr);
}

bool near(double a, double b) {
    return std::fabs(a - b) < 1e-9;
}

// The percentages of the kinds that have their own; the others are 0 %.
struct Percentages {
    const char* kind;
    double first;
    double second; // the same as first where the kind has one
};
// No percentage stands under two kinds, so inferredRateKind can go from a percentage back to its
// kind without ambiguity. The kind strings must match the codes in rateKinds, or ksefRateCode
// refuses them.
constexpr Percentages kPercentages[] = {
    {"23/22", 23, 22}, {"8/7", 8, 7}, {"5", 5, 5}, {"4/3", 4, 3}};

const Percentages* percentagesOf(const std::string& kind) {
    for (const Percentages& p : kPercentages) {
        if (kind == p.kind) {
            return &p;
        }
    }
    return nullptr;
}

// Given only the whole numbers of kPercentages, so the rounding loses nothing: 23.0 becomes "23".
std::string formatPercent(double v) {
    return std::to_string(static_cast<int>(std::lround(v)));
}

// The EU's member states by ISO code, with the prefix of their VAT numbers.
struct Member {
    const char* country;
    const char* prefix;
};
// Greece is why there are two columns: its country code is GR, its VAT prefix EL. Poland is not
// listed, because buyerTaxId handles Polish numbers before it looks here.
constexpr Member kMembers[] = {
    {"AT", "AT"}, {"BE", "BE"}, {"BG", "BG"}, {"CY", "CY"}, {"CZ", "CZ"}, {"DK", "DK"},
    {"EE", "EE"}, {"FI", "FI"}, {"FR", "FR"}, {"DE", "DE"}, {"GR", "EL"}, {"HR", "HR"},
    {"HU", "HU"}, {"IE", "IE"}, {"IT", "IT"}, {"LV", "LV"}, {"LT", "LT"}, {"LU", "LU"},
    {"MT", "MT"}, {"NL", "NL"}, {"PT", "PT"}, {"RO", "RO"}, {"SK", "SK"}, {"SI", "SI"},
    {"ES", "ES"}, {"SE", "SE"}, {"XI", "XI"}, // Northern Ireland for goods
};

const Member* memberByPrefix(const std::string& prefix) {
    for (const Member& m : kMembers) {
        if (prefix == m.prefix) {
            return &m;
        }
    }
    return nullptr;
}

const Member* memberByCountry(const std::string& country) {
    for (const Member& m : kMembers) {
        if (country == m.country) {
            return &m;
        }
    }
    return nullptr;
}

// The letters and digits of an EU VAT number in capitals, without blanks, dashes and points.
std::string vatNumberChars(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' || c == '-' || c == '.' || c == '\t') {
            continue;
        }
        out += upper(c);
    }
    return out;
}

// Amount text as grosze; nothing for text that is not an amount of at most two decimals.
std::optional<std::int64_t> groszeOf(const std::string& text) {
    const std::string t = trimmed(text);
    std::size_t i = t.size() > 0 && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    const bool negative = i == 1 && t[0] == '-';
    std::int64_t whole = 0;
    int digits = 0;
    for (; i < t.size() && isDigit(t[i]); ++i) {
        // Fifteen digits times 100 stay below 10^17, well inside 64 bits. Leading zeros count
        // towards the limit too.
        if (++digits > 15) {
            return std::nullopt;
        }
        whole = whole * 10 + (t[i] - '0');
    }
    int frac = 0;
    int places = 0;
    if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
        for (++i; i < t.size() && isDigit(t[i]); ++i) {
            // Further decimals are accepted only as zeros: "12.500" gives 1250 grosze, "12.505"
            // gives nothing.
            if (++places > 2) {
                if (t[i] != '0') {
                    return std::nullopt;
                }
                continue;
            }
            frac = frac * 10 + (t[i] - '0');
        }
    }
    // Leftover characters refuse the text, and so does a sign or point without a digit. ".5" is
    // accepted.
    if (i != t.size() || digits + places == 0) {
        return std::nullopt;
    }
    // A single decimal means tens of grosze: "12.5" has frac 5, which becomes 50, so 1250 in all.
    if (places == 1) {
        frac *= 10;
    }
    const std::int64_t g = whole * 100 + frac;
    return negative ? -g : g;
}

} // namespace

// May run on every opening, since each statement does nothing when its object exists. In the annex
// 15 tables the mere presence of a row is the mark. The triggers remove a side row with its owner,
// so that a later row given the same id does not inherit the facts of the deleted one.
const char* sql_invoice_truth() {
    return R"sql(
CREATE TABLE IF NOT EXISTS stawka_vat_ksef (
	vatid INTEGER NOT NULL,
	rodzaj TEXT NOT NULL,
	podstawa TEXT NOT NULL DEFAULT '',
	PRIMARY KEY(vatid)
);
CREATE TABLE IF NOT EXISTS firma_nabywca (
	firmaid INTEGER NOT NULL,
	prywatna INTEGER NOT NULL DEFAULT 0,
	kraj TEXT NOT NULL DEFAULT 'PL',
	PRIMARY KEY(firmaid)
);
CREATE TABLE IF NOT EXISTS towar_zalacznik15 (
	towarid INTEGER NOT NULL,
	PRIMARY KEY(towarid)
);
CREATE TABLE IF NOT EXISTS pozycjafakt_zalacznik15 (
	pozycjaid INTEGER NOT NULL,
	PRIMARY KEY(pozycjaid)
);
CREATE TRIGGER IF NOT EXISTS pozycjafakt_zalacznik15_del AFTER DELETE ON pozycjafakt BEGIN
	DELETE FROM pozycjafakt_zalacznik15 WHERE pozycjaid = OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS firma_nabywca_del AFTER DELETE ON firma BEGIN
	DELETE FROM firma_nabywca WHERE firmaid = OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS towar_zalacznik15_del AFTER DELETE ON towar BEGIN
	DELETE FROM towar_zalacznik15 WHERE towarid = OLD.id;
END;
)sql";
}

// ---- VAT rates

const std::vector<RateKindDef>& rateKinds() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<RateKindDef> kinds = {
        {"23/22", "stawka 23 % / 22 %"},
        {"8/7", "stawka 8 % / 7 %"},
        {"5", "stawka 5 %"},
        {"4/3", "stawka 4 % / 3 %"},
        {"0 KR", "0 % w kraju"},
        {"0 WDT", "0 % WDT"},
        {"0 EX", "0 % eksport"},
        {"zw", "zwolniona"},
        {"np I", "niepodlegająca (np I)"},
        {"np II", "niepodlegająca (np II)"},
        {"oo", "odwrotne obciążenie"},
    };
    return kinds;
}

// An empty result also serves as the test for an unknown code in ksefRateCode, so every kind needs
// a label that is not empty.
std::string rateKindLabel(const std::string& code) {
    for (const RateKindDef& k : rateKinds()) {
        if (code == k.code) {
            return k.label;
        }
    }
    return {};
}

std::string inferredRateKind(const std::string& name, const std::string& percentage) {
    // The name first: the first files' "zwolnione" has the percentage 0.
    const std::string n = trimmed(name);
    if (n.size() >= 2 && upper(n[0]) == 'Z' && upper(n[1]) == 'W') {
        return "zw";
    }
    const std::optional<double> v = percentOf(percentage);
    if (!v) {
        return {};
    }
    // The percentage alone cannot tell the 0 % kinds apart, so the domestic one is assumed.
    // Export, WDT, np and oo come only from a kind kept with setRateKind.
    if (near(*v, 0)) {
        return "0 KR";
    }
    for (const Percentages& p : kPercentages) {
        if (near(*v, p.first) || near(*v, p.second)) {
            return p.kind;
        }
    }
    return {};
}

bool rateKindFits(const std::string& kind, const std::string& percentage) {
    return !ksefRateCode(kind, percentage).empty();
}

// Needs both a known kind and a percentage that belongs to it. "8/7" with "7.00" gives "7", the
// same kind with "22" gives nothing, and "zw" gives "zw" only with 0. rateKindFits relies on the
// empty result to mean a mismatch.
std::string ksefRateCode(const std::string& kind, const std::string& percentage) {
    const std::optional<double> v = percentOf(percentage);
    if (!v || rateKindLabel(kind).empty()) {
        return {};
    }
    if (const Percentages* p = percentagesOf(kind)) {
        if (near(*v, p->first)) {
            return formatPercent(p->first);
        }
        if (near(*v, p->second)) {
            return formatPercent(p->second);
        }
        return {};
    }
    return near(*v, 0) ? kind : std::string();
}

// A kept kind wins over the inference, even if the rate's name or percentage now suggests another.
// An id without a rate gives empty text.
std::string rateKind(Database& db, int vatid) {
    const Table kept = db.query("SELECT rodzaj FROM stawka_vat_ksef WHERE vatid = ?1", {vatid});
    if (kept.rows > 0) {
        return kept.at(1, 0);
    }
    const Table rate = db.query("SELECT nazwa, stawka FROM stawka_vat WHERE id = ?1", {vatid});
    return rate.rows > 0 ? inferredRateKind(rate.at(1, 0), rate.at(1, 1)) : std::string();
}

// A kept row with an empty basis counts as none, so the older setting shared by all rates is used
// instead.
std::string rateBasis(Database& db, int vatid) {
    const Table kept = db.query("SELECT podstawa FROM stawka_vat_ksef WHERE vatid = ?1", {vatid});
    if (kept.rows > 0 && !kept.at(1, 0).empty()) {
        return kept.at(1, 0);
    }
    return db.firstCell("SELECT wartosc FROM ksef_ustawienia WHERE klucz = ?1", {kOldBasisKey});
}

// The basis is stored only for the exempt kind; changing a rate to another kind clears the one
// kept before.
int setRateKind(Database& db, int vatid, const std::string& kind, const std::string& basis,
                std::string* err) {
    return db.run("INSERT INTO stawka_vat_ksef (vatid, rodzaj, podstawa) VALUES (?1, ?2, ?3)"
                  " ON CONFLICT(vatid) DO UPDATE SET rodzaj = ?2, podstawa = ?3",
                  {vatid, kind, kind == "zw" ? trimmed(basis) : std::string()}, err);
}

std::string exemptBasisElement(const std::string& basis) {
    std::string lower;
    for (const char c : basis) {
        lower += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    // The directive is looked for first, so a text that names both a directive and an act gives
    // P_19B. The word stems match the Polish case endings, and text with neither, empty text
    // included, falls to P_19C.
    if (lower.find("dyrektyw") != std::string::npos) {
        return "P_19B";
    }
    if (lower.find("ustaw") != std::string::npos) {
        return "P_19A";
    }
    return "P_19C";
}

// ---- buyers

BuyerFacts buyerFacts(Database& db, int firmaid) {
    BuyerFacts f;
    const Table t =
        db.query("SELECT prywatna, kraj FROM firma_nabywca WHERE firmaid = ?1", {firmaid});
    if (t.rows > 0) {
        f.found = true;
        f.prywatna = toint(t.at(1, 0)) != 0;
        const std::string kraj = countryCode(t.at(1, 1));
        // A stored country that is not two letters reads as Poland, the same default setBuyerFacts
        // writes.
        f.kraj = kraj.empty() ? "PL" : kraj;
    }
    return f;
}

// Several companies may bear one name; the one with the lowest id is taken. An unknown name gives
// the same result as a company without a kept row.
BuyerFacts buyerFactsByName(Database& db, const std::string& nazwa) {
    const Table t = db.query("SELECT id FROM firma WHERE nazwa = ?1 ORDER BY id", {nazwa});
    return t.rows > 0 ? buyerFacts(db, toint(t.at(1, 0))) : BuyerFacts{};
}

bool buyerIsPrivate(Database& db, int firmaid) {
    return buyerFacts(db, firmaid).prywatna;
}

std::string buyerCountry(Database& db, int firmaid) {
    return buyerFacts(db, firmaid).kraj;
}

int setBuyerFacts(Database& db, int firmaid, bool prywatna, const std::string& kraj,
                  std::string* err) {
    const std::string code = countryCode(kraj);
    return db.run("INSERT INTO firma_nabywca (firmaid, prywatna, kraj) VALUES (?1, ?2, ?3)"
                  " ON CONFLICT(firmaid) DO UPDATE SET prywatna = ?2, kraj = ?3",
                  {firmaid, prywatna ? 1 : 0, code.empty() ? std::string("PL") : code}, err);
}

// Checks the form only: " de " gives "DE" and "Polska" gives nothing, but any two ASCII letters
// pass, whether or not such a country exists.
std::string countryCode(const std::string& typed) {
    const std::string t = trimmed(typed);
    if (t.size() != 2) {
        return {};
    }
    std::string out;
    for (const char c : t) {
        const char u = upper(c);
        if (u < 'A' || u > 'Z') {
            return {};
        }
        out += u;
    }
    return out;
}

// False for "PL" as well, since kMembers leaves Poland out.
bool euCountry(const std::string& country) {
    return memberByCountry(countryCode(country)) != nullptr;
}

// Sorts the typed number into one of the identifier kinds, trying the most specific first: a
// Polish NIP, a VAT number with an EU prefix, a number whose EU prefix follows from the country,
// then any other. A private buyer or an empty number leaves the identifier as constructed.
BuyerTaxId buyerTaxId(const std::string& typed, const std::string& country, bool prywatna) {
    BuyerTaxId id;
    const std::string t = trimmed(typed);
    if (prywatna || t.empty()) {
        return id;
    }
    const std::string kraj = countryCode(country).empty() ? "PL" : countryCode(country);
    const std::string chars = vatNumberChars(t);
    const std::string prefix = chars.substr(0, 2);
    // The length test comes first because prefix may hold fewer than two characters. It also makes
    // sure that something is left once the prefix is cut off.
    const bool lettersFirst = chars.size() > 2 && prefix[0] >= 'A' && prefix[0] <= 'Z' &&
                              prefix[1] >= 'A' && prefix[1] <= 'Z';
    const std::string digits = nipDigits(t);
    // Digits that read as a NIP are not enough for a foreign buyer: the country must be Poland or
    // the number must start with PL. Otherwise a foreign number of the same shape would be taken
    // for a Polish one.
    if (!digits.empty() && (kraj == "PL" || prefix == "PL")) {
        id.kind = BuyerIdKind::Nip;
        id.number = digits;
        return id;
    }
    if (lettersFirst) {
        // The typed prefix outranks the buyer's country: "DE 123-456-789" for a buyer in FR gives
        // code DE and number 123456789.
        if (const Member* m = memberByPrefix(prefix)) {
            id.kind = BuyerIdKind::EuVat;
            id.code = m->prefix;
            id.number = chars.substr(2);
            return id;
        }
    }
    // Reached when the number has no known prefix of its own. The country supplies it, so
    // "123456789" with GR gets the code EL.
    if (const Member* m = memberByCountry(kraj)) {
        id.kind = BuyerIdKind::EuVat;
        id.code = m->prefix;
        id.number = chars;
        return id;
    }
    // Here the code is the country, not a VAT prefix, and the number keeps its inner blanks and
    // dashes. A Polish buyer whose number is neither a NIP nor prefixed by a member state also
    // ends here, with code PL.
    id.kind = BuyerIdKind::Other;
    id.code = kraj;
    id.number = t;
    return id;
}

// ---- annex 15 and split payment

bool productAnnex15(Database& db, int towarid) {
    return toint(db.firstCell("SELECT COUNT(*) FROM towar_zalacznik15 WHERE towarid = ?1",
                              {towarid})) != 0;
}

// True when at least one product of this name is marked, even if others of the same name are not.
bool productAnnex15ByName(Database& db, const std::string& nazwa) {
    return toint(db.firstCell("SELECT COUNT(*) FROM towar AS t JOIN towar_zalacznik15 AS z"
                              " ON z.towarid = t.id WHERE t.nazwa = ?1",
                              {nazwa})) != 0;
}

int setProductAnnex15(Database& db, int towarid, bool marked, std::string* err) {
    if (marked) {
        // Marking a product twice leaves its one row as it is, and unmarking one without a row
        // deletes nothing, so callers need not ask for the state first.
        return db.run("INSERT OR IGNORE INTO towar_zalacznik15 (towarid) VALUES (?1)", {towarid},
                      err);
    }
    return db.run("DELETE FROM towar_zalacznik15 WHERE towarid = ?1", {towarid}, err);
}

bool anyAnnex15Line(const pozfaklist& lines) {
    // Reads the flags on the lines in memory, not the database, so lines not yet stored count too.
    for (const pozfakitem* it = lines.first; it != nullptr; it = it->next) {
        if (it->data->zal15) {
            return true;
        }
    }
    return false;
}

bool splitPaymentApplies(const std::string& gross, const BuyerTaxId& buyer, bool annex15Line) {
    const std::optional<std::int64_t> g = groszeOf(gross);
    // The limit is in grosze, 15000.00 as an amount: "14999.99" is 1499999 and stays below it.
    // Gross text that groszeOf cannot read gives false.
    return annex15Line && buyer.kind == BuyerIdKind::Nip && g && *g >= 1500000;
}

// ---- the company

bool cashMethod(Database& db) {
    // A missing setting counts as off, as does any value other than "1".
    return db.firstCell("SELECT wartosc FROM ksef_ustawienia WHERE klucz = ?1", {kCashMethodKey}) ==
           "1";
}

int setCashMethod(Database& db, bool on, std::string* err) {
    return db.run("INSERT INTO ksef_ustawienia (klucz, wartosc) VALUES (?1, ?2)"
                  " ON CONFLICT(klucz) DO UPDATE SET wartosc = ?2",
                  {kCashMethodKey, on ? "1" : "0"}, err);
}
