// The amount in words and the output file name.

#include <gtest/gtest.h>

#include "invoice/document.h"
#include "invoice_fixture.h"
#include "print/kwitoPrint.h"

namespace {

// Checks how an amount given as text is spelled in Polish words and how the name of a printed
// invoice is built. The Slownie tests need no database: they pass a string to slownie or a number
// to rozbij_tysiac and look at the returned text, where trailing blanks count. An amount without
// grosze ends in "zł ", while 0.50 names the grosze alone. The FileName test stores an invoice,
// reads it back with gather and hands it to kwitoPrint, whose name depends on kind and copy
// number.
TEST(Slownie, TheDefinedRange) {
    const std::pair<const char*, const char*> cases[] = {
        {"1234.56", "jeden tys. dwieście trzydzieści cztery zł pięćdziesiąt sześć gr"},
        {"0.00", "zero zł "},
        {"0.50", "pięćdziesiąt gr"},
        {"2000000.00", "dwa mln. zł "},
        {"1015.07", "jeden tys. piętnaście zł siedem gr"},
        {"17", "siedemnaście zł "},
        {"1000000.00", "jeden mln. zł "},
        {"110.10", "sto dziesięć zł dziesięć gr"},
        // Digits after the second decimal are cut, not rounded; one decimal means tens.
        {"12.345", "dwanaście zł trzydzieści cztery gr"},
        {"12.5", "dwanaście zł pięćdziesiąt gr"},
        {"999999999.99", "dziewięćset dziewięćdziesiąt dziewięć mln. dziewięćset "
                         "dziewięćdziesiąt dziewięć tys. dziewięćset dziewięćdziesiąt "
                         "dziewięć zł dziewięćdziesiąt dziewięć gr"},
        {"1001001.01", "jeden mln. jeden tys. jeden zł jeden gr"},
        {"20.00", "dwadzieścia zł "},
        {"311.19", "trzysta jedenaście zł dziewiętnaście gr"},
    };
    for (const auto& [amount, words] : cases) {
        EXPECT_EQ(slownie(amount), words) << amount;
    }
}

// Beyond bln. the whole part stays in digits, as the 16-digit and the 400-digit amounts show. A
// minus is spelled only when something other than zero follows it.
TEST(Slownie, BeyondTheRangeStaysReadableAndNeverFails) {
    const std::pair<std::string, std::string> cases[] = {
        {"1000000000.00", "jeden mld. zł "},
        {"2500000001.10", "dwa mld. pięćset mln. jeden zł dziesięć gr"},
        {"1000000000000.00", "jeden bln. zł "},
        {"1234567890123456.00", "1234567890123456 zł "},
        {"-12.50", "minus dwanaście zł pięćdziesiąt gr"},
        {"-0.00", "zero zł "},
        {"0012.00", "dwanaście zł "},
        {"12,50", "dwanaście zł pięćdziesiąt gr"},
        {" 7.00 ", "siedem zł "},
        // Not an amount: no words rather than wrong ones.
        {"", ""},
        {"abc", ""},
        {"12.3.4", ""},
        {"1e5", ""},
        {"-", ""},
        {".", ""},
        {std::string(400, '9'), std::string(400, '9') + " zł "},
    };
    for (const auto& [amount, words] : cases) {
        EXPECT_EQ(slownie(amount), words) << amount;
    }
}

// Groups are joined as they come, so a group's text carries its own trailing blank and a zero
// group adds nothing: 2500000001 has no thousands and goes straight from "mln." to "jeden".
TEST(Slownie, HundredsTableForEveryNumberBelowAThousand) {
    EXPECT_EQ(rozbij_tysiac(0), "");
    EXPECT_EQ(rozbij_tysiac(10), "dziesięć ");
    EXPECT_EQ(rozbij_tysiac(115), "sto piętnaście ");
    EXPECT_EQ(rozbij_tysiac(590), "pięćset dziewięćdziesiąt ");
    EXPECT_EQ(rozbij_tysiac(808), "osiemset osiem ");
    EXPECT_EQ(rozbij_tysiac(-1), "");
    EXPECT_EQ(rozbij_tysiac(1000), "");
    for (int n = 1; n < 1000; ++n) {
        const std::string w = rozbij_tysiac(n);
        // This has to stop the test, because back() on an empty string is undefined.
        ASSERT_FALSE(w.empty()) << n;
        EXPECT_EQ(w.back(), ' ') << n;
        EXPECT_EQ(w.find("  "), std::string::npos) << n;
    }
}

class FileName : public kwitotest::InvoiceTest {};

TEST_F(FileName, NumberCopyKindAndCopyNumber) {
    fakturadat f = sampleHeader();
    // The blank is dropped, and the slash and the backslash each become a hyphen.
    f.nazwa = "FV 1/05\\A";
    const int id = store(f, {});
    struct Case {
        int kind, copy;
        std::string name;
    };
    for (const Case& c : {Case{0, 0, "FV1-05-A"}, Case{1, 2, "FV1-05-A-Kopia-2"},
                          Case{2, 0, "FV1-05-A-Duplikat"}, Case{3, 0, "FV1-05-A"}}) {
        // The constructor takes the copy number before the kind, the reverse of the order in Case.
        kwitoPrint out(invoice::gather(*db, id), db.get(), c.copy, c.kind);
        EXPECT_EQ(out.makeName(), c.name);
    }
    // Without an override the stored kind counts.
    setConfig("p_typ", 1);
    // The kind argument is left out, so p_typ = 1 makes this a copy, numbered 3.
    EXPECT_EQ(kwitoPrint(invoice::gather(*db, id), db.get(), 3).makeName(), "FV1-05-A-Kopia-3");
    EXPECT_EQ(kwitoPrint(invoice::gather(*db, id), db.get(), 3).copyLabel, "Kopia");
}

} // namespace
