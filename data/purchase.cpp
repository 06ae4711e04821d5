/*
 * Stores and reads the purchase invoices kept in the `zakup` table. The functions that touch the
 * database run one statement each on the caller's connection and share no state, so they need no
 * order of calls once the table exists. Both readers use one column list and one row mapper, which
 * must agree on column order. The file's text is loaded only for a single invoice, so the full
 * list stays light.
 */
#include "data/purchase.h"

#include <sqlite3.h>

#include "data/database.h"

const char* sql_purchase() {
    // Amounts are TEXT like every decimal of the program; numer_ksef is unique, so a fetch
    // repeated after a crash cannot keep an invoice twice. No further index: the window reads
    // the whole list once and filters it in memory.
    return R"sql(
CREATE TABLE IF NOT EXISTS zakup (
	id INTEGER PRIMARY KEY,
	numer_ksef TEXT NOT NULL UNIQUE,
	numer TEXT NOT NULL DEFAULT '',
	sprzedawca TEXT NOT NULL DEFAULT '',
	nip TEXT NOT NULL DEFAULT '',
	data_wystawienia TEXT NOT NULL DEFAULT '',
	netto TEXT NOT NULL DEFAULT '',
	vat TEXT NOT NULL DEFAULT '',
	brutto TEXT NOT NULL DEFAULT '',
	waluta TEXT NOT NULL DEFAULT '',
	rodzaj TEXT NOT NULL DEFAULT '',
	pobrano TEXT NOT NULL DEFAULT '',
	data_zapisu TEXT NOT NULL DEFAULT '',
	skrot TEXT NOT NULL DEFAULT '',
	plik TEXT NOT NULL,
	termin TEXT NOT NULL DEFAULT '',
	zaplacono INTEGER NOT NULL DEFAULT 0,
	zapl_dnia TEXT NOT NULL DEFAULT '',
	blad TEXT NOT NULL DEFAULT ''
);
)sql";
}

namespace {

// rowOf reads these 18 columns by position, 0 to 17, so a change here must be matched there.
// purchaseByNumber appends plik behind them, at index 18.
constexpr const char* kColumns =
    "id, numer_ksef, numer, sprzedawca, nip, data_wystawienia, netto, vat, brutto, waluta, "
    "rodzaj, pobrano, data_zapisu, skrot, termin, zaplacono, zapl_dnia, blad";

// Rows count from 1, columns from 0. std::stoi throws on text that is not a number, but id is an
// INTEGER PRIMARY KEY and never NULL. `file` stays empty here.
PurchaseRecord rowOf(const Table& t, int r) {
    PurchaseRecord p;
    p.id = std::stoi(t.at(r, 0));
    p.ksefNumber = t.at(r, 1);
    p.number = t.at(r, 2);
    p.sellerName = t.at(r, 3);
    p.sellerNip = t.at(r, 4);
    p.issueDate = t.at(r, 5);
    p.net = t.at(r, 6);
    p.vat = t.at(r, 7);
    p.gross = t.at(r, 8);
    p.currency = t.at(r, 9);
    p.kind = t.at(r, 10);
    p.fetched = t.at(r, 11);
    p.stored = t.at(r, 12);
    p.hash = t.at(r, 13);
    p.dueDate = t.at(r, 14);
    p.paid = t.at(r, 15) == "1";
    p.paidOn = t.at(r, 16);
    p.failure = t.at(r, 17);
    return p;
}

// On success *err keeps whatever it held, so callers should judge by the result code where one is
// returned.
void note(const Table& t, std::string* err) {
    if (!t.ok() && err != nullptr) {
        *err = t.error;
    }
}

} // namespace

bool purchaseKept(Database& db, const std::string& ksefNumber) {
    const Table t = db.query("SELECT 1 FROM zakup WHERE numer_ksef = ?1", {ksefNumber});
    return t.ok() && t.rows > 0;
}

// r.id is not bound: SQLite assigns the key, and the caller's record does not learn it.
int storePurchase(Database& db, const PurchaseRecord& r, std::string* err) {
    const Table t = db.query(
        "INSERT INTO zakup (numer_ksef, numer, sprzedawca, nip, data_wystawienia, netto, vat, "
        "brutto, waluta, rodzaj, pobrano, data_zapisu, skrot, plik, termin, zaplacono, "
        "zapl_dnia, blad) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
        "?15, ?16, ?17, ?18)",
        {r.ksefNumber, r.number, r.sellerName, r.sellerNip, r.issueDate, r.net, r.vat, r.gross,
         r.currency, r.kind, r.fetched, r.stored, r.hash, r.file, r.dueDate, r.paid, r.paidOn,
         r.failure});
    note(t, err);
    return t.rc;
}

std::vector<PurchaseRecord> listPurchases(Database& db, std::string* err) {
    std::vector<PurchaseRecord> out;
    const Table t = db.query(std::string("SELECT ") + kColumns +
                             " FROM zakup ORDER BY data_wystawienia DESC, id DESC");
    note(t, err);
    out.reserve(static_cast<std::size_t>(t.rows));
    for (int r = 1; r <= t.rows; ++r) {
        out.push_back(rowOf(t, r));
    }
    return out;
}

PurchaseRecord purchaseByNumber(Database& db, const std::string& ksefNumber) {
    const Table t =
        db.query(std::string("SELECT ") + kColumns + ", plik FROM zakup WHERE numer_ksef = ?1",
                 {ksefNumber});
    if (!t.ok() || t.rows == 0) {
        return {};
    }
    PurchaseRecord p = rowOf(t, 1);
    p.file = t.at(1, 18);
    return p;
}

int setPurchasePaid(Database& db, const std::string& ksefNumber, const std::string& paidOn,
                    std::string* err) {
    const Table t =
        db.query("UPDATE zakup SET zaplacono = ?2, zapl_dnia = ?3 WHERE numer_ksef = ?1",
                 {ksefNumber, !paidOn.empty(), paidOn});
    note(t, err);
    // An UPDATE that matches no row still succeeds in SQLite, so the change count is what reveals
    // an unknown number. Marking a paid invoice again with the same date still counts as one
    // change.
    if (t.ok() && t.changes == 0) {
        if (err != nullptr) {
            *err = "nie ma faktury zakupu o numerze KSeF " + ksefNumber;
        }
        return SQLITE_NOTFOUND;
    }
    return t.rc;
}
