// The number of a new invoice from the stored numbers and the date of issue: the month's or
// the year's count, the forms of stored numbers that count, and numbers too big for any
// machine integer.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "data/database.h"
#include "db_fixture.h"
#include "invoice/numbering.h"

namespace {

// The field what becomes the gtest name of the case, so it must be unique and hold only letters
// and digits.
struct NumberCase {
    const char* what;
    bool simplified;
    std::vector<std::pair<std::string, const char*>> stored; // number, date of issue
    const char* issued;                                      // the new invoice's date
    std::string expected;
};

class Numbering : public kwitotest::DbTest, public ::testing::WithParamInterface<NumberCase> {};

// Counting starts at the first day of the month, or of the year when simplified, and has no upper
// limit: a number dated 2006-12-31 still counts for an invoice issued in March. In the simplified
// case 7/2006 from 1 January counts and 40/2005 from the day before does not, which gives 8/2006.
TEST_P(Numbering, TheNextNumberCountsTheMonthOrTheYear) {
    const NumberCase& c = GetParam();
    int id = 1;
    for (const auto& [number, date] : c.stored) {
        // The parameter ?3 is used twice, so the sale date equals the date of issue.
        ASSERT_EQ(db->run("INSERT INTO faktura (id, nazwa, data_wystawienia, data_sprzedazy) "
                          "VALUES (?1, ?2, ?3, ?3)",
                          {id++, number, date}),
                  SQLITE_OK);
    }
    // The flag picks both the period counted and the form of the result: number/month/year, or
    // number/year when simplified.
    ASSERT_EQ(db->run("UPDATE konfiguracja SET f_numprosta = ?1", {c.simplified ? 1 : 0}),
              SQLITE_OK);
    std::string error;
    // An empty error is checked as well, so a case cannot pass on the right text while a failure
    // is reported.
    EXPECT_EQ(invoice::nextNumber(*db, c.issued, &error), c.expected);
    EXPECT_EQ(error, "");
}

// Twenty-five digits are more than an unsigned 64-bit integer can hold, as its maximum has twenty.
// Adding one carries through every digit and makes the text one longer.
const std::string kNines(25, '9');

// Only the digits at the start of a stored number matter. A blank, a plus or zeros before them are
// accepted, so " 7", "+8" and "0009" give 10, while "FV/7" and "-9" count for nothing and the
// result is 1. Values compare as numbers, not as text: 12 beats 2 and 100 beats 99, where a text
// comparison would choose the other. The separator after the digits may be a hyphen, but the new
// number is written with slashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Numbering,
    ::testing::Values(
        NumberCase{
            "FirstOfTheMonth", false, {{"9/02/2006", "2006-02-28"}}, "2006-03-15", "1/03/2006"},
        NumberCase{"ThirteenAfterTwelve",
                   false,
                   {{"1/03/2006", "2006-03-02"},
                    {"12/03/2006", "2006-03-10"},
                    {"2/03/2006", "2006-03-03"}},
                   "2006-03-15",
                   "13/03/2006"},
        NumberCase{
            "FirstDayCounts", false, {{"4/03/2006", "2006-03-01"}}, "2006-03-15", "5/03/2006"},
        NumberCase{"HyphensCount", false, {{"5-03-2006", "2006-03-05"}}, "2006-03-15", "6/03/2006"},
        NumberCase{"NoLeadingNumber",
                   false,
                   {{"FV/7", "2006-03-05"}, {"-9/03/2006", "2006-03-05"}},
                   "2006-03-15",
                   "1/03/2006"},
        NumberCase{"BlanksPlusAndZerosBeforeTheDigits",
                   false,
                   {{" 7/03/2006", "2006-03-05"},
                    {"+8/03/2006", "2006-03-06"},
                    {"0009/03/2006", "2006-03-07"}},
                   "2006-03-15",
                   "10/03/2006"},
        NumberCase{
            "LaterDatesCount", false, {{"3/03/2006", "2006-12-31"}}, "2006-03-15", "4/03/2006"},
        NumberCase{"SimplifiedCountsTheYear",
                   true,
                   {{"7/2006", "2006-01-01"}, {"2/2006", "2006-03-15"}, {"40/2005", "2005-12-31"}},
                   "2006-03-15",
                   "8/2006"},
        NumberCase{"BeyondThirtyTwoBits",
                   false,
                   {{"2147483647/12/2026", "2026-12-01"}},
                   "2026-12-24",
                   "2147483648/12/2026"},
        NumberCase{"BeyondSixtyFourBits",
                   false,
                   {{"18446744073709551615/12/2026", "2026-12-01"}, {"5/12/2026", "2026-12-02"}},
                   "2026-12-24",
                   "18446744073709551616/12/2026"},
        NumberCase{"AllNinesGrowByADigit",
                   true,
                   {{kNines + "/2026", "2026-02-01"}},
                   "2026-12-24",
                   "1" + std::string(25, '0') + "/2026"},
        NumberCase{"ALongerNumberIsTheGreater",
                   false,
                   {{"99/12/2026", "2026-12-01"}, {"100/12/2026", "2026-12-02"}},
                   "2026-12-24",
                   "101/12/2026"}),
    [](const auto& p) { return std::string(p.param.what); });

} // namespace
