// The lists and the lines give, on generated files of several seeds, exactly the rows and
// texts that the statements written row by row give: one gross-total statement per invoice
// for the receivables, one computation and one rate-name query per line for the lines.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "bench/generator.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/fakturastore.h"
#include "data/grosstotals.h"
#include "data/lifecycle.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "db_fixture.h"
#include "fixed_clock.h"
#include "platform/testing/gui.h"
#include "reports/dialNaleznosci.h"
#include "reports/dialNalodb.h"
#include "shell_support.h"
#include "temp_env.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The gross total of one invoice, one statement per invoice.
std::string grossOf(Database& db, const std::string& id) {
    // Rounds after each step and then sums: net price less discount, times quantity, plus VAT.
    // With netto 10, rabat 10, ilosc 2 and a rate of 25 the steps give 9, 18 and 22.50. The join
    // drops a line whose rate does not exist, and an invoice left without lines has a NULL sum.
    return db.firstCell("SELECT DECROUND(SUM(DECROUND(DECROUND(DECROUND(p.netto*(100-p.rabat)/"
                        "100.0)*p.ilosc)*(100+s.stawka)/100.0))) AS sumabrutto "
                        "FROM faktura AS f, pozycjafakt AS p, stawka_vat AS s "
                        "WHERE p.fakturaid = f.id AND p.vatid = s.id AND f.id = ?1",
                        {toint(id)});
}

// Keeps a missing payment a real NULL, which the IFNULL in the statements turns into 0. Other
// values go in as text, and the 0+ in the statements makes numbers of them.
SqlValue paidValue(const Table& t, int r, int c) {
    return t.isNull(r, c) ? SqlValue(nullptr) : SqlValue(t.at(r, c));
}

// The receivables row by row: the invoices due by the cutoff, then per invoice its total,
// the unpaid test, what remains and what was paid.
Rows overdueRowByRow(Database& db, const std::string& cutoff) {
    // An invoice due on the cutoff day itself is included, and one without a due date is not,
    // since a comparison with NULL is never true. The id settles the order among equal dates, so
    // the rows can be compared one by one.
    const Table t = db.query("SELECT id, nazwa, onazwa, termin_zaplaty, zapl_kwota FROM faktura "
                             "WHERE termin_zaplaty <= ?1 ORDER BY termin_zaplaty, id",
                             {cutoff});
    Rows rows;
    // Data rows of a Table count from 1, columns from 0.
    for (int r = 1; r <= t.rows; ++r) {
        const std::string gross = grossOf(db, t.at(r, 0));
        // The 0+ forces a comparison of numbers; as texts, 9 would come after 10. An invoice is
        // listed only while less than the total is paid: 99.99 of 100 is listed, 100 of 100 is
        // skipped.
        if (toint(db.firstCell("SELECT (0+IFNULL(?1, 0)) < (0+?2)", {paidValue(t, r, 4), gross})) ==
            0) {
            continue;
        }
        // The order of the cells must be that of the columns in the window's list: number, buyer,
        // days since the due date, paid, remaining.
        rows.push_back({t.at(r, 1), t.at(r, 2), std::to_string(calcdaysago(t.at(r, 3))),
                        db.firstCell("SELECT DECROUND(0+IFNULL(?1, 0))", {paidValue(t, r, 4)}),
                        db.firstCell("SELECT DECROUND((0+?1)-(0+IFNULL(?2, 0)))",
                                     {gross, paidValue(t, r, 4)})});
    }
    return rows;
}

// What one customer's window shows: the two lists as texts and the three sums under them. Both
// ways of computing fill this same type, so the test can compare them field by field.
struct Customer {
    Rows unpaid, paid;
    std::vector<std::string> sums;
};

// One customer's receivables row by row, with the sums through the scratch table.
Customer customerRowByRow(Database& db, const std::string& name) {
    Customer c;
    const int id = toint(db.firstCell("SELECT id FROM firma WHERE nazwa = ?1", {name}));
    // Invoices carry the buyer's name and not an id, so the customer's row is joined to them by
    // name.
    const Table t = db.query("SELECT f.id, f.nazwa, f.onazwa, f.termin_zaplaty, f.zapl_kwota "
                             "FROM faktura AS f, firma AS k WHERE k.nazwa = f.onazwa AND "
                             "k.id = ?1 ORDER BY f.data_sprzedazy, f.id",
                             {id});
    // The temporary table lives as long as the connection, so it is dropped at the end; the call
    // for the next customer would otherwise fail to create it.
    db.run("CREATE TEMPORARY TABLE rowsuma ( kwota DECIMAL(12,2), typ INTEGER )");
    for (int r = 1; r <= t.rows; ++r) {
        const std::string gross = grossOf(db, t.at(r, 0));
        if (toint(db.firstCell("SELECT (0+IFNULL(?1, 0)) < (0+?2)", {paidValue(t, r, 4), gross})) !=
            0) {
            const std::string remaining = db.firstCell("SELECT DECROUND((0+?1)-(0+IFNULL(?2, 0)))",
                                                       {gross, paidValue(t, r, 4)});
            const int days = calcdaysago(t.at(r, 3));
            c.unpaid.push_back(
                {t.at(r, 1), t.at(r, 2), std::to_string(days),
                 db.firstCell("SELECT DECROUND(0+IFNULL(?1, 0))", {paidValue(t, r, 4)}),
                 remaining});
            // Type 1 is past its due date, type 2 is unpaid but not yet late; an invoice due today
            // has 0 days and is type 2. What is added is the remaining amount, not the total.
            db.run("INSERT INTO rowsuma VALUES (?1, ?2)", {remaining, days > 0 ? 1 : 2});
        } else {
            // A settled invoice has only two cells, and its whole total goes into the sum as type
            // 3.
            c.paid.push_back({t.at(r, 1), gross});
            db.run("INSERT INTO rowsuma VALUES (?1, ?2)", {gross, 3});
        }
    }
    // The sums are those of late, of all unpaid and of paid invoices, in the order in which
    // windowCustomer reads its three labels. With 10 remaining late and 20 not yet due, the first
    // is 10 and the second 30.
    for (const char* where : {"typ = 1", "typ = 1 OR typ = 2", "typ = 3"}) {
        c.sums.push_back(
            db.firstCell(std::string("SELECT DECROUND(SUM(kwota)) FROM rowsuma WHERE ") + where) +
            " zł");
    }
    db.run("DROP TABLE rowsuma");
    return c;
}

// An invoice's lines row by row: the stored lines, then per line its computation and the
// name of its rate.
std::vector<pozfakdata> linesRowByRow(pozfaklist& scratch, int invoice) {
    // The list passed in lends only its connection and its calcBrutto; the lines are read here by
    // a separate query.
    Database& db = *scratch.dbData;
    const Table t = db.query("SELECT id, lp, ilosc, nazwa, pkwiu, jm, vatid, netto, rabat FROM "
                             "pozycjafakt WHERE fakturaid = ?1 ORDER BY lp",
                             {invoice});
    std::vector<pozfakdata> lines;
    for (int r = 1; r <= t.rows; ++r) {
        pozfakdata d;
        d.lp = t.at(r, 1);
        d.ilosc = t.at(r, 2);
        d.nazwa = t.at(r, 3);
        d.pkwiu = t.at(r, 4);
        d.jm = t.at(r, 5);
        d.vatid = toint(t.at(r, 6));
        d.netto = t.at(r, 7);
        d.rabat = t.at(r, 8);
        // calcBrutto reports here at which column its results begin. If it stays 0 there are none,
        // and the four computed texts keep their initial values.
        int ncol = 0;
        Table calc = scratch.calcBrutto(d.netto, d.rabat, d.ilosc, d.vatid, &ncol);
        if (ncol > 0) {
            d.cnetto = calc.cell(ncol + 0);
            d.wnetto = calc.cell(ncol + 3);
            d.wvat = calc.cell(ncol + 4);
            d.wbrutto = calc.cell(ncol + 5);
        }
        // One query per line, on purpose: this is the slow way the list's own loading is measured
        // against.
        d.vatnazwa = db.firstCell("SELECT nazwa FROM stawka_vat WHERE id = ?1", {d.vatid});
        lines.push_back(d);
    }
    return lines;
}

// Turns a line into a list of texts, so that one comparison covers all of them. A field that is
// not named here is not compared.
std::vector<std::string> fieldsOf(const pozfakdata& d) {
    return {d.lp,
            d.nazwa,
            d.pkwiu,
            d.ilosc,
            d.jm,
            d.rabat,
            d.netto,
            d.cnetto,
            d.wnetto,
            d.wvat,
            d.wbrutto,
            d.vatnazwa,
            std::to_string(d.vatid)};
}

class Sameness : public kwitotest::DbTest, public ::testing::WithParamInterface<unsigned> {
protected:
    // The base class comes first because it provides the database that the generator fills. The
    // same seed and the same sizes are used for the whole test.
    void SetUp() override {
        DbTest::SetUp();
        kwgen::Options o;
        o.seed = GetParam();
        o.months = 3;
        o.invoicesPerDay = 3;
        o.contractors = 25;
        o.goods = 40;
        std::string error;
        ASSERT_EQ(kwgen::generate(*db, o, nullptr, &error), SQLITE_OK) << error;
    }
    // The windows work on this database, so they are closed before it is.
    void TearDown() override {
        shelltest::closeAllWindows();
        closeDatabase(db);
    }

    // Goes the way a user would: types the number of days, presses the search button and reads the
    // texts of the list.
    Rows windowOverdue(const std::string& days) {
        auto* w = new dialNaleznosci(db.get());
        kwt::ShowAndActivate(w);
        kwt::Find<kw::TextControl>(w, "nalezDago")->SetText(days.c_str());
        EXPECT_TRUE(kwt::Click(kwt::Find<kw::Button>(w, "nalezButFind")));
        kwt::ProcessMessages();
        Rows rows = kwt::ListTexts(kwt::Find<kw::ColumnListView>(w, "nalezList"));
        w->Lock();
        w->Quit();
        return rows;
    }

    // If no window opens for the name, the failure is recorded and an empty result returned, so
    // the caller can go on with the next customer.
    Customer windowCustomer(const std::string& name) {
        Customer c;
        dialNalodb* w = dialNalodb::Open(db.get(), name);
        if (w == nullptr) {
            ADD_FAILURE() << "no window for " << name;
            return c;
        }
        kwt::ShowAndActivate(w);
        c.unpaid = kwt::ListTexts(kwt::Find<kw::ColumnListView>(w, "nalodbListn"));
        c.paid = kwt::ListTexts(kwt::Find<kw::ColumnListView>(w, "nalodbListp"));
        for (const char* v : {"nalrazemOld", "nalrazemn", "nalrazemp"}) {
            c.sums.emplace_back(kwt::Find<kw::StringView>(w, v)->Text());
        }
        w->Lock();
        w->Quit();
        return c;
    }

    // Every list the same as row by row.
    void expectTheSame(const std::string& when) {
        for (const char* days : {"30", "5", "0"}) {
            const Rows rows = windowOverdue(days);
            // The window takes a number of days, the statement a date; daysagostring turns the one
            // into the other.
            EXPECT_EQ(rows, overdueRowByRow(*db, daysagostring(toint(days))))
                << when << ", " << days << " days";
            if (std::string(days) == "30") {
                // Two empty lists would be equal as well, so the widest check needs enough rows to
                // mean something.
                EXPECT_GT(rows.size(), 5u) << "too few overdue invoices to compare";
            }
        }
        const Table buyers = db->query("SELECT DISTINCT onazwa FROM faktura ORDER BY onazwa");
        ASSERT_GT(buyers.rows, 5);
        for (int r = 1; r <= buyers.rows; ++r) {
            const Customer got = windowCustomer(buyers.at(r, 0));
            const Customer want = customerRowByRow(*db, buyers.at(r, 0));
            EXPECT_EQ(got.unpaid, want.unpaid) << when << ", " << buyers.at(r, 0);
            EXPECT_EQ(got.paid, want.paid) << when << ", " << buyers.at(r, 0);
            EXPECT_EQ(got.sums, want.sums) << when << ", " << buyers.at(r, 0);
        }
        // The scratch list serves only the row-by-row side, apart from the list under test that is
        // created anew for every invoice.
        pozfaklist scratch(db.get());
        const Table ids = db->query("SELECT id FROM faktura ORDER BY id");
        for (int r = 1; r <= ids.rows; ++r) {
            const int id = toint(ids.at(r, 0));
            pozfaklist lines(db.get());
            ASSERT_EQ(lines.fetch(id), SQLITE_OK) << lines.dbErrMsg;
            const std::vector<pozfakdata> want = linesRowByRow(scratch, id);
            // The counts must agree before the loop, which uses the position in one list as the
            // index into the other.
            ASSERT_EQ(lines.count(), static_cast<int>(want.size())) << when << ", invoice " << id;
            int n = 0;
            for (pozfakitem* it = lines.first; it != nullptr; it = it->next, ++n) {
                // The item has a number of its own besides the text in its data; it must run 1, 2,
                // 3 without gaps.
                EXPECT_EQ(it->lp, n + 1);
                EXPECT_EQ(fieldsOf(*it->data), fieldsOf(want[static_cast<std::size_t>(n)]))
                    << when << ", invoice " << id << ", line " << n + 1;
            }
        }
    }

    // Holds the date at 20 April 2017, so 30 days back is 21 March 2017 and the day counts do not
    // depend on when the test runs.
    kwitotest::FixedClock clock{2017, 4, 20};
};

// The steps build on each other: every change stays in the database for the comparisons after it,
// and later steps rely on it.
TEST_P(Sameness, ListsAndLinesGiveWhatTheRowByRowStatementsGive) {
    expectTheSame("as generated");

    // Lines without a rate, with empty texts, an invoice without lines, a payment of more
    // than the total: the lists must still agree.
    const std::string first = db->firstCell("SELECT MIN(id) FROM faktura");
    const std::string second =
        db->firstCell("SELECT MIN(id) FROM faktura WHERE id > ?1", {toint(first)});
    // No rate has the id 99 yet, so the join finds none of this invoice's lines. The rate is added
    // further down.
    ASSERT_EQ(db->run("UPDATE pozycjafakt SET vatid = 99 WHERE fakturaid = ?1", {toint(first)}),
              SQLITE_OK);
    // In SQLite's arithmetic an empty text counts as 0, while NULL makes the whole product NULL,
    // so this one line covers both.
    ASSERT_EQ(db->run("UPDATE pozycjafakt SET rabat = '', netto = NULL WHERE id = (SELECT "
                      "MIN(id) FROM pozycjafakt WHERE fakturaid = ?1)",
                      {toint(second)}),
              SQLITE_OK);
    ASSERT_EQ(db->run("DELETE FROM pozycjafakt WHERE fakturaid = (SELECT MAX(id) FROM faktura "
                      "WHERE termin_zaplaty < '2017-02-01')"),
              SQLITE_OK);
    // Picks the invoice two ids after the first and pays far more than it costs, so it belongs
    // with the paid ones.
    ASSERT_EQ(
        db->run("UPDATE faktura SET zapl_kwota = '99999.99' WHERE id = ?1 + 2", {toint(first)}),
        SQLITE_OK);
    expectTheSame("after the lines changed");

    // A rate's percentage changes: every total at that rate follows.
    ASSERT_EQ(db->run("UPDATE stawka_vat SET stawka = '25' WHERE id = 6"), SQLITE_OK);
    expectTheSame("after a rate changed");

    // A rate for the lines whose rate was missing: their invoices get totals, the others keep
    // theirs.
    ASSERT_EQ(fillGrossTotals(*db), SQLITE_OK);
    // After the fill there is one stored total per invoice, also for those without lines or
    // without a rate. This count is the base for the next check.
    const std::string kept = db->firstCell("SELECT COUNT(*) FROM faktura_brutto");
    ASSERT_EQ(kept, db->firstCell("SELECT COUNT(*) FROM faktura"));
    ASSERT_EQ(db->run("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (99, '19%', "
                      "'19', 1)"),
              SQLITE_OK);
    // Adding the rate removes exactly one stored total, that of the first invoice, whose lines all
    // have the rate 99. The comparison that follows needs it computed again.
    EXPECT_EQ(toint(db->firstCell("SELECT COUNT(*) FROM faktura_brutto")), toint(kept) - 1);
    expectTheSame("after a missing rate was added");

    // An invoice stored again with other lines.
    fakturadat header(db.get());
    header.id = toint(second) + 3;
    // Also makes sure that an invoice with this id exists before it is changed.
    ASSERT_EQ(header.fetch(), SQLITE_OK);
    pozfaklist lines(db.get());
    ASSERT_EQ(lines.fetch(header.id), SQLITE_OK);
    lines.itemat(1)->ilosc = "7";
    auto* extra = new pozfakdata;
    // The quotes in the name show that the text is stored as data. The price of 3.33 less 7% is
    // 3.0969, so the line needs rounding before it is multiplied by 3.
    extra->nazwa = "Dopisek 'nowy'";
    extra->netto = "3.33";
    extra->ilosc = "3";
    extra->rabat = "7";
    extra->vatid = 7;
    lines.addlast(extra);
    // Numbers the lines again after the addition, since the comparison expects them to count up
    // from 1.
    lines.setlp();
    ASSERT_EQ(storeInvoice(header, lines), SQLITE_OK);
    expectTheSame("after an invoice was stored again");
}

// The test runs once per seed, each time on a newly generated database.
INSTANTIATE_TEST_SUITE_P(Seeds, Sameness, ::testing::Values(1u, 7u, 42u));

} // namespace
