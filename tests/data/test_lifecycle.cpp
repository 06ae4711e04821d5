// The file's life: paths, creation with the schema, the configuration check, closing.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "data/lifecycle.h"
#include "data/paths.h"
#include "data/schema.h"
#include "db_fixture.h"

namespace {

using kwitotest::DbTest;
using kwitotest::TempDir;

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may not survive setenv. A null value means the variable is to be absent for the life
    // of the object, which differs from setting it to "".
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* v = std::getenv(name)) {
            had_ = true;
            old_ = v;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // Puts back what the constructor found. Objects for the same variable must end in reverse
    // order of creation, as block scope ensures: in the Paths test "slash" first restores the HOME
    // set by "home", which then restores the real one.
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, at a moment the scope does not control.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Held as a bare pointer and used again in the destructor, so the name must outlive the
    // object; the string literals passed here do.
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one that was set but empty; old_ is "" in both cases.
    bool had_ = false;
};

TEST(Paths, FollowHomeAndXdgDataHome) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    EXPECT_EQ(homeFolder(), dir.path() + "/");
    {
        // The joined string is a temporary that dies with this statement. That is fine because
        // setenv makes its own copy and ScopedEnv keeps no pointer to the value. The trailing
        // slash must not be doubled in the result.
        ScopedEnv data("XDG_DATA_HOME", (dir.path() + "/data/").c_str());
        EXPECT_EQ(databasePath(), dir.path() + "/data/kwitomat/kwitomat.db");
    }
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(databasePath(), dir.path() + "/.local/share/kwitomat/kwitomat.db");
    }
    {
        // Relative values are to be ignored.
        ScopedEnv data("XDG_DATA_HOME", "relative/share");
        EXPECT_EQ(databasePath(), dir.path() + "/.local/share/kwitomat/kwitomat.db");
    }
    // HOME already ending in a slash must give the same folder as without one: exactly one slash
    // at the end in both cases.
    ScopedEnv slash("HOME", (dir.path() + "/").c_str());
    EXPECT_EQ(homeFolder(), dir.path() + "/");
}

TEST(Open, CreatesTheFolderAndTheSchemaOnlyForANewFile) {
    TempDir dir;
    // Neither "deep" nor "er" exists yet, so opening has to make two levels of folders.
    const std::string path = dir.file("deep/er/kwitomat.db");
    {
        OpenedDatabase first = openDatabase(path);
        // The handle is dereferenced below, so a failed open must end the test here; the message
        // shows the reason.
        ASSERT_TRUE(first.db) << first.error;
        EXPECT_TRUE(first.created);
        EXPECT_EQ(first.rc, SQLITE_OK);
        // This row is the witness for the second open: if the file were made anew, the query for
        // nazwa would find nothing.
        ASSERT_EQ(first.db->exec("INSERT INTO firma (id, nazwa) VALUES (1, 'A')"), SQLITE_OK);
        EXPECT_EQ(closeDatabase(first.db), SQLITE_OK);
        // closeDatabase takes the handle by reference and leaves it empty, so the caller cannot go
        // on using a closed connection.
        EXPECT_EQ(first.db, nullptr);
    }
    OpenedDatabase again = openDatabase(path);
    ASSERT_TRUE(again.db) << again.error;
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.db->firstCell("SELECT nazwa FROM firma"), "A");
    // Still eight rates: the starting rows were not inserted again into the existing file.
    EXPECT_EQ(again.db->firstCell("SELECT COUNT(*) FROM stawka_vat"), "8");
}

TEST(Open, RefusesWhatCannotBeADatabase) {
    TempDir dir;
    const std::string text = dir.file("notes.txt");
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before openDatabase reads it.
    std::ofstream(text) << "not a database, but long enough to have a header of sorts....\n";
    OpenedDatabase notDb = openDatabase(text);
    // SQLite's own result codes are zero or positive, so a negative rc cannot be mistaken for one
    // of them.
    EXPECT_LT(notDb.rc, 0);
    EXPECT_FALSE(notDb.db);
    EXPECT_FALSE(notDb.error.empty());

    EXPECT_EQ(notDb.error, "plik nie jest bazą danych");

    // The folder cannot be made: a plain file stands in its place.
    OpenedDatabase noFolder = openDatabase(text + "/kwitomat.db");
    EXPECT_LT(noFolder.rc, 0);
    EXPECT_FALSE(noFolder.db);
}

class FreshFile : public DbTest {};

TEST_F(FreshFile, HoldsTodaysRatesOneConfigurationRowAndNothingElse) {
    // The rates of before 2011 keep their keys, withdrawn; today's are active.
    const Table rates = db->query("SELECT id, nazwa, stawka, aktywne FROM stawka_vat ORDER BY id");
    // Must stop the test on a mismatch, because the loop below reads rows 1 to 8.
    ASSERT_EQ(rates.rows, 8);
    const char* expected[][4] = {{"1", "0%", "0", "1"},        {"2", "3%", "3", "0"},
                                 {"3", "7%", "7", "0"},        {"4", "22%", "22", "0"},
                                 {"5", "zwolnione", "0", "1"}, {"6", "23%", "23", "1"},
                                 {"7", "8%", "8", "1"},        {"8", "5%", "5", "1"}};
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Row 0 of a Table holds the column names and data starts at row 1, while columns
            // count from 0. So expected[0] is compared with table row 1.
            EXPECT_EQ(rates.at(r + 1, c), expected[r][c]) << "rate row " << r + 1;
        }
    }
    for (const char* table : {"firma", "towar", "faktura", "pozycjafakt"}) {
        // A table name cannot be bound as a parameter, so it is joined into the text; the names
        // are the fixed ones listed above.
        EXPECT_EQ(one(std::string("SELECT COUNT(*) FROM ") + table), "0") << table;
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM konfiguracja"), "1");
    // A new rate takes the next automatic key.
    ASSERT_EQ(db->exec("INSERT INTO stawka_vat (nazwa, stawka, aktywne) VALUES ('4%', 4, 1)"),
              SQLITE_OK);
    EXPECT_EQ(one("SELECT id FROM stawka_vat WHERE nazwa = '4%'"), "9");
}

TEST_F(FreshFile, ConfigurationRowHasTheDefaultsAndTheUsersHome) {
    const std::string home = homeFolder();
    // The template path is made by plain joining, home + "vatszablon.html", which is right only if
    // the folder ends in a slash.
    ASSERT_EQ(home.back(), '/');
    const Table t = db->query("SELECT * FROM konfiguracja");
    ASSERT_EQ(t.rows, 1);
    const std::map<std::string, std::string> defaults = {
        {"p_mode", "0"},      {"p_typ", "0"},       {"p_writepath", home},
        {"p_textcols", "80"}, {"p_texteol", "0"},   {"p_htmltemplate", home + "vatszablon.html"},
        {"p_lkopii", "1"},    {"f_numprosta", "0"}, {"paydays", "30"},
        {"wersja", "1.6"},    {"zrobiona", "1"},
    };
    // Goes by the column names in row 0, so the order of columns does not matter. A column absent
    // from the map must be NULL: with 11 defaults and 22 columns, at least 11 are. A new column
    // with a default needs an entry in the map as well as a new count below.
    for (int c = 0; c < t.cols; ++c) {
        const std::string& name = t.at(0, c);
        const auto it = defaults.find(name);
        if (it == defaults.end()) {
            // Asks for NULL itself, since in SQL an empty string is a different value.
            EXPECT_TRUE(t.isNull(1, c)) << name << " = " << t.at(1, c);
        } else {
            EXPECT_EQ(t.value(1, c), it->second) << name;
        }
    }
    EXPECT_EQ(t.cols, 22);
    // The misspelt declaration still leaves paydays an INTEGER that may be NULL.
    EXPECT_EQ(one("SELECT typeof(paydays) FROM konfiguracja"), "integer");
    // The update succeeds only if the column carries no NOT NULL constraint.
    EXPECT_EQ(db->exec("UPDATE konfiguracja SET paydays = NULL"), SQLITE_OK);
}

// An apostrophe ends an SQL string literal unless it is doubled, so a home folder spliced in raw
// would break the statement that writes the configuration row. Both paths derived from the folder
// are checked.
TEST(Schema, QuotesAHomeFolderWithAnApostrophe) {
    TempDir dir;
    const std::string home = dir.path() + "/O'Brien";
    std::filesystem::create_directory(home);
    // HOME has to be changed before the open, because the paths are written into the row when the
    // file is created.
    ScopedEnv env("HOME", home.c_str());
    OpenedDatabase opened = openDatabase(dir.file("k.db"));
    ASSERT_TRUE(opened.db) << opened.error;
    EXPECT_EQ(opened.db->firstCell("SELECT p_writepath FROM konfiguracja"), home + "/");
    EXPECT_EQ(opened.db->firstCell("SELECT p_htmltemplate FROM konfiguracja"),
              home + "/vatszablon.html");
    EXPECT_EQ(opened.db->firstCell("SELECT COUNT(*) FROM stawka_vat"), "8");
}

// Decimal columns come back exactly as stored.
TEST_F(FreshFile, DecimalColumnsKeepTheirText) {
    // The numbers are given as quoted text with trailing zeros, since those zeros are what a
    // numeric column would lose.
    ASSERT_EQ(db->exec("INSERT INTO towar (id, nazwa, netto, kurs, magazyn) "
                       "VALUES (1, 'x', '12.50', '1.00', '3.00');"
                       "INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, netto, rabat) "
                       "VALUES (1, 1, 1, '3.00', '12.50', '0.00');"
                       "UPDATE stawka_vat SET stawka = '22.00' WHERE id = 4"),
              SQLITE_OK);
    // Joining with || shows the stored form: a value kept as a number would come out as 12.5, not
    // 12.50.
    EXPECT_EQ(one("SELECT netto || ' ' || kurs || ' ' || magazyn FROM towar"), "12.50 1.00 3.00");
    EXPECT_EQ(one("SELECT ilosc || ' ' || netto || ' ' || rabat FROM pozycjafakt"),
              "3.00 12.50 0.00");
    EXPECT_EQ(one("SELECT stawka FROM stawka_vat WHERE id = 4"), "22.00");
    // What a numeric declaration would have made of them.
    ASSERT_EQ(db->exec("CREATE TEMPORARY TABLE numeric ( v DECIMAL(12,2) );"
                       "INSERT INTO numeric VALUES ('12.50')"),
              SQLITE_OK);
    // DECIMAL gives the column numeric affinity in SQLite, so '12.50' is converted to a number and
    // its last zero is gone.
    EXPECT_EQ(one("SELECT v FROM numeric"), "12.5");
    // Arithmetic still reads them as numbers.
    EXPECT_EQ(one("SELECT DECROUND(netto*magazyn) FROM towar"), "37.50");
}

// Where a statement orders rates by percentage, +0 makes the order numeric.
TEST_F(FreshFile, RatesOrderByPercentageWithPlusZero) {
    // The vatid values are keys, not percentages: 4 is 22%, 2 is 3% and 3 is 7%. Key 3 has two
    // rows, so the grouping has something to add up.
    ASSERT_EQ(db->exec("CREATE TEMPORARY TABLE sumawydruk ( wnetto, wvat, wbrutto, vatid );"
                       "INSERT INTO sumawydruk VALUES ('10.00', '2.20', '12.20', 4);"
                       "INSERT INTO sumawydruk VALUES ('10.00', '0.30', '10.30', 2);"
                       "INSERT INTO sumawydruk VALUES ('5.00', '0.35', '5.35', 3);"
                       "INSERT INTO sumawydruk VALUES ('1.00', '0.35', '1.35', 3);"),
              SQLITE_OK);
    const std::string summary =
        "SELECT DECROUND(SUM(s.wnetto)), v.nazwa, DECROUND(SUM(s.wvat)), DECROUND(SUM(s.wbrutto)) "
        "FROM sumawydruk AS s, stawka_vat AS v WHERE v.id = s.vatid GROUP BY s.vatid ORDER BY ";
    // Runs the summary with the given ordering and joins the rate names in row order. The check
    // inside is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value.
    auto names = [&](const std::string& by) {
        const Table t = db->query(summary + by);
        EXPECT_TRUE(t.ok()) << t.error;
        std::string out;
        for (int r = 1; r <= t.rows; ++r) {
            out += t.at(r, 1) + " ";
        }
        return out;
    };
    // Text is compared character by character, so "22" comes before "3" and "7".
    EXPECT_EQ(names("v.stawka"), "22% 3% 7% "); // as text
    EXPECT_EQ(names("v.stawka+0"), "3% 7% 22% ");
    // Row 2 in numeric order is the 7% group: 5.00 + 1.00 = 6.00.
    EXPECT_EQ(db->query(summary + "v.stawka+0").at(2, 0), "6.00");
    // MIN and MAX likewise.
    EXPECT_EQ(one("SELECT MAX(stawka) FROM stawka_vat"), "8");
    // As text the largest is "8", because '8' sorts after the '2' of "23"; adding 0 compares the
    // numbers and finds 23.
    EXPECT_EQ(one("SELECT MAX(stawka+0) FROM stawka_vat"), "23");
}

class Config : public DbTest {};

TEST_F(Config, FreshFileHasNoCompanyNameAndTheDefaultSettings) {
    const ConfigCheck c = checkConfig(*db);
    EXPECT_TRUE(c.found);
    // The row exists but its nazwa is still NULL, which counts as an empty name.
    EXPECT_TRUE(c.nameEmpty);
    EXPECT_TRUE(c.markerOk);
    EXPECT_EQ(c.p_mode, 0);
    EXPECT_EQ(c.p_typ, 0);
    EXPECT_EQ(c.p_textcols, 80);
    EXPECT_EQ(c.p_texteol, 0);
    EXPECT_FALSE(c.f_numprosta);
}

TEST_F(Config, StoredSettingsAreRead) {
    // Each value differs from its default (136 against 80, 3 against 0), so a setting that was not
    // read would show up.
    ASSERT_EQ(db->exec("UPDATE konfiguracja SET nazwa = 'Firma', p_mode = 1, p_typ = 3, "
                       "p_textcols = 136, p_texteol = 1, f_numprosta = 1 WHERE zrobiona = 1"),
              SQLITE_OK);
    const ConfigCheck c = checkConfig(*db);
    EXPECT_TRUE(c.found);
    EXPECT_FALSE(c.nameEmpty);
    EXPECT_TRUE(c.markerOk);
    EXPECT_EQ(c.p_mode, 1);
    EXPECT_EQ(c.p_typ, 3);
    EXPECT_EQ(c.p_textcols, 136);
    EXPECT_EQ(c.p_texteol, 1);
    EXPECT_TRUE(c.f_numprosta);
}

// The steps build on one another: each UPDATE changes the row left by the one before, so their
// order matters.
TEST_F(Config, MissingRowOrOtherMarkersAreReported) {
    ASSERT_EQ(db->exec("UPDATE konfiguracja SET wersja = NULL, p_mode = 2"), SQLITE_OK);
    ConfigCheck c = checkConfig(*db);
    EXPECT_TRUE(c.found);
    EXPECT_FALSE(c.markerOk);
    EXPECT_EQ(c.p_mode, 0); // not read from a file of another format
    // As a number 1.60 equals 1.6, yet it must be refused: the marker has to match as text.
    ASSERT_EQ(db->exec("UPDATE konfiguracja SET wersja = '1.60'"), SQLITE_OK);
    EXPECT_FALSE(checkConfig(*db).markerOk);
    ASSERT_EQ(db->exec("UPDATE konfiguracja SET zrobiona = 0"), SQLITE_OK);
    c = checkConfig(*db);
    // A row with zrobiona = 0 does not count as the configuration, so the result is as if there
    // were none, and the text width is 80.
    EXPECT_FALSE(c.found);
    EXPECT_EQ(c.p_textcols, 80);
}

TEST_F(Config, OlderMarkerIsDetectedAndTheFileLeftAsItWas) {
    ASSERT_EQ(db->exec("UPDATE konfiguracja SET wersja = '1.5', nazwa = 'Stara firma';"
                       "INSERT INTO firma (id, nazwa, symbol) VALUES (1, 'Kontrahent', 'K');"),
              SQLITE_OK);
    // Written by a program that made no indexes, and with a page VACUUM would give back.
    ASSERT_EQ(db->exec("DROP INDEX towar_nazwa; DROP INDEX faktura_nazwa;"
                       "CREATE TABLE spare (x); INSERT INTO spare VALUES (randomblob(9000));"
                       "DROP TABLE spare"),
              SQLITE_OK);
    // Two records are kept: the logical content here and the raw bytes below. The bytes also
    // reveal changes that a dump need not show, such as compaction.
    const std::string before = kwitotest::dumpDatabase(*db);
    // The connection is dropped before the bytes are read, so nothing is left waiting in a log. It
    // is not closed with closeDatabase, which would run VACUUM and remove the free page this test
    // depends on.
    db.reset();
    const std::string bytes = kwitotest::fileBytes(dbPath);

    OpenedDatabase opened = openDatabase(dbPath);
    // An older marker does not make the open fail: the caller gets a working connection and has to
    // look at markerOk before going on.
    ASSERT_TRUE(opened.db) << opened.error;
    EXPECT_FALSE(opened.created);
    EXPECT_FALSE(opened.markerOk);
    const ConfigCheck c = checkConfig(*opened.db);
    EXPECT_TRUE(c.found);
    EXPECT_FALSE(c.nameEmpty);
    EXPECT_FALSE(c.markerOk);
    // The program stops here; the file must hold what it held, byte for byte: no index was
    // added and it was not compacted.
    opened.db.reset();
    EXPECT_EQ(kwitotest::fileBytes(dbPath), bytes);
    // Read back through Database::open, so that openDatabase does not act on the file a second
    // time before the comparison.
    auto again = Database::open(dbPath, nullptr);
    ASSERT_TRUE(again);
    EXPECT_EQ(kwitotest::dumpDatabase(*again), before);

    const std::string text = wrongVersionText(dbPath);
    // "Plik:\n" is 6 characters long, so the search from position 6 finds the line break after the
    // path; the + 1 keeps that break in the compared part.
    EXPECT_EQ(text.substr(0, text.find('\n', 6) + 1), "Plik:\n" + dbPath + "\n");
    EXPECT_NE(text.find("nieprawidłową (starszą) wersję"), std::string::npos);
}

// An empty file, as a crash before the first write can leave, is a new file.
TEST(Open, AnEmptyFileGetsTheSchema) {
    TempDir dir;
    const std::string path = dir.file("kwitomat.db");
    std::ofstream(path).close();
    ASSERT_EQ(std::filesystem::file_size(path), 0u);
    OpenedDatabase opened = openDatabase(path);
    ASSERT_TRUE(opened.db) << opened.error;
    // Counts as created although the file was already there: what matters is that it held nothing.
    EXPECT_TRUE(opened.created);
    EXPECT_EQ(opened.db->firstCell("SELECT COUNT(*) FROM stawka_vat"), "8");
    EXPECT_TRUE(checkConfig(*opened.db).markerOk);
}

// A file the engine's quick check finds damaged is refused and left exactly as it was.
TEST(Open, ADamagedFileIsRefusedUntouched) {
    TempDir dir;
    const std::string path = dir.file("kwitomat.db");
    {
        OpenedDatabase first = openDatabase(path);
        ASSERT_TRUE(first.db) << first.error;
        ASSERT_EQ(first.db->exec("INSERT INTO firma (id, nazwa) VALUES (1, 'A')"), SQLITE_OK);
        // Closed before the damage is done, so that no open connection can write over it or hold
        // back pages.
        closeDatabase(first.db);
    }
    kwitotest::damageFile(path);
    // Taken after the damage, so the comparison at the end would show any attempt at repair.
    const std::string bytes = kwitotest::fileBytes(path);
    OpenedDatabase opened = openDatabase(path);
    EXPECT_FALSE(opened.db);
    EXPECT_LT(opened.rc, 0);
    // rfind with position 0 can match only at the very start, so this tests a prefix; further
    // detail may follow it.
    EXPECT_EQ(opened.error.rfind("plik bazy danych jest uszkodzony", 0), 0u) << opened.error;
    EXPECT_EQ(kwitotest::fileBytes(path), bytes);
}

// A file of the current format made before the indexes existed gets them when it is opened;
// its marker stays.
TEST(Open, AFileOfTheCurrentFormatGetsTheMissingIndexes) {
    TempDir dir;
    const std::string path = dir.file("kwitomat.db");
    // Indexes that SQLite makes by itself for keys have no SQL text and are left out. The inner
    // ORDER BY sorts the names so that the joined string can be compared; a new index must be
    // added below in its alphabetical place.
    const char* const indexes = "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master "
                                "WHERE type = 'index' AND sql IS NOT NULL ORDER BY name)";
    const std::string all = "faktura_data_sprzedazy,faktura_data_wystawienia,faktura_nazwa,"
                            "faktura_onazwa,faktura_termin_zaplaty,firma_nazwa,firma_symbol,"
                            "korekta_data_wystawienia,korekta_fakturaid,"
                            "pozycjafakt_fakturaid,pozycjakor_korektaid,towar_nazwa,towar_symbol";
    {
        OpenedDatabase first = openDatabase(path);
        ASSERT_TRUE(first.db) << first.error;
        EXPECT_EQ(first.db->firstCell(indexes), all);
        // As a program from before the schema steps were counted left it.
        ASSERT_EQ(first.db->exec("DROP INDEX pozycjafakt_fakturaid; DROP INDEX firma_symbol;"
                                 "PRAGMA user_version = 0"),
                  SQLITE_OK);
        closeDatabase(first.db);
    }
    OpenedDatabase again = openDatabase(path);
    ASSERT_TRUE(again.db) << again.error;
    EXPECT_EQ(again.db->firstCell(indexes), all);
    EXPECT_EQ(again.db->firstCell("SELECT wersja FROM konfiguracja"), "1.6");
    // The lookups use them.
    const Table plan = again.db->query(
        "EXPLAIN QUERY PLAN SELECT id FROM pozycjafakt WHERE fakturaid = ?1 ORDER BY lp", {1});
    ASSERT_TRUE(plan.ok()) << plan.error;
    // Column 3 of the plan is its readable detail, where SQLite names the index it uses.
    EXPECT_NE(plan.at(1, 3).find("pozycjafakt_fakturaid"), std::string::npos) << plan.at(1, 3);
}

// Write-ahead logging with a sync at each commit for every file of the current format, and the
// VACUUM only when there is something to give back.
TEST(Open, TheLogIsOnAndVacuumRunsOnlyWithFreePages) {
    TempDir dir;
    const std::string path = dir.file("kwitomat.db");
    // Closes the database and returns how many VACUUM statements ran meanwhile. The trace is set
    // after opening, so it covers just the close and whatever the caller still runs.
    auto vacuumsAtClose = [&](OpenedDatabase& opened) {
        int vacuums = 0;
        sqlite3_trace_v2(
            opened.db->handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* count, void* stmt, void*) {
                const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
                // The whole text must be exactly VACUUM, so another spelling in closeDatabase,
                // even an added semicolon, would not be counted. The null test comes first because
                // a std::string cannot be built from a null pointer.
                if (sql != nullptr && std::string(sql) == "VACUUM") {
                    ++*static_cast<int*>(count);
                }
                return 0;
            },
            &vacuums);
        // The counter is a local that the trace reaches by pointer; it is still alive here, and
        // the connection with its trace ends before the function returns.
        EXPECT_EQ(closeDatabase(opened.db), SQLITE_OK);
        return vacuums;
    };
    {
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        // The journal mode is stored in the file, but synchronous belongs to the connection and
        // has to be set at each open. Both are therefore read through the connection that
        // openDatabase returned.
        EXPECT_EQ(opened.db->firstCell("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(opened.db->firstCell("PRAGMA synchronous"), "2"); // FULL
        EXPECT_EQ(vacuumsAtClose(opened), 0);
    }
    {
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        // The blob is far larger than a usual page, so dropping the table leaves a number of pages
        // on the free list.
        ASSERT_EQ(opened.db->exec("CREATE TABLE spare (x); INSERT INTO spare VALUES "
                                  "(zeroblob(50000)); DROP TABLE spare"),
                  SQLITE_OK);
        // Confirms the precondition: without free pages the count of 1 below would prove nothing.
        EXPECT_NE(opened.db->firstCell("PRAGMA freelist_count"), "0");
        EXPECT_EQ(vacuumsAtClose(opened), 1);
    }
    OpenedDatabase again = openDatabase(path);
    ASSERT_TRUE(again.db) << again.error;
    EXPECT_EQ(again.db->firstCell("PRAGMA freelist_count"), "0");
}

} // namespace
