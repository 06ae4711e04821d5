// execSQL, validateDecimal, validateDate, the date parser and the small conversions.

#include <gtest/gtest.h>

#include "data/clock.h"
#include "data/convert.h"
#include "data/dates.h"
#include "data/sqlhelpers.h"
#include "db_fixture.h"
#include "fixed_clock.h"

namespace {

using kwitotest::DbTest;

// Runs tables of typed text through the validators, parsers and conversions and compares each
// result with a literal. Functions that take a time as argument get instants built with mktime;
// the others follow the program's clock, which a test fixes, or the local zone, which a test
// shifts away from UTC. Inputs are quoted in failure messages so that blanks and empty text can be
// seen.
class Helpers : public DbTest {};

TEST_F(Helpers, ValidateDecimalAcceptsPlainNumbersOnly) {
    // A hex escape takes in every hex digit after it, so the no-break space cases split their
    // literals to keep 234 out of the escape.
    const struct {
        const char* typed;
        // Refusal cannot be confused with empty input, which counts as zero and gives "0.00".
        const char* result; // "" = refused
    } cases[] = {
        {"12,5", "12.50"},
        {"", "0.00"},
        {"-3", "3.00"},
        {".5", "0.50"},
        {"5.", "5.00"},
        {"1.005", "1.01"},
        {"007", "7.00"},
        {"12 ", "12.00"},
        {"+5", "5.00"},
        {"0,994", "0.99"},
        {"-0,5", "0.50"},
        {"12.345 \t", "12.35"},
        // Rounded on the digits as typed, however many: only the third decimal decides.
        {"2.674999999999999999", "2.67"},
        {"-2,674999999999999999", "2.67"},
        {"0.0049999999999999999", "0.00"},
        {"19.99500000000000001", "20.00"},
        {" 12", ""},
        {"1,234.56", ""},
        // Blanks between digit groups, as Polish numbers are written.
        {"1 234", "1234.00"},
        {"1 234,50", "1234.50"},
        {"12 345 678.9", "12345678.90"},
        {"1\xC2\xA0"
         "234,50",
         "1234.50"}, // no-break space
        {"1\xE2\x80\xAF"
         "234,50",
         "1234.50"}, // narrow no-break space
        {"-1 234,5", "1234.50"},
        {"999 999 ", "999999.00"},
        {"1  234", ""},   // two blanks
        {"1 23", ""},     // a group of two
        {"1 2345", ""},   // a group of four
        {"1234 567", ""}, // a first group of four
        {"1 234 5", ""},
        {"1,234 567", ""}, // groups after the point
        {" 1 234", ""},
        {"1 234abc", ""},
        {"1\xC2 234", ""}, // half a no-break space
        {"1e3", ""},
        {"2*3", ""},
        {"abc", ""},
        {".", ""},
        {"-", ""},
        {"1.2.3", ""},
        {"5'", ""},
        {"1)); DROP TABLE firma; --", ""},
    };
    // The sign is dropped, so "-0,5" gives 0.50. Rounding has to work on the text: as a double,
    // 2.674999999999999999 would read 2.675 and give 2.68 instead of 2.67.
    for (const auto& c : cases) {
        EXPECT_EQ(validateDecimal(*db, c.typed), c.result) << "'" << c.typed << "'";
    }
    // Succeeds only if the table is still there, so the DROP TABLE typed above was never executed.
    EXPECT_EQ(one("SELECT COUNT(*) FROM firma"), "0");
}

TEST_F(Helpers, ValidateDateKeepsDatesAndFallsBackToToday) {
    const std::string today = kwitotest::localToday();
    const struct {
        const char* typed;
        // A std::string, since several rows expect the current date, known only at run time.
        std::string result;
    } cases[] = {
        {"2006-03-01", "2006-03-01"},
        {"2008-02-29", "2008-02-29"},
        {"1.3.2006", "2006-03-01"},
        {"01.03.2006", "2006-03-01"},
        {"dziś", today},
        {"", today},
        {"abc", today},
        {"2006-02-30", today},
        {"2007-02-29", today},
        {"2006-13-01", today},
        {"32.01.2006", today},
    };
    // Impossible days such as 2006-02-30 become today; they do not roll over into March.
    for (const auto& c : cases) {
        EXPECT_EQ(validateDate(*db, c.typed), c.result) << "'" << c.typed << "'";
    }
}

// The user's today is the local date, also when UTC has another date already (or still).
TEST_F(Helpers, TodayComesFromTheLocalDate) {
    kwitotest::ZoneOffUtc zone;
    const std::string today = kwitotest::localToday();
    // If both dates were equal, code that used UTC by mistake would pass too, so the test stops
    // here.
    ASSERT_NE(today, one("SELECT DATE('now')")) << "the zone should put UTC on another date";
    EXPECT_EQ(validateDate(*db, "abc"), today);
    EXPECT_EQ(validateDate(*db, "dzisiaj"), today);
    EXPECT_EQ(kwClock::today(), today);
}

// Every "today" and "now" of the program comes from its one clock, which a test can stop.
TEST_F(Helpers, DatesFollowTheProgramsClock) {
    // The first of March makes yesterday cross a month end: 2006 is no leap year, so it is 28
    // February. Thirty days back is 30 January, 2 days to February plus its 28.
    kwitotest::FixedClock clock(2006, 3, 1);
    EXPECT_EQ(kwClock::today(), "2006-03-01");
    EXPECT_EQ(validateDate(*db, "abc"), "2006-03-01");
    EXPECT_EQ(validateDate(*db, ""), "2006-03-01");
    EXPECT_EQ(validateDate(*db, "wczoraj"), "2006-02-28");
    EXPECT_EQ(validateDate(*db, "jutro"), "2006-03-02");
    EXPECT_EQ(validateDate(*db, "2006-01-31"), "2006-01-31");
    EXPECT_EQ(formatDate(*parsedate("dzisiaj")), "2006-03-01");
    EXPECT_EQ(calcdaysago("2006-02-28"), 1);
    EXPECT_EQ(calcdaysago("2006-03-01"), 0);
    EXPECT_EQ(calcdaysago("2006-01-30"), 30);
    EXPECT_EQ(daysagostring(0), "2006-03-01");
    EXPECT_EQ(daysagostring(30), "2006-01-30");
    // A negative count goes forward: 31 days after 1 March is 1 April.
    EXPECT_EQ(daysagostring(-31), "2006-04-01");
}

TEST_F(Helpers, ExecSqlGivesTheFirstCellOrEmptyText) {
    std::string error;
    EXPECT_EQ(execSQL(*db, "SELECT nazwa FROM stawka_vat WHERE id = 4", &error), "22%");
    EXPECT_EQ(execSQL(*db, "SELECT nazwa FROM stawka_vat WHERE id = 99", &error), "");
    // A missing row and a failed statement both return "", and only the error text tells them
    // apart.
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(execSQL(*db, "SELECT FROM", &error), "");
    EXPECT_FALSE(error.empty());
}

TEST(ParseDate, ReadsIsoPolishAndRelativeWords) {
    // 2006-03-15 12:00 local time.
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so 106 and 2 mean March 2006. A tm_isdst of -1
    // leaves it to mktime to decide on summer time.
    tm.tm_year = 106;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const std::time_t now = std::mktime(&tm);
    const struct {
        const char* text;
        const char* date; // nullptr = does not parse
    } cases[] = {
        {"2006-03-01", "2006-03-01"},
        {"2006-3-1", "2006-03-01"},
        {"  2006-03-01 ", "2006-03-01"},
        {"1.3.2006", "2006-03-01"},
        {"31.12.1999", "1999-12-31"},
        {"29.02.2000", "2000-02-29"},
        {"dziś", "2006-03-15"},
        {"DZIŚ", "2006-03-15"},
        {"Dzisiaj", "2006-03-15"},
        {"wczoraj", "2006-03-14"},
        {"JUTRO", "2006-03-16"},
        {"29.02.1900", nullptr},
        {"", nullptr},
        {"abc", nullptr},
        {"2006-03", nullptr},
        {"06-03-01", nullptr},
        {"1.3.06", nullptr},
        {"2006-03-01x", nullptr},
        {"2006/03/01", nullptr},
        {"2006-00-10", nullptr},
        {"0.3.2006", nullptr},
        {"dzis", nullptr},
        {"jutro jutro", nullptr},
    };
    // Leap years follow the century rule: 29.02.2000 exists, 29.02.1900 does not. Words match in
    // either case, also for the letter Ś, but "dzis" without its accent is refused, as are
    // two-digit years.
    for (const auto& c : cases) {
        const auto d = parsedate(c.text, now);
        if (c.date == nullptr) {
            EXPECT_FALSE(d.has_value()) << "'" << c.text << "'";
        } else {
            // Has to be an ASSERT, because the next check dereferences the optional.
            ASSERT_TRUE(d.has_value()) << "'" << c.text << "'";
            EXPECT_EQ(formatDate(*d), c.date) << "'" << c.text << "'";
        }
    }
    // Relative words cross month and year ends.
    tm = {};
    // mktime fills in and normalises the struct it is given, so it was cleared before this second
    // use.
    tm.tm_year = 106;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    const std::time_t newYearsEve = std::mktime(&tm);
    EXPECT_EQ(formatDate(*parsedate("jutro", newYearsEve)), "2007-01-01");
    EXPECT_EQ(formatDate(*parsedate("wczoraj", newYearsEve)), "2006-12-30");
}

TEST(Toint, ReadsTheLeadingInteger) {
    // Reading stops at the first character that does not belong to the number, so "12.50" gives 12
    // and "- 7", with a blank after the sign, gives 0. Values outside int stop at its limits. The
    // lowest is written as -2147483647 - 1 because 2147483648 itself does not fit an int.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {" 42abc", 42},
        {"abc", 0},
        {"-7", -7},
        {"", 0},
        {"+3", 3},
        {"12.50", 12},
        {"- 7", 0},
        {"\t\n9", 9},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toint(c.text), c.value) << "'" << c.text << "'";
    }
    EXPECT_EQ(toint(static_cast<const char*>(nullptr)), 0);
}

TEST(DaysAgo, CountsWholeDaysFromLocalMidnight) {
    const std::time_t now = std::time(nullptr);
    EXPECT_EQ(daysagostring(0, now), kwitotest::localToday());
    EXPECT_EQ(calcdaysago(daysagostring(0, now), now), 0);
    EXPECT_EQ(calcdaysago(daysagostring(1, now), now), 1);
    EXPECT_EQ(calcdaysago(daysagostring(30, now), now), 30);
    // Midnight three days ahead is between two and three days away, depending on the hour, and the
    // fraction is cut off. Only the sign is certain here.
    EXPECT_LE(calcdaysago(daysagostring(-3, now), now), 0);
    EXPECT_EQ(calcdaysago("", now), 0);

    // Fixed instants: 2006-03-15 18:00 local.
    std::tm tm{};
    tm.tm_year = 106;
    tm.tm_mon = 2;
    tm.tm_mday = 15;
    // Six in the evening is 0.75 of a day past midnight, which makes the truncation visible: from
    // midnight on 14 March it is 1.75 days, counted as 1.
    tm.tm_hour = 18;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    EXPECT_EQ(daysagostring(30, t), "2006-02-13");
    EXPECT_EQ(calcdaysago("2006-03-14", t), 1);
    EXPECT_EQ(calcdaysago("2006-03-15", t), 0);
    EXPECT_EQ(calcdaysago("2006-03-16", t), 0);  // -0.25 days truncates to 0
    EXPECT_EQ(calcdaysago("2006-03-17", t), -1); // -1.25 days
    // 16 days left in January, 28 in February and 15 in March make 59; the extra 0.75 is cut off.
    EXPECT_EQ(calcdaysago("2006-01-15", t), 59);
}

} // namespace
