/*
 * Wraps one SQLite connection: opens it in one of three ways, returns rows as text and nests
 * transactions through savepoints. Statements go through query() or exec(), which take the
 * recursive mutex, refuse to run once the engine has rolled back an open transaction, and leave
 * the text of a failure in lastError_. A Transaction holds the same mutex for its whole life and
 * lists itself in open_, so guards have to end in the reverse order of their creation. Its undo
 * actions run on rollback and pass to the enclosing guard on commit.
 */
#include "data/database.h"

#include <sys/stat.h>

#include "data/decround.h"

namespace {

// Table::at and Table::cell return references, so their empty answer needs an object that outlives
// the call.
const std::string emptyText;

constexpr int kBusyTimeoutMs = 5000;

// REAL results are written as the program expects numbers to look: 8 rather than 8.0. The
// engine's own printf is used because it ignores the locale (a Polish locale would write 8,5).
std::string realText(double v) {
    char buf[64];
    // Fifteen digits drop the noise of binary fractions: 0.1 + 0.2 is written as 0.3.
    sqlite3_snprintf(sizeof buf, buf, "%.15g", v);
    return buf;
}

} // namespace

// ---- Table

const std::string& Table::at(int row, int col) const {
    // Row equal to rows is still valid, because row 0 holds the names. With three columns, row 2
    // and column 1 is cell 2 * 3 + 1 = 7.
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

// ---- values

int SqlValue::bind(sqlite3_stmt* stmt, int index) const {
    // The case numbers are positions in the variant of v_: 1 integer, 2 double, 3 text. Position
    // 0, the empty state, falls to default and binds NULL. Reordering the variant's types requires
    // the same change here.
    switch (v_.index()) {
    case 1:
        return sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(v_));
    case 2:
        return sqlite3_bind_double(stmt, index, std::get<double>(v_));
    case 3: {
        const std::string& text = std::get<std::string>(v_);
        // SQLITE_TRANSIENT makes the engine copy the bytes during the call, so the text need not
        // live until the statement is stepped.
        return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT);
    }
    default:
        return sqlite3_bind_null(stmt, index);
    }
}

// ---- Database

Database::Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}

Database::~Database() {
    sqlite3_close_v2(db_);
}

namespace {

// The connection with the program's settings and functions, or null with the reason.
sqlite3* openWith(const std::string& path, int flags, std::string* error) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
        // A brief lock by another program (a backup, a second copy) is waited out.
        rc = sqlite3_busy_timeout(db, kBusyTimeoutMs);
    }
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
        // A failed open usually still hands back a handle, which has to be closed, but only after
        // its error text has been copied out.
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

// Folding the log after a commit must not keep the window waiting for a reader of another
// program: no busy wait, and a refused checkpoint is tried again at the next commit.
int foldAfterCommit(void*, sqlite3* db, const char* name, int) {
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Any other result would be reported as a failure of the statement that committed, although
    // its commit stands.
    return SQLITE_OK;
}

} // namespace

std::unique_ptr<Database> Database::open(const std::string& path, std::string* error) {
    sqlite3* db = openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (db == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<Database>(new Database(db, path));
}

std::unique_ptr<Database> Database::openReadOnly(const std::string& path, std::string* error) {
    sqlite3* db = openWith(path, SQLITE_OPEN_READONLY, error);
    if (db == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<Database>(new Database(db, path));
}

std::unique_ptr<Database> Database::openImmutable(const std::string& path, std::string* error) {
    // A URI: everything but plain characters percent-encoded, so '?', '#' and '%' in the
    // path stay part of it.
    std::string uri = "file:";
    static const char hex[] = "0123456789ABCDEF";
    for (const unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '/' || c == '.' || c == '-' || c == '_') {
            uri += static_cast<char>(c);
        } else {
            // Works byte by byte: a space (0x20) becomes %20, and a UTF-8 letter of two bytes
            // becomes two such groups. The unsigned type keeps both indexes into hex within 0 to
            // 15.
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xf];
        }
    }
    uri += "?immutable=1";
    sqlite3* db = openWith(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, error);
    if (db == nullptr) {
        return nullptr;
    }
    // The object keeps the plain path, not the URI, since path() and the stat calls need a real
    // file name.
    return std::unique_ptr<Database>(new Database(db, path));
}

void Database::watchFile() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        return;
    }
    // Device and inode together identify a file whatever its name, so another file renamed to the
    // same path is noticed.
    dev_ = static_cast<unsigned long long>(st.st_dev);
    ino_ = static_cast<unsigned long long>(st.st_ino);
    watching_ = true;
}

// False until watchFile() has succeeded once. After that a failing stat counts as replaced,
// whatever its reason.
bool Database::fileReplaced() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!watching_) {
        return false;
    }
    struct stat st {};
    return ::stat(path_.c_str(), &st) != 0 || static_cast<unsigned long long>(st.st_dev) != dev_ ||
           static_cast<unsigned long long>(st.st_ino) != ino_;
}

void Database::foldLogAfterCommits() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A connection has a single log hook, which the engine's automatic checkpoint uses too, so
    // setting either later would replace this one.
    sqlite3_wal_hook(db_, foldAfterCommit, nullptr);
}

int Database::checkpoint() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Unlike the fold after a commit, this waits for other connections up to the busy timeout.
    return sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void Database::noteError(const std::string& text, std::string* error) {
    lastError_ = text;
    if (error != nullptr) {
        *error = text;
    }
}

bool Database::rolledBackByEngine() const {
    // A savepoint turns autocommit off, so finding it on while a guard is still listed means the
    // engine ended the transaction itself.
    return !open_.empty() && sqlite3_get_autocommit(db_) != 0;
}

int Database::refuseAfterRollback(std::string* error) {
    noteError("the transaction has been rolled back", error);
    return SQLITE_ABORT;
}

int Database::exec(const std::string& script, std::string* error) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (rolledBackByEngine()) {
        return refuseAfterRollback(error);
    }
    char* msg = nullptr;
    // Stops at the first statement that fails. Those before it stay in effect unless an open
    // transaction is rolled back around the script.
    int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        noteError(msg != nullptr ? msg : sqlite3_errmsg(db_), error);
    }
    sqlite3_free(msg);
    return rc;
}

Table Database::query(const std::string& sql, const SqlParams& params) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    Table t;
    auto fail = [&](int rc, const std::string& text) {
        // Drops the names and rows gathered so far, so a query that fails midway does not pass for
        // a short result.
        t = Table{};
        t.rc = rc;
        t.error = text;
        noteError(t.error, nullptr);
        return t;
    };
    if (rolledBackByEngine()) {
        // lastError_ is passed by reference and read inside fail, so it already holds the refusal
        // text whichever argument is evaluated first.
        return fail(refuseAfterRollback(nullptr), lastError_);
    }
    // Blanks, comments and semicolons before the statement give no statement of their own.
    const char* next = sql.c_str();
    sqlite3_stmt* stmt = nullptr;
    while (stmt == nullptr && *next != '\0') {
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db_, next, -1, &stmt, &tail);
        if (rc != SQLITE_OK) {
            return fail(rc, sqlite3_errmsg(db_));
        }
        next = tail;
    }
    if (stmt == nullptr) {
        return t; // nothing but blanks or comments
    }
    // A second statement after the first is refused before anything runs.
    while (*next != '\0') {
        // Compiling the rest is the test: "SELECT 1; -- end" leaves no further statement and
        // passes, while a second statement or unreadable text refuses the whole call.
        sqlite3_stmt* more = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db_, next, -1, &more, &tail);
        sqlite3_finalize(more);
        if (rc != SQLITE_OK || more != nullptr) {
            sqlite3_finalize(stmt);
            return fail(SQLITE_MISUSE, "a query runs exactly one statement");
        }
        next = tail;
    }
    // The engine would treat a parameter without a value as NULL and say nothing, so the numbers
    // must match exactly. A ?1 used twice counts once.
    if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(stmt)) {
        sqlite3_finalize(stmt);
        return fail(SQLITE_RANGE,
                    "the statement has " + std::to_string(sqlite3_bind_parameter_count(stmt)) +
                        " parameters, " + std::to_string(params.size()) + " values were given");
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int rc = params[i].bind(stmt, static_cast<int>(i) + 1);
        if (rc != SQLITE_OK) {
            // Copied before the finalize, which may change the connection's error text.
            const std::string text = sqlite3_errmsg(db_);
            sqlite3_finalize(stmt);
            return fail(rc, text);
        }
    }
    if (watching_ && !sqlite3_stmt_readonly(stmt) && fileReplaced()) {
        sqlite3_finalize(stmt);
        return fail(kFileReplaced, "plik bazy danych został usunięty albo zastąpiony innym");
    }
    const int n = sqlite3_column_count(stmt);
    t.cols = n;
    for (int c = 0; c < n; ++c) {
        const char* name = sqlite3_column_name(stmt, c);
        t.cells.emplace_back(name != nullptr ? name : "");
        t.nulls.push_back(false);
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                t.cells.emplace_back();
                t.nulls.push_back(true);
                // Continues the column loop rather than leaving the switch. A break would reach
                // the push of false below and give this cell two entries in nulls, shifting every
                // later one.
                continue;
            case SQLITE_FLOAT:
                t.cells.push_back(realText(sqlite3_column_double(stmt, c)));
                break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                // Must follow sqlite3_column_text, which may convert the value and so settle the
                // length in bytes.
                const int len = sqlite3_column_bytes(stmt, c);
                t.cells.emplace_back(text != nullptr ? text : "", static_cast<std::size_t>(len));
                break;
            }
            }
            t.nulls.push_back(false);
        }
        ++t.rows;
    }
    if (rc != SQLITE_DONE) {
        const std::string text = sqlite3_errmsg(db_);
        sqlite3_finalize(stmt);
        return fail(rc, text);
    }
    // The engine keeps the count of the last INSERT, UPDATE or DELETE, so a SELECT would otherwise
    // report the changes of an earlier statement.
    t.changes = sqlite3_stmt_readonly(stmt) ? 0 : sqlite3_changes(db_);
    sqlite3_finalize(stmt);
    return t;
}

int Database::run(const std::string& sql, const SqlParams& params, std::string* error,
                  int* changed) {
    const Table t = query(sql, params);
    if (!t.ok() && error != nullptr) {
        *error = t.error;
    }
    if (changed != nullptr) {
        *changed = t.changes;
    }
    return t.rc;
}

std::string Database::firstCell(const std::string& sql, const SqlParams& params,
                                std::string* error) {
    Table t = query(sql, params);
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

void Database::onRollback(std::function<void()> action) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!open_.empty()) {
        open_.back()->undo_.push_back(std::move(action));
    }
}

Database::Transaction::Transaction(Database& db) : db_(db), lock_(db.mutex_) {
    // Names follow the depth: kwito_sp1 for the outermost guard, kwito_sp2 for one inside it. The
    // counter rises only once the savepoint exists.
    name_ = "kwito_sp" + std::to_string(db_.savepoints_ + 1);
    // Has to be read before the SAVEPOINT, which itself turns autocommit off.
    outermost_ = sqlite3_get_autocommit(db_.db_) != 0;
    begun_ = db_.exec("SAVEPOINT " + name_) == SQLITE_OK;
    if (begun_) {
        ++db_.savepoints_;
        db_.open_.push_back(this);
    }
}

Database::Transaction::~Transaction() {
    if (!begun_) {
        return;
    }
    if (!done_) {
        if (db_.rolledBackByEngine()) {
            // Nothing is left to undo in the engine.
        } else if (outermost_) {
            // RELEASE after ROLLBACK TO would commit an empty write transaction, which still
            // bumps the file's change counter; a refused change leaves every byte as it was.
            db_.exec("ROLLBACK");
        } else {
            // ROLLBACK TO undoes the work but leaves the savepoint standing. The RELEASE then
            // removes it, and the enclosing transaction goes on.
            db_.exec("ROLLBACK TO " + name_);
            db_.exec("RELEASE " + name_);
        }
        undo();
    }
    --db_.savepoints_;
    // Removes this guard by position, which holds only while it is the innermost. The mutex is
    // still held here, as lock_ is released after this body.
    db_.open_.pop_back();
}

void Database::Transaction::undo() {
    // Latest first, as the statements are undone.
    for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
        (*it)();
    }
    undo_.clear();
}

int Database::Transaction::commit() {
    if (!begun_) {
        return SQLITE_ERROR;
    }
    if (done_) {
        return SQLITE_OK;
    }
    if (db_.rolledBackByEngine()) {
        // Nothing of this transaction is left to keep.
        done_ = true;
        undo();
        return db_.refuseAfterRollback(nullptr);
    }
    // Releasing the outermost savepoint is the real commit and can fail, for instance on a busy
    // file. done_ then stays false and the destructor rolls back.
    const int rc = db_.exec("RELEASE " + name_);
    if (rc == SQLITE_OK) {
        done_ = true;
        // Kept here, the work can still be undone by an enclosing transaction.
        if (db_.open_.size() > 1) {
            // This guard is still last in open_, so the enclosing one is second from the end.
            // Appending in order keeps its undo running latest first.
            auto& outer = db_.open_[db_.open_.size() - 2]->undo_;
            for (auto& a : undo_) {
                outer.push_back(std::move(a));
            }
        }
        undo_.clear();
    }
    return rc;
}
