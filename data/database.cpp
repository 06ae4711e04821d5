#include "data/database.h"

#include <cstdarg>

#include "data/decround.h"

namespace {

const std::string emptyText;

// REAL results are written as the program expects numbers to look: 8 rather than 8.0. The
// engine's own printf is used because it ignores the locale (a Polish locale would write 8,5).
std::string realText(double v) {
    char buf[64];
    sqlite3_snprintf(sizeof buf, buf, "%.15g", v);
    return buf;
}

} // namespace

// ---- Table

const std::string& Table::at(int row, int col) const {
    if (row < 0 || row > rows || col < 0 || col >= cols) {
        return emptyText;
    }
    return cell(row * cols + col);
}

bool Table::isNull(int row, int col) const {
    if (row < 0 || row > rows || col < 0 || col >= cols) {
        return true;
    }
    return cellIsNull(row * cols + col);
}

std::optional<std::string> Table::value(int row, int col) const {
    if (isNull(row, col)) {
        return std::nullopt;
    }
    return at(row, col);
}

const std::string& Table::cell(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= cells.size()) {
        return emptyText;
    }
    return cells[static_cast<std::size_t>(index)];
}

bool Table::cellIsNull(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= nulls.size()) {
        return true;
    }
    return nulls[static_cast<std::size_t>(index)];
}

// ---- formatting

std::string sqlfmt::formatC(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    char* text = sqlite3_vmprintf(fmt, ap);
    va_end(ap);
    if (text == nullptr) {
        return {};
    }
    std::string out(text);
    sqlite3_free(text);
    return out;
}

// ---- Database

Database::Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

Database::~Database() {
    sqlite3_close_v2(db_);
}

std::unique_ptr<Database> Database::open(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        rc = registerDecround(db);
    }
    if (rc == SQLITE_OK) {
        rc = registerSum(db);
    }
    if (rc != SQLITE_OK) {
        if (error != nullptr) {
            *error = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        }
        sqlite3_close_v2(db);
        return nullptr;
    }
    return std::unique_ptr<Database>(new Database(db, path));
}

void Database::noteError(const std::string& text, std::string* error) {
    lastError_ = text;
    if (error != nullptr) {
        *error = text;
    }
}

int Database::exec(const std::string& script, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    char* msg = nullptr;
    int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        noteError(msg != nullptr ? msg : sqlite3_errmsg(db_), error);
    }
    sqlite3_free(msg);
    return rc;
}

Table Database::query(const std::string& sql) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Table t;
    const char* next = sql.c_str();
    auto fail = [&](int rc) {
        t = Table{};
        t.rc = rc;
        t.error = sqlite3_errmsg(db_);
        noteError(t.error, nullptr);
    };
    // Like the classic table query, a text of several statements gives the rows of all.
    while (next != nullptr && *next != '\0') {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db_, next, -1, &stmt, &tail);
        if (rc != SQLITE_OK) {
            fail(rc);
            return t;
        }
        next = tail;
        if (stmt == nullptr) {
            continue; // only blanks or a comment
        }
        const int n = sqlite3_column_count(stmt);
        if (n > 0) {
            if (t.cols == 0) {
                t.cols = n;
                for (int c = 0; c < n; ++c) {
                    const char* name = sqlite3_column_name(stmt, c);
                    t.cells.emplace_back(name != nullptr ? name : "");
                    t.nulls.push_back(false);
                }
            } else if (t.cols != n) {
                sqlite3_finalize(stmt);
                t = Table{};
                t.rc = SQLITE_ERROR;
                t.error = "statements with different numbers of columns";
                noteError(t.error, nullptr);
                return t;
            }
        }
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL:
                    t.cells.emplace_back();
                    t.nulls.push_back(true);
                    continue;
                case SQLITE_FLOAT:
                    t.cells.push_back(realText(sqlite3_column_double(stmt, c)));
                    break;
                default: {
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                    const int len = sqlite3_column_bytes(stmt, c);
                    t.cells.emplace_back(text != nullptr ? text : "",
                                         static_cast<std::size_t>(len));
                    break;
                }
                }
                t.nulls.push_back(false);
            }
            ++t.rows;
        }
        if (rc != SQLITE_DONE) {
            fail(rc);
            sqlite3_finalize(stmt);
            return t;
        }
        sqlite3_finalize(stmt);
    }
    return t;
}

std::string Database::firstCell(const std::string& sql, std::string* error) {
    Table t = query(sql);
    if (!t.ok()) {
        if (error != nullptr) {
            *error = t.error;
        }
        return {};
    }
    return t.at(1, 0);
}

std::string Database::lastError() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return lastError_;
}

// ---- Transaction

Database::Transaction::Transaction(Database& db) : db_(db), lock_(db.mutex_) {
    name_ = "kwito_sp" + std::to_string(++db_.savepoints_);
    begun_ = db_.exec("SAVEPOINT " + name_) == SQLITE_OK;
    if (!begun_) {
        --db_.savepoints_;
    }
}

Database::Transaction::~Transaction() {
    if (begun_ && !done_) {
        // After some failures the engine has already rolled back; then these fail harmlessly.
        db_.exec("ROLLBACK TO " + name_);
        db_.exec("RELEASE " + name_);
    }
    if (begun_) {
        --db_.savepoints_;
    }
}

int Database::Transaction::commit() {
    if (!begun_) {
        return SQLITE_ERROR;
    }
    if (done_) {
        return SQLITE_OK;
    }
    const int rc = db_.exec("RELEASE " + name_);
    done_ = rc == SQLITE_OK;
    return rc;
}
