#pragma once

// Every table's definition and rows of a database, in a stable order, to compare a file
// before and after. Header only: the test programs that include it link the data layer.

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

} // namespace kwitotest
