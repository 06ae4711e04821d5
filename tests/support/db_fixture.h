#pragma once

// The one opened-database fixture of the tests: a fresh file made by the program's own
// openDatabase (schema, schema steps, write-ahead log), in a folder of its own.

#include "db_dump.h"
#include "sql_format.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "data/database.h"
#include "temp_env.h"

namespace kwitotest {

// A fresh database file, created with the schema, in a folder of its own. Fixtures that need
// more (a window, a clock, rows) derive from it and call DbTest::SetUp first.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;

    // The first cell of a query's result.
    std::string one(const std::string& sql) { return db->firstCell(sql); }
    // Runs a script of statements that must succeed (rows set up behind the program's back).
    void sql(const std::string& statements);

    TempDir dir;
    std::string dbPath; // the file db is open on
    std::unique_ptr<Database> db;
};

// Points TZ at a zone whose date differs from the UTC date right now, and restores it after.
class ZoneOffUtc {
public:
    ZoneOffUtc();
    ~ZoneOffUtc();
    ZoneOffUtc(const ZoneOffUtc&) = delete;
    ZoneOffUtc& operator=(const ZoneOffUtc&) = delete;

private:
    std::string old_;
    bool had_ = false;
};

// Today's local date, computed without the engine.
std::string localToday();

} // namespace kwitotest
