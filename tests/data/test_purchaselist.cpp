// The purchase list's search as one types, its "niezapłacone" filter and its totals, over a
// few rows that differ where a search could go wrong: Polish capitals, a NIP with hyphens, an
// amount that begins another, a number that holds an amount.

#include <gtest/gtest.h>

#include "data/purchaselist.h"

namespace {

// Checks a list of purchase invoices held in memory: which rows a filter leaves, what those rows
// add up to, and how the text of an amount becomes a number. Four fixed invoices serve the list
// tests, and a filter's result is turned into a short string of NIP beginnings to compare. The
// list remembers its last filter, so the totals are those of the latest apply. Reading amounts
// needs no list.
PurchaseRecord row(const char* seller, const char* nip, const char* number, const char* net,
                   const char* vat, const char* gross, const char* currency, const char* due,
                   bool paid) {
    PurchaseRecord r;
    r.sellerName = seller;
    r.sellerNip = nip;
    r.number = number;
    // Only the first character of the number goes in: FV/1/2026 gives
    // 5265877635-20260301-0000000000F0-00. Starting from a std::string makes each + join text.
    r.ksefNumber = std::string(nip) + "-20260301-0000000000" + number[0] + "0-00";
    r.net = net;
    r.vat = vat;
    r.gross = gross;
    r.currency = currency;
    r.dueDate = due;
    r.paid = paid;
    return r;
}

std::vector<PurchaseRecord> rows() {
    return {
        row("Spółka ŁĄKA sp. z o.o.", "5265877635", "FV/1/2026", "1667.61", "383.38", "2051.00",
            "PLN", "2026-03-10", false),
        row("Żółw S.A.", "7781402569", "FK 7", "-162.60", "-37.40", "-200.00", "PLN", "", false),
        row("Biuro XYZ", "1111111111", "A-2051", "13560.00", "3118.80", "16678.80", "EUR",
            "2026-03-15", true),
        row("ABC", "9999999999", "FV 9", "16674.80", "3835.20", "20510.00", "PLN", "2026-03-20",
            false),
    };
}

std::string listed(PurchaseList& list, const PurchaseFilter& f) {
    std::string out;
    // apply gives positions to pass to row(), not records. The first three digits of the NIP
    // differ in all four rows, so they are enough to name one.
    for (const int i : list.apply(f)) {
        out += list.row(i).sellerNip.substr(0, 3);
        out += ' ';
    }
    return out;
}

TEST(PurchaseList, TheSearchFindsSellerNipNumberOrAmount) {
    PurchaseList list(rows());
    const struct {
        const char* typed;
        const char* found;
    } cases[] = {
        {"", "526 778 111 999 "},
        {"łąka", "526 "},
        {"ŁĄKA", "526 "},
        {"żółw", "778 "},
        {"ŻÓŁW", "778 "},
        {"778-140-25-69", "778 "},
        {"526 587", "526 "},
        {"2051", "526 111 "}, // 2051.00, and the number A-2051; not
                              // 20510.00
        {"2 051,00", "526 "},
        {"20510", "999 "},
        {"-200", "778 "},
        {"fk 7", "778 "},
        {"  xyz ", "111 "},
        {"nikt", ""},
    };
    for (const auto& c : cases) {
        // A fresh filter for each case, while the list is shared, so a search must not depend on
        // the one before it.
        PurchaseFilter f;
        f.text = c.typed;
        EXPECT_EQ(listed(list, f), c.found) << c.typed;
    }
}

TEST(PurchaseList, UnpaidWithTheDueDayAnswersWhatMustBePaid) {
    PurchaseList list(rows());
    PurchaseFilter f;
    f.unpaidOnly = true;
    EXPECT_EQ(listed(list, f), "526 778 999 ");
    // The due day drops 778, which has no date, and 999, due on 2026-03-20. Row 111 is due in time
    // but paid.
    f.dueBy = "2026-03-15";
    EXPECT_EQ(listed(list, f), "526 ");
    // The ABC row has this text but is due too late: the conditions are joined by "and".
    f.text = "abc";
    EXPECT_EQ(listed(list, f), "");
}

TEST(PurchaseList, TotalsAreOfWhatIsListedPerCurrency) {
    PurchaseList list(rows());
    list.apply({});
    auto t = list.totals();
    ASSERT_EQ(t.size(), 2u);
    // 1667.61 - 162.60 + 16674.80 = 18179.81: the negative invoice lowers the sum, and the EUR row
    // stays out of it.
    EXPECT_EQ(groszeAmount(t["PLN"].net), "18179.81");
    EXPECT_EQ(groszeAmount(t["PLN"].vat), "4181.18");
    EXPECT_EQ(groszeAmount(t["PLN"].gross), "22361.00");
    EXPECT_EQ(t["PLN"].count, 3);
    EXPECT_EQ(groszeAmount(t["EUR"].gross), "16678.80");

    PurchaseFilter f;
    f.text = "żółw";
    list.apply(f);
    t = list.totals();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(groszeAmount(t["PLN"].gross), "-200.00");
}

TEST(PurchaseList, AmountsAreReadToTheGrosz) {
    const struct {
        const char* text;
        bool ok;
        long long grosze;
    } cases[] = {
        {"1234.50", true, 123450}, {"1 234,5", true, 123450}, {"-3", true, -300}, {"0.07", true, 7},
        {"1.234", false, 0},       {"abc", false, 0},         {"", false, 0},     {"-", false, 0},
    };
    for (const auto& c : cases) {
        long long g = 0;
        // A single decimal means tenths, so "1 234,5" is 123450, while the three decimals of
        // "1.234" are refused, not rounded.
        EXPECT_EQ(amountGrosze(c.text, &g), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(g, c.grosze) << c.text;
        }
    }
}

} // namespace
