#include "data/lifecycle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/convert.h"
#include "data/corrections.h"
#include "data/grosstotals.h"
#include "data/ksef.h"
#include "data/paths.h"
#include "data/schema.h"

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

} // namespace

int initDatabase(Database& db, const std::string& homeFolder) {
    return db.exec(sql_schema(homeFolder));
}

OpenedDatabase openDatabase(const std::string& path) {
    OpenedDatabase out;
    const bool existed = fileWithContent(path);
    if (!existed && !createParentFolder(path, &out.error)) {
        return out;
    }
    out.db = Database::open(path, &out.error);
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
        initDatabase(*out.db, homeFolder());
        out.created = true;
    }
    // A file of another format is refused by the caller and must stay as it was: no index,
    // no VACUUM. Without a configuration row there is no marker to check.
    const Table marker = out.db->query("SELECT wersja FROM konfiguracja WHERE zrobiona = 1");
    out.markerOk = marker.rows < 1 || (!marker.isNull(1, 0) && marker.at(1, 0) == kwitoDbVersion);
    if (!out.markerOk) {
        out.rc = SQLITE_OK;
        return out;
    }
    if (!out.created) {
        out.db->exec(sql_indexes());
    }
    // Tables added within format 1.6: made where missing, the marker stays.
    out.db->exec(sql_ksef());
    out.db->exec(sql_corrections());
    makeDurable(*out.db);
    fillGrossTotals(*out.db);
    out.rc = compact(*out.db);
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
