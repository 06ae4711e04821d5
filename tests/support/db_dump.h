#pragma once

// Every table's definition and rows of a database, in a stable order, to compare a file
// before and after. Header only: the test programs that include it link the data layer.

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "data/database.h"

namespace kwitotest {

inline std::string dumpDatabase(Database& db) {
    std::string out;
    const Table objects = db.query("SELECT type, name, sql FROM sqlite_master ORDER BY type, name");
    for (int r = 1; r <= objects.rows; ++r) {
        out += objects.at(r, 0) + " " + objects.at(r, 1) + ": " + objects.at(r, 2) + "\n";
        if (objects.at(r, 0) != "table") {
            continue;
        }
        const Table rows = db.query("SELECT * FROM " + objects.at(r, 1) + " ORDER BY rowid");
        for (int i = 1; i <= rows.rows; ++i) {
            for (int c = 0; c < rows.cols; ++c) {
                out += rows.isNull(i, c) ? "NULL" : "'" + rows.at(i, c) + "'";
                out += "|";
            }
            out += "\n";
        }
    }
    return out;
}

// Every byte of a file, to compare it before and after.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Spoils the second page of a database file (the first table's data), as a disk fault can:
// the file still opens and its schema reads, but the engine's quick check fails.
inline void damageFile(const std::string& path) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(f) << path;
    f.seekp(4096);
    const std::string garbage(16, '\x7f');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(f) << path;
}

} // namespace kwitotest
