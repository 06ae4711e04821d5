/*
 * Makes copies of an open database, limits how many closing copies are kept, and puts a chosen
 * copy back in two stages. Each copy is written under a temporary name and renamed only when
 * complete. For a restore, stageCopy first brings the chosen file into a staged one, checks it
 * there and prepares it without touching the live database; restoreStaged then copies the staged
 * pages into the open connection. keepBeforeRestore saves the present state under a name the
 * rotation does not recognise.
 */
#include "data/backup.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "data/clock.h"
#include "data/lifecycle.h"
#include "data/paths.h"
#include "data/schema.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kClosingPrefix = "kwitomat-";
// parseClosingCopy cuts names by this length, so it must change together with the format in
// stamp().
constexpr std::size_t kStampLength = 17; // YYYY-MM-DD-HHMMSS

// Local time, year first and padded with zeros, so that comparing two stamps as text compares
// their times.
std::string stamp(std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S", &tm);
    return buf;
}

std::string systemError(int err) {
    return std::strerror(err);
}

// A log left behind could be taken for that of the next file made under the same name. Files that
// do not exist are simply passed over.
void removeWithCompanions(const std::string& path) {
    ::unlink(path.c_str());
    ::unlink(walPath(path).c_str());
    ::unlink(shmPath(path).c_str());
}

// A rename is on the disk only once the folder is.
void syncFolder(const std::string& file) {
    const std::string folder = fs::path(file).parent_path().string();
    // A bare file name has no parent path, and then the current folder is meant.
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The folder of the copies, the user's alone.
bool makeCopiesFolder(const std::string& folder, std::string* error) {
    // A folder that already exists is no error; its permissions are set again each time.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *error = ec.message();
        return false;
    }
    ::chmod(folder.c_str(), 0700);
    return true;
}

// A free name in folder: base + ".db", else base + "-2.db", "-3.db" …
std::string freeName(const std::string& folder, const std::string& base) {
    std::string candidate = folder + "/" + base + ".db";
    for (int n = 2; fs::exists(candidate) && n < 1000; ++n) {
        candidate = folder + "/" + base + "-" + std::to_string(n) + ".db";
    }
    return candidate;
}

// A name without a suffix counts as number 1, which is why the next one in the same second gets
// -2.
struct ClosingCopy {
    std::string stamp;
    int number = 1;
    fs::path path;
};

// "kwitomat-YYYY-MM-DD-HHMMSS.db" or "kwitomat-YYYY-MM-DD-HHMMSS-N.db", else nothing.
bool parseClosingCopy(const fs::path& path, ClosingCopy* out) {
    const std::string name = path.filename().string();
    const std::string prefix = kClosingPrefix;
    // The length is checked first, so the substr calls below stay within the name; the 3 is the
    // length of ".db".
    if (name.size() < prefix.size() + kStampLength + 3 || name.rfind(prefix, 0) != 0 ||
        name.substr(name.size() - 3) != ".db") {
        return false;
    }
    const std::string s = name.substr(prefix.size(), kStampLength);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // In 2024-03-05-141530 the dashes stand at 4, 7 and 10 and every other place holds a
        // digit.
        const bool dash = i == 4 || i == 7 || i == 10;
        if (dash ? s[i] != '-' : (s[i] < '0' || s[i] > '9')) {
            return false;
        }
    }
    // What stands between the stamp and ".db": for kwitomat-2024-03-05-141530-12.db it is "-12",
    // which gives number 12.
    const std::string rest =
        name.substr(prefix.size() + kStampLength, name.size() - prefix.size() - kStampLength - 3);
    int number = 1;
    if (!rest.empty()) {
        // A dash and one to four digits, so std::stoi below can neither fail nor overflow.
        if (rest[0] != '-' || rest.size() < 2 || rest.size() > 5 ||
            !std::all_of(rest.begin() + 1, rest.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        number = std::stoi(rest.substr(1));
    }
    *out = ClosingCopy{s, number, path};
    return true;
}

// Only names that parseClosingCopy accepts are counted or deleted; anything else in the folder,
// copies made before a restore included, is left alone.
void keepNewest(const std::string& folder) {
    std::vector<ClosingCopy> copies;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        ClosingCopy c;
        if (it->is_regular_file(ec) && parseClosingCopy(it->path(), &c)) {
            copies.push_back(c);
        }
    }
    if (copies.size() <= static_cast<std::size_t>(kKeptCopies)) {
        return;
    }
    // Newest first. Numbers are compared as numbers, since as text "10" would come before "9".
    std::sort(copies.begin(), copies.end(), [](const ClosingCopy& a, const ClosingCopy& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.number > b.number;
    });
    for (std::size_t i = kKeptCopies; i < copies.size(); ++i) {
        // A file that cannot be removed is passed over and comes up again at the next rotation.
        fs::remove(copies[i].path, ec);
    }
}

// The backup interface from one connection's main database to another's, in one step.
int copyPages(sqlite3* to, sqlite3* from, std::string* error) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (b == nullptr) {
        *error = sqlite3_errmsg(to);
        return sqlite3_errcode(to);
    }
    // -1 copies all the remaining pages at once; success is SQLITE_DONE, not SQLITE_OK.
    int rc = sqlite3_backup_step(b, -1);
    // Finishing is needed after a failed step too, to release the backup. Its result counts only
    // if the step was done, otherwise the step's own code is kept.
    const int finished = sqlite3_backup_finish(b);
    if (rc == SQLITE_DONE) {
        rc = finished;
    }
    if (rc != SQLITE_OK) {
        *error = rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? sqlite3_errstr(rc)
                                                             : std::string(sqlite3_errmsg(to));
    }
    return rc;
}

} // namespace

// Works on target + ".tmp" in the same folder, so the final rename stays within one file system
// and replaces target in one go. On any failure the temporary file is removed and an existing
// target remains as it was.
int writeCopy(Database& db, const std::string& target, std::string* error) {
    std::string why;
    const std::string temp = target + ".tmp";
    int rc = SQLITE_OK;
    {
        // VACUUM INTO writes only into an empty file: made here, so it is private from the
        // start.
        const int fd = openPrivateFile(temp, O_WRONLY | O_TRUNC);
        if (fd < 0) {
            *error = systemError(errno);
            return SQLITE_CANTOPEN;
        }
        ::close(fd);
        // Held until the error text has been read, because sqlite3_errmsg speaks of the
        // connection's latest call.
        auto hold = db.hold();
        sqlite3_stmt* stmt = nullptr;
        rc = sqlite3_prepare_v2(db.handle(), "VACUUM INTO ?1", -1, &stmt, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, temp.c_str(), -1, SQLITE_TRANSIENT);
            rc = sqlite3_step(stmt);
            rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
        }
        if (rc != SQLITE_OK) {
            why = sqlite3_errmsg(db.handle());
        }
        sqlite3_finalize(stmt);
    }
    if (rc == SQLITE_OK) {
        // A copy is one file: it can be carried away without a log beside it.
        std::unique_ptr<Database> copy = Database::open(temp, &why);
        rc = copy ? copy->exec("PRAGMA journal_mode = DELETE", &why) : SQLITE_CANTOPEN;
    }
    // The contents must reach the disk before the new name does, or a power cut could leave target
    // incomplete. The copy's connection is already closed here.
    if (rc == SQLITE_OK && !syncFile(temp)) {
        rc = SQLITE_IOERR;
        why = systemError(errno);
    }
    if (rc == SQLITE_OK && ::rename(temp.c_str(), target.c_str()) != 0) {
        rc = SQLITE_CANTOPEN;
        why = systemError(errno);
    }
    if (rc != SQLITE_OK) {
        removeWithCompanions(temp);
        *error = why;
        return rc;
    }
    syncFolder(target);
    return SQLITE_OK;
}

std::string closingCopyName(std::time_t when) {
    return kClosingPrefix + stamp(when) + ".db";
}

// The next closing copy's name: within one second numbered after the highest number there, so
// that a name freed by the rotation is not taken again out of order.
static std::string nextClosingName(const std::string& folder, const std::string& when) {
    // 0 means no copy from this second. If the plain name was rotated away and -2 and -3 remain,
    // the next is -4, so keepNewest still sees it as the newest.
    int highest = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        ClosingCopy c;
        if (parseClosingCopy(it->path(), &c) && c.stamp == when) {
            highest = std::max(highest, c.number);
        }
    }
    const std::string base = folder + "/" + kClosingPrefix + when;
    return highest == 0 ? base + ".db" : base + "-" + std::to_string(highest + 1) + ".db";
}

// Returns the path of the copy, or an empty string with the reason in *error. Old copies are
// rotated only after the new one is written, so a failed attempt costs none of them.
std::string makeClosingCopy(Database& db, std::string* error) {
    const std::string folder = backupFolder(db.path());
    if (!makeCopiesFolder(folder, error)) {
        return "";
    }
    const std::string path = nextClosingName(folder, stamp(kwClock::now()));
    if (writeCopy(db, path, error) != SQLITE_OK) {
        return "";
    }
    keepNewest(folder);
    return path;
}

std::string keepBeforeRestore(Database& db, std::string* error) {
    const std::string folder = backupFolder(db.path());
    if (!makeCopiesFolder(folder, error)) {
        return "";
    }
    const std::string path = freeName(folder, "przed-przywroceniem-" + stamp(kwClock::now()));
    return writeCopy(db, path, error) == SQLITE_OK ? path : "";
}

// The source is opened read-only and copied first; the checks then run on the staged copy. Each
// refusal goes through refuse, which deletes the staged file, so one remains only when the result
// is true.
bool stageCopy(const std::string& source, const std::string& staged, std::string* error) {
    removeWithCompanions(staged);
    auto refuse = [&](const std::string& why) {
        removeWithCompanions(staged);
        *error = why;
        return false;
    };
    {
        std::string why;
        std::unique_ptr<Database> from = Database::openReadOnly(source, &why);
        if (!from) {
            return refuse("nie można odczytać pliku (" + why + ")");
        }
        const int fd = openPrivateFile(staged, O_WRONLY | O_TRUNC);
        if (fd < 0) {
            return refuse("nie można zapisać pliku " + staged + " (" + systemError(errno) + ")");
        }
        ::close(fd);
        std::unique_ptr<Database> to = Database::open(staged, &why);
        if (!to) {
            return refuse("nie można zapisać pliku " + staged + " (" + why + ")");
        }
        const int rc = copyPages(to->handle(), from->handle(), &why);
        // SQLite may notice that a file is not a database only on reading its pages, so these
        // codes are told apart after the copying.
        if (rc == SQLITE_NOTADB) {
            return refuse("plik nie jest bazą danych");
        }
        if (rc == SQLITE_CORRUPT) {
            return refuse("plik bazy danych jest uszkodzony");
        }
        if (rc != SQLITE_OK) {
            return refuse("nie można odczytać pliku (" + why + ")");
        }
        // The query fails if the table or a column does not exist and gives no row if the marker
        // is not set; both mean a foreign file. Data rows are numbered from 1.
        const Table marker = to->query("SELECT wersja FROM konfiguracja WHERE zrobiona = 1");
        if (!marker.ok() || marker.rows < 1) {
            return refuse("plik nie zawiera danych programu Kwitomat");
        }
        // The version must match exactly: an older file is refused just like a newer one.
        if (marker.isNull(1, 0) || marker.at(1, 0) != kwitoDbVersion) {
            return refuse("plik zawiera inną wersję bazy danych (" + marker.at(1, 0) + "), a nie " +
                          kwitoDbVersion);
        }
        // A sound database answers with the single row "ok", a damaged one with descriptions of
        // what is wrong.
        const Table check = to->query("PRAGMA quick_check");
        if (!check.ok() || check.at(1, 0) != "ok") {
            return refuse("plik bazy danych jest uszkodzony");
        }
    }
    // What every start does to a file of this format (indexes, tables added since, the log,
    // the kept totals), done here so that the restored file is one the program is used to.
    OpenedDatabase opened = openDatabase(staged);
    if (!opened.db || !opened.markerOk) {
        return refuse(opened.error.empty() ? "nie można przygotować pliku" : opened.error);
    }
    closeDatabase(opened.db);
    return true;
}

// Overwrites the content through the open connection, so holders of db go on using the same
// object. Expects a file that stageCopy has accepted, as nothing is checked again here.
int restoreStaged(Database& db, const std::string& staged, std::string* error) {
    std::string why;
    int rc;
    {
        std::unique_ptr<Database> from = Database::openReadOnly(staged, &why);
        if (!from) {
            *error = why;
            return SQLITE_CANTOPEN;
        }
        auto hold = db.hold();
        // If the copying fails, finishing the backup rolls the destination back and db keeps its
        // earlier content.
        rc = copyPages(db.handle(), from->handle(), &why);
    }
    // Removed after a failed copy as well, so another attempt has to begin with stageCopy. The
    // block above has closed the file by now.
    removeWithCompanions(staged);
    if (rc != SQLITE_OK) {
        *error = why;
        return rc;
    }
    // The whole content has been replaced, so the log mode is set again before the checkpoint.
    db.exec("PRAGMA journal_mode = WAL");
    db.checkpoint();
    return SQLITE_OK;
}
