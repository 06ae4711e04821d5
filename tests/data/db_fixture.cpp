/*
 * Gives the tests a newly created database, a text dump of a whole database and a way to move the
 * local date off the UTC date. SetUp stops the test unless openDatabase reports the file as
 * created, so no earlier rows can leak in. ZoneOffUtc and localToday meet in the process-wide TZ
 * variable: while the guard lives, localToday returns the shifted date.
 */
#include "db_fixture.h"

#include <cstdlib>
#include <ctime>

#include "data/lifecycle.h"

namespace kwitotest {

void DbTest::SetUp() {
    path = dir.file("kwitomat.db");
    OpenedDatabase opened = openDatabase(path);
    ASSERT_TRUE(opened.db) << opened.error;
    ASSERT_TRUE(opened.created);
    db = std::move(opened.db);
}

std::string dumpDatabase(Database& db) {
    std::string out;
    const Table objects = db.query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    for (int r = 1; r <= objects.rows; ++r) {
        out += objects.at(r, 0) + " " + objects.at(r, 1) + ": " + objects.at(r, 2) + "\n";
        if (objects.at(r, 0) != "table") {
            continue;
        }
        // Ordering by rowid makes equal contents give equal dumps.
        const Table rows = db.query("SELECT * FROM " + objects.at(r, 1) + " ORDER BY rowid");
        for (int i = 1; i <= rows.rows; ++i) {
            for (int c = 0; c < rows.cols; ++c) {
                // The quotes keep the text 'NULL' apart from a real NULL.
                out += rows.isNull(i, c) ? "NULL" : "'" + rows.at(i, c) + "'";
                out += "|";
            }
            out += "\n";
        }
    }
    return out;
}

ZoneOffUtc::ZoneOffUtc() {
    if (const char* tz = std::getenv("TZ")) {
        had_ = true;
        // Copied, because the setenv below may invalidate the pointer from getenv.
        old_ = tz;
    }
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    // 14 hours ahead is tomorrow from 10:00 UTC on; 12 hours behind is yesterday before 12:00.
    setenv("TZ", utc.tm_hour >= 10 ? "AHEAD-14" : "BEHIND+12", 1);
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
