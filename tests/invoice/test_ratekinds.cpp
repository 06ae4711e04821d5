// The kind a rate has until one is chosen in "Stawki VAT" gives the code the e-invoice has
// always written for it: files written before and after the kinds say the same.

#include <gtest/gtest.h>
#include <string>

#include "data/invoicefacts.h"
#include "invoice/ksefxml.h"

TEST(RateKindDefaults, GiveTheCodesTheExportWritesWithoutAKind) {
    const char* names[] = {"0%", "3%",        "7%", "22%",          "23%", "8%",  "5%",
                           "4%", "zwolnione", "ZW", " zw. art. 43", "VAT", "12%", "0% WDT"};
    const char* percentages[] = {"0",    "3",     "7",    "22", "23",   "8", "5",   "4",
                                 "0.00", "23.00", "7,00", "12", "19.5", "",  "abc", "100"};
    for (const char* name : names) {
        for (const char* p : percentages) {
            SCOPED_TRACE(std::string(name) + " / " + p);
            const KsefRate old = ksefRateOf(name, p);
            const std::string kind = inferredRateKind(name, p);
            EXPECT_EQ(kind.empty(), old.group < 0);
            if (!kind.empty()) {
                // An exempt rate named so keeps "zw" whatever its percentage.
                EXPECT_EQ(kind == "zw" ? "zw" : ksefRateCode(kind, p), old.code);
            }
        }
    }
}
