#include "data/lifecycle.h"

#include <fcntl.h>
#include <unistd.h>

#include "data/convert.h"
#include "data/paths.h"
#include "data/schema.h"

namespace {

bool fileReadable(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

int initDatabase(Database& db, const std::string& homeFolder) {
    return db.exec(sql_schema(homeFolder));
}

OpenedDatabase openDatabase(const std::string& path) {
    OpenedDatabase out;
    const bool existed = fileReadable(path);
    if (!existed && !createParentFolder(path, &out.error)) {
        return out;
    }
    out.db = Database::open(path, &out.error);
    if (!out.db) {
        return out;
    }
    // The engine reads the file lazily; a file that is not a database shows only here.
    if (out.db->exec("SELECT count(*) FROM sqlite_master", &out.error) != SQLITE_OK) {
        out.db.reset();
        return out;
    }
    if (!existed) {
        initDatabase(*out.db, homeFolder());
        out.created = true;
    }
    out.rc = out.db->exec("VACUUM");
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
    const int rc = db->exec("VACUUM");
    db.reset();
    return rc;
}
