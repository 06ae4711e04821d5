#pragma once

// One statement with its values bound as parameters, for the report and settings windows:
// a stored or typed value is data to the engine and can never change what a statement does.
// Results are the same text cells as Database::query gives (REAL values in 15 digits).

#include <initializer_list>
#include <sqlite3.h>
#include <string>
#include <variant>

#include "data/database.h"

namespace bound {

// A text or an integer, bound to the next "?" of the statement.
using Arg = std::variant<std::string, int>;

namespace detail {

inline int prepare(sqlite3* db, const std::string& sql, std::initializer_list<Arg> args,
                   sqlite3_stmt** stmt) {
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), stmt, &tail);
    if (rc != SQLITE_OK) {
        return rc;
    }
    if (*stmt == nullptr) {
        return SQLITE_MISUSE; // no statement at all
    }
    // One statement only: a text that goes on after it is refused rather than half run.
    for (; tail != nullptr && *tail != '\0'; ++tail) {
        if (*tail != ' ' && *tail != '\n' && *tail != '\t' && *tail != '\r' && *tail != ';') {
            return SQLITE_MISUSE;
        }
    }
    if (sqlite3_bind_parameter_count(*stmt) != static_cast<int>(args.size())) {
        return SQLITE_RANGE;
    }
    int index = 1;
    for (const Arg& a : args) {
        if (const auto* text = std::get_if<std::string>(&a)) {
            rc = sqlite3_bind_text(*stmt, index, text->c_str(), static_cast<int>(text->size()),
                                   SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_int(*stmt, index, std::get<int>(a));
        }
        if (rc != SQLITE_OK) {
            return rc;
        }
        ++index;
    }
    return SQLITE_OK;
}

inline std::string errorText(sqlite3* db, int rc) {
    if (rc == SQLITE_MISUSE) {
        return "not exactly one statement";
    }
    if (rc == SQLITE_RANGE) {
        return "wrong number of values for the statement";
    }
    return sqlite3_errmsg(db);
}

} // namespace detail

// Every result row of one statement; the error text goes to *error (and to Table::error).
inline Table query(Database& db, const std::string& sql, std::initializer_list<Arg> args = {},
                   std::string* error = nullptr) {
    auto lock = db.hold();
    sqlite3* h = db.handle();
    Table t;
    sqlite3_stmt* stmt = nullptr;
    int rc = detail::prepare(h, sql, args, &stmt);
    if (rc == SQLITE_OK) {
        const int n = sqlite3_column_count(stmt);
        t.cols = n;
        for (int c = 0; c < n; ++c) {
            const char* name = sqlite3_column_name(stmt, c);
            t.cells.emplace_back(name != nullptr ? name : "");
            t.nulls.push_back(false);
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                const int type = sqlite3_column_type(stmt, c);
                if (type == SQLITE_NULL) {
                    t.cells.emplace_back();
                    t.nulls.push_back(true);
                    continue;
                }
                if (type == SQLITE_FLOAT) {
                    char buf[64];
                    sqlite3_snprintf(sizeof buf, buf, "%.15g", sqlite3_column_double(stmt, c));
                    t.cells.emplace_back(buf);
                } else {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    const int len = sqlite3_column_bytes(stmt, c);
                    t.cells.emplace_back(text != nullptr ? text : "",
                                         static_cast<std::size_t>(len));
                }
                t.nulls.push_back(false);
            }
            ++t.rows;
        }
        if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK) {
        const std::string text = detail::errorText(h, rc);
        t = Table{};
        t.rc = rc;
        t.error = text;
        if (error != nullptr) {
            *error = text;
        }
    }
    sqlite3_finalize(stmt);
    return t;
}

// The first value of the first row; "" for no row, NULL or a failure.
inline std::string firstCell(Database& db, const std::string& sql,
                             std::initializer_list<Arg> args = {}, std::string* error = nullptr) {
    return query(db, sql, args, error).at(1, 0);
}

// Runs one statement that returns no rows; the result code, the error text to *error.
// *changed, when given, receives the number of rows the statement changed.
inline int run(Database& db, const std::string& sql, std::initializer_list<Arg> args = {},
               std::string* error = nullptr, int* changed = nullptr) {
    auto lock = db.hold();
    sqlite3* h = db.handle();
    sqlite3_stmt* stmt = nullptr;
    int rc = detail::prepare(h, sql, args, &stmt);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    if (rc != SQLITE_OK && error != nullptr) {
        *error = detail::errorText(h, rc);
    }
    if (changed != nullptr) {
        *changed = rc == SQLITE_OK ? sqlite3_changes(h) : 0;
    }
    sqlite3_finalize(stmt);
    return rc;
}

} // namespace bound
