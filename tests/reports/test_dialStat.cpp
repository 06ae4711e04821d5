// The monthly sales statistics: which lines count for a month, the threshold, the order, the
// totals and the fields.

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "report_fixture.h"
#include "reports/dialStat.h"

namespace {

using namespace reporttest;

// Drives a statistics window through its controls and reads back the texts it shows, so the
// expectations are formatted strings such as "5.01" or "24.84 zł" and not numbers. A listed row
// holds the name, the quantity and the net value, in that order.
class Stat : public ReportTest {
protected:
    dialStat* open() {
        auto* w = new dialStat(db.get(), nullptr);
        kwt::ShowAndActivate(w);
        return w;
    }
    static kw::TextControl* year(dialStat* w) {
        return kwt::Find<kw::TextControl>(w, "statRok"); // the first of the two
    }
    // Both text fields bear the name "statRok" and a look-up by name stops at the year, so the
    // threshold is reached through the window's member.
    static kw::TextControl* threshold(dialStat* w) { return w->minQtyField; }
    // Month, year and threshold, then "Znajdź"; the listed rows.
    static Rows search(dialStat* w, const char* month, const char* yearText,
                       const char* thresholdText = "0") {
        EXPECT_TRUE(kwt::PickMenuField(kwt::Find<kw::MenuField>(w, "statMenuf"), month));
        // FocusOut settles a field without starting a search, as Enter would; the click below is
        // then the one search, made after both fields have taken their rounded values.
        EXPECT_TRUE(kwt::Type(year(w), yearText, kwt::Commit::FocusOut));
        EXPECT_TRUE(kwt::Type(threshold(w), thresholdText, kwt::Commit::FocusOut));
        kwt::ProcessMessages();
        EXPECT_TRUE(kwt::Click(kwt::Find<kw::Button>(w, "statButFind")));
        kwt::ProcessMessages();
        return kwt::ListTexts(kwt::Find<kw::ColumnListView>(w, "statList"));
    }
    // Net total first, VAT total second, both as shown with the currency.
    static std::pair<std::string, std::string> totals(dialStat* w) {
        return {kwt::Find<kw::StringView>(w, "statSum0v")->Text(),
                kwt::Find<kw::StringView>(w, "statSum1v")->Text()};
    }
    // Googletest makes a new fixture object for each test, so count_ starts at 0 and a test's
    // invoices are numbered FV/1, FV/2 and so on.
    void sale(const std::string& date, const std::vector<Line>& lines) {
        addInvoice({"FV/" + std::to_string(++count_), "Alfa", date, "", lines, date});
    }
    int count_ = 0;
};

TEST_F(Stat, StartsOnTodaysMonthWithAnEmptyList) {
    dialStat* w = open();
    EXPECT_STREQ(w->Title(), "Miesięczna statystyka sprzedaży");
    EXPECT_EQ(w->Feel(), kw::B_FLOATING_APP_WINDOW_FEEL);
    EXPECT_TRUE(w->Flags() & kw::B_NOT_RESIZABLE);
    // The year 2006 and the month 3 below are fixed expectations: they hold only while the base
    // fixture keeps the program's date in March 2006.
    EXPECT_STREQ(year(w)->Text(), "2006");
    EXPECT_STREQ(year(w)->Label(), "Rok");
    EXPECT_STREQ(threshold(w)->Text(), "0");
    EXPECT_STREQ(threshold(w)->Name(), "statRok");
    EXPECT_STREQ(threshold(w)->Label(), "Ukryj towary o sprzedanej ilości <=");
    EXPECT_EQ(w->month, 3);
    EXPECT_EQ(kwt::MenuFieldText(kwt::Find<kw::MenuField>(w, "statMenuf")), "marzec");
    EXPECT_TRUE(kwt::ListTexts(kwt::Find<kw::ColumnListView>(w, "statList")).empty());
    // Blank until the first search; a search that finds no sales shows "0.00 zł" in both instead.
    EXPECT_EQ(totals(w), (std::pair<std::string, std::string>{"", ""}));
    EXPECT_EQ(w->DefaultButton(), kwt::Find<kw::Button>(w, "statButFind"));
    // Another statistics window opens beside it; Escape closes one.
    dialStat* second = open();
    EXPECT_EQ(shelltest::windowsTitled("Miesięczna statystyka sprzedaży").size(), 2u);
    ASSERT_TRUE(kwt::PressKey(second, Qt::Key_Escape));
    kwt::ProcessMessages();
    EXPECT_EQ(shelltest::windowsTitled("Miesięczna statystyka sprzedaży").size(), 1u);
}

// Sales sit on both sides of the month's edges, so a range one day too short loses a row and one a
// day too long gains one: for March 2006 the 1st and the 31st count, 28 February and 1 April
// don't.
TEST_F(Stat, TheMonthRunsFromItsFirstToItsLastDayOfSale) {
    sale("2006-02-28", {{"Luty koniec", "1.00", "1"}});
    sale("2006-03-01", {{"Marzec początek", "2.00", "1"}});
    sale("2006-03-31", {{"Marzec koniec", "3.00", "1"}});
    sale("2006-04-01", {{"Kwiecień", "4.00", "1"}});
    // 2008 is a leap year: its February has to reach the 29th and still end before 1 March.
    sale("2008-02-29", {{"Przestępny", "5.00", "1"}});
    sale("2008-03-01", {{"Po przestępnym", "6.00", "1"}});
    dialStat* w = open();

    EXPECT_EQ(search(w, "marzec", "2006"),
              (Rows{{"Marzec koniec", "1.00", "3.00"}, {"Marzec początek", "1.00", "2.00"}}));
    EXPECT_STREQ(w->Title(), "Miesięczna statystyka sprzedaży za marzec 2006");
    EXPECT_EQ(search(w, "luty", "2008"), (Rows{{"Przestępny", "1.00", "5.00"}}));
    EXPECT_EQ(search(w, "luty", "2006"), (Rows{{"Luty koniec", "1.00", "1.00"}}));
    // A month without sales.
    EXPECT_TRUE(search(w, "maj", "2006").empty());
    EXPECT_EQ(totals(w), (std::pair<std::string, std::string>{"0.00 zł", "0.00 zł"}));
    EXPECT_STREQ(w->Title(), "Miesięczna statystyka sprzedaży za maj 2006");
}

// Equal names are joined across invoices and prices: "Kreda" sums to 2 + 1 = 3 pieces. Rows run
// from the highest net value down, so "Gumka" with 9.00 stands above "Ołówek" with 5.34 though
// fewer pieces were sold.
TEST_F(Stat, ProductsAreGroupedByTheirLineNamesAndOrderedByValue) {
    // Kreda: 9.00 and 1.00 → 10.00; Gumka 9.00; the same chalk as "kreda" is a row of its own.
    sale("2006-03-05", {{"Kreda", "4.50", "2"}, {"Gumka", "3.00", "3", kVat7}});
    sale("2006-03-20", {{"Kreda", "1.00", "1"}, {"kreda", "0.50", "1", kVat0}});
    // Line by line: 0.89 × 3 = 2.67 and its VAT 0.59 (22 %), twice.
    sale("2006-03-25", {{"Ołówek", "0.99", "3", kVat22, "10"}});
    // The 10 is a discount in per cent: 0.99 less 10 % is 0.891, rounded to 0.89 before it is
    // multiplied. Rounding only at the end would give 6 × 0.891 = 5.35 instead of 5.34, and VAT on
    // the joined 5.34 would be 1.17 instead of 1.18, so the expected figures tell these ways
    // apart.
    sale("2006-03-26", {{"Ołówek", "0.99", "3", kVat22, "10"}});
    dialStat* w = open();
    const Rows expected = {
        {"Kreda", "3.00", "10.00"},
        {"Gumka", "3.00", "9.00"},
        {"Ołówek", "6.00", "5.34"},
        {"kreda", "1.00", "0.50"},
    };
    EXPECT_EQ(search(w, "marzec", "2006"), expected);
    // Net 24.84; VAT 9.00 × 22 % = 1.98, 1.00 × 22 % = 0.22, 9.00 × 7 % = 0.63, 2 × 0.59.
    EXPECT_EQ(totals(w), (std::pair<std::string, std::string>{"24.84 zł", "4.01 zł"}));
    shelltest::expectTidyLayout(w);
    shelltest::shoot(w, "dialStat.png");
}

TEST_F(Stat, TheThresholdHidesSmallQuantitiesButNotTheirValueInTheTotals) {
    sale("2006-03-05", {{"Pięć", "1.00", "5"}, {"Pięć i trochę", "1.00", "5.01"}});
    // With the return below, 2 - 2 = 0 pieces remain, so "Zwrot" is hidden even at threshold 0,
    // which its first line alone would pass: the sum per product is compared, not each line.
    sale("2006-03-06", {{"Zwrot", "10.00", "2"}});
    sale("2006-03-07", {{"Zwrot", "10.00", "-2"}});
    dialStat* w = open();
    EXPECT_EQ(search(w, "marzec", "2006", "0"),
              (Rows{{"Pięć i trochę", "5.01", "5.01"}, {"Pięć", "5.00", "5.00"}}));
    // The bound itself is hidden: 5 <= 5 drops "Pięć", while 5.01 stays.
    EXPECT_EQ(search(w, "marzec", "2006", "5"), (Rows{{"Pięć i trochę", "5.01", "5.01"}}));
    // The hidden "Pięć" still counts: 5.00 + 5.01 + 20.00 - 20.00 = 10.01 net, and 1.10 + 1.10 +
    // 4.40 - 4.40 = 2.20 VAT.
    EXPECT_EQ(totals(w), (std::pair<std::string, std::string>{"10.01 zł", "2.20 zł"}));
    EXPECT_EQ(search(w, "marzec", "2006", "6"), Rows{});
}

TEST_F(Stat, BothFieldsBecomeWholeNumbers) {
    sale("2007-03-05", {{"Kreda", "1.00", "1"}});
    dialStat* w = open();
    struct Case {
        const char* typed;
        const char* shown;
    };
    // Fractions are rounded, not cut off: 2006.6 gives 2007 and -3.5 gives -4. Text that starts
    // with a number keeps that number alone, and text without one gives 0.
    for (const Case& c : {Case{"2006.6", "2007"}, Case{"abc", "0"}, Case{"-3.5", "-4"},
                          Case{"2007') OR ('1", "2007"}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(kwt::Type(year(w), c.typed, kwt::Commit::FocusOut));
        kwt::ProcessMessages();
        EXPECT_STREQ(year(w)->Text(), c.shown);
        ASSERT_TRUE(kwt::Type(threshold(w), c.typed, kwt::Commit::FocusOut));
        kwt::ProcessMessages();
        EXPECT_STREQ(threshold(w)->Text(), c.shown);
    }
    // Enter rounds both fields and searches with what they show.
    ASSERT_TRUE(kwt::PickMenuField(kwt::Find<kw::MenuField>(w, "statMenuf"), "marzec"));
    ASSERT_TRUE(kwt::Type(threshold(w), "0.4", kwt::Commit::FocusOut));
    // The one sale is in March 2007, so its row appears only if the search used the rounded year;
    // 2006 would list nothing. The button isn't clicked here.
    ASSERT_TRUE(kwt::Type(year(w), "2006.6", kwt::Commit::Enter));
    kwt::ProcessMessages();
    EXPECT_STREQ(year(w)->Text(), "2007");
    EXPECT_STREQ(threshold(w)->Text(), "0");
    EXPECT_EQ(kwt::ListTexts(kwt::Find<kw::ColumnListView>(w, "statList")),
              (Rows{{"Kreda", "1.00", "1.00"}}));
    EXPECT_STREQ(w->Title(), "Miesięczna statystyka sprzedaży za marzec 2007");
}

TEST_F(Stat, StoredTextsAreDataNotStatements) {
    // Only the leading number of a price or quantity counts: "1) OR (1" is read as 1, which makes
    // the values 1 × 2 = 2.00 here and 3.00 × 1 = 3.00 below.
    sale("2006-03-05", {{"Kreda'); DROP TABLE towar; --", "1) OR (1", "2"}});
    sale("2006-03-06", {{"Gumka", "3.00", "1) OR (1"}});
    dialStat* w = open();
    // Taken once the window is open, so that a difference can only come from the search.
    const std::string before = kwitotest::dumpDatabase(*db);
    EXPECT_EQ(search(w, "marzec", "2006"),
              (Rows{{"Gumka", "1.00", "3.00"}, {"Kreda'); DROP TABLE towar; --", "2.00", "2.00"}}));
    EXPECT_EQ(kwitotest::dumpDatabase(*db), before);
}

} // namespace
