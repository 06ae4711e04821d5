// DECROUND, and the SUM and ordering it relies on.

#include <gtest/gtest.h>

#include "data/decround.h"
#include "db_fixture.h"

namespace {

using kwitotest::DbTest;

struct Case {
    const char* arg;
    const char* result;
};

// The rounding rule with its edge list.
const Case roundingCases[] = {
    {"", "0.00"},
    {"7", "7.00"},
    {"7.", "7.00"},
    {".5", "0.50"},
    {"2.5", "2.50"},
    {"2.675", "2.68"},
    {"2.674999", "2.67"}, // only the third decimal decides
    {"0.995", "1.00"},    // carry into the integer part
    {"19.9951", "20.00"},
    {"012.345", "12.35"}, // leading zeros vanish
    {"1.2.3", "1.23"},    // a second point is skipped
    {"-12.345", "-12.35"},
    {"-0.004", "0.00"}, // zero has no sign
    {"-0.005", "-0.01"},
    {"0.005", "0.01"},
    {"0.004", "0.00"},
    {"99.995", "100.00"},
    {"999.995", "1000.00"},
    {"5", "5.00"},
    {"5.1", "5.10"},
    {"98765432109.875", "98765432109.88"}, // the integer part is not limited to 32 bits
    // Exponent notation is expanded first.
    {"5.55111512312578e-17", "0.00"},
    {"-2.5E-1", "-0.25"},
    {"1.2345e2", "123.45"},
    {"1e+15", "1000000000000000.00"},
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << "'" << c.arg << "' -> " << c.result;
}

class DecroundRule : public DbTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DecroundRule, RoundsTheDigitsOfItsArgument) {
    const Case& c = GetParam();
    EXPECT_EQ(decround(c.arg), c.result) << "argument '" << c.arg << "'";
    EXPECT_EQ(one(sqlFormat("SELECT DECROUND(%Q)", c.arg)), c.result)
        << "argument '" << c.arg << "' through SQL";
}

INSTANTIATE_TEST_SUITE_P(Cases, DecroundRule, ::testing::ValuesIn(roundingCases));

const Case exponentCases[] = {
    {"5.55111512312578e-17", "0.0000000000000000555111512312578"},
    {"1e3", "1000"},
    {"1.5e+2", "150"},
    {"-2.5E-1", "-0.25"},
    {"12.5e-1", "1.25"},
    {"7e0", "7"},
    // Not exponent notation: left alone.
    {"12.50", "12.50"},
    {"1e", "1e"},
    {"e5", "e5"},
    {"1.2.3e4", "1.2.3e4"},
};

TEST(ExpandExponent, WritesPlainDecimals) {
    for (const Case& c : exponentCases) {
        EXPECT_EQ(expandExponent(c.arg), c.result) << c.arg;
    }
}

class Decround : public DbTest {};

TEST_F(Decround, NullGivesNullAndOtherArgumentCountsAreErrors) {
    const Table t = db->query("SELECT DECROUND(NULL)");
    ASSERT_TRUE(t.ok());
    EXPECT_TRUE(t.isNull(1, 0));
    EXPECT_NE(db->query("SELECT DECROUND(1, 2)").rc, SQLITE_OK);
    EXPECT_NE(db->query("SELECT DECROUND()").rc, SQLITE_OK);
}

TEST_F(Decround, RoundsComputedArgumentsAsTheyReadInFifteenDigits) {
    // Empty value behind the 0 prefix.
    EXPECT_EQ(one("SELECT DECROUND(0)"), "0.00");
    // The double nearest 1.005 lies below it, but reads 1.005 in 15 digits.
    EXPECT_EQ(one("SELECT DECROUND(1.005*1)"), "1.01");
    EXPECT_EQ(one("SELECT DECROUND(3*4)"), "12.00");
    EXPECT_EQ(one("SELECT DECROUND(0.99*(100-05)/100.0)"), "0.94"); // 0.9405
}

// The engine writes this cancelling sum in exponent notation; read digit by digit it would
// become 5.55.
TEST_F(Decround, CancellingSumInExponentNotationGivesZero) {
    EXPECT_EQ(one("SELECT 0.10+0.20-0.30"), "5.55111512312578e-17");
    EXPECT_EQ(one("SELECT DECROUND(0.10+0.20-0.30)"), "0.00");
    // The same sum cancelling from the other side must not come out as "-0.00".
    EXPECT_EQ(one("SELECT DECROUND(0.30-0.20-0.10)"), "0.00");
}

// DECROUND results are text; the statements that order them by value add +0.
TEST_F(Decround, ResultsOrderByValueWithPlusZero) {
    ASSERT_EQ(db->exec("INSERT INTO faktura (id, data_sprzedazy) VALUES (1, '2006-03-10');"
                       "INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, nazwa, netto, rabat)"
                       " VALUES (1, 1, 1, '1', 'dziewięć', '9.00', '0');"
                       "INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, nazwa, netto, rabat)"
                       " VALUES (2, 1, 2, '2', 'dziesięć', '5.00', '0');"
                       "INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, nazwa, netto, rabat)"
                       " VALUES (3, 1, 3, '1', 'dwa', '2.50', '0');"),
              SQLITE_OK);
    const std::string monthly =
        "SELECT p.nazwa, DECROUND(SUM(p.ilosc)) AS sumailosc, "
        "DECROUND(SUM(DECROUND(DECROUND(p.netto*(100-p.rabat)/100.0)*p.ilosc))) AS sumanetto "
        "FROM faktura AS f, pozycjafakt AS p WHERE p.fakturaid = f.id "
        "AND f.data_sprzedazy >= '2006-03-01' AND f.data_sprzedazy <= '2006-03-31' "
        "GROUP BY p.nazwa ORDER BY ";
    auto order = [&](const std::string& by) {
        const Table t = db->query(monthly + by);
        EXPECT_TRUE(t.ok()) << t.error;
        std::string out;
        for (int r = 1; r <= t.rows; ++r) {
            out += t.at(r, 2) + " ";
        }
        return out;
    };
    EXPECT_EQ(order("sumanetto DESC"), "9.00 2.50 10.00 "); // as text
    EXPECT_EQ(order("sumanetto+0 DESC"), "10.00 9.00 2.50 ");
    EXPECT_EQ(order("sumanetto+0"), "2.50 9.00 10.00 ");
    EXPECT_EQ(one("SELECT DECROUND(9)+0 < DECROUND(10)+0"), "1");
}

// The engine's SUM gives NULL over no rows; the program's gives 0.
TEST_F(Decround, SumOverNoRowsIsZero) {
    ASSERT_EQ(db->exec("CREATE TEMPORARY TABLE sumpayment ( cbrutto )"), SQLITE_OK);
    EXPECT_EQ(one("SELECT SUM(cbrutto) FROM sumpayment"), "0");
    EXPECT_EQ(one("SELECT DECROUND(SUM(cbrutto)) FROM sumpayment"), "0.00");
    EXPECT_EQ(one("SELECT DECROUND(SUM(DISTINCT cbrutto)) FROM sumpayment"), "0.00");
    ASSERT_EQ(db->exec("INSERT INTO sumpayment VALUES (NULL)"), SQLITE_OK);
    EXPECT_EQ(one("SELECT DECROUND(SUM(cbrutto)) FROM sumpayment"), "0.00");
}

TEST_F(Decround, SumAddsLikeTheEngineInGroupsAndDistinct) {
    ASSERT_EQ(db->exec("CREATE TEMPORARY TABLE s ( k, v );"
                       "INSERT INTO s VALUES (1, '36.60');"
                       "INSERT INTO s VALUES (1, '12.20');"
                       "INSERT INTO s VALUES (1, '12.20');"
                       "INSERT INTO s VALUES (2, '3');"
                       "INSERT INTO s VALUES (2, '4');"
                       "INSERT INTO s VALUES (3, NULL);"),
              SQLITE_OK);
    const Table t = db->query("SELECT k, SUM(v), DECROUND(SUM(v)), DECROUND(SUM(DISTINCT v)) "
                              "FROM s GROUP BY k ORDER BY k");
    ASSERT_TRUE(t.ok()) << t.error;
    ASSERT_EQ(t.rows, 3);
    EXPECT_EQ(t.at(1, 1), "61");
    EXPECT_EQ(t.at(1, 2), "61.00");
    EXPECT_EQ(t.at(1, 3), "48.80");
    EXPECT_EQ(t.at(2, 1), "7"); // integers stay integers
    EXPECT_EQ(t.at(3, 2), "0.00");
    EXPECT_EQ(one("SELECT SUM(v) FROM s WHERE k = 1 OR k = 2"), "68");
}

} // namespace
