#include "data/lifecycle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "data/clock.h"
#include "data/convert.h"
#include "data/grosstotals.h"
#include "data/paths.h"
#include "data/schema.h"
#include "data/schemasteps.h"
#include "data/walcheck.h"

namespace {

// A file that can be read and holds something. An empty file is what the engine makes of
// a new database too (a crash before the first write leaves one): it gets the schema.
bool fileWithContent(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    const bool content = ::fstat(fd, &st) == 0 && st.st_size > 0;
    ::close(fd);
    return content;
}

// The reason in Polish for the alert and the standard error line; the engine's own text
// where we have no better one.
std::string reasonOf(int rc, const std::string& engineText) {
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        return "plik nie jest bazą danych";
    case SQLITE_CORRUPT:
        return "plik bazy danych jest uszkodzony";
    case SQLITE_CANTOPEN:
        return "nie można otworzyć pliku (" + engineText + ")";
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return "brak uprawnień do pliku (" + engineText + ")";
    default:
        return engineText;
    }
}

// Every stored invoice must survive a crash of the program or of the machine: write-ahead
// logging with a sync of the log at each commit. A commit then costs one sync (the rollback
// journal needs three or more), and readers never wait for the writer.
void makeDurable(Database& db) {
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA synchronous = FULL");
}

// VACUUM rewrites the whole file; with no free page it has nothing to give back.
int compact(Database& db) {
    const Table free = db.query("PRAGMA freelist_count");
    if (free.ok() && free.at(1, 0) == "0") {
        return SQLITE_OK;
    }
    return db.exec("VACUUM");
}

// Copies the log byte for byte to a private file; false with the reason.
bool keepCopy(const std::string& from, const std::string& to, std::string* error) {
    std::ifstream in(from, std::ios::binary);
    const int fd = openPrivateFile(to, O_WRONLY | O_TRUNC);
    if (!in || fd < 0) {
        *error = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    char buf[65536];
    bool ok = true;
    while (ok && in) {
        in.read(buf, sizeof buf);
        std::streamsize n = in.gcount();
        const char* p = buf;
        while (ok && n > 0) {
            const ssize_t w = ::write(fd, p, static_cast<std::size_t>(n));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            ok = w > 0;
            p += ok ? w : 0;
            n -= ok ? w : 0;
        }
    }
    ok = ok && !in.bad() && ::fsync(fd) == 0;
    if (!ok) {
        *error = std::strerror(errno);
    }
    ::close(fd);
    if (!ok) {
        ::unlink(to.c_str());
    }
    return ok;
}

} // namespace

std::string damagedWalCopyPath(const std::string& path, std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S", &tm);
    return walPath(path) + ".uszkodzony-" + buf;
}

bool readOnlyFile(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0) {
        return false;
    }
    // The effective user is the one the engine writes as.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return true;
    }
    // The log and its index are made beside the file.
    const std::string::size_type slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0;
}

int initDatabase(Database& db, const std::string& homeFolder) {
    return db.exec(sql_schema(homeFolder));
}

OpenedDatabase openDatabase(const std::string& path) {
    OpenedDatabase out;
    const bool existed = fileWithContent(path);
    if (!existed && !createParentFolder(path, &out.error)) {
        return out;
    }
    makePrivate(path);
    out.readOnly = existed && readOnlyFile(path);
    // The engine would fold a damaged log's readable part in and forget the rest: the log is
    // kept first, or the file is not opened.
    if (inspectWal(walPath(path)) == WalState::Damaged) {
        const std::string copy = damagedWalCopyPath(path, kwClock::now());
        std::string why;
        if (!keepCopy(walPath(path), copy, &why)) {
            out.error = "dziennik zapisu " + walPath(path) +
                        " jest uszkodzony, a nie udało się zachować jego kopii (" + why + ")";
            return out;
        }
        out.damagedWalCopy = copy;
    }
    if (!existed) {
        // Made here, so that the engine's file (and the log and index, which take its mode)
        // is private whatever the umask.
        const int fd = openPrivateFile(path, O_WRONLY);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    out.db =
        out.readOnly ? Database::openReadOnly(path, &out.error) : Database::open(path, &out.error);
    if (!out.db) {
        return out;
    }
    auto refuse = [&](int rc, const std::string& text) {
        out.error = reasonOf(rc, text);
        out.db.reset();
        return std::move(out);
    };
    // The engine reads the file lazily; a file that is not a database shows only here.
    std::string error;
    int rc = out.db->exec("SELECT count(*) FROM sqlite_master", &error);
    if (out.readOnly && (rc & 0xff) == SQLITE_READONLY && !fileWithContent(walPath(path))) {
        // In a folder that cannot be written the engine cannot make the log's index; with no
        // log to read, the file alone is the whole content.
        out.db = Database::openImmutable(path, &out.error);
        if (!out.db) {
            return out;
        }
        rc = out.db->exec("SELECT count(*) FROM sqlite_master", &error);
    }
    if (rc != SQLITE_OK) {
        return refuse(rc, error);
    }
    if (existed) {
        // Reading a damaged file would show wrong or missing invoices; refuse it untouched.
        const Table check = out.db->query("PRAGMA quick_check");
        if (!check.ok()) {
            return refuse(check.rc, check.error);
        }
        if (check.at(1, 0) != "ok") {
            return refuse(SQLITE_CORRUPT, check.at(1, 0));
        }
    } else {
        rc = initDatabase(*out.db, homeFolder());
        if (rc != SQLITE_OK) {
            return refuse(rc, out.db->lastError());
        }
        out.created = true;
    }
    // A file of another format is refused by the caller and must stay as it was: no index,
    // no VACUUM. Without a configuration row there is no marker to check.
    const Table marker = out.db->query("SELECT wersja FROM konfiguracja WHERE zrobiona = 1");
    out.markerOk = marker.rows < 1 || (!marker.isNull(1, 0) && marker.at(1, 0) == kwitoDbVersion);
    if (!out.markerOk || out.readOnly) {
        out.rc = SQLITE_OK;
        return out;
    }
    // The program's own schema steps, before anything else writes: a refused step (or a file
    // of a later version) leaves the file as it was.
    const SchemaUpgrade upgrade = upgradeSchema(*out.db);
    out.schemaFrom = upgrade.from;
    if (upgrade.rc != SQLITE_OK) {
        out.error = upgrade.reason;
        out.db.reset();
        return out;
    }
    makeDurable(*out.db);
    fillGrossTotals(*out.db);
    out.rc = compact(*out.db);
    // Whatever a crash left in the log is in the file from now on.
    out.db->checkpoint();
    out.db->watchFile();
    return out;
}

ConfigCheck checkConfig(Database& db) {
    ConfigCheck c;
    const Table t = db.query("SELECT nazwa, wersja, p_mode, p_typ, p_textcols, p_texteol, "
                             "f_numprosta FROM konfiguracja WHERE zrobiona = 1");
    if (t.rows < 1) {
        return c;
    }
    c.found = true;
    c.nameEmpty = t.at(1, 0).empty();
    c.markerOk = !t.isNull(1, 1) && t.at(1, 1) == kwitoDbVersion;
    if (!c.markerOk) {
        return c;
    }
    c.p_mode = toint(t.at(1, 2));
    c.p_typ = toint(t.at(1, 3));
    c.p_textcols = toint(t.at(1, 4));
    c.p_texteol = toint(t.at(1, 5));
    c.f_numprosta = toint(t.at(1, 6)) != 0;
    return c;
}

std::string wrongVersionText(const std::string& path) {
    return "Plik:\n" + path +
           "\nzawiera nieprawidłową (starszą) wersję bazy danych,\n"
           "proszę go usunąć i wprowadzić dane ponownie.\n"
           "Do czasu rozstrzygnięcia konkursu format bazy\n"
           "może jeszcze ulec zmianie!\n";
}

int closeDatabase(std::unique_ptr<Database>& db) {
    if (!db) {
        return SQLITE_MISUSE;
    }
    const int rc = compact(*db);
    db.reset();
    return rc;
}
