// The purchase window's helpers: the Polish order its seller column sorts by, and the range of
// months a fetch asks for.

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "data/clock.h"
#include "ksefui/winZakupy.h"
#include "platform/kit.h"

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

// The key orders names as the kit's lists do (the Polish collation), pair by pair.
TEST(PurchasesHelpers, TheSellerKeyOrdersAsThePolishListsDo) {
    const std::vector<std::string> names = {"Azot",
                                            "ąbc",
                                            "Ab",
                                            "Cyrk",
                                            "ćma",
                                            "Lato",
                                            "Łąka",
                                            "lzy",
                                            "Zebra",
                                            "Źródło",
                                            "Żółw",
                                            "żaba",
                                            "Ósemka",
                                            "Oset",
                                            "Sad",
                                            "Śliwa",
                                            "ABC AGD sp. z o. o.",
                                            "ABC Developex S.A."};
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            kw::EasyItem x;
            kw::EasyItem y;
            x.SetColumnContent(0, a);
            y.SetColumnContent(0, b);
            EXPECT_EQ(sign(polishSortKey(a).compare(polishSortKey(b))),
                      sign(kw::EasyItem::CompareItems(&x, &y, 0)))
                << a << " / " << b;
        }
    }
}

// Months are the user's, in local time; a month not ended yet leaves the end open.
TEST(PurchasesHelpers, AMonthRangeIsItsLocalMomentsAndAnOpenEndForTheMonthRunning) {
    const char* old = std::getenv("TZ");
    const std::string kept = old != nullptr ? old : "";
    setenv("TZ", "Europe/Warsaw", 1);
    tzset();
    kwClock::setFixedNow(1798761600); // 2027-01-01T00:00:00Z
    struct Case {
        const char* from;
        const char* to;
        bool ok;
        const char* isoFrom;
        const char* isoTo;
    };
    const Case cases[] = {
        {"2026-10", "2026-12", true, "2026-09-30T22:00:00.000+00:00",
         "2026-12-31T23:00:00.000+00:00"}, // summer time at the start, winter at the end
        {"2026-12", "2026-12", true, "2026-11-30T23:00:00.000+00:00",
         "2026-12-31T23:00:00.000+00:00"}, // December into the next year
        {"2027-01", "2027-01", true, "2026-12-31T23:00:00.000+00:00", ""}, // still running
        {"2026-12", "2026-11", false, "", ""},
        {"2026-13", "2026-13", false, "", ""},
        {"", "2026-01", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " … " + c.to);
        std::string from = "-";
        std::string to = "-";
        ASSERT_EQ(monthRange(c.from, c.to, &from, &to), c.ok);
        if (c.ok) {
            EXPECT_EQ(from, c.isoFrom);
            EXPECT_EQ(to, c.isoTo);
        }
    }
    kwClock::reset();
    if (old != nullptr) {
        setenv("TZ", kept.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

} // namespace
