// Offline invoices in the data layer: the working days and the deadlines of the three modes
// over a whole year with its holidays, and the queue of invoices not yet numbered by KSeF.

#include <ctime>
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "db_fixture.h"
#include "invoice_builder.h"

namespace {

using kwitotest::DbTest;

TEST(OfflineDeadline, EasterAndTheHolidaysThatFollowIt) {
    const struct {
        int year;
        const char* easter;
    } cases[] = {{2024, "2024-03-31"}, {2025, "2025-04-20"}, {2026, "2026-04-05"},
                 {2027, "2027-03-28"}, {2028, "2028-04-16"}, {2029, "2029-04-01"},
                 {2030, "2030-04-21"}, {2038, "2038-04-25"}, {2285, "2285-03-22"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(easterSunday(c.year), c.easter);
    }
    // Easter Monday and Corpus Christi fall on weekdays and are free.
    for (const char* day : {"2026-04-06", "2026-06-04", "2027-03-29", "2027-05-27"}) {
        SCOPED_TRACE(day);
        EXPECT_TRUE(polishHoliday(day));
        EXPECT_FALSE(workingDay(day));
    }
    // Good Friday and Easter Tuesday are working days.
    EXPECT_TRUE(workingDay("2027-03-26"));
    EXPECT_TRUE(workingDay("2027-03-30"));
    // 24 December is free from 2025 on.
    EXPECT_TRUE(workingDay("2024-12-24"));
    EXPECT_FALSE(workingDay("2025-12-24"));
}

TEST(OfflineDeadline, TheModesAroundTheHolidays) {
    const struct {
        OfflineMode mode;
        const char* issued;
        const char* end; // of the outage, "" when not known
        const char* deadline;
    } cases[] = {
        // The documentation's example: offline24 on Tuesday 8 July 2025, then a failure that
        // ended on Saturday 12 July, seven working days from then.
        {OfflineMode::Offline24, "2025-07-08", "", "2025-07-09"},
        {OfflineMode::Awaria, "2025-07-08", "2025-07-12", "2025-07-22"},
        // Friday: Monday.
        {OfflineMode::Offline24, "2027-01-08", "", "2027-01-11"},
        // Before New Year's Day and the weekend; before Epiphany.
        {OfflineMode::Offline24, "2026-12-31", "", "2027-01-04"},
        {OfflineMode::Offline24, "2027-01-05", "", "2027-01-07"},
        // Christmas Eve, Christmas and the weekend.
        {OfflineMode::Offline24, "2026-12-23", "", "2026-12-28"},
        {OfflineMode::Offline24, "2024-12-23", "", "2024-12-24"},
        // Maundy Thursday: Good Friday; Good Friday: Easter Tuesday.
        {OfflineMode::Offline24, "2027-03-25", "", "2027-03-26"},
        {OfflineMode::Offline24, "2027-03-26", "", "2027-03-30"},
        // Before Corpus Christi; a Saturday issue.
        {OfflineMode::Offline24, "2027-05-26", "", "2027-05-28"},
        {OfflineMode::Offline24, "2027-05-01", "", "2027-05-04"},
        // Offline during an unavailability: from its end when known, else from the issue.
        {OfflineMode::Offline, "2027-11-10", "", "2027-11-12"},
        {OfflineMode::Offline, "2027-11-10", "2027-11-12", "2027-11-15"},
        // An end before the issue does not move the deadline back.
        {OfflineMode::Offline, "2027-11-10", "2027-11-01", "2027-11-12"},
        // Failure mode: seven working days, Christmas 2026 and New Year inside.
        {OfflineMode::Awaria, "2026-12-22", "2026-12-23", "2027-01-07"},
        {OfflineMode::Awaria, "2027-04-30", "", "2027-05-12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(offlineModeKey(c.mode)) + " " + c.issued + " " + c.end);
        EXPECT_EQ(offlineDeadline(c.mode, c.issued, c.end), c.deadline);
    }
    EXPECT_EQ(offlineDeadline(OfflineMode::Offline24, "2027-02-30"), "");
    EXPECT_EQ(offlineDeadline(OfflineMode::Offline24, "27.01.2027"), "");
}

// Every day of 2027 against the holidays of the calendar written out and weekdays of the C
// library.
TEST(OfflineDeadline, EveryDayOfAYear) {
    const std::set<std::string> holidays = {"2027-01-01", "2027-01-06", "2027-03-28", "2027-03-29",
                                            "2027-05-01", "2027-05-03", "2027-05-16", "2027-05-27",
                                            "2027-08-15", "2027-11-01", "2027-11-11", "2027-12-24",
                                            "2027-12-25", "2027-12-26", "2028-01-01", "2028-01-06"};
    const auto dayOf = [](int offset) {
        std::tm tm{};
        tm.tm_year = 127;
        tm.tm_mday = 1 + offset;
        tm.tm_hour = 12;
        std::mktime(&tm);
        char buf[16];
        std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
        return std::make_pair(std::string(buf), tm.tm_wday);
    };
    const auto working = [&](int offset) {
        const auto [day, wday] = dayOf(offset);
        return wday != 0 && wday != 6 && holidays.count(day) == 0;
    };
    int workingDays = 0;
    for (int i = 0; i < 365; ++i) {
        const std::string day = dayOf(i).first;
        SCOPED_TRACE(day);
        EXPECT_EQ(workingDay(day), working(i));
        EXPECT_EQ(polishHoliday(day), holidays.count(day) == 1);
        workingDays += working(i) ? 1 : 0;
        int next = i + 1;
        while (!working(next)) {
            ++next;
        }
        EXPECT_EQ(offlineDeadline(OfflineMode::Offline24, day), dayOf(next).first);
        EXPECT_EQ(offlineDeadline(OfflineMode::Offline, day), dayOf(next).first);
        int seventh = i;
        for (int n = 0; n < 7; ++seventh) {
            n += working(seventh + 1) ? 1 : 0;
        }
        EXPECT_EQ(offlineDeadline(OfflineMode::Awaria, day), dayOf(seventh).first);
    }
    EXPECT_EQ(workingDays, 253);
}

using OfflineQueue = DbTest;

TEST_F(OfflineQueue, TheNearestDeadlineFirstUntilKsefNumbersIt) {
    const auto store = [&](const std::string& number) {
        fakturadat f(db.get());
        f.nazwa = number;
        f.data_wystawienia = "2027-01-04";
        return kwitotest::storeTestInvoice(*db, f, {});
    };
    const int late = store("FV 1/2027");
    const int soon = store("FV 2/2027");
    const int numbered = store("FV 3/2027");
    const int online = store("FV 4/2027");
    (void)online;
    ASSERT_EQ(offlineKeep(*db, late, {true, OfflineMode::Awaria, "2027-01-13", "h1", "l1", ""}),
              SQLITE_OK);
    ASSERT_EQ(offlineKeep(*db, soon, {true, OfflineMode::Offline24, "2027-01-05", "h2", "l2", ""}),
              SQLITE_OK);
    ASSERT_EQ(
        offlineKeep(*db, numbered, {true, OfflineMode::Offline24, "2027-01-05", "h3", "", ""}),
        SQLITE_OK);
    ASSERT_EQ(ksefKeepFile(*db, numbered, "<Faktura/>"), SQLITE_OK);
    ASSERT_EQ(ksefSetNumber(*db, numbered, "7781402569-20270104-0A0B0C0D0E0F-3C"), SQLITE_OK);

    std::string err;
    const auto queue = offlineQueue(*db, &err);
    EXPECT_EQ(err, "");
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].fakturaid, soon);
    EXPECT_EQ(queue[0].nazwa, "FV 2/2027");
    EXPECT_EQ(queue[0].mode, OfflineMode::Offline24);
    EXPECT_EQ(queue[1].fakturaid, late);
    EXPECT_EQ(queue[1].termin, "2027-01-13");
    EXPECT_EQ(offlineRecord(*db, late).link, "l1");

    EXPECT_EQ(offlineDueWarning(*db, "2027-01-04"), "");
    EXPECT_EQ(offlineDueWarning(*db, "2027-01-05"),
              "Faktury offline do wysłania do KSeF: FV 2/2027 (termin 2027-01-05)");
    EXPECT_EQ(offlineDueWarning(*db, "2027-02-01"),
              "Faktury offline do wysłania do KSeF: FV 2/2027 (termin 2027-01-05), FV 1/2027 "
              "(termin 2027-01-13)");
}

TEST_F(OfflineQueue, ADeletedInvoiceLeavesNoOfflineMarkForTheNextOneOfItsId) {
    fakturadat f(db.get());
    f.nazwa = "FV 1/2027";
    f.data_wystawienia = "2027-01-04";
    const int id = kwitotest::storeTestInvoice(*db, f, {});
    ASSERT_EQ(offlineKeep(*db, id, {true, OfflineMode::Offline24, "2027-01-05", "h", "l", ""}),
              SQLITE_OK);
    fakturadat gone(db.get());
    gone.id = id;
    ASSERT_EQ(gone.del(), SQLITE_OK) << gone.dbErrMsg;
    EXPECT_FALSE(offlineRecord(*db, id).found);
    fakturadat next(db.get());
    next.nazwa = "FV 2/2027";
    next.data_wystawienia = "2027-01-04";
    ASSERT_EQ(kwitotest::storeTestInvoice(*db, next, {}), id);
    EXPECT_TRUE(offlineQueue(*db).empty());
}

} // namespace
