/*
 * Opens a fresh database file for each test, moves the process to a time zone whose date differs
 * from UTC's, and tells the local date. The file lies in the fixture's own temporary folder.
 * localToday goes by the TZ in force, so it follows the zone for as long as a ZoneOffUtc object
 * lives.
 */
#include "db_fixture.h"

#include <cstdlib>
#include <ctime>

#include "data/lifecycle.h"

namespace kwitotest {

void DbTest::SetUp() {
    dbPath = dir.file("kwitomat.db");
    OpenedDatabase opened = openDatabase(dbPath);
    ASSERT_TRUE(opened.db) << opened.error;
    ASSERT_TRUE(opened.created);
    db = std::move(opened.db);
}

void DbTest::sql(const std::string& statements) {
    std::string error;
    ASSERT_EQ(db->exec(statements, &error), SQLITE_OK) << statements << ": " << error;
}

// POSIX zone texts count hours west of UTC as positive, so "AHEAD-14" is 14 hours ahead and
// "BEHIND+12" is 12 hours behind.
ZoneOffUtc::ZoneOffUtc() {
    if (const char* tz = std::getenv("TZ")) {
        had_ = true;
        old_ = tz;
    }
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // 14 hours ahead is tomorrow from 10:00 UTC on; 12 hours behind is yesterday before 12:00.
    setenv("TZ", utc.tm_hour >= 10 ? "AHEAD-14" : "BEHIND+12", 1);
    // localtime_r need not look at TZ again by itself; tzset makes the change take effect.
    tzset();
}

ZoneOffUtc::~ZoneOffUtc() {
    if (had_) {
        setenv("TZ", old_.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

std::string localToday() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%F", &tm);
    return buf;
}

} // namespace kwitotest
