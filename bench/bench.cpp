// The benchmark: builds a database of ten years of a shop and times each step a user waits for,
// with the statements as they were first written (kept here as text only, run on a copy of
// the file without the indexes and kept totals, one transaction per statement) and as the
// program runs them now. Not a test: it prints figures.
//
// kwito_bench [--dir D] [--months N] [--seed S] [--reuse] [--full] [--budget SECONDS] [--ksef]
//             [--purchases] [--chooser]
//
// --reuse keeps a generated file of the same seed and months; --full runs the row-by-row
// receivables over every invoice instead of over the first --budget seconds (default 20),
// whose time is then extrapolated to all invoices. --ksef (after --dir) measures only the
// sending of 100 invoices to the stand-in of KSeF, --purchases only the list of 50,000
// purchase invoices, --chooser only the chooser of a long symbol field.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/generator.h"
#include "bench/ksefbench.h"
#include "bench/syncount.h"
#include "data/clock.h"
#include "data/convert.h"
#include "data/corrections.h"
#include "data/database.h"
#include "data/fakturastore.h"
#include "data/grosstotals.h"
#include "data/lifecycle.h"
#include "data/pozfak.h"
#include "data/purchase.h"
#include "data/purchaselist.h"
#include "data/records.h"
#include "invoice/document.h"
#include "print/printHTML.h"
#include "print/printText.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Measured on the steady clock, so neither a change of the system time nor the fixed date main
// sets through kwClock affects it. The figures stay in seconds until report prints them.
double seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// A value spliced into a statement the way the first statements did it: %Q.
std::string q(const std::string& text) {
    // %Q adds the surrounding quotes and doubles those inside: O'Neil becomes 'O''Neil'. The
    // buffer belongs to SQLite, so it is copied into a string and then given back with
    // sqlite3_free.
    char* s = sqlite3_mprintf("%Q", text.c_str());
    std::string out = s;
    sqlite3_free(s);
    return out;
}

// A statement as first written: the values in the text, its own transaction.
Table old(Database& db, const std::string& sql) {
    // A failed statement is printed but doesn't stop the run; the caller goes on with the table it
    // got, so a message on stderr means that the step's figure can't be relied on.
    Table t = db.query(sql);
    if (!t.ok()) {
        std::fprintf(stderr, "old statement failed: %s\n  %s\n", t.error.c_str(), sql.c_str());
    }
    return t;
}

// Rows of a Table are counted from 1 and columns from 0, so this is the first cell of the first
// row.
std::string oldCell(Database& db, const std::string& sql) {
    return old(db, sql).at(1, 0);
}

// The best of n runs of something that takes well under a second.
double best(int n, const std::function<void()>& step) {
    // Starts above any time expected here, so the first run always replaces it. The minimum is
    // taken because other load on the machine can only lengthen a run. Steps that change the
    // database are passed with n = 1, since a repetition would measure a different state.
    double b = 1e9;
    for (int i = 0; i < n; ++i) {
        const auto t0 = Clock::now();
        step();
        b = std::min(b, seconds(t0));
    }
    return b;
}

struct Row {
    std::string step;
    // Both times are in seconds.
    double before = 0;
    double now = 0;
    std::string note;
};
std::vector<Row> results;

// Takes seconds and prints milliseconds: 0.050 before and 0.002 now give 50.000 ms, 2.000 ms and
// 25x. A zero now prints 0x instead of dividing by it.
void report(const std::string& step, double before, double now, const std::string& note = "") {
    results.push_back({step, before, now, note});
    std::printf("%-34s %14.3f ms %10.3f ms %9.0fx  %s\n", step.c_str(), before * 1000, now * 1000,
                now > 0 ? before / now : 0.0, note.c_str());
    // The steps can take long, so each line is pushed out at once even when the output goes to a
    // pipe or a file.
    std::fflush(stdout);
}

// ---- the statements as first written

void oldOpen(const std::string& path) {
    // The connection closes when the function returns, so the caller's time covers opening, VACUUM
    // and closing.
    std::string error;
    auto db = Database::open(path, &error);
    old(*db, "VACUUM");
}

void oldInvoiceList(Database& db) {
    old(db, "SELECT id, nazwa, data_sprzedazy FROM faktura ORDER BY data_sprzedazy, nazwa");
}

// The save of a new invoice of the given lines, statement by statement.
void oldSave(Database& db, const std::vector<pozfakdata>& lines, const std::string& today) {
    // The stock goes first, then the header, then the lines. For twenty lines of stocked goods
    // this makes 103 statements, 42 of them writing (20 stock updates, the header, the delete and
    // 20 inserts), each in a transaction of its own; that is what the count of disk syncs shows.
    for (const pozfakdata& d : lines) {
        const Table goods = old(db, "SELECT usluga,magazyn FROM towar WHERE nazwa = " + q(d.nazwa));
        // A name not found among the goods, or one marked as a service, has no stock to change.
        if (goods.rows < 1 || toint(goods.at(1, 0)) != 0) {
            continue;
        }
        // The values are glued to a leading 0 so that an empty one still reads as a number: stock
        // 12 and quantity 3 become 0+0+012-03, which is 9. A negative stock works too: -5 gives
        // 0+0+0-5-03, which is -8.
        const std::string stock =
            oldCell(db, "SELECT ROUND(0+0+0" + goods.at(1, 1) + "-0" + d.ilosc + ", 2)");
        old(db, "UPDATE towar SET magazyn = " + q(stock) + ", magzmiana = " + q(today) +
                    " WHERE nazwa = " + q(d.nazwa));
    }
    const int id = toint(oldCell(db, "SELECT MAX(id) FROM faktura")) + 1;
    old(db, "INSERT INTO faktura ( nazwa, data_wystawienia, data_sprzedazy, termin_zaplaty, "
            "onazwa, id ) VALUES ( " +
                q("B/1") + ", " + q(today) + ", " + q(today) + ", " + q(today) + ", " +
                q("Odbiorca") + ", " + std::to_string(id) + ")");
    // A new invoice has no lines yet; the statement is kept because it belongs to the sequence
    // being timed.
    old(db, "DELETE FROM pozycjafakt WHERE fakturaid = " + std::to_string(id));
    int lp = 0;
    for (const pozfakdata& d : lines) {
        // The highest key is asked for again before every line, which adds one query per line to
        // the cost.
        const int key = toint(oldCell(db, "SELECT MAX(id) FROM pozycjafakt")) + 1;
        old(db, "INSERT INTO pozycjafakt ( id, lp, ilosc, nazwa, pkwiu, jm, vatid, netto, rabat, "
                "fakturaid ) VALUES ( " +
                    std::to_string(key) + ", " + std::to_string(++lp) + ", " + q(d.ilosc) + ", " +
                    q(d.nazwa) + ", " + q(d.pkwiu) + ", " + q(d.jm) + ", " +
                    std::to_string(d.vatid) + ", " + q(d.netto) + ", " + q(d.rabat) + ", " +
                    std::to_string(id) + " )");
    }
}

void oldNumbering(Database& db, const std::string& today) {
    oldCell(db, "SELECT f_numprosta FROM konfiguracja WHERE zrobiona = 1");
    // The search starts at the first day of the month: "2026-12-22" keeps its first eight
    // characters, "2026-12-", and gets "01".
    const Table numbers = old(db, "SELECT nazwa FROM faktura WHERE data_wystawienia >= " +
                                      q(today.substr(0, 8) + "01") + " ORDER BY data_wystawienia");
    int max = 0;
    for (int r = 1; r <= numbers.rows; ++r) {
        max = std::max(max, toint(numbers.at(r, 0)));
    }
}

std::string oldGross(Database& db, const std::string& id) {
    // Rounds at each stage: the unit price after the discount, times the quantity, plus VAT, then
    // the sum. For netto 10, rabat 10, ilosc 2 and stawka 23 the stages are 9, 18 and 22.14.
    return oldCell(db, "SELECT DECROUND(SUM(DECROUND(DECROUND(DECROUND(p.netto*(100-p.rabat)/"
                       "100.0)*p.ilosc)*(100+s.stawka)/100.0))) AS sumabrutto "
                       "FROM faktura AS f, pozycjafakt AS p, stawka_vat AS s "
                       "WHERE p.fakturaid = f.id AND p.vatid = s.id AND f.id = " +
                           id);
}

// The receivables row by row; stops after budget seconds unless full. Returns the rows done
// and the rows there were.
std::pair<int, int> oldReceivables(Database& db, const std::string& cutoff, double budget,
                                   bool full) {
    // Started before the list is fetched, so the budget covers that query as well as the rows.
    const auto t0 = Clock::now();
    const Table t = old(db, "SELECT id, nazwa, onazwa, termin_zaplaty, zapl_kwota FROM faktura "
                            "WHERE termin_zaplaty <= " +
                                q(cutoff) + " ORDER BY termin_zaplaty");
    int r = 1;
    for (; r <= t.rows; ++r) {
        const std::string gross = oldGross(db, t.at(r, 0));
        const std::string paid = t.at(r, 4);
        // SQLite does the comparison: paid 5.00 against gross 22.14 is sent as 05.00<022.14 and
        // gives 1. An empty paid leaves just 0, so an invoice without a payment counts as unpaid.
        if (toint(oldCell(db, "SELECT 0" + paid + "<0" + gross)) != 0) {
            // This result and the two after it are dropped; the calls are here only because their
            // time belongs to the step.
            oldCell(db, "SELECT DECROUND(0" + gross + "-0" + paid + ")");
            oldCell(db, "SELECT DECROUND(0" + paid + ")");
            calcdaysago(t.at(r, 3));
        }
        // Tested after a row is finished, so at least one invoice is always measured when there
        // are any, and the last one may run past the budget.
        if (!full && seconds(t0) > budget) {
            break;
        }
    }
    // A break leaves r on the last finished row, while a complete loop leaves it one past the end.
    // With 100 rows, stopping at 40 returns 40 and 100; running through ends with r = 101, which
    // is cut to 100.
    return {std::min(r, t.rows), t.rows};
}

void oldCustomer(Database& db, const std::string& name) {
    const std::string id = oldCell(db, "SELECT id FROM firma WHERE nazwa = " + q(name));
    // Each open amount goes into this scratch table with a typ: 1 is past its term, 2 is not yet
    // due, 3 is paid. The totals below are then sums by typ.
    old(db, "CREATE TEMPORARY TABLE nalodbsuma ( kwota DECIMAL(12,2), typ INTEGER )");
    const Table t = old(db, "SELECT f.id, f.nazwa, f.onazwa, f.termin_zaplaty, f.zapl_kwota FROM "
                            "faktura AS f, firma AS k WHERE k.nazwa = f.onazwa AND k.id = " +
                                id + " ORDER BY f.data_sprzedazy");
    // Every invoice costs several statements, among them the gross sum and one insert, so the time
    // grows with the number of invoices the customer has.
    for (int r = 1; r <= t.rows; ++r) {
        const std::string gross = oldGross(db, t.at(r, 0));
        const std::string paid = t.at(r, 4);
        if (toint(oldCell(db, "SELECT 0" + paid + "<0" + gross)) != 0) {
            const std::string rest = oldCell(db, "SELECT DECROUND(0" + gross + "-0" + paid + ")");
            old(db, "INSERT INTO nalodbsuma VALUES ( " + q(rest) + ", " +
                        (calcdaysago(t.at(r, 3)) > 0 ? "1" : "2") + " )");
        } else {
            // A paid invoice enters with its whole gross amount, an open one only with what is
            // left to pay.
            old(db, "INSERT INTO nalodbsuma VALUES ( " + q(gross) + ", 3 )");
        }
    }
    // In this order: what is overdue, everything still open, and what is paid.
    for (const char* where : {"typ = 1", "typ = 1 OR typ = 2", "typ = 3"}) {
        oldCell(db, std::string("SELECT DECROUND(SUM(kwota)) FROM nalodbsuma WHERE ") + where);
    }
    // The table lives as long as the connection, so without this a second call would fail at the
    // CREATE.
    old(db, "DROP TABLE nalodbsuma");
}

// Net value of one line, with the unit price rounded before it is multiplied by the quantity. The
// text relies on the line table having the alias p; the first statements and the present ones both
// use it.
const char* const kLineNet = "DECROUND(DECROUND(p.netto*(100-p.rabat)/100.0)*p.ilosc)";

void oldMonth(Database& db, const std::string& first) {
    // Expects the first day of a month. The end is found by steps: 2026-02-01 goes to 2026-03-01,
    // stays there as the start of the month, and a day back gives 2026-02-28, so months of any
    // length come out right.
    const std::string range = "p.fakturaid = f.id AND f.data_sprzedazy >= " + q(first) +
                              " AND f.data_sprzedazy <= DATE(" + q(first) +
                              ", '+1 month', 'start of month', '-1 day')";
    const Table products =
        old(db, std::string("SELECT p.nazwa, DECROUND(SUM(p.ilosc)) AS sumailosc, DECROUND(SUM(") +
                    kLineNet + ")) AS sumanetto FROM faktura AS f, pozycjafakt AS p WHERE " +
                    range + " GROUP BY p.nazwa ORDER BY sumanetto DESC");
    // One more query for each product sold in the month, on top of the two large sums.
    for (int r = 1; r <= products.rows; ++r) {
        oldCell(db, "SELECT " + products.at(r, 1) + " > " + q("0"));
    }
    old(db, std::string("SELECT DECROUND(SUM(") + kLineNet + ")) AS sumanetto, DECROUND(SUM(" +
                "DECROUND(" + kLineNet +
                "*s.stawka/100.0))) AS sumavat FROM faktura AS f, pozycjafakt AS p, stawka_vat "
                "AS s WHERE p.vatid = s.id AND " +
                range);
}

// What an output gathered as first written: header, lines with one computation and one
// rate-name query each, the VAT summary through its scratch table.
void oldGatherInvoice(Database& db, int id) {
    // An invoice of 20 lines takes 147 statements here: three to read it, six for each line, one
    // insert for each line into the summary table, and four for the summary itself.
    const std::string n = std::to_string(id);
    old(db, "SELECT p_typ, p_writepath, p_textcols, p_texteol, p_htmltemplate, nazwa, adres, "
            "kod, miejscowosc, telefon, email, nip, regon, bank, konto FROM konfiguracja WHERE "
            "zrobiona = 1");
    old(db, "SELECT * FROM faktura WHERE id = " + n);
    const Table t = old(db, "SELECT id, lp, ilosc, nazwa, pkwiu, jm, vatid, netto, rabat FROM "
                            "pozycjafakt WHERE fakturaid = " +
                                n + " ORDER BY lp");
    std::vector<std::vector<std::string>> sums;
    for (int r = 1; r <= t.rows; ++r) {
        // Unit price after the discount, with the same leading zeros against empty values: 10 less
        // 10 percent is sent as 010*(100-010)/100.0 and gives 9.
        const std::string cnetto =
            oldCell(db, "SELECT DECROUND(0" + t.at(r, 7) + "*(100-0" + t.at(r, 8) + ")/100.0)");
        // Made and dropped again for every line, so the schema changes twice a line; that is part
        // of what is measured.
        old(db, "CREATE TEMPORARY TABLE calcs ( cnetto, ilosc, vatid )");
        old(db, "INSERT INTO calcs (cnetto, ilosc, vatid) VALUES (" + q(cnetto) + ", " +
                    q(t.at(r, 2)) + ", " + t.at(r, 6) + ")");
        // VAT is taken as the rounded gross less the rounded net, so that the three amounts of a
        // line always add up.
        const Table c =
            old(db, "SELECT cnetto AS cnetto, DECROUND(cnetto*(100+stawka)/100.0) AS cbrutto, "
                    "ilosc, DECROUND(cnetto*ilosc) AS wnetto, "
                    "DECROUND(DECROUND(DECROUND(cnetto*ilosc)*(100+s.stawka)/100.0)-DECROUND("
                    "cnetto*ilosc)) AS wvat, DECROUND(DECROUND(cnetto*ilosc)*(100+s.stawka)/"
                    "100.0) AS wbrutto FROM calcs, stawka_vat AS s WHERE s.id = vatid");
        old(db, "DROP TABLE calcs");
        oldCell(db, "SELECT nazwa FROM stawka_vat WHERE id = " + t.at(r, 6));
        // Stored in the order of sumawydruk's columns: net, rate id, VAT, gross. Columns 3, 4 and
        // 5 of the computed row are wnetto, wvat and wbrutto.
        sums.push_back({c.at(1, 3), t.at(r, 6), c.at(1, 4), c.at(1, 5)});
    }
    old(db, "CREATE TEMPORARY TABLE sumawydruk ( wnetto DECIMAL(12,2), vatid INTEGER, wvat "
            "DECIMAL(12,2), wbrutto DECIMAL(12,2) )");
    for (const auto& s : sums) {
        old(db, "INSERT INTO sumawydruk (wnetto,vatid,wvat,wbrutto) VALUES ( " + q(s[0]) + ", " +
                    s[1] + ", " + q(s[2]) + ", " + q(s[3]) + " )");
    }
    // The summary by rate, one row for each rate used; the next statement gives the grand total in
    // the same four columns with an empty rate name.
    old(db, "SELECT DECROUND(SUM(s.wnetto)), v.nazwa, DECROUND(SUM(s.wvat)), "
            "DECROUND(SUM(s.wbrutto)) FROM sumawydruk AS s, stawka_vat AS v WHERE v.id = "
            "s.vatid GROUP BY s.vatid ORDER BY v.stawka");
    old(db, "SELECT DECROUND(SUM(s.wnetto)), '', DECROUND(SUM(s.wvat)), DECROUND(SUM(s.wbrutto)) "
            "FROM sumawydruk AS s, stawka_vat AS v WHERE v.id = s.vatid");
    old(db, "DROP TABLE sumawydruk");
}

// ---- the statements as the windows run them now

std::string overdueNow() {
    // The inner SELECT works out paid and gross once per invoice and the outer one filters on
    // them. An underpaid invoice is listed, and so is an overpaid one that has a correction: paid
    // 100 with 80 left after the correction gives a difference of -20. The 0+ makes SQLite compare
    // numbers, not text. ?1 is the latest term to include.
    return "SELECT id, nazwa, onazwa, termin_zaplaty, DECROUND(paid), DECROUND((0+brutto)-paid) "
           "FROM (SELECT f.id AS id, f.nazwa AS nazwa, f.onazwa AS onazwa, "
           "f.termin_zaplaty AS termin_zaplaty, 0+IFNULL(f.zapl_kwota, 0) AS paid, (" +
           grossAfterCorrectionsSql("f.id") +
           ") AS brutto, EXISTS (SELECT 1 FROM korekta AS kk WHERE kk.fakturaid = f.id) "
           "AS skorygowana FROM faktura AS f WHERE f.termin_zaplaty <= ?1) "
           "WHERE paid < 0+brutto OR (skorygowana AND paid > 0+brutto) "
           "ORDER BY termin_zaplaty, id";
}

std::string customerNow() {
    // Unlike overdueNow this returns every invoice of the customer, open or not, with the
    // condition as column 5. nowCustomer depends on the column order: 3 is the term, 4 the gross,
    // 5 the flag and 7 what is left to pay.
    return "SELECT id, nazwa, onazwa, termin_zaplaty, brutto, "
           "paid < 0+brutto OR (skorygowana AND paid > 0+brutto), DECROUND(paid), "
           "DECROUND((0+brutto)-paid) "
           "FROM (SELECT f.id AS id, f.nazwa AS nazwa, f.onazwa AS onazwa, "
           "f.termin_zaplaty AS termin_zaplaty, f.data_sprzedazy AS sprzedaz, "
           "0+IFNULL(f.zapl_kwota, 0) AS paid, (" +
           grossAfterCorrectionsSql("f.id") +
           ") AS brutto, EXISTS (SELECT 1 FROM korekta AS kk WHERE kk.fakturaid = f.id) "
           "AS skorygowana FROM faktura AS f, firma AS k WHERE k.nazwa = f.onazwa AND k.id = ?1) "
           "ORDER BY sprzedaz, id";
}

void nowReceivables(Database& db, const std::string& cutoff) {
    const Table t = db.query(overdueNow(), {cutoff});
    // The days are counted for each row here too, so that this work is in the figure as it is in
    // the first version.
    for (int r = 1; r <= t.rows; ++r) {
        calcdaysago(t.at(r, 3));
    }
}

void nowCustomer(Database& db, const std::string& name) {
    auto hold = db.hold();
    const int id = toint(db.firstCell("SELECT id FROM firma WHERE nazwa = ?1", {name}));
    // Clears a table left by a run that broke off before its own DROP. The temp prefix keeps the
    // statement away from a table of that name in the file itself.
    db.run("DROP TABLE IF EXISTS temp.nalodbsuma");
    db.run("CREATE TEMPORARY TABLE nalodbsuma ( kwota DECIMAL(12,2), typ INTEGER )");
    // One query brings the amounts of all the invoices, where oldCustomer asks for the gross of
    // each one separately.
    const Table t = db.query(customerNow(), {id});
    for (int r = 1; r <= t.rows; ++r) {
        if (toint(t.at(r, 5)) != 0) {
            // An open invoice stores the difference from column 7, which is negative when a
            // corrected invoice was overpaid, and so lowers the sum.
            db.run("INSERT INTO nalodbsuma VALUES ( ?1, ?2 )",
                   {t.at(r, 7), calcdaysago(t.at(r, 3)) > 0 ? 1 : 2});
        } else {
            // Nothing left to settle: the whole gross from column 4 goes in under typ 3.
            db.run("INSERT INTO nalodbsuma VALUES ( ?1, ?2 )", {t.at(r, 4), 3});
        }
    }
    for (const char* where : {"typ = ?1", "typ = ?1 OR typ = ?2", "typ = ?1"}) {
        db.firstCell(std::string("SELECT DECROUND(SUM(kwota)) FROM nalodbsuma WHERE ") + where,
                     std::string(where).find("?2") != std::string::npos ? SqlParams{1, 2}
                                                                        : SqlParams{1});
    }
    db.run("DROP TABLE nalodbsuma");
}

// ?1 appears twice but is bound once, with the first day of the month. The aliases f and p must be
// those of the statement it is put into.
const char* const kMonthLines = "p.fakturaid = f.id AND f.data_sprzedazy >= ?1 "
                                "AND f.data_sprzedazy <= DATE(?1, '+1 month', 'start of month', "
                                "'-1 day')";

// The month's lines with the corrections issued in it (reports/dialStat.cpp).
std::string monthLinesNow() {
    const std::string net = kLineNet;
    const std::string vat = "DECROUND(" + net + "*s.stawka/100.0)";
    // A correction stores lines of more than one state; those with stan 1 are added and the others
    // subtracted. A quantity of 3 with stan 1 beside 5 in another state adds -2 to the month. The
    // brackets make the minus apply to the whole expression.
    auto signedByState = [](const std::string& v) {
        return "CASE WHEN p.stan = 1 THEN " + v + " ELSE -(" + v + ") END";
    };
    // The LEFT JOIN keeps a line whose rate isn't in stawka_vat; its sid and vat are then NULL.
    // The product statistics in nowMonth still count such a line, while its totals leave it out by
    // asking for sid IS NOT NULL. Both halves of the UNION must keep the same column order.
    return "SELECT p.nazwa AS nazwa, p.ilosc AS ilosc, " + net + " AS netto, s.id AS sid, " + vat +
           " AS vat FROM faktura AS f, pozycjafakt AS p LEFT JOIN stawka_vat AS s ON s.id = "
           "p.vatid WHERE " +
           kMonthLines + " UNION ALL SELECT p.nazwa, " + signedByState("0+p.ilosc") + ", " +
           signedByState(net) + ", s.id, " + signedByState(vat) +
           " FROM korekta AS k, pozycjakor AS p LEFT JOIN stawka_vat AS s ON s.id = p.vatid "
           "WHERE p.korektaid = k.id AND k.data_wystawienia >= ?1 AND k.data_wystawienia <= "
           "DATE(?1, '+1 month', 'start of month', '-1 day')";
}

void nowMonth(Database& db, const std::string& first) {
    // The limit is bound as text, and 0+ turns it into a number before the comparison. A product
    // whose corrections cancel its sales sums to 0 and isn't listed. Ordering also by name makes
    // the sequence the same on every run.
    db.query("SELECT nazwa, DECROUND(SUM(ilosc)) AS sumailosc, DECROUND(SUM(netto)) AS sumanetto "
             "FROM (" +
                 monthLinesNow() +
                 ") GROUP BY nazwa HAVING sumailosc+0 > 0+?2 ORDER BY sumanetto+0 DESC, nazwa",
             {first, std::string("0")});
    db.query("SELECT DECROUND(SUM(netto)) AS sumanetto, DECROUND(SUM(vat)) AS sumavat FROM (" +
                 monthLinesNow() + ") WHERE sid IS NOT NULL",
             {first});
}

void nowNumbering(Database& db, const std::string& today) {
    // The same two statements as in oldNumbering, with the date bound and not written into the
    // text, so a difference in time comes from the file and its indexes.
    db.firstCell("SELECT f_numprosta FROM konfiguracja WHERE zrobiona = 1");
    const Table numbers = db.query("SELECT nazwa FROM faktura WHERE data_wystawienia >= ?1 "
                                   "ORDER BY data_wystawienia",
                                   {today.substr(0, 8) + "01"});
    int max = 0;
    for (int r = 1; r <= numbers.rows; ++r) {
        max = std::max(max, toint(numbers.at(r, 0)));
    }
}

// ---- query plans

void printPlans(Database& db, const std::string& cutoff) {
    // One statement to explain. The number of params has to match the placeholders in sql.
    struct Statement {
        const char* what;
        std::string sql;
        SqlParams params;
    };
    // These texts are written out again here, apart from those built by functions such as
    // overdueNow, customerNow or computedGrossSql; a statement changed elsewhere has to be changed
    // in this list too, or the plan shown is that of the old one.
    const std::vector<Statement> statements = {
        {"invoice list",
         "SELECT id, nazwa, data_sprzedazy FROM faktura ORDER BY data_sprzedazy, nazwa",
         {}},
        {"numbering",
         "SELECT nazwa FROM faktura WHERE data_wystawienia >= ?1 ORDER BY data_wystawienia",
         {cutoff}},
        {"receivables", overdueNow(), {cutoff}},
        {"customer lookup", "SELECT id FROM firma WHERE nazwa = ?1", {std::string("x")}},
        {"customer receivables", customerNow(), {1}},
        {"lines of an invoice", pozfaklist::fetchLinesSql(), {1}},
        {"goods by name (stock)",
         "SELECT usluga,magazyn FROM towar WHERE nazwa = ?1",
         {std::string("x")}},
        {"stored line (stock)",
         "SELECT ilosc FROM pozycjafakt WHERE fakturaid = ?1 AND nazwa = ?2",
         {1, std::string("x")}},
        {"next line key", "SELECT MAX(id) FROM pozycjafakt", {}},
        {"next invoice key", "SELECT MAX(id) FROM faktura", {}},
        {"replace lines", "DELETE FROM pozycjafakt WHERE fakturaid = ?1", {1}},
        {"kept total",
         "INSERT OR REPLACE INTO faktura_brutto (fakturaid, brutto) VALUES (?1, (" +
             computedGrossSql("?1") + "))",
         {1}},
        {"stock update",
         "UPDATE towar SET magazyn = ?1, magzmiana = ?2 WHERE nazwa = ?3",
         {std::string("1"), std::string("2026-12-22"), std::string("x")}},
        {"header of an invoice", "SELECT nazwa FROM faktura WHERE id = ?1", {1}},
        {"settings", "SELECT f_numprosta FROM konfiguracja WHERE zrobiona = 1", {}},
        {"month's totals",
         std::string("SELECT DECROUND(SUM(") + kLineNet +
             ")) FROM faktura AS f, pozycjafakt AS p, stawka_vat AS s WHERE p.vatid = s.id AND " +
             kMonthLines,
         {cutoff}},
        {"month",
         std::string("SELECT p.nazwa, DECROUND(SUM(p.ilosc)) AS sumailosc FROM faktura AS f, "
                     "pozycjafakt AS p WHERE ") +
             kMonthLines + " GROUP BY p.nazwa",
         {cutoff}},
    };
    std::printf("\nQuery plans (as built now):\n");
    for (const Statement& s : statements) {
        // EXPLAIN QUERY PLAN doesn't carry out the statement, so the DELETE, INSERT and UPDATE in
        // the list leave the file as it is, and the bound values can be mere fillers.
        const Table plan = db.query("EXPLAIN QUERY PLAN " + s.sql, s.params);
        std::printf("  %s:\n", s.what);
        for (int r = 1; r <= plan.rows; ++r) {
            // Column 3 is SQLite's readable description of the step; the ones before it are
            // numbers linking the steps.
            std::printf("    %s\n", plan.at(r, 3).c_str());
        }
    }
    std::printf("\n");
}

// The peak resident memory of the program itself with the file open and its invoice list
// filled, in MiB; -1 when it cannot be run.
double programPeakMemory(const std::string& folder) {
#ifdef KWITOMAT_BINARY
    // A home of its own, so that the program started below opens the benchmark's copy and not the
    // data of whoever runs this.
    const std::string home = folder + "/home";
    fs::create_directories(home + "/.local/share/kwitomat");
    // Only the main file is copied, without a -wal beside it, so the connections to now.db must be
    // closed by now; main resets them before it comes here.
    fs::copy_file(folder + "/now.db", home + "/.local/share/kwitomat/kwitomat.db",
                  fs::copy_options::overwrite_existing);
    const pid_t pid = fork();
    // The child sets its environment and becomes the program; offscreen lets Qt run without a
    // display.
    if (pid == 0) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(KWITOMAT_BINARY, KWITOMAT_BINARY, static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit ends the child without flushing the output buffers
        // it inherited, which would otherwise print the parent's pending text twice.
        _exit(127);
    }
    // Reads the kernel's high-water mark of resident memory, given in kB: "VmHWM: 204800 kB" is
    // read from after the six characters of the label and gives 200 MiB. It returns -1 when the
    // line isn't there, as for a process that has already ended.
    auto peak = [pid]() {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::atof(line.c_str() + 6) / 1024.0;
            }
        }
        return -1.0;
    };
    // Started once the peak stops growing for a second.
    double last = -1;
    // Counts equal readings in a row. Ten of them at 100 ms make the quiet second, and 300 rounds
    // limit the wait to about 30 seconds. A reading of -1 never counts, so a program that couldn't
    // start uses up the whole wait and yields -1.
    int still = 0;
    for (int i = 0; i < 300 && still < 10; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double p = peak();
        still = p == last && p > 0 ? still + 1 : 0;
        last = p;
    }
    // Asked to end politely first and given about five seconds. The loop stops as soon as waitpid
    // reports something other than "still running".
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Zero means the child still runs, and only then is it killed. If the loop above has already
    // collected it, waitpid returns -1 here, so the pid isn't signalled again.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return last;
#else
    (void)folder;
    return -1;
#endif
}

// The last line a command of a window benchmark printed, without its line end; "no answer"
// when it printed none.
[[maybe_unused]] std::string lastLineOf(const std::string& command) {
    std::string line = "no answer";
    if (FILE* out = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
            // Each read overwrites the one before, so the last stays. A line longer than 511
            // characters arrives in pieces and only its last piece is kept.
            line = buffer;
        }
        pclose(out);
    }
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

// The receivables window filled with every invoice of the file unpaid (a list of some 50,000
// rows), with and without an accessibility bridge serving it. Prints one line each; nothing when
// the window program or a virtual display is missing.
void receivablesWindow(const std::string& folder, const std::string& source) {
#if defined(KWITO_BENCH_WINDOW) && defined(KWITO_WITH_BRIDGE)
    // Works on a copy, because the UPDATE below marks every invoice as unpaid and now.db is still
    // needed afterwards.
    const std::string file = folder + "/window.db";
    // A journal left by an earlier run doesn't belong to the new copy and must not be found beside
    // it.
    fs::remove(file + "-wal");
    fs::remove(file + "-shm");
    fs::copy_file(source, file, fs::copy_options::overwrite_existing);
    {
        // The block closes the connection before the window program opens the same file.
        std::string error;
        std::unique_ptr<Database> db = Database::open(file, &error);
        if (!db) {
            std::printf("receivables window: %s\n", error.c_str());
            return;
        }
        db->run("UPDATE faktura SET zapl_kwota = '0.00', zapl_dnia = NULL");
    }
    // The same program and file in both rounds; only the first argument of the bridge script
    // differs.
    for (const char* mode : {"off", "on"}) {
        const std::string command = std::string(KWITO_WITH_BRIDGE) + " " + mode + " " +
                                    KWITO_BENCH_WINDOW + " " + file + " 0";
        const std::string line = lastLineOf(command);
        // The second letter tells the modes apart: "off" has an f there, "on" an n.
        std::printf("%-34s %s\n",
                    mode[1] == 'f' ? "receivables window, no bridge" : "receivables window, bridge",
                    line.c_str());
        std::fflush(stdout);
    }
#else
    (void)folder;
    (void)source;
#endif
}

// The chooser of the buyer's symbol field on a register of 10,000 contractors (and, for the
// ratio, on one of 400, as many as the ten-year file has): opened and a search typed a key at a
// time, with and without an accessibility bridge, in one run so that the machine's load weighs
// on all alike. Prints one line each and the ratios of the slowest keystroke; nothing when the
// program or a virtual display is missing.
void chooser(const std::string& folder) {
#if defined(KWITO_BENCH_CHOOSER) && defined(KWITO_WITH_BRIDGE)
    std::string files[2];
    const int sizes[2] = {10000, 400};
    for (int size = 0; size < 2; ++size) {
        files[size] = folder + "/register-" + std::to_string(sizes[size]) + ".db";
        // A register made by an earlier run is used again, so a change in the generator shows here
        // only after these files are deleted.
        if (fs::exists(files[size])) {
            continue;
        }
        OpenedDatabase opened = openDatabase(files[size]);
        kwgen::Options options;
        // Only the contractors matter for this list, so one month of invoices is enough and keeps
        // the generating short.
        options.months = 1;
        options.contractors = sizes[size];
        std::string error;
        if (!opened.db || kwgen::generate(*opened.db, options, nullptr, &error) != SQLITE_OK) {
            std::printf("chooser: cannot make %s: %s\n", files[size].c_str(), error.c_str());
            // Closed first and then removed: a half-filled file would otherwise pass the check for
            // an existing one at the next run.
            opened.db.reset();
            fs::remove(files[size]);
            return;
        }
        closeDatabase(opened.db);
    }
    // The inner quotes are for the shell that popen starts; they keep the text with its space as
    // one argument.
    const char* typed = "'kowalski 12'";
    // Picks the number after "slowest ", a label of eight characters: "slowest 12.5 ms" gives
    // 12.5. Without the label it gives 0, and the ratios then don't divide by it.
    auto slowest = [](const std::string& line) {
        const std::size_t at = line.find("slowest ");
        return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + 8);
    };
    // The first index is the register (0 for 10,000 contractors, 1 for 400), the second the bridge
    // (0 off, 1 on).
    double figures[2][2] = {};
    for (int size = 0; size < 2; ++size) {
        for (int mode = 0; mode < 2; ++mode) {
            const std::string command = std::string(KWITO_WITH_BRIDGE) +
                                        (mode == 0 ? " off " : " on ") + KWITO_BENCH_CHOOSER + " " +
                                        files[size] + " " + typed;
            const std::string line = lastLineOf(command);
            figures[size][mode] = slowest(line);
            std::printf("%-34s %s\n",
                        (std::string("chooser, ") + (size == 0 ? "10,000" : "400") +
                         (mode == 0 ? ", no bridge" : ", bridge"))
                            .c_str(),
                        line.c_str());
            std::fflush(stdout);
        }
    }
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    // The first pair shows what the bridge costs on each register, the second what the longer
    // register costs in each mode. With 30 ms and 20 ms for the long register, the first figure is
    // 1.5x.
    std::printf("%-34s bridge / no bridge %.1fx (10,000), %.1fx (400); 10,000 / 400 %.1fx (no "
                "bridge), %.1fx (bridge)\n",
                "chooser, slowest keystroke", ratio(figures[0][1], figures[0][0]),
                ratio(figures[1][1], figures[1][0]), ratio(figures[0][0], figures[1][0]),
                ratio(figures[0][1], figures[1][1]));
    std::fflush(stdout);
#else
    (void)folder;
#endif
}

std::vector<pozfakdata> twentyLines(Database& db) {
    std::vector<pozfakdata> lines;
    // The first goods by id that are not services, so the same file always yields the same invoice
    // and every line changes a stock. With fewer such goods in the file the invoice is simply
    // shorter.
    const Table goods = db.query("SELECT nazwa, pkwiu, jm, vatid, netto FROM towar WHERE usluga "
                                 "= 0 ORDER BY id LIMIT 20");
    for (int r = 1; r <= goods.rows; ++r) {
        pozfakdata d;
        d.nazwa = goods.at(r, 0);
        d.pkwiu = goods.at(r, 1);
        d.jm = goods.at(r, 2);
        d.vatid = toint(goods.at(r, 3));
        d.netto = goods.at(r, 4);
        d.rabat = r % 4 == 0 ? "5" : "0";
        d.ilosc = std::to_string(1 + r % 7);
        lines.push_back(d);
    }
    return lines;
}

} // namespace

// Ten years of purchase invoices (50,000) kept in a file of their own: loading the list and
// filtering it as a search is typed, each keystroke timed; the slowest is what one feels.
void purchaseList(const std::string& folder) {
    const std::string path = folder + "/zakupy.db";
    // Filled from nothing at each run; a file left by a run that broke off would add its purchases
    // to the 50,000.
    std::filesystem::remove(path);
    OpenedDatabase opened = openDatabase(path);
    if (!opened.db) {
        std::printf("purchase list: cannot open %s\n", path.c_str());
        return;
    }
    Database& db = *opened.db;
    static const char* const sellers[] = {"Spółka Handlowa Łąka sp. z o.o.",
                                          "Żółw S.A.",
                                          "Elektrownia S.A.",
                                          "Biuro Rachunkowe Bilans",
                                          "Hurtownia Papieru Kartka",
                                          "ABC AGD sp. z o.o."};
    {
        // One transaction around all the inserts, so the file is synced for the commit and not for
        // each purchase. The block ends it before the reading is timed.
        Database::Transaction t(db);
        for (int i = 0; i < 50000; ++i) {
            PurchaseRecord p;
            char number[40];
            // Days stop at 28, so every month has them, and the counter in hexadecimal makes each
            // number unique. For i = 300 the month is 01, the day 21 and the counter 00000000012C.
            // The text has 35 characters and fits the buffer with its closing zero.
            std::snprintf(number, sizeof number, "5265877635-2026%02d%02d-%012X-00", 1 + i % 12,
                          1 + i % 28, i);
            p.ksefNumber = number;
            // 5,000 purchases a year: i from 0 to 4999 falls in 2017, the last 5,000 in 2026.
            p.number = "FV/" + std::to_string(i % 997) + "/" + std::to_string(2017 + i / 5000);
            p.sellerName = sellers[i % 6];
            p.sellerNip = std::to_string(5265877635LL + i % 500);
            p.issueDate = std::to_string(2017 + i / 5000) + "-03-15";
            // Computed in whole grosze: i = 0 gives 100000, that is 1000.00 net, and the
            // multiplication spreads the others up to at most 100999.99.
            p.net = groszeAmount(100000LL + (i * 7919LL) % 10000000);
            p.vat = groszeAmount((100000LL + (i * 7919LL) % 10000000) * 23 / 100);
            // Taken from the same net with the division cut off in both places, so net plus VAT
            // always equals gross: 100001 gives 23000 and 123001.
            p.gross = groszeAmount((100000LL + (i * 7919LL) % 10000000) * 123 / 100);
            p.currency = i % 20 == 0 ? "EUR" : "PLN";
            p.kind = i % 10 == 0 ? "KOR" : "VAT";
            p.dueDate = p.issueDate;
            // Every third purchase is unpaid, starting with the first; the unpaid filter below has
            // about 16,700 to find.
            p.paid = i % 3 != 0;
            p.file = "<Faktura/>";
            storePurchase(db, p);
        }
        t.commit();
    }
    std::vector<PurchaseRecord> rows;
    const double load = best(3, [&] { rows = listPurchases(db); });
    PurchaseList list(rows);
    // Timed on a second object, so that the list searched below is built once and stays as it is.
    const double build = best(3, [&] { PurchaseList again(rows); });
    double slowest = 0;
    std::size_t listed = 0;
    // Texts of different kinds: a seller's name with Polish letters, a tax number with dashes, an
    // amount with a comma and part of an invoice number.
    for (const std::string typed : {"spółka łąka", "526-587-76", "2051,5", "fv/12"}) {
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            PurchaseFilter f;
            f.text = typed.substr(0, n);
            // The best of three removes disturbance from a single prefix; the maximum then keeps
            // the prefix that is slowest by its nature. After the loops, listed holds the count
            // for the last text typed in full.
            slowest = std::max(slowest, best(3, [&] { listed = list.apply(f).size(); }));
        }
    }
    PurchaseFilter unpaid;
    unpaid.unpaidOnly = true;
    // Later than any due date generated above, the last being 2026-03-15, so this limit excludes
    // nothing and the unpaid condition alone decides.
    unpaid.dueBy = "2026-12-31";
    const double filterUnpaid = best(3, [&] { list.apply(unpaid); });
    const double totals = best(3, [&] { list.totals(); });
    std::printf("%-34s %17s %10.3f ms  (%zu rows)\n", "purchase list: load", "", load * 1000,
                rows.size());
    std::printf("%-34s %17s %10.3f ms\n", "purchase list: search keys", "", build * 1000);
    std::printf("%-34s %17s %10.3f ms  (slowest keystroke, last listed %zu)\n",
                "purchase list: search as typed", "", slowest * 1000, listed);
    std::printf("%-34s %17s %10.3f ms\n", "purchase list: \"niezapłacone\"", "",
                filterUnpaid * 1000);
    std::printf("%-34s %17s %10.3f ms\n", "purchase list: totals", "", totals * 1000);
    // Closed before the window program opens the same file, and before the file is removed.
    opened.db.reset();
#if defined(KWITO_BENCH_WINDOW) && defined(KWITO_WITH_BRIDGE)
    // The window over the same file: its list filled again at every keystroke.
    const std::string command =
        std::string(KWITO_WITH_BRIDGE) + " off " + KWITO_BENCH_WINDOW + " --purchases " + path;
    std::printf("%-34s %s\n", "purchases window, no bridge", lastLineOf(command).c_str());
#endif
    std::filesystem::remove(path);
}

int main(int argc, char** argv) {
    std::string folder = "bench-data";
    kwgen::Options options;
    bool reuse = false;
    bool full = false;
    double budget = 20;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Moves i on to the value, so the loop doesn't read it again as an option. A missing value
        // at the end gives an empty text, which atoi and atof read as 0.
        auto next = [&]() { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (a == "--dir") {
            folder = next();
        } else if (a == "--months") {
            options.months = std::atoi(next().c_str());
        } else if (a == "--seed") {
            options.seed = static_cast<unsigned>(std::atoi(next().c_str()));
        } else if (a == "--reuse") {
            reuse = true;
        } else if (a == "--full") {
            full = true;
        } else if (a == "--budget") {
            budget = std::atof(next().c_str());
        } else if (a == "--purchases") {
            // Runs at once with what has been read so far, and arguments after it are ignored;
            // --dir must therefore stand before it. --chooser and --ksef work the same way.
            fs::create_directories(folder);
            purchaseList(folder);
            return 0;
        } else if (a == "--chooser") {
            fs::create_directories(folder);
            chooser(folder);
            return 0;
        } else if (a == "--ksef") {
            fs::create_directories(folder);
            return benchKsefSending(folder) ? 0 : 1;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    // Before main opens its first database, so that the counts taken around the two saves cover
    // all their syncs.
    syncount::install();
    fs::create_directories(folder);
    // Seed and months are part of the name, as in "generated-7-120.db" for seed 7 and 120 months,
    // so --reuse can't pick up a file made with other settings.
    const std::string generated = folder + "/generated-" + std::to_string(options.seed) + "-" +
                                  std::to_string(options.months) + ".db";
    kwgen::Summary summary;
    if (!reuse || !fs::exists(generated)) {
        fs::remove(generated);
        fs::remove(generated + "-wal");
        fs::remove(generated + "-shm");
        const auto t0 = Clock::now();
        OpenedDatabase opened = openDatabase(generated);
        if (!opened.db) {
            std::fprintf(stderr, "cannot create %s: %s\n", generated.c_str(), opened.error.c_str());
            return 1;
        }
        std::string error;
        if (kwgen::generate(*opened.db, options, &summary, &error) != SQLITE_OK) {
            std::fprintf(stderr, "generating failed: %s\n", error.c_str());
            return 1;
        }
        // The file is copied by its name below, so it has to be complete and closed first.
        closeDatabase(opened.db);
        std::printf("Generated %d invoices with %d lines, %d contractors, %d goods (seed %u, "
                    "%d months) in %.1f s\n",
                    summary.invoices, summary.lines, summary.contractors, summary.goods,
                    options.seed, options.months, seconds(t0));
    }
    const std::string nowPath = folder + "/now.db";
    const std::string oldPath = folder + "/old.db";
    for (const std::string& p : {nowPath, oldPath}) {
        // The journals of an earlier run go too, or SQLite could apply them to the fresh copy. The
        // empty suffix is the database itself, which has to be gone because copy_file refuses to
        // overwrite.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            fs::remove(p + suffix);
        }
        fs::copy_file(generated, p);
    }
    std::string error;
    {
        // The copy for the first statements: no indexes, no kept totals, the rollback journal.
        auto db = Database::open(oldPath, &error);
        // Indexes that SQLite made itself for UNIQUE or PRIMARY KEY have no sql text and can't be
        // dropped, so they are left out. The list is read completely before the first DROP.
        const Table objects = db->query("SELECT type, name FROM sqlite_master WHERE (type = "
                                        "'index' AND sql IS NOT NULL) OR type = 'trigger' OR "
                                        "name = 'faktura_brutto'");
        for (int r = 1; r <= objects.rows; ++r) {
            db->exec("DROP " +
                     std::string(objects.at(r, 0) == "index"     ? "INDEX "
                                 : objects.at(r, 0) == "trigger" ? "TRIGGER "
                                                                 : "TABLE ") +
                     objects.at(r, 1));
        }
        db->exec("PRAGMA journal_mode = DELETE");
        // Gives back the pages of what was dropped, so the copy starts without free space.
        db->exec("VACUUM");
    }
    auto info = Database::open(nowPath, &error);
    const std::string invoices = info->firstCell("SELECT COUNT(*) FROM faktura");
    const std::string lines = info->firstCell("SELECT COUNT(*) FROM pozycjafakt");
    const std::string lastDay = info->firstCell("SELECT MAX(data_sprzedazy) FROM faktura");
    info.reset();
    std::printf("File: %s invoices, %s lines, %.1f MB; last invoice %s\n\n", invoices.c_str(),
                lines.c_str(), static_cast<double>(fs::file_size(nowPath)) / 1e6, lastDay.c_str());

    // Today is a few days after the last invoice.
    const std::string today = lastDay;
    // The clock is fixed relative to the data, so the age of the unpaid invoices, and with it the
    // work of each step, doesn't depend on the day the benchmark is run: a last sale on 2026-12-19
    // makes today the 22nd.
    kwClock::setFixedNow(kwClock::localNoon(std::stoi(today.substr(0, 4)),
                                            std::stoi(today.substr(5, 2)),
                                            std::stoi(today.substr(8, 2)) + 3));
    const std::string now = kwClock::today();
    // Invoices whose term ended by thirty days before that fixed date.
    const std::string cutoff = daysagostring(30);
    const std::string monthFirst = lastDay.substr(0, 8) + "01";

    std::printf("%-34s %17s %13s %10s\n", "step", "first written", "now", "ratio");
    // Opening: the first statements ran VACUUM on every open.
    double before = best(1, [&] { oldOpen(oldPath); });
    // Closing is inside the timed step here as well, as it is in oldOpen.
    double after = best(3, [&] {
        OpenedDatabase o = openDatabase(nowPath);
        o.db.reset();
    });
    report("open the file (with its VACUUM)", before, after, "no free pages: VACUUM skipped");

    // Both connections stay open over the following steps, so these measure the statements alone
    // and not the opening.
    auto oldDb = Database::open(oldPath, &error);
    OpenedDatabase opened = openDatabase(nowPath);
    Database& nowDb = *opened.db;
    printPlans(nowDb, cutoff);

    before = best(1, [&] { oldInvoiceList(*oldDb); });
    after = best(3, [&] {
        nowDb.query("SELECT id, nazwa, data_sprzedazy FROM faktura ORDER BY data_sprzedazy, nazwa");
    });
    report("load the invoice list", before, after);

    // A 20-line invoice.
    const std::vector<pozfakdata> twenty = twentyLines(nowDb);
    // The counter only grows, so the value before is subtracted from the value after to get the
    // syncs of one save.
    long syncs = syncount::syncs();
    before = best(1, [&] { oldSave(*oldDb, twenty, now); });
    const long oldSyncs = syncount::syncs() - syncs;
    int savedId = 0;
    syncs = syncount::syncs();
    // Run once, like the old save, because each run stores another invoice and changes the stock.
    // Filling the header and the list is inside the time.
    after = best(1, [&] {
        fakturadat header(&nowDb);
        header.nazwa = "B/1";
        header.data_wystawienia = now;
        header.data_sprzedazy = now;
        header.termin_zaplaty = now;
        header.onazwa = "Odbiorca";
        pozfaklist list(&nowDb);
        for (const pozfakdata& d : twenty) {
            list.addlast(new pozfakdata(d));
        }
        list.setlp();
        if (storeInvoice(header, list, &error) != SQLITE_OK) {
            std::fprintf(stderr, "store failed: %s\n", error.c_str());
        }
        // The key given by the store; the two output steps read this invoice and the free-page
        // step deletes it.
        savedId = header.id;
    });
    const long nowSyncs = syncount::syncs() - syncs;
    report("save a 20-line invoice", before, after,
           std::to_string(oldSyncs) + " disk syncs first, " + std::to_string(nowSyncs) + " now");
    // The two files assign keys on their own, so the invoice saved in old.db is looked up there.
    const int oldSavedId = toint(oldDb->firstCell("SELECT MAX(id) FROM faktura"));

    before = best(1, [&] { oldNumbering(*oldDb, now); });
    after = best(3, [&] { nowNumbering(nowDb, now); });
    report("number a new invoice", before, after);

    // Called on the spot: it sets before as a side effect and returns how many invoices were done
    // and how many there are. It isn't run through best, because that passes no result on.
    const auto [done, total] = [&] {
        const auto t0 = Clock::now();
        const auto r = oldReceivables(*oldDb, cutoff, budget, full);
        before = seconds(t0);
        return r;
    }();
    if (done < total) {
        // Scaled up by the share that was done: 40 of 1000 invoices in 20 seconds count as 500
        // seconds. The lower limit of 1 keeps the division away from zero.
        before = before * total / std::max(done, 1);
    }
    after = best(3, [&] { nowReceivables(nowDb, cutoff); });
    report("receivables \"Znajdź\" (30 days)", before, after,
           done < total ? "first written: extrapolated from " + std::to_string(done) + " of " +
                              std::to_string(total) + " invoices"
                        : "");

    // The customer with the longest history, so the slowest case; ties go to the first name, which
    // keeps the choice the same on every run.
    const std::string customer = nowDb.firstCell(
        "SELECT onazwa FROM faktura GROUP BY onazwa ORDER BY COUNT(*) DESC, onazwa LIMIT 1");
    const std::string count =
        nowDb.firstCell("SELECT COUNT(*) FROM faktura WHERE onazwa = ?1", {customer});
    before = best(1, [&] { oldCustomer(*oldDb, customer); });
    after = best(3, [&] { nowCustomer(nowDb, customer); });
    report("a customer's receivables", before, after, count + " invoices");

    before = best(1, [&] { oldMonth(*oldDb, monthFirst); });
    after = best(3, [&] { nowMonth(nowDb, monthFirst); });
    report("a month's statistics", before, after, monthFirst.substr(0, 7));

    // The first figure covers only the queries, while the second also lays out the text, so the
    // ratio doesn't flatter the present code.
    before = best(1, [&] { oldGatherInvoice(*oldDb, oldSavedId); });
    after = best(3, [&] {
        printText text(invoice::gather(nowDb, savedId), &nowDb, 0);
        text.makeText();
    });
    report("text output (20 lines)", before, after);

    std::string templateText;
    {
        // Read once outside the timed step, so the HTML figure holds no reading of the template.
        std::ifstream in(sampleTemplatePath());
        std::stringstream s;
        s << in.rdbuf();
        templateText = s.str();
    }
    before = best(1, [&] { oldGatherInvoice(*oldDb, oldSavedId); });
    after = best(3, [&] {
        printHTML html(invoice::gather(nowDb, savedId), &nowDb, 0);
        html.fill(templateText);
    });
    report("HTML output (20 lines)", before, after);

    // Opening a file that has free pages: the VACUUM runs.
    nowDb.run("DELETE FROM faktura WHERE id = ?1", {savedId});
    nowDb.run("DELETE FROM pozycjafakt WHERE fakturaid = ?1", {savedId});
    nowDb.run("CREATE TABLE spare (x)");
    // Creates space to be freed: the blob takes about 98 pages of 4096 bytes, and dropping the
    // table leaves them in the file as free pages.
    nowDb.run("INSERT INTO spare VALUES (zeroblob(400000))");
    nowDb.run("DROP TABLE spare");
    // Both connections are closed so that the timed opening has the file to itself, as VACUUM
    // needs.
    oldDb.reset();
    opened.db.reset();
    // Once only: this opening removes the free pages, and a second one would measure the short
    // case reported at the start.
    after = best(1, [&] {
        OpenedDatabase o = openDatabase(nowPath);
        o.db.reset();
    });
    std::printf("%-34s %17s %10.3f ms  (free pages: VACUUM runs)\n", "open with free pages", "",
                after * 1000);

    purchaseList(folder);

    std::printf("\n");
    receivablesWindow(folder, nowPath);
    chooser(folder);

    benchKsefSending(folder);

    struct rusage usage {};
    // RUSAGE_SELF leaves out the window programs started above. On Linux ru_maxrss is in kB, so
    // dividing by 1024 gives MiB.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\nPeak memory of this benchmark: %.1f MiB\n",
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    const double program = programPeakMemory(folder);
    // A value of -1 means there is no figure, and the line below says so instead.
    if (program > 0) {
        std::printf("Peak memory of kwitomat with the file open (offscreen, invoice list "
                    "filled): %.1f MiB\n",
                    program);
    } else {
        std::printf("Peak memory of kwitomat: not measured (program not built)\n");
    }
    return 0;
}
