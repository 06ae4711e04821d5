// The VAT summary computed from the lines alone gives, to the grosz and in the same order, what
// the summing statements over a scratch table of DECIMAL columns gave.

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "data/database.h"
#include "db_fixture.h"
#include "invoice/vatsummary.h"

namespace {

using invoice::Rate;
using invoice::VatSummary;

// One invoice line as text, in the order the braced lists below rely on: rate id, net, VAT, gross.
struct Value {
    int vatid;
    std::string net, vat, gross;
};

std::vector<pozfakdata> linesOf(const std::vector<Value>& values) {
    std::vector<pozfakdata> lines;
    for (const Value& v : values) {
        pozfakdata d;
        d.vatid = v.vatid;
        d.wnetto = v.net;
        d.wvat = v.vat;
        d.wbrutto = v.gross;
        lines.push_back(d);
    }
    return lines;
}

// Gives both computations the same rates: the statements read stawka_vat, and vatSummary gets the
// map copied from it.
class Summary : public kwitotest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Beside the seeded 0% (1), 3%, 7%, 22% and zwolnione (5, also 0), in place of today's
        // seeded rates 7 and 8: a percentage with a fraction, one written as text with blanks,
        // one without a percentage.
        ASSERT_EQ(db->exec("INSERT OR REPLACE INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES "
                           "(6, '23%', '23', 1), (7, '5,5%', '5.5', 1), (8, 'bez', NULL, 1), "
                           "(9, ' 8%', ' 8', 1)"),
                  SQLITE_OK);
        // Reading the rates back, instead of listing them twice, lets SQLite do the conversions:
        // stawka+0 turns ' 8' into 8, and NULL stays NULL. Result rows count from 1, columns from
        // 0.
        const Table t = db->query("SELECT id, nazwa, stawka, stawka IS NULL, stawka+0 FROM "
                                  "stawka_vat");
        for (int r = 1; r <= t.rows; ++r) {
            Rate& rate = rates[std::stoi(t.at(r, 0))];
            rate.nazwa = t.at(r, 1);
            rate.stawka = t.at(r, 2);
            rate.noPercentage = t.at(r, 3) == "1";
            // std::stod throws on empty text, so a rate without a percentage gets 0 here;
            // noPercentage keeps it apart from a real 0%.
            rate.order = std::stod(t.at(r, 4).empty() ? "0" : t.at(r, 4));
        }
    }

    // The summary as the scratch table and the two summing statements compute it.
    VatSummary bySql(const std::vector<Value>& values) {
        VatSummary s;
        // SQLite gives a DECIMAL column numeric affinity: "100.00" is stored as the integer 100
        // and "0.55" as a double. SUM therefore adds a column of whole amounts as integers, and
        // uses doubles once one amount has a fraction.
        EXPECT_EQ(db->exec("CREATE TEMPORARY TABLE sumawydruk ( wnetto DECIMAL(12,2), vatid "
                           "INTEGER, wvat DECIMAL(12,2), wbrutto DECIMAL(12,2) )"),
                  SQLITE_OK);
        for (const Value& v : values) {
            db->run("INSERT INTO sumawydruk (wnetto,vatid,wvat,wbrutto) VALUES (?1, ?2, ?3, ?4)",
                    {v.net, v.vatid, v.vat, v.gross});
        }
        // The join drops lines whose rate id is not in stawka_vat, such as 42. Grouping by id
        // keeps rates 1 and 5 in separate rows although both are 0.
        const Table rows =
            db->query("SELECT DECROUND(SUM(s.wnetto)), v.nazwa, DECROUND(SUM(s.wvat)), "
                      "DECROUND(SUM(s.wbrutto)) FROM sumawydruk AS s, stawka_vat AS v WHERE v.id = "
                      "s.vatid GROUP BY s.vatid ORDER BY v.stawka+0");
        for (int r = 1; r <= rows.rows; ++r) {
            s.rows.push_back({rows.at(r, 0), rows.at(r, 1), rows.at(r, 2), rows.at(r, 3)});
        }
        // An aggregate without GROUP BY returns one row even when no line matches, so row 1 can be
        // read without checking. The empty second column keeps the order of SummaryRow.
        const Table sum = db->query(
            "SELECT DECROUND(SUM(s.wnetto)), '', DECROUND(SUM(s.wvat)), DECROUND(SUM(s.wbrutto))"
            " FROM sumawydruk AS s, stawka_vat AS v WHERE v.id = s.vatid");
        s.totals = {sum.at(1, 0), sum.at(1, 1), sum.at(1, 2), sum.at(1, 3)};
        // Dropped so that the next call on the same connection can create it again; the tests call
        // this once per case or invoice.
        db->exec("DROP TABLE sumawydruk");
        return s;
    }

    void expectSame(const std::vector<Value>& values) {
        const VatSummary expected = bySql(values);
        const VatSummary actual = invoice::vatSummary(linesOf(values), rates);
        // The sizes must agree before rows are indexed. A failed ASSERT leaves only this function,
        // so a caller that wants to stop has to ask HasFailure().
        ASSERT_EQ(actual.rows.size(), expected.rows.size());
        for (std::size_t i = 0; i < expected.rows.size(); ++i) {
            EXPECT_EQ(actual.rows[i], expected.rows[i]) << "row " << i;
        }
        EXPECT_EQ(actual.totals, expected.totals);
    }

    std::map<int, Rate> rates;
};

TEST_F(Summary, KnownSumsToTheGrosz) {
    struct Case {
        const char* name;
        std::vector<Value> lines;
        std::vector<invoice::SummaryRow> rows;
        invoice::SummaryRow totals;
    };
    // Each case lists its lines, rows and totals. In the third the percentages come in the order
    // 0, 0, 5.5, 23, and the net total is 20 + 50 + 10 + 100 = 180.00.
    const std::vector<Case> cases = {
        {"no lines", {}, {}, {"0.00", "", "0.00", "0.00"}},
        {"a rate that does not exist counts nowhere",
         {{42, "10.00", "2.30", "12.30"}},
         {},
         {"0.00", "", "0.00", "0.00"}},
        {"rows by percentage, the same percentage by id",
         {{6, "100.00", "23.00", "123.00"},
          {5, "50.00", "0.00", "50.00"},
          {1, "20.00", "0.00", "20.00"},
          {7, "10.00", "0.55", "10.55"}},
         {{"20.00", "0%", "0.00", "20.00"},
          {"50.00", "zwolnione", "0.00", "50.00"},
          {"10.00", "5,5%", "0.55", "10.55"},
          {"100.00", "23%", "23.00", "123.00"}},
         {"180.00", "", "23.55", "203.55"}},
        {"a cancelling sum of doubles is zero",
         {{6, "0.10", "0.02", "0.12"}, {6, "0.20", "0.05", "0.25"}, {6, "-0.30", "-0.07", "-0.37"}},
         {{"0.00", "23%", "0.00", "0.00"}},
         {"0.00", "", "0.00", "0.00"}},
        // Sixteen digits: the sum is a double written in fifteen, so the last grosz is lost as
        // it always was.
        {"beyond fifteen digits",
         {{6, "12345678901234.56", "0.00", "12345678901234.56"}, {6, "0.01", "0.00", "0.01"}},
         {{"12345678901234.60", "23%", "0.00", "12345678901234.60"}},
         {"12345678901234.60", "", "0.00", "12345678901234.60"}},
        // Whole amounts are added as integers: all sixteen digits stay.
        {"whole amounts stay integers",
         {{4, "4503599627370495.00", "0.50", "3.00"}, {4, "1.00", "0.50", "3.00"}},
         {{"4503599627370496.00", "22%", "1.00", "6.00"}},
         {"4503599627370496.00", "", "1.00", "6.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VatSummary s = invoice::vatSummary(linesOf(c.lines), rates);
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.totals, c.totals);
        expectSame(c.lines);
    }
}

// Random invoices of rounded amounts, small and huge, whole and not, on every rate and on one
// that does not exist: the same rows, names, order and totals as the statements.
TEST_F(Summary, RandomInvoicesMatchTheSummingStatements) {
    // A fixed seed repeats the same invoices on each run with the same standard library.
    std::mt19937 gen(20261225);
    const std::vector<int> ids = {1, 2, 3, 4, 5, 6, 7, 8, 9, 42};
    // Gives an amount as text with two decimals: about six in ten below 10000, two of up to twelve
    // digits before the point, and two of up to seventeen, more than a double can hold exactly.
    auto amount = [&]() {
        const int kind = std::uniform_int_distribution<int>(0, 9)(gen);
        long long whole = 0;
        if (kind < 6) {
            whole = std::uniform_int_distribution<long long>(0, 9999)(gen);
        } else if (kind < 8) {
            whole = std::uniform_int_distribution<long long>(0, 999999999999LL)(gen);
        } else {
            whole = std::uniform_int_distribution<long long>(0, 99999999999999999LL)(gen);
        }
        // A quarter of the draws force .00, so that columns of whole amounts, summed as integers,
        // occur too.
        const int cents = std::uniform_int_distribution<int>(0, 3)(gen) == 0
                              ? 0
                              : std::uniform_int_distribution<int>(0, 99)(gen);
        const bool negative = std::uniform_int_distribution<int>(0, 7)(gen) == 0;
        std::string c = std::to_string(cents);
        // Cents of 5 must become "05": 12 and 5 are 12.05, not 12.5.
        if (c.size() < 2) {
            c = "0" + c;
        }
        // Zero gets no sign, so "-0.00" is not drawn, while 0 and 5 can give "-0.05".
        return (negative && (whole != 0 || cents != 0) ? "-" : "") + std::to_string(whole) + "." +
               c;
    };
    const int invoices = 300;
    for (int n = 0; n < invoices; ++n) {
        std::vector<Value> lines;
        const int count = std::uniform_int_distribution<int>(0, 12)(gen);
        for (int i = 0; i < count; ++i) {
            const int id = ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(gen)];
            // The three amounts are drawn independently and need not add up, since each column is
            // summed by itself.
            lines.push_back({id, amount(), amount(), amount()});
        }
        SCOPED_TRACE("invoice " + std::to_string(n));
        expectSame(lines);
        if (HasFailure()) {
            return;
        }
    }
}

} // namespace
