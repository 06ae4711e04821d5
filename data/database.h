#pragma once

// The one connection to the database file, shared by every window of the program.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <type_traits>
#include <vector>

// Today's local date as the engine gives it. 'now' alone is UTC, which is yesterday in Poland
// for the first hours after midnight; every statement that stores today uses this.
inline constexpr char sqlToday[] = "DATE('now','localtime')";

// The result of a table query: a first row of column names, then every value as text.
struct Table {
    int rc = SQLITE_OK; // result code of the query
    std::string error;  // the engine's text when rc is not SQLITE_OK
    int rows = 0;       // data rows; the row of names is not counted
    int cols = 0;       // columns of every row

    bool ok() const { return rc == SQLITE_OK; }
    // Row 0 holds the names, rows 1 .. rows the values. NULL and cells out of range give "".
    const std::string& at(int row, int col) const;
    bool isNull(int row, int col) const;
    // The value, or nothing for NULL and cells out of range.
    std::optional<std::string> value(int row, int col) const;
    // Flat numbering: the names are cells 0 .. cols-1, the first data row follows at cols.
    const std::string& cell(int index) const;
    bool cellIsNull(int index) const;

    std::vector<std::string> cells;
    std::vector<bool> nulls;
};

namespace sqlfmt {
// Arguments of the formatting functions below. Strings go in as char pointers; anything that
// is not a number or a C string is refused at compile time instead of reaching "...".
inline const char* arg(const std::string& s) {
    return s.c_str();
}
inline const char* arg(const char* s) {
    return s;
}
inline const char* arg(std::nullptr_t) {
    return nullptr;
}
template <typename T>
requires std::is_arithmetic_v<T> T arg(T v) {
    return v;
}
std::string formatC(const char* fmt, ...);
} // namespace sqlfmt

// sqlite3_mprintf into a string: "%Q" quotes a text (inner apostrophes doubled, a null pointer
// becomes NULL), "%q" doubles apostrophes only, "%i" writes an int, "%s" splices text verbatim.
template <typename... Args> std::string sqlFormat(const char* fmt, const Args&... args) {
    return sqlfmt::formatC(fmt, sqlfmt::arg(args)...);
}

class Database {
public:
    // Opens (or creates) the file and registers DECROUND and SUM on it. Null on failure, with
    // the engine's reason in *error.
    static std::unique_ptr<Database> open(const std::string& path, std::string* error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs a script of one or more statements. The error text goes to *error on failure.
    int exec(const std::string& script, std::string* error = nullptr);
    template <typename... Args> int execf(const char* fmt, const Args&... args) {
        return exec(sqlFormat(fmt, args...));
    }
    // Every result row of the statement(s) as text; REAL values in 15 significant digits.
    Table query(const std::string& sql);
    // The first value of the first row; "" for no row, NULL, or a failed statement.
    std::string firstCell(const std::string& sql, std::string* error = nullptr);
    // The engine's text of the last statement that failed on this connection.
    std::string lastError() const;

    // Keeps the other threads off the connection for a step of several statements.
    std::unique_lock<std::recursive_mutex> hold() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }
    sqlite3* handle() const { return db_; }
    const std::string& path() const { return path_; }

    // A nestable transaction: rolls back what ran since it began unless commit() succeeded.
    // It keeps the connection for its thread while it lives, so nobody else's statements end
    // up inside it.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        // Keeps the work. Returns the result code; on failure the destructor rolls back.
        int commit();
        // False when the transaction could not even begin.
        bool active() const { return begun_ && !done_; }

    private:
        Database& db_;
        std::unique_lock<std::recursive_mutex> lock_;
        std::string name_;
        bool begun_ = false;
        bool done_ = false;
    };

private:
    Database(sqlite3* db, std::string path);
    void noteError(const std::string& text, std::string* error);

    sqlite3* db_;
    std::string path_;
    mutable std::recursive_mutex mutex_;
    std::string lastError_;
    int savepoints_ = 0;
};

using Transaction = Database::Transaction;
