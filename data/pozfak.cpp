#include "data/pozfak.h"

#include "data/clock.h"
#include "data/convert.h"
#include "data/sqlhelpers.h"

pozfakitem::pozfakitem(pozfakdata* line, pozfakitem* before, pozfakitem* after)
    : next(after), prev(before), data(line) {}

pozfaklist::pozfaklist(Database* db) : dbData(db) {}

pozfaklist::~pozfaklist() {
    clear();
}

void pozfaklist::clear() {
    for (pozfakitem* it = first; it != nullptr;) {
        pozfakitem* next = it->next;
        delete it;
        it = next;
    }
    first = nullptr;
    last = nullptr;
}

void pozfaklist::setlp() {
    int n = 0;
    for (pozfakitem* it = first; it != nullptr; it = it->next) {
        it->lp = ++n;
    }
}

pozfakitem* pozfaklist::addlast(pozfakdata* line) {
    auto* item = new pozfakitem(line, last, nullptr);
    if (last != nullptr) {
        last->next = item;
    } else {
        first = item;
    }
    last = item;
    return item;
}

pozfakitem* pozfaklist::nodeAt(int n) const {
    pozfakitem* it = first;
    for (int i = 1; it != nullptr && i < n; ++i) {
        it = it->next;
    }
    return it;
}

pozfakdata* pozfaklist::itemat(int n) const {
    pozfakitem* it = nodeAt(n);
    return it != nullptr ? it->data.get() : nullptr;
}

void pozfaklist::remove(int n) {
    pozfakitem* it = nodeAt(n);
    if (it == nullptr) {
        return;
    }
    if (it->prev != nullptr) {
        it->prev->next = it->next;
    } else {
        first = it->next;
    }
    if (it->next != nullptr) {
        it->next->prev = it->prev;
    } else {
        last = it->prev;
    }
    delete it;
}

int pozfaklist::count() const {
    int n = 0;
    for (pozfakitem* it = first; it != nullptr; it = it->next) {
        ++n;
    }
    return n;
}

int pozfaklist::run(const std::string& sql, const SqlParams& params) {
    return dbData->run(sql, params, &dbErrMsg);
}

Table pozfaklist::select(const std::string& sql, const SqlParams& params) {
    Table t = dbData->query(sql, params);
    if (!t.ok()) {
        dbErrMsg = t.error;
    }
    return t;
}

std::string pozfaklist::execSQL(const std::string& sql) {
    return ::execSQL(*dbData, sql, &dbErrMsg);
}

std::string pozfaklist::execSQL(const std::string& sql, const SqlParams& params) {
    return ::execSQL(*dbData, sql, params, &dbErrMsg);
}

int pozfaklist::fetch(int fakturaid) {
    clear();
    const Table t = select(fetchLinesSql(), {fakturaid});
    for (int r = 1; r <= t.rows; ++r) {
        auto* d = new pozfakdata;
        d->lp = t.at(r, 1);
        d->ilosc = t.at(r, 2);
        d->nazwa = t.at(r, 3);
        d->pkwiu = t.at(r, 4);
        d->jm = t.at(r, 5);
        d->vatid = toint(t.at(r, 6));
        d->netto = t.at(r, 7);
        d->rabat = t.at(r, 8);
        d->cnetto = t.at(r, 9);
        d->wnetto = t.at(r, 10);
        d->wvat = t.at(r, 11);
        d->wbrutto = t.at(r, 12);
        d->vatnazwa = t.at(r, 13);
        addlast(d);
    }
    // The marks of annex 15 apart: a file opened only for reading may lack their table, and
    // its lines are read all the same, unmarked.
    const Table marked =
        dbData->query("SELECT z.pozycjaid FROM pozycjafakt_zalacznik15 AS z JOIN pozycjafakt AS p"
                      " ON p.id = z.pozycjaid WHERE p.fakturaid = ?1",
                      {fakturaid});
    if (marked.rows > 0) {
        int r = 1;
        for (pozfakitem* it = first; it != nullptr; it = it->next, ++r) {
            const std::string& id = t.at(r, 0);
            for (int m = 1; m <= marked.rows; ++m) {
                it->data->zal15 = it->data->zal15 || marked.at(m, 0) == id;
            }
        }
    }
    if (t.rows > 0) {
        setlp();
    }
    return t.rc;
}

const char* pozfaklist::fetchLinesSql() {
    // One statement for all lines, computed as calcBrutto computes one line: the unit price
    // after discount from the stored texts (a text that is not a number gives none), then
    // from it the values; a line whose rate does not exist gets no values and no rate name.
    return "SELECT id, lp, ilosc, nazwa, pkwiu, jm, vatid, netto, rabat"
           ", CASE WHEN sid IS NULL THEN '' ELSE cnetto END"
           ", CASE WHEN sid IS NULL THEN '' ELSE DECROUND(cnetto*ilosc) END"
           ", CASE WHEN sid IS NULL THEN '' ELSE DECROUND(DECROUND(DECROUND(cnetto*ilosc)"
           "*(100+stawka)/100.0)-DECROUND(cnetto*ilosc)) END"
           ", CASE WHEN sid IS NULL THEN '' ELSE DECROUND(DECROUND(cnetto*ilosc)"
           "*(100+stawka)/100.0) END"
           ", IFNULL(vatnazwa, '')"
           " FROM (SELECT p.id AS id, p.lp AS lp, p.ilosc AS ilosc, p.nazwa AS nazwa"
           ", p.pkwiu AS pkwiu, p.jm AS jm, p.vatid AS vatid, p.netto AS netto, p.rabat AS rabat"
           ", CASE WHEN KWDECIMAL(p.netto) AND KWDECIMAL(p.rabat)"
           " THEN DECROUND((0+IFNULL(NULLIF(p.netto, ''), '0'))*(100-(0+IFNULL(NULLIF(p.rabat, ''),"
           " '0')))/100.0) ELSE '' END AS cnetto"
           ", s.id AS sid, s.stawka AS stawka, s.nazwa AS vatnazwa"
           " FROM pozycjafakt AS p LEFT JOIN stawka_vat AS s ON s.id = p.vatid"
           " WHERE p.fakturaid = ?1)"
           " ORDER BY lp";
}

int pozfaklist::generate_id() {
    const Table t = select("SELECT MAX(id) FROM pozycjafakt");
    return t.rows > 0 ? toint(t.at(1, 0)) + 1 : 1;
}

int pozfaklist::commititem(int fakturaid, pozfakitem* item) {
    const int key = generate_id();
    const pozfakdata& d = *item->data;
    const int rc =
        run("INSERT INTO pozycjafakt ( "
            "id, lp, ilosc"
            ", nazwa, pkwiu, jm, vatid, netto, rabat"
            ", fakturaid ) VALUES ( "
            "?1, ?2, ?3"
            ", ?4, ?5, ?6, ?7, ?8, ?9"
            ", ?10 )",
            {key, item->lp, d.ilosc, d.nazwa, d.pkwiu, d.jm, d.vatid, d.netto, d.rabat, fakturaid});
    if (rc != SQLITE_OK || !d.zal15) {
        return rc;
    }
    return run("INSERT OR REPLACE INTO pozycjafakt_zalacznik15 (pozycjaid) VALUES (?1)", {key});
}

int pozfaklist::commit(int fakturaid) {
    // Delete and insert together: a failure half way must not lose the stored lines.
    Transaction tx(*dbData);
    if (!tx.active()) {
        dbErrMsg = dbData->lastError();
        return SQLITE_ERROR;
    }
    int rc = run("DELETE FROM pozycjafakt WHERE fakturaid = ?1", {fakturaid});
    for (pozfakitem* it = first; it != nullptr && rc == SQLITE_OK; it = it->next) {
        rc = commititem(fakturaid, it);
    }
    if (rc == SQLITE_OK) {
        rc = tx.commit();
    }
    return rc;
}

Table pozfaklist::calcBrutto(const std::string& netto, const std::string& rabat,
                             const std::string& ilosc, int vatid, int* ncol) {
    // The scratch table is the connection's: nobody else may use it meanwhile.
    auto lock = dbData->hold();
    // Text that is not a number gives no unit price, as a statement it made invalid would.
    const std::optional<Decimal> n = Decimal::zeroIfEmpty(netto);
    const std::optional<Decimal> r = Decimal::zeroIfEmpty(rabat);
    const std::string cnetto =
        n && r ? execSQL("SELECT DECROUND((0+?1)*(100-(0+?2))/100.0)", {*n, *r}) : std::string();
    run("CREATE TEMPORARY TABLE calcs ( cnetto, ilosc, vatid )");
    run("INSERT INTO calcs (cnetto, ilosc, vatid) VALUES (?1, ?2, ?3)", {cnetto, ilosc, vatid});
    Table t = select("SELECT "
                     "cnetto AS cnetto"
                     ", DECROUND(cnetto*(100+stawka)/100.0) AS cbrutto"
                     ", ilosc"
                     ", DECROUND(cnetto*ilosc) AS wnetto"
                     ", DECROUND(DECROUND(DECROUND(cnetto*ilosc)*(100+s.stawka)/100.0)-DECROUND("
                     "cnetto*ilosc)) AS wvat"
                     ",          DECROUND(DECROUND(cnetto*ilosc)*(100+s.stawka)/100.0) AS wbrutto"
                     " FROM calcs, stawka_vat AS s WHERE s.id = vatid");
    // The result is already copied out; without its scratch table the next computation
    // cannot meet a stale row.
    run("DROP TABLE calcs");
    if (ncol != nullptr) {
        *ncol = t.rows > 0 ? t.cols : 0;
    }
    return t;
}

std::string pozfaklist::calcSumPayment() {
    auto lock = dbData->hold();
    execSQL("CREATE TEMPORARY TABLE sumpayment ( cbrutto )");
    for (pozfakitem* it = first; it != nullptr; it = it->next) {
        run("INSERT INTO sumpayment (cbrutto) VALUES (?1)", {it->data->wbrutto});
    }
    const std::string sum = execSQL("SELECT DECROUND(SUM(cbrutto)) FROM sumpayment");
    execSQL("DROP TABLE sumpayment");
    return sum;
}

int pozfaklist::updateStorage(int fakturaid) {
    // All stock changes of one save, or none of them.
    Transaction tx(*dbData);
    if (!tx.active()) {
        dbErrMsg = dbData->lastError();
        return SQLITE_ERROR;
    }
    for (pozfakitem* it = first; it != nullptr; it = it->next) {
        const pozfakdata& d = *it->data;
        const Table goods = select("SELECT usluga,magazyn FROM towar WHERE nazwa = ?1", {d.nazwa});
        if (!goods.ok()) {
            return goods.rc;
        }
        if (goods.rows < 1 || toint(goods.at(1, 0)) != 0) {
            continue; // not in the register, or a service
        }
        std::string previous = "0";
        if (fakturaid >= 1) {
            const Table old =
                select("SELECT ilosc FROM pozycjafakt WHERE fakturaid = ?1 AND nazwa = ?2",
                       {fakturaid, d.nazwa});
            if (!old.ok()) {
                return old.rc;
            }
            previous = old.at(1, 0);
        }
        // The old quantity goes back to stock, the new one out. Plain rendering: 8, not 8.00.
        // Every operand has two decimals, so rounding to two only drops the binary noise that
        // would leave 0.1+0.2-0.3 as 5.55111512312578e-17 instead of 0.
        // Text that is not a number moves no stock: the whole update is refused.
        const std::optional<Decimal> before = Decimal::zeroIfEmpty(previous);
        // The engine reads a stock of " 10.00" as 10: so does this.
        const std::optional<Decimal> inStock =
            Decimal::zeroIfEmpty(withoutLeadingBlanks(goods.at(1, 1)));
        const std::optional<Decimal> quantity = Decimal::zeroIfEmpty(d.ilosc);
        if (!before || !inStock || !quantity) {
            dbErrMsg = "not a number: " + (!before    ? previous
                                           : !inStock ? goods.at(1, 1)
                                                      : d.ilosc);
            return SQLITE_MISMATCH;
        }
        const Table stock =
            select("SELECT ROUND((0+?1)+(0+?2)-(0+?3), 2)", {*before, *inStock, *quantity});
        if (!stock.ok()) {
            return stock.rc;
        }
        const int rc = run("UPDATE towar SET magazyn = ?1, magzmiana = ?2 WHERE nazwa = ?3",
                           {stock.at(1, 0), kwClock::today(), d.nazwa});
        if (rc != SQLITE_OK) {
            return rc;
        }
    }
    return tx.commit();
}
