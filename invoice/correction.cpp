/*
 * Starts, computes, checks, stores and reloads corrections of a stored invoice, and turns a stored
 * one into its KSeF file. A correction holds lines and buyer before and after; a new one begins
 * with the state the last stored correction left, and its after side is a copy of that. Amounts
 * and differences come from one computing step, which has to run again after an edit and before
 * the checks. Storing repeats that step and the checks, then writes the correction and moves the
 * stock in one transaction. Loading reads the stored inputs and computes the amounts anew.
 */
#include "invoice/correction.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "data/clock.h"
#include "data/convert.h"
#include "data/corrections.h"
#include "data/database.h"
#include "data/dates.h"
#include "data/invoicefacts.h"
#include "data/records.h"
#include "data/sha256.h"
#include "invoice/numbering.h"
#include "invoice/state.h"
#include "invoice/vatsummary.h"
#include "invoice/words.h"

namespace invoice {

// Serves twice: as the error when a new correction cannot be started, and as the refusal when the
// invoice is gone by the time of the check.
const char* const kCorrectionNotStoredText =
    "Korygować można tylko zapisaną fakturę.\nNajpierw zapisz fakturę.";
const char* const kCorrectionNothingText =
    "Korekta niczego nie zmienia!\nProszę zmienić pozycje lub dane nabywcy.";
const char* const kCorrectionReasonText = "Nie wpisano przyczyny korekty!";
const char* const kCorrectionNegativeText = "Ilość po korekcie nie może być mniejsza od zera!";
const char* const kCorrectionNipText =
    "Numeru NIP nabywcy nie koryguje się.\n"
    "Fakturę z błędnym numerem NIP koryguje się do zera i wystawia nową.";

namespace {

constexpr const char* kSeries = "KOR/";

// The values of one line, computed as pozfaklist::fetchLinesSql computes a stored line: the
// unit price after discount from the texts (none when one is not a number), then net, VAT and
// gross, each rounded by DECROUND; a rate that does not exist gives no values and no name.
constexpr const char* kLineValuesSql =
    "SELECT CASE WHEN s.id IS NULL THEN '' ELSE c.cnetto END"
    ", CASE WHEN s.id IS NULL THEN '' ELSE DECROUND(c.cnetto*c.ilosc) END"
    ", CASE WHEN s.id IS NULL THEN '' ELSE DECROUND(DECROUND(DECROUND(c.cnetto*c.ilosc)"
    "*(100+s.stawka)/100.0)-DECROUND(c.cnetto*c.ilosc)) END"
    ", CASE WHEN s.id IS NULL THEN '' ELSE DECROUND(DECROUND(c.cnetto*c.ilosc)"
    "*(100+s.stawka)/100.0) END"
    ", IFNULL(s.nazwa, '')"
    " FROM (SELECT CASE WHEN KWDECIMAL(?1) AND KWDECIMAL(?2)"
    " THEN DECROUND((0+IFNULL(NULLIF(?1, ''), '0'))*(100-(0+IFNULL(NULLIF(?2, ''), '0')))/100.0)"
    " ELSE '' END AS cnetto, ?3 AS ilosc) AS c"
    " LEFT JOIN stawka_vat AS s ON s.id = ?4";

// The first message wins: later ones do not overwrite it, since the first failure usually causes
// those that follow. An empty message is ignored, so callers can pass a query's error without
// testing it, and a null error pointer is accepted.
void note(std::string* error, const std::string& what) {
    if (error != nullptr && error->empty() && !what.empty()) {
        *error = what;
    }
}

// Fills the computed fields from netto, rabat, ilosc and vatid. For a price of 10.00, a discount
// of 10 and a quantity of 3 at 23% the unit price is 9.00, net 27.00 and gross 27.00*123/100 =
// 33.21; VAT is gross minus net, 6.21, so the three always add up.
void computeLine(Database& db, pozfakdata& d) {
    const Table t = db.query(kLineValuesSql, {d.netto, d.rabat, d.ilosc, d.vatid});
    // Without a row the computed fields are emptied, so that amounts of an earlier computation do
    // not stay beside changed inputs.
    if (t.rows < 1) {
        d.cnetto = d.wnetto = d.wvat = d.wbrutto = d.vatnazwa = "";
        return;
    }
    d.cnetto = t.at(1, 0);
    d.wnetto = t.at(1, 1);
    d.wvat = t.at(1, 2);
    d.wbrutto = t.at(1, 3);
    d.vatnazwa = t.at(1, 4);
}

// An amount of DECROUND text in grosze; "" (a line without values) is 0.
std::int64_t grosze(const std::string& amount) {
    // Whole grosze keep sums and differences exact where floating point would not. "-12.5" gives
    // -1250; "12.345" gives 1234, because digits after the second decimal place are cut and not
    // rounded.
    std::size_t i = 0;
    const bool negative = !amount.empty() && amount[0] == '-';
    if (negative) {
        i = 1;
    }
    std::int64_t whole = 0;
    for (; i < amount.size() && amount[i] >= '0' && amount[i] <= '9'; ++i) {
        whole = whole * 10 + (amount[i] - '0');
    }
    std::int64_t cents = 0;
    if (i < amount.size() && amount[i] == '.') {
        int places = 0;
        for (++i; i < amount.size() && amount[i] >= '0' && amount[i] <= '9' && places < 2;
             ++i, ++places) {
            cents = cents * 10 + (amount[i] - '0');
        }
        // A single decimal digit means tenths: ".5" is 50 grosze, not 5.
        if (places == 1) {
            cents *= 10;
        }
    }
    const std::int64_t v = whole * 100 + cents;
    return negative ? -v : v;
}

// The reverse of grosze(): 5 becomes "0.05" and -1250 becomes "-12.50". The sign is taken off
// first because integer division drops it for small amounts: -50/100 is 0, and "-0.50" would lose
// its minus.
std::string fromGrosze(std::int64_t v) {
    const bool negative = v < 0;
    const std::int64_t a = negative ? -v : v;
    std::string cents = std::to_string(a % 100);
    if (cents.size() < 2) {
        cents = "0" + cents;
    }
    // A difference that is zero carries no sign, as DECROUND writes none.
    return (negative ? "-" : "") + std::to_string(a / 100) + "." + cents;
}

// The quantity after minus before, rounded as the invoice rounds quantities.
std::string quantityDifference(Database& db, const std::string& after, const std::string& before) {
    // An empty quantity counts as zero, while text that is not a number leaves the difference
    // blank instead of giving a wrong figure.
    const std::optional<Decimal> a = Decimal::zeroIfEmpty(after);
    const std::optional<Decimal> b = Decimal::zeroIfEmpty(before);
    if (!a || !b) {
        return "";
    }
    return db.firstCell("SELECT DECROUND((0+?1)-(0+?2))", {*a, *b});
}

// Equal by value, so "2" and "2.00" match. When either text is not a number there is no value to
// compare, and only identical text counts as the same.
bool sameNumber(Database& db, const std::string& a, const std::string& b) {
    const std::optional<Decimal> x = Decimal::zeroIfEmpty(a);
    const std::optional<Decimal> y = Decimal::zeroIfEmpty(b);
    if (!x || !y) {
        return a == b;
    }
    return db.firstCell("SELECT (0+?1) = (0+?2)", {*x, *y}) == "1";
}

// Whether a line after differs from its line before in anything the invoice states.
bool lineDiffers(Database& db, const pozfakdata& after, const pozfakdata& before) {
    // Texts must match exactly but numbers only by value, so retyping "2.00" as "2" makes no
    // difference line. Whatever is left out here cannot make a correction on its own.
    return after.nazwa != before.nazwa || after.pkwiu != before.pkwiu || after.jm != before.jm ||
           after.vatid != before.vatid || !sameNumber(db, after.ilosc, before.ilosc) ||
           !sameNumber(db, after.netto, before.netto) || !sameNumber(db, after.rabat, before.rabat);
}

// Decides two things: whether a corrected buyer really changes, and whether the buyer a correction
// started from is still the current one. A field missing from this comparison would go unnoticed
// in both.
bool sameParty(const Party& a, const Party& b) {
    return a.nazwa == b.nazwa && a.adres == b.adres && a.kod == b.kod &&
           a.miejscowosc == b.miejscowosc && a.telefon == b.telefon && a.email == b.email &&
           a.nip == b.nip && a.regon == b.regon && a.bank == b.bank && a.konto == b.konto &&
           a.prywatna == b.prywatna && a.kraj == b.kraj;
}

// The stored fields of two lines, as text.
bool sameStoredLine(const pozfakdata& a, const pozfakdata& b) {
    // Plain text comparison is enough, and stricter than lineDiffers: both sides come from stored
    // rows, not from what the user typed. Computed amounts are left out because they follow from
    // these fields.
    return a.nazwa == b.nazwa && a.pkwiu == b.pkwiu && a.jm == b.jm && a.vatid == b.vatid &&
           a.ilosc == b.ilosc && a.netto == b.netto && a.rabat == b.rabat;
}

// The lines of a stored correction in one state (0 before, 1 after), by lp, computed.
std::vector<CorrectionLine> readLines(Database& db, int correctionId, int stan,
                                      std::string* error) {
    std::vector<CorrectionLine> out;
    const Table t = db.query("SELECT przed, usunieta, ilosc, nazwa, pkwiu, jm, vatid, netto, rabat"
                             ", zal15 FROM pozycjakor WHERE korektaid = ?1 AND stan = ?2"
                             " ORDER BY lp",
                             {correctionId, stan});
    note(error, t.error);
    for (int r = 1; r <= t.rows; ++r) {
        CorrectionLine l;
        // The 1-based position of the line before that this line corrects; 0 for an added line and
        // for the rows of the state before.
        l.before = toint(t.at(r, 0));
        l.removed = toint(t.at(r, 1)) != 0;
        pozfakdata& d = l.line;
        // Numbered by row order and not read from the table, so positions run from 1 without gaps,
        // as the pairing by position needs.
        d.lp = std::to_string(r);
        d.ilosc = t.at(r, 2);
        d.nazwa = t.at(r, 3);
        d.pkwiu = t.at(r, 4);
        d.jm = t.at(r, 5);
        d.vatid = toint(t.at(r, 6));
        d.netto = t.at(r, 7);
        d.rabat = t.at(r, 8);
        d.zal15 = toint(t.at(r, 9)) != 0;
        // pozycjakor holds only the inputs of a line. Its amounts are worked out from the rate as
        // stawka_vat has it now.
        computeLine(db, d);
        out.push_back(l);
    }
    return out;
}

// `found` tells a missing row from a buyer with empty fields; the callers use it to fall back to
// the state before.
Party readParty(Database& db, int correctionId, int stan, bool* found, std::string* error) {
    Party p;
    const Table t = db.query("SELECT nazwa, adres, kod, miejscowosc, telefon, email, nip, regon"
                             ", bank, konto, prywatna, kraj FROM nabywcakor"
                             " WHERE korektaid = ?1 AND stan = ?2",
                             {correctionId, stan});
    note(error, t.error);
    *found = t.rows > 0;
    if (*found) {
        // In the order of the first ten columns of the SELECT. A column added to one must be added
        // to the other, and the indexes 10 and 11 below shift with it.
        std::string* fields[] = {&p.nazwa, &p.adres, &p.kod,   &p.miejscowosc, &p.telefon,
                                 &p.email, &p.nip,   &p.regon, &p.bank,        &p.konto};
        int c = 0;
        for (std::string* f : fields) {
            *f = t.at(1, c++);
        }
        p.prywatna = toint(t.at(1, 10)) != 0;
        p.kraj = t.at(1, 11);
    }
    return p;
}

// The invoice as its corrections leave it: the lines after the last correction stored (the
// invoice's own lines when it has none) and the buyer after it.
struct ChainState {
    std::vector<pozfakdata> lines;
    Party buyer;
};

// The last correction is the one with the highest id, which holds because storeCorrection gives
// out rising ids. The callers already have a transaction open in readStart and storeCorrection, so
// the one opened here has to work inside another.
ChainState chainState(Database& db, int invoiceId, std::string* error) {
    ChainState s;
    Database::Transaction read(db);
    const int last =
        toint(db.firstCell("SELECT MAX(id) FROM korekta WHERE fakturaid = ?1", {invoiceId}, error));
    // No correction yet: MAX(id) of no rows is NULL, which reads as less than 1.
    if (last < 1) {
        fakturadat f(&db);
        f.id = invoiceId;
        f.fetch();
        note(error, f.dbErrMsg);
        // Filled by position, so the order must follow the members of Party; the second one has no
        // source here and stays empty.
        s.buyer = {f.onazwa, "",     f.oadres, f.okod,  f.omiejscowosc, f.otelefon,
                   f.oemail, f.onip, f.oregon, f.obank, f.okonto};
        // As the invoice's own file states the buyer.
        const BuyerFacts facts = buyerFactsByName(db, f.onazwa);
        s.buyer.prywatna = facts.prywatna;
        s.buyer.kraj = facts.kraj;
        pozfaklist list(&db);
        list.fetch(invoiceId);
        note(error, list.dbErrMsg);
        int position = 0;
        for (const pozfakitem* it = list.first; it != nullptr; it = it->next) {
            s.lines.push_back(*it->data);
            // Counted here so that lp is the position that CorrectionLine::before refers to.
            s.lines.back().lp = std::to_string(++position);
        }
    } else {
        // The lines after the last correction become the lines before the next. A line taken off
        // comes along too, with quantity 0.00, and keeps its position.
        for (CorrectionLine& l : readLines(db, last, 1, error)) {
            s.lines.push_back(l.line);
        }
        // A buyer in state 1 is stored only when that correction changed the buyer. Otherwise the
        // buyer in state 0 is still the current one.
        bool corrected = false;
        s.buyer = readParty(db, last, 1, &corrected, error);
        if (!corrected) {
            bool found = false;
            s.buyer = readParty(db, last, 0, &found, error);
        }
    }
    read.commit();
    return s;
}

// A rate whose stawka is NULL has no percentage and is flagged as such. The numeric copy in
// `order` is what computeCorrection sorts by, because as text "8" would come after "23".
std::map<int, Rate> readRates(Database& db, std::string* error) {
    std::map<int, Rate> rates;
    const Table t = db.query("SELECT id, nazwa, stawka, stawka IS NULL, stawka+0 FROM stawka_vat");
    note(error, t.error);
    for (int r = 1; r <= t.rows; ++r) {
        Rate& rate = rates[toint(t.at(r, 0))];
        rate.nazwa = t.at(r, 1);
        rate.stawka = t.at(r, 2);
        rate.noPercentage = t.at(r, 3) == "1";
        rate.order = std::strtod(t.at(r, 4).c_str(), nullptr);
    }
    return rates;
}

// Drops the pairing and keeps the bare lines, in the form the VAT summary and the KSeF document
// take. lp is set after the push, so the first line gets 1.
std::vector<pozfakdata> afterLines(const Correction& c) {
    std::vector<pozfakdata> out;
    for (const CorrectionLine& l : c.after) {
        out.push_back(l.line);
        out.back().lp = std::to_string(out.size());
    }
    return out;
}

// Insists on the full YYYY-MM-DD shape, so "2024-1-5" is no date. Dates are compared as text in
// this code, and text order is date order only when month and day have two digits.
bool isDate(const std::string& d) {
    return d.size() == 10 && d[4] == '-' && d[7] == '-' && parsedate(d).has_value();
}

// The flag alone is not enough: a buyer marked as corrected but left as it was changes nothing.
// The stored flag, the second buyer row and the KSeF file all follow this answer, so they agree.
bool buyerChanges(const Correction& c) {
    return c.buyerCorrected && !sameParty(c.buyerAfter, c.buyerBefore);
}

// The quantities of the goods on lines by name, summed: stock moves by the difference.
int moveStock(Database& db, const Correction& c, std::string* error) {
    // Summing by name handles a product on several lines, and a line renamed from A to B: with 5
    // on it, A has 5 before and nothing after, so 5 come back, while B has nothing before and 5
    // after, so 5 go out.
    std::map<std::string, std::pair<std::string, std::string>> byName; // before, after
    // Adds a quantity to a sum kept as text, which starts empty and counts as zero. False when
    // either is not a number; the sum is then left as it was and the store fails.
    auto add = [&](std::string& sum, const std::string& quantity) {
        const std::optional<Decimal> s = Decimal::zeroIfEmpty(sum);
        const std::optional<Decimal> q = Decimal::zeroIfEmpty(quantity);
        if (!s || !q) {
            return false;
        }
        sum = db.firstCell("SELECT ROUND((0+?1)+(0+?2), 2)", {*s, *q});
        return true;
    };
    for (const pozfakdata& d : c.before) {
        auto& sums = byName[d.nazwa];
        if (!add(sums.first, d.ilosc)) {
            note(error, "not a number: " + d.ilosc);
            return SQLITE_MISMATCH;
        }
    }
    for (const CorrectionLine& l : c.after) {
        auto& sums = byName[l.line.nazwa];
        if (!add(sums.second, l.line.ilosc)) {
            note(error, "not a number: " + l.line.ilosc);
            return SQLITE_MISMATCH;
        }
    }
    for (const auto& [name, sums] : byName) {
        const Table goods = db.query("SELECT usluga, magazyn FROM towar WHERE nazwa = ?1", {name});
        if (!goods.ok()) {
            note(error, goods.error);
            return goods.rc;
        }
        if (goods.rows < 1 || toint(goods.at(1, 0)) != 0) {
            continue; // not in the register, or a service
        }
        const std::optional<Decimal> inStock = Decimal::zeroIfEmpty(goods.at(1, 1));
        const std::optional<Decimal> before = Decimal::zeroIfEmpty(sums.first);
        const std::optional<Decimal> after = Decimal::zeroIfEmpty(sums.second);
        if (!inStock || !before || !after) {
            note(error, "not a number: " + goods.at(1, 1));
            return SQLITE_MISMATCH;
        }
        if (db.firstCell("SELECT (0+?1) = (0+?2)", {*before, *after}) == "1") {
            continue; // the stock and its date stay
        }
        // What was sold before comes back, what is sold after goes out: a return gives back.
        const Table stock =
            db.query("SELECT ROUND((0+?1)+(0+?2)-(0+?3), 2)", {*inStock, *before, *after});
        if (!stock.ok()) {
            note(error, stock.error);
            return stock.rc;
        }
        // The date of change moves to today along with the stock. The stock questions compare a
        // sale's date with it and skip sales dated earlier.
        const int rc = db.run("UPDATE towar SET magazyn = ?1, magzmiana = ?2 WHERE nazwa = ?3",
                              {stock.at(1, 0), kwClock::today(), name}, error);
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    return SQLITE_OK;
}

// Writes the inputs of a line and not its amounts, which readLines computes again. `before` is 0
// for the rows of the state before and for added lines.
int insertLine(Database& db, int correctionId, int stan, int lp, int before, bool removed,
               const pozfakdata& d, std::string* error) {
    // The highest key plus one, so 1 in an empty table. It is read anew for each row and must stay
    // inside the transaction of the store, or two writers could pick the same key.
    const int key = toint(db.firstCell("SELECT MAX(id) FROM pozycjakor")) + 1;
    return db.run("INSERT INTO pozycjakor (id, korektaid, stan, lp, przed, usunieta, ilosc, nazwa"
                  ", pkwiu, jm, vatid, netto, rabat, zal15)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                  {key, correctionId, stan, lp, before, removed, d.ilosc, d.nazwa, d.pkwiu, d.jm,
                   d.vatid, d.netto, d.rabat, d.zal15},
                  error);
}

// Column for column what readParty reads back; the two lists must change together.
int insertParty(Database& db, int correctionId, int stan, const Party& p, std::string* error) {
    return db.run("INSERT INTO nabywcakor (korektaid, stan, nazwa, adres, kod, miejscowosc"
                  ", telefon, email, nip, regon, bank, konto, prywatna, kraj)"
                  " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
                  {correctionId, stan, p.nazwa, p.adres, p.kod, p.miejscowosc, p.telefon, p.email,
                   p.nip, p.regon, p.bank, p.konto, p.prywatna, p.kraj},
                  error);
}

// What a new correction starts from, read in one snapshot. False for an invoice not stored.
bool readStart(Database& db, int invoiceId, const std::string& date, Correction& c,
               std::string* error) {
    Database::Transaction read(db);
    const Table f = db.query("SELECT nazwa, data_wystawienia, data_sprzedazy FROM faktura"
                             " WHERE id = ?1",
                             {invoiceId});
    // A failed query and a missing invoice both end here, but the error tells them apart: the
    // database's message for the first, the fixed text for the second.
    if (invoiceId < 1 || f.rows < 1) {
        note(error, f.ok() ? kCorrectionNotStoredText : f.error);
        return false;
    }
    c.invoice.id = invoiceId;
    c.invoice.numer = f.at(1, 0);
    c.invoice.data_wystawienia = f.at(1, 1);
    c.invoice.data_sprzedazy = f.at(1, 2);
    c.invoice.ksefNumer = ksefRecord(db, invoiceId, error).numer;

    ChainState state = chainState(db, invoiceId, error);
    c.before = std::move(state.lines);
    c.buyerBefore = state.buyer;
    // Starts equal to the buyer before, so buyerChanges stays false until a field is edited.
    c.buyerAfter = state.buyer;
    // Each line after points to its line before by 1-based position, which leaves 0 free to mean
    // an added line.
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        CorrectionLine l;
        l.before = static_cast<int>(i) + 1;
        l.line = c.before[i];
        c.after.push_back(l);
    }
    c.rates = readRates(db, error);

    c.data_wystawienia = date;
    c.data_sprzedazy = date;
    c.numer = nextCorrectionNumber(db, date, error);
    // Only a configuration marked as done gives defaults; without one the place and the issuer
    // stay empty.
    const Table conf =
        db.query("SELECT miejscowosc, f_wystawil FROM konfiguracja WHERE zrobiona = 1");
    note(error, conf.error);
    if (conf.rows > 0) {
        c.miejsce_wystawienia = conf.at(1, 0);
        c.wystawil = conf.at(1, 1);
    }
    read.commit();
    return true;
}

} // namespace

// When the start fails, `error` carries the reason. On success the differences are computed at
// once and are empty, since the lines after still equal the lines before.
Correction startCorrection(Database& db, int invoiceId, const std::string& date,
                           std::string* error) {
    Correction c;
    if (!readStart(db, invoiceId, date, c, error)) {
        return c;
    }
    computeCorrection(db, c);
    return c;
}

// Throws away whatever was edited or added on the after side. Each line before stays as a removed
// line with quantity 0.00, so its whole value becomes a negative difference. The differences are
// not touched here: computeCorrection has to run afterwards.
void correctToZero(Correction& c) {
    c.after.clear();
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        CorrectionLine l;
        l.before = static_cast<int>(i) + 1;
        l.removed = true;
        l.line = c.before[i];
        l.line.ilosc = "0.00";
        c.after.push_back(l);
    }
}

// Derives amounts, summaries and differences from the lines and rates, and can be run any number
// of times. It also tidies its input: lines are renumbered, removed ones get quantity 0.00 and
// impossible pairings are cleared. The checks and the KSeF file read its result, so it must follow
// each edit.
void computeCorrection(Database& db, Correction& c) {
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        c.before[i].lp = std::to_string(i + 1);
        computeLine(db, c.before[i]);
    }
    for (std::size_t i = 0; i < c.after.size(); ++i) {
        CorrectionLine& l = c.after[i];
        l.line.lp = std::to_string(i + 1);
        if (l.removed) {
            l.line.ilosc = "0.00"; // taken off: nothing of it is sold any more
        }
        computeLine(db, l.line);
    }
    CorrectionDifferences& d = c.diff;
    // Starts from an empty result, or a second run would append its lines and rates to those of
    // the first.
    d = CorrectionDifferences{};
    d.before = vatSummary(c.before, c.rates);
    d.after = vatSummary(afterLines(c), c.rates);

    // Per rate, in grosze: net, VAT, gross after minus before.
    std::map<int, std::array<std::int64_t, 3>> byRate;
    auto count = [&](const pozfakdata& l, std::int64_t sign) {
        if (c.rates.count(l.vatid) == 0) {
            return; // counts nowhere, as in the summary
        }
        auto& r = byRate[l.vatid];
        r[0] += sign * grosze(l.wnetto);
        r[1] += sign * grosze(l.wvat);
        r[2] += sign * grosze(l.wbrutto);
    };

    // Marks the lines before that a line after has claimed, so each is set against at most one.
    std::vector<bool> paired(c.before.size(), false);
    // Both positions are 1-based, and 0 means that the side is missing: an added line has no
    // before, a line taken off has no after. The missing side is an empty line whose amounts count
    // as 0.
    auto addDifference = [&](int beforeLp, int afterPos) {
        static const pozfakdata none{};
        const pozfakdata& b =
            beforeLp >= 1 ? c.before[static_cast<std::size_t>(beforeLp - 1)] : none;
        const pozfakdata& a =
            afterPos >= 1 ? c.after[static_cast<std::size_t>(afterPos - 1)].line : none;
        // An unchanged pair is left out of the rate sums too, where its two halves would only
        // cancel out.
        if (beforeLp >= 1 && afterPos >= 1 && !lineDiffers(db, a, b)) {
            return;
        }
        LineDifference ld;
        ld.before = beforeLp;
        ld.after = afterPos;
        ld.nazwa = afterPos >= 1 ? a.nazwa : b.nazwa;
        // Taking off a line with quantity 2 gives 0-2 = -2; adding one with 5 gives 5-0 = 5.
        ld.ilosc =
            quantityDifference(db, afterPos >= 1 ? a.ilosc : "0", beforeLp >= 1 ? b.ilosc : "0");
        // At 9.00 net and 23%, going from 3 pieces to 2 takes net from 27.00 to 18.00, VAT from
        // 6.21 to 4.14 and gross from 33.21 to 22.14, so the differences are -9.00, -2.07 and
        // -11.07.
        ld.wnetto = fromGrosze(grosze(a.wnetto) - grosze(b.wnetto));
        ld.wvat = fromGrosze(grosze(a.wvat) - grosze(b.wvat));
        ld.wbrutto = fromGrosze(grosze(a.wbrutto) - grosze(b.wbrutto));
        d.lines.push_back(ld);
        // The two sides are booked separately because their rates may differ. Moving 100.00 net
        // from 23% to 8% books -100.00 and -23.00 VAT under the first rate, and 100.00 and 8.00
        // VAT under the second.
        if (beforeLp >= 1) {
            count(b, -1);
        }
        if (afterPos >= 1) {
            count(a, 1);
        }
    };
    for (std::size_t i = 0; i < c.after.size(); ++i) {
        int b = c.after[i].before;
        // A position out of range, or one an earlier line has claimed, makes this an added line.
        // The 0 is written back into the correction too, so that what is stored agrees with the
        // differences computed here.
        if (b < 1 || static_cast<std::size_t>(b) > c.before.size() ||
            paired[static_cast<std::size_t>(b - 1)]) {
            b = 0; // a line added (or a second claim on the same line)
            c.after[i].before = 0;
        } else {
            paired[static_cast<std::size_t>(b - 1)] = true;
        }
        addDifference(b, static_cast<int>(i) + 1);
    }
    // A line before that no line after corrects is taken off whole.
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        if (!paired[i]) {
            addDifference(static_cast<int>(i) + 1, 0);
        }
    }

    std::vector<int> ids;
    // Rates whose changes cancel out are not listed, for instance when one line loses exactly what
    // another at the same rate gains.
    for (const auto& [id, sums] : byRate) {
        if (sums[0] != 0 || sums[1] != 0 || sums[2] != 0) {
            ids.push_back(id);
        }
    }
    // Rates without a percentage come first, then the others by rising percentage. The ids arrive
    // in rising order from the map, and the stable sort keeps that order among equals. at() finds
    // each rate, since count() lets in only known ones.
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        const Rate& ra = c.rates.at(a);
        const Rate& rb = c.rates.at(b);
        if (ra.noPercentage != rb.noPercentage) {
            return ra.noPercentage;
        }
        return ra.order < rb.order;
    });
    for (int id : ids) {
        const auto& sums = byRate[id];
        d.rates.push_back({id, c.rates.at(id).nazwa, fromGrosze(sums[0]), fromGrosze(sums[1]),
                           fromGrosze(sums[2])});
    }
    // Taken from the two summaries and not added up from the rates above, so the result is exactly
    // the invoice's totals after less its totals before.
    d.netto = fromGrosze(grosze(d.after.totals[0]) - grosze(d.before.totals[0]));
    d.vat = fromGrosze(grosze(d.after.totals[2]) - grosze(d.before.totals[2]));
    d.brutto = fromGrosze(grosze(d.after.totals[3]) - grosze(d.before.totals[3]));
}

// Gathers all refusals instead of stopping at the first, so the user can see everything to
// correct. It relies on c.diff, so computeCorrection must have run on the same lines.
std::vector<CorrectionFinding> checkCorrection(Database& db, const Correction& c) {
    std::vector<CorrectionFinding> out;
    auto refuse = [&](CorrectionField field, const std::string& text, int line = 0) {
        out.push_back({field, line, Verdict::Refuse, text});
    };
    const std::string stored =
        c.invoice.id >= 1 ? db.firstCell("SELECT id FROM faktura WHERE id = ?1", {c.invoice.id})
                          : std::string();
    // Without the invoice the checks that follow have nothing to compare with, so this refusal
    // stands alone.
    if (stored.empty()) {
        refuse(CorrectionField::Invoice, kCorrectionNotStoredText);
        return out;
    }
    // The number must be free among corrections and invoices alike; the correction's own id is
    // excepted among the corrections.
    if (blank(c.numer)) {
        refuse(CorrectionField::Numer, "Nie wpisano numeru korekty!");
    } else if (!db.firstCell("SELECT 1 FROM korekta WHERE nazwa = ?1 AND id <> ?2"
                             " UNION ALL SELECT 1 FROM faktura WHERE nazwa = ?1",
                             {c.numer, c.id})
                    .empty()) {
        refuse(CorrectionField::Numer, "Numer korekty nie jest unikalny!");
    }
    // Only a date in full shape gets to the comparison below, which relies on text order being
    // date order.
    if (!isDate(c.data_wystawienia)) {
        refuse(CorrectionField::DataWystawienia, "Nie wpisano daty wystawienia korekty!");
    } else if (c.data_wystawienia < c.invoice.data_wystawienia) {
        refuse(CorrectionField::DataWystawienia,
               "Data wystawienia korekty jest wcześniejsza niż data faktury korygowanej!");
    }
    if (blank(c.przyczyna)) {
        refuse(CorrectionField::Przyczyna, kCorrectionReasonText);
    }
    // KSeF identifies the buyer by the NIP: a wrong one is not corrected but the invoice is.
    const BuyerTaxId idAfter =
        buyerTaxId(c.buyerAfter.nip, c.buyerAfter.kraj, c.buyerAfter.prywatna);
    const BuyerTaxId idBefore =
        buyerTaxId(c.buyerBefore.nip, c.buyerBefore.kraj, c.buyerBefore.prywatna);
    // Compares the identifiers as buyerTaxId derives them, not the typed NIP. Changing the country
    // or the private-person mark can therefore be refused here as well, because both go into the
    // identifier.
    if (c.buyerCorrected && (idAfter.kind != idBefore.kind || idAfter.code != idBefore.code ||
                             idAfter.number != idBefore.number)) {
        refuse(CorrectionField::Buyer, kCorrectionNipText);
    }
    for (std::size_t i = 0; i < c.after.size(); ++i) {
        const pozfakdata& d = c.after[i].line;
        const int n = static_cast<int>(i) + 1;
        // Zero is allowed, as it is how a full return is written; only negative quantities and
        // text that is not a number are refused.
        const std::optional<Decimal> q = Decimal::zeroIfEmpty(d.ilosc);
        if (!q) {
            refuse(CorrectionField::Line,
                   "Ilość w pozycji " + std::to_string(n) + " po korekcie nie jest liczbą!", n);
        } else if (db.firstCell("SELECT (0+?1) < 0", {*q}) == "1") {
            refuse(CorrectionField::Line, kCorrectionNegativeText, n);
        }
        if (blank(d.nazwa)) {
            refuse(CorrectionField::Line,
                   "Pozycja " + std::to_string(n) + " po korekcie nie ma nazwy!", n);
        }
        // A line at an unknown rate has blank amounts and is skipped in the differences by rate,
        // so it would be stored without any effect on the sums.
        if (c.rates.count(d.vatid) == 0) {
            refuse(CorrectionField::Line,
                   "Pozycja " + std::to_string(n) + " po korekcie nie ma stawki VAT!", n);
        }
    }
    // Started before another correction of the same invoice was stored: its lines before are
    // no longer what the invoice is now.
    const ChainState now = chainState(db, c.invoice.id, nullptr);
    // If two corrections start from a quantity of 5 and the first is stored with 3, the second
    // still says 5 before. Storing it would compute its difference, and move the stock, from a
    // state that no longer holds.
    bool current = now.lines.size() == c.before.size() && sameParty(now.buyer, c.buyerBefore);
    for (std::size_t i = 0; current && i < c.before.size(); ++i) {
        current = sameStoredLine(now.lines[i], c.before[i]);
    }
    if (!current) {
        refuse(CorrectionField::Lines, "Faktura została w międzyczasie skorygowana.\n"
                                       "Proszę wystawić korektę od nowa.");
    }
    // A change of the buyer alone is enough for a correction; marking the buyer as corrected
    // without changing anything is not.
    if (c.diff.lines.empty() && !buyerChanges(c)) {
        refuse(CorrectionField::Lines, kCorrectionNothingText);
    }
    return out;
}

// Kept apart from checkCorrection because it only asks and never refuses. storeCorrection does not
// call it, so the question has to be put to the user before the store.
std::vector<CorrectionFinding> checkCorrectionStock(Database& db, const Correction& c) {
    std::vector<CorrectionFinding> out;
    for (std::size_t i = 0; i < c.after.size(); ++i) {
        const pozfakdata& a = c.after[i].line;
        const Table goods =
            db.query("SELECT usluga, magazyn, magzmiana FROM towar WHERE nazwa = ?1", {a.nazwa});
        if (goods.rows < 1 || toint(goods.at(1, 0)) != 0) {
            continue;
        }
        // Sold before the last stock change: the count already holds it.
        if (c.data_sprzedazy < goods.at(1, 2)) {
            continue;
        }
        // The quantity before counts only while the line still names the same product. After a
        // rename nothing of the new product had been sold on this line, so the whole quantity must
        // be in stock.
        std::string before = "0";
        const int b = c.after[i].before;
        if (b >= 1 && static_cast<std::size_t>(b) <= c.before.size() &&
            c.before[static_cast<std::size_t>(b - 1)].nazwa == a.nazwa) {
            before = c.before[static_cast<std::size_t>(b - 1)].ilosc;
        }
        // With 1 in stock and 5 sold before, 6 after needs one more and raises no question (1 < 1
        // is false), while 7 after needs two and does (1 < 2).
        const std::optional<Decimal> s = Decimal::zeroIfEmpty(goods.at(1, 1));
        const std::optional<Decimal> q = Decimal::zeroIfEmpty(a.ilosc);
        const std::optional<Decimal> p = Decimal::zeroIfEmpty(before);
        if (!s || !q || !p) {
            continue;
        }
        // The quantity sold before is out of stock already; only the rise must be there.
        if (db.firstCell("SELECT (0+?1) < (0+?2)-(0+?3)", {*s, *q, *p}) == "1") {
            out.push_back({CorrectionField::Line, static_cast<int>(i) + 1, Verdict::Ask,
                           "Sprzedawana ilość jest większa od tej w magazynie.\nKontynuować?"});
        }
    }
    return out;
}

// Recomputes, checks and writes under one transaction. Even when it fails, `c` may have been
// renumbered and recomputed, but c.id is set only after the commit, so it still counts as not
// stored and the call can be repeated.
int storeCorrection(Database& db, Correction& c, std::string* error) {
    // Makes sure that a failure never returns SQLITE_OK, even if the code passed in says so, and
    // that the message is never empty: without a reason, SQLite's own text for the code is used.
    auto fail = [&](int rc, const std::string& why) {
        if (error != nullptr) {
            *error = !why.empty() ? why : sqlite3_errstr(rc);
        }
        return rc != SQLITE_OK ? rc : SQLITE_ERROR;
    };
    // A stored correction is final: a later one may already have taken its state after as its own
    // state before.
    if (c.id >= 1) {
        return fail(SQLITE_CONSTRAINT, "Zapisanej korekty nie można zmienić.");
    }
    // The checks inside the transaction: nothing can be stored between them and the store.
    Transaction tx(db);
    if (!tx.active()) {
        return fail(SQLITE_ERROR, db.lastError());
    }
    // What gets written must match the lines as they are now, whatever the caller last computed.
    // This also settles the pairings and the zero quantities before they go into the table.
    computeCorrection(db, c);
    for (const CorrectionFinding& f : checkCorrection(db, c)) {
        // The first refusal stops the store and its text becomes the error.
        if (f.verdict == Verdict::Refuse) {
            return fail(SQLITE_CONSTRAINT, f.text);
        }
    }
    std::string why;
    // The new id must be above all earlier ones, because chainState takes the highest id of an
    // invoice for its latest correction.
    const int id = toint(db.firstCell("SELECT MAX(id) FROM korekta", &why)) + 1;
    // The amounts in this row are the differences, not the totals after. The number, dates and
    // KSeF number of the invoice are copied in, so the correction keeps naming the invoice as it
    // was when the correction was stored.
    int rc = db.run("INSERT INTO korekta (id, fakturaid, nazwa, data_wystawienia, data_sprzedazy"
                    ", miejsce_wystawienia, wystawil, przyczyna, typ, nabywca, netto, vat, brutto"
                    ", faktura_nazwa, faktura_data_wystawienia, faktura_data_sprzedazy"
                    ", faktura_ksef)"
                    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15"
                    ", ?16, ?17)",
                    {id, c.invoice.id, c.numer, c.data_wystawienia, c.data_sprzedazy,
                     c.miejsce_wystawienia, c.wystawil, c.przyczyna, static_cast<int>(c.typ),
                     buyerChanges(c), c.diff.netto, c.diff.vat, c.diff.brutto, c.invoice.numer,
                     c.invoice.data_wystawienia, c.invoice.data_sprzedazy, c.invoice.ksefNumer},
                    &why);
    // The state before is written out in full, so reading a correction back does not depend on the
    // invoice's current lines. Testing rc in the loop conditions means the first failure skips the
    // remaining writes.
    for (std::size_t i = 0; rc == SQLITE_OK && i < c.before.size(); ++i) {
        rc = insertLine(db, id, 0, static_cast<int>(i) + 1, 0, false, c.before[i], &why);
    }
    for (std::size_t i = 0; rc == SQLITE_OK && i < c.after.size(); ++i) {
        const CorrectionLine& l = c.after[i];
        rc = insertLine(db, id, 1, static_cast<int>(i) + 1, l.before, l.removed, l.line, &why);
    }
    // The buyer before is stored in each correction, the buyer after only when it differs. That
    // has to agree with the nabywca flag written above, which tells readStored whether to look for
    // the second row.
    if (rc == SQLITE_OK) {
        rc = insertParty(db, id, 0, c.buyerBefore, &why);
    }
    if (rc == SQLITE_OK && buyerChanges(c)) {
        rc = insertParty(db, id, 1, c.buyerAfter, &why);
    }
    // Comes last but before the commit, so the stock moves together with the correction it belongs
    // to.
    if (rc == SQLITE_OK) {
        rc = moveStock(db, c, &why);
    }
    if (rc != SQLITE_OK) {
        return fail(rc, why);
    }
    rc = tx.commit();
    if (rc != SQLITE_OK) {
        return fail(rc, db.lastError());
    }
    c.id = id;
    return SQLITE_OK;
}

// Looks only at corrections issued since the numbering period of `date` began. The period and the
// next number must use the same `simplified` setting, or the search would not fit the form of the
// number. Invoice numbers are not searched here; checkCorrection catches a clash with them.
std::string nextCorrectionNumber(Database& db, const std::string& date, std::string* error) {
    const bool simplified = simplifiedNumbering(db);
    const Table numbers = db.query("SELECT nazwa FROM korekta WHERE data_wystawienia >= ?1",
                                   {numberingPeriodStart(date, simplified)});
    note(error, numbers.error);
    std::vector<std::string> stored;
    for (int r = 1; r <= numbers.rows; ++r) {
        stored.push_back(numbers.at(r, 0));
    }
    return nextNumberAfter(stored, date, simplified, kSeries);
}

// In the order of storing. The amounts are the differences saved with each correction, read as
// they are and not computed again as gatherCorrection does.
std::vector<CorrectionSummary> correctionsOf(Database& db, int invoiceId, std::string* error) {
    std::vector<CorrectionSummary> out;
    const Table t = db.query("SELECT id, nazwa, data_wystawienia, netto, vat, brutto FROM korekta"
                             " WHERE fakturaid = ?1 ORDER BY id",
                             {invoiceId});
    note(error, t.error);
    for (int r = 1; r <= t.rows; ++r) {
        out.push_back(
            {toint(t.at(r, 0)), t.at(r, 1), t.at(r, 2), t.at(r, 3), t.at(r, 4), t.at(r, 5)});
    }
    return out;
}

namespace {

// A stored correction and what it corrects, in one snapshot. False when there is none.
bool readStored(Database& db, int correctionId, CorrectionDocument& doc) {
    Database::Transaction read(db);
    const Table h =
        db.query("SELECT fakturaid, nazwa, data_wystawienia, data_sprzedazy, miejsce_wystawienia"
                 ", wystawil, przyczyna, typ, nabywca, faktura_nazwa, faktura_data_wystawienia"
                 ", faktura_data_sprzedazy, faktura_ksef FROM korekta WHERE id = ?1",
                 {correctionId});
    note(&doc.error, h.error);
    if (h.rows < 1) {
        note(&doc.error, "Nie ma korekty o numerze porządkowym " + std::to_string(correctionId));
        return false;
    }
    Correction& c = doc.correction;
    c.id = correctionId;
    c.invoice.id = toint(h.at(1, 0));
    c.numer = h.at(1, 1);
    c.data_wystawienia = h.at(1, 2);
    c.data_sprzedazy = h.at(1, 3);
    c.miejsce_wystawienia = h.at(1, 4);
    c.wystawil = h.at(1, 5);
    c.przyczyna = h.at(1, 6);
    const int typ = toint(h.at(1, 7));
    // Any stored value other than 2 or 3 reads as InvoicePeriod.
    c.typ = typ == 2   ? CorrectionType::CorrectionPeriod
            : typ == 3 ? CorrectionType::Other
                       : CorrectionType::InvoicePeriod;
    c.buyerCorrected = toint(h.at(1, 8)) != 0;
    // Taken from the correction's own row: these name the invoice as it was when corrected, while
    // doc.invoice below is the invoice as it stands now.
    c.invoice.numer = h.at(1, 9);
    c.invoice.data_wystawienia = h.at(1, 10);
    c.invoice.data_sprzedazy = h.at(1, 11);
    c.invoice.ksefNumer = h.at(1, 12);

    doc.invoice = gather(db, c.invoice.id);
    note(&doc.error, doc.invoice.error);
    // The rates are today's, so the amounts computed from them follow the current rate table.
    c.rates = doc.invoice.rates;
    for (CorrectionLine& l : readLines(db, correctionId, 0, &doc.error)) {
        c.before.push_back(l.line);
    }
    c.after = readLines(db, correctionId, 1, &doc.error);
    bool found = false;
    c.buyerBefore = readParty(db, correctionId, 0, &found, &doc.error);
    // With no change of buyer there is no row in state 1 to read, so both sides are the same
    // buyer.
    c.buyerAfter =
        c.buyerCorrected ? readParty(db, correctionId, 1, &found, &doc.error) : c.buyerBefore;

    // This record decides whether the invoice's KSeF number may still be filled in. Once the
    // correction has a number of its own, or is being sent, the number stored with it stands.
    const KsefRecord k = ksefCorrectionRecord(db, correctionId, &doc.error);
    // Not yet in KSeF, a correction names the number its invoice has now: the invoice may
    // have got it after the correction was issued, and KSeF wants it named (NrKSeF).
    if (c.invoice.ksefNumer.empty() && k.numer.empty() &&
        correctionStateOf(db, correctionId) != State::Sending) {
        c.invoice.ksefNumer = doc.invoice.ksef.numer;
    }
    doc.ksef.found = k.found;
    doc.ksef.numer = k.numer;
    doc.ksef.skrot = k.skrot;
    doc.ksef.plik = k.plik;
    // A link needs both the number and the digest of the file. A KSeF number begins with the ten
    // digits of the seller's NIP, which the link takes from there.
    if (!k.numer.empty() && !k.skrot.empty()) {
        doc.ksef.link = ksefVerifyLink(k.numer.substr(0, 10), c.data_wystawienia, k.skrot,
                                       ksefQrHost(ksefEnvironment(db)));
    }
    read.commit();
    return true;
}

} // namespace

// Reads the stored correction and then computes its amounts, since the tables hold only inputs for
// the lines. If there is no such correction, the document comes back with its error set and no
// amount in words.
CorrectionDocument gatherCorrection(Database& db, int correctionId) {
    CorrectionDocument doc;
    if (readStored(db, correctionId, doc)) {
        Correction& c = doc.correction;
        computeCorrection(db, c);
        const std::string& gross = c.diff.brutto;
        // The words are for the size of the amount: a difference of "-11.07" is spelled out as
        // 11.07, without its sign.
        doc.amountInWords = slownie(!gross.empty() && gross[0] == '-' ? gross.substr(1) : gross);
    }
    return doc;
}

namespace {

// The correction as the invoice it makes: its number and dates, the buyer and lines after, the
// gross difference due.
Document afterDocument(const CorrectionDocument& doc) {
    const Correction& c = doc.correction;
    // Begins as a copy of the invoice so that whatever is not replaced below, such as the rates,
    // carries over.
    Document after = doc.invoice;
    // The header is the exception: it starts blank, so that no field of the invoice's own header
    // slips into the correction unless it is set here.
    after.header = Header{};
    after.header.nazwa = c.numer;
    after.header.data_wystawienia = c.data_wystawienia;
    after.header.miejsce_wystawienia = c.miejsce_wystawienia;
    // The delivery the correction is about.
    after.header.data_sprzedazy = c.invoice.data_sprzedazy;
    after.buyer = c.buyerCorrected ? c.buyerAfter : c.buyerBefore;
    after.lines = afterLines(c);
    // Only the difference is due, and it is negative when the correction lowers the invoice.
    after.amountDue = c.diff.brutto;
    return after;
}

} // namespace

// Uses the same writer as an ordinary invoice: the state after goes in as the document, and what
// makes it a correction is attached through the extras. The correction must be computed already,
// because the pairs come from its differences.
KsefResult ksefCorrectionXml(const CorrectionDocument& doc, const KsefExtras& extras) {
    const Correction& c = doc.correction;
    const Document after = afterDocument(doc);
    KsefCorrection k;
    k.reason = c.przyczyna;
    k.type = static_cast<int>(c.typ);
    k.invoiceNumber = c.invoice.numer;
    k.invoiceIssueDate = c.invoice.data_wystawienia;
    k.invoiceKsefNumber = c.invoice.ksefNumer;
    k.before = c.before;
    // Only lines that differ are paired. A 0 on one side stands for a line added or taken off.
    for (const LineDifference& d : c.diff.lines) {
        k.pairs.emplace_back(d.before, d.after);
    }
    k.buyerCorrected = buyerChanges(c);
    k.buyerBefore = c.buyerBefore;
    KsefExtras e = extras;
    // Points to a local, which is enough because ksefXml runs before it goes out of scope. The
    // extras are copied first, so the caller's own stay unchanged.
    e.correction = &k;
    return ksefXml(after, e);
}

// Builds the same document that ksefCorrectionXml passed on, so the text speaks of the lines and
// buyer that were actually refused.
std::string ksefCorrectionRefusalText(const KsefResult& result, const CorrectionDocument& doc) {
    return ksefRefusalText(result, afterDocument(doc));
}

// With no row, `found` is false and the texts stay empty. A row with an empty numer means that the
// file is kept but has no KSeF number yet.
KsefRecord ksefCorrectionRecord(Database& db, int correctionId, std::string* err) {
    KsefRecord r;
    const Table t = db.query("SELECT numer, skrot, plik FROM korekta_ksef WHERE korektaid = ?1",
                             {correctionId});
    if (!t.ok()) {
        note(err, t.error);
    }
    if (t.rows > 0) {
        r.found = true;
        r.numer = t.at(1, 0);
        r.skrot = t.at(1, 1);
        r.plik = t.at(1, 2);
    }
    return r;
}

// The digest is computed from the very text stored beside it, so the two always belong together.
// Keeping a file again replaces both and leaves a number already set untouched.
int ksefCorrectionKeepFile(Database& db, int correctionId, const std::string& xml,
                           std::string* err) {
    return db.run("INSERT INTO korekta_ksef (korektaid, skrot, plik) VALUES (?1, ?2, ?3)"
                  " ON CONFLICT(korektaid) DO UPDATE SET skrot = ?2, plik = ?3",
                  {correctionId, sha256Base64url(xml), xml}, err);
}

int ksefCorrectionSetNumber(Database& db, int correctionId, const std::string& numer,
                            std::string* err) {
    // Run as a query because its result also tells how many rows changed, and an update that
    // matches no row is not an error to SQLite.
    const Table t =
        db.query("UPDATE korekta_ksef SET numer = ?2 WHERE korektaid = ?1", {correctionId, numer});
    if (!t.ok()) {
        note(err, t.error);
        return t.rc;
    }
    // Only a correction whose file was kept gets a number.
    return t.changes > 0 ? SQLITE_OK : SQLITE_NOTFOUND;
}

} // namespace invoice
