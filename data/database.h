#pragma once

// The one connection to the database file, shared by every window of the program.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <variant>
#include <vector>

#include "data/decimal.h"

// The result of a table query: a first row of column names, then every value as text.
struct Table {
    int rc = SQLITE_OK; // result code of the query
    std::string error;  // the engine's text when rc is not SQLITE_OK
    int rows = 0;       // data rows; the row of names is not counted
    int cols = 0;       // columns of every row
    int changes = 0;    // rows an INSERT, UPDATE or DELETE changed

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

// A value bound to a parameter (?1, ?2 ...) of a statement. Values never become SQL text.
class SqlValue {
public:
    SqlValue(std::nullptr_t) {}
    SqlValue(int v) : v_(static_cast<std::int64_t>(v)) {}
    SqlValue(long v) : v_(static_cast<std::int64_t>(v)) {}
    SqlValue(long long v) : v_(static_cast<std::int64_t>(v)) {}
    SqlValue(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    SqlValue(double v) : v_(v) {}
    SqlValue(std::string v) : v_(std::move(v)) {}
    // A null pointer binds NULL.
    SqlValue(const char* v) {
        if (v != nullptr) {
            v_ = std::string(v);
        }
    }
    // Bound as its text: in arithmetic the engine reads it as the number.
    SqlValue(const Decimal& v) : v_(v.text()) {}

    int bind(sqlite3_stmt* stmt, int index) const;

private:
    std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

using SqlParams = std::vector<SqlValue>;

// The result of a write refused because the path no longer names the file that is open (it
// was removed or another file was put there while the program ran): what would be written
// would go to a file nobody will open again.
inline constexpr int kFileReplaced = SQLITE_CANTOPEN | (0x70 << 8);

class Database {
public:
    // Opens (or creates) the file and registers DECROUND and SUM on it. Null on failure, with
    // the engine's reason in *error.
    static std::unique_ptr<Database> open(const std::string& path, std::string* error);
    // The same, for reading only: every write is refused by the engine (SQLITE_READONLY).
    static std::unique_ptr<Database> openReadOnly(const std::string& path, std::string* error);
    // For reading a file whose folder cannot be written either: the engine then cannot make
    // the log's index, and is told that nobody changes the file (no log is read).
    static std::unique_ptr<Database> openImmutable(const std::string& path, std::string* error);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs a script of one or more statements without values: the schema and fixed
    // statements only. The error text goes to *error on failure.
    int exec(const std::string& script, std::string* error = nullptr);
    // Runs exactly one statement with the values bound to ?1, ?2 ... A text holding a second
    // statement is refused and nothing runs. Every result row as text, REAL values in 15
    // significant digits.
    Table query(const std::string& sql, const SqlParams& params = {});
    // query() for a statement whose rows nobody reads: the result code, the engine's text
    // in *error on failure, the number of changed rows in *changed.
    int run(const std::string& sql, const SqlParams& params = {}, std::string* error = nullptr,
            int* changed = nullptr);
    // The first value of the first row; "" for no row, NULL, or a failed statement.
    std::string firstCell(const std::string& sql, const SqlParams& params = {},
                          std::string* error = nullptr);
    std::string firstCell(const std::string& sql, std::string* error) {
        return firstCell(sql, {}, error);
    }
    // The engine's text of the last statement that failed on this connection.
    std::string lastError() const;

    // Keeps the other threads off the connection for a step of several statements.
    std::unique_lock<std::recursive_mutex> hold() const {
        return std::unique_lock<std::recursive_mutex>(mutex_);
    }
    sqlite3* handle() const { return db_; }

    // From now on a write (a statement that is not read-only) first checks that the path still
    // names the file opened, and is refused with kFileReplaced when it does not.
    void watchFile();
    // The path names another file than the one open, or none.
    bool fileReplaced() const;
    // After every commit the write-ahead log is folded into the file and emptied, so the file
    // itself holds what was just stored. A reader of another program is not waited for; the
    // next commit tries again.
    void foldLogAfterCommits();
    // Folds the log into the file and empties it now; the engine's result code.
    int checkpoint();
    const std::string& path() const { return path_; }

    // What to undo in memory when the innermost open transaction is rolled back (a record
    // inserted in it is new again). Outside a transaction nothing can be rolled back and the
    // action is dropped. The action must check itself whether its object still exists.
    void onRollback(std::function<void()> action);

    // A nestable transaction: rolls back what ran since it began unless commit() succeeded.
    // It keeps the connection for its thread while it lives, so nobody else's statements end
    // up inside it. When the engine has rolled the whole transaction back by itself (after
    // some failures such as a full disk), commit() fails, the destructor issues nothing, and
    // no statement runs on the connection until the outermost guard is gone: it would run
    // outside any transaction.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        // Keeps the work. Returns the result code; on failure the destructor rolls back.
        int commit();
        // False when the transaction could not begin, or is over.
        bool active() const { return begun_ && !done_; }

    private:
        friend class Database;
        void undo();

        Database& db_;
        std::unique_lock<std::recursive_mutex> lock_;
        std::string name_;
        bool outermost_ = false; // began the engine's transaction (no other was open)
        bool begun_ = false;
        bool done_ = false;
        std::vector<std::function<void()>> undo_;
    };

private:
    Database(sqlite3* db, std::string path);
    void noteError(const std::string& text, std::string* error);
    // A transaction of ours is open but the engine is back in autocommit mode.
    bool rolledBackByEngine() const;
    int refuseAfterRollback(std::string* error);

    sqlite3* db_;
    std::string path_;
    bool watching_ = false;
    unsigned long long dev_ = 0;
    unsigned long long ino_ = 0;
    mutable std::recursive_mutex mutex_;
    std::string lastError_;
    int savepoints_ = 0;
    std::vector<Transaction*> open_; // innermost last
};

using Transaction = Database::Transaction;
