#pragma once

#include "db_dump.h"
#include "sql_format.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "data/database.h"
#include "temp_env.h"

namespace kwitotest {

// A fresh database file, created with the schema, in a folder of its own.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::string one(const std::string& sql) { return db->firstCell(sql); }

    TempDir dir;
    std::string path;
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
