// The program's own schema steps: an old file of format 1.6 takes them, a refused step or a
// file of a later version leaves the file byte for byte as it was.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/lifecycle.h"
#include "data/paths.h"
#include "data/schemasteps.h"
#include "db_fixture.h"

namespace {

using kwitotest::TempDir;

const int kSteps = static_cast<int>(schemaSteps().size());

// A file as a program from before the steps left it: the creation script of format 1.6 and
// an invoice of two lines (gross 122.00 + 10.70 = 132.70); with `earlier` also the tables the
// first steps add, made before they were counted, and a KSeF number kept in them.
void writeOldFile(const std::string& path, bool earlier) {
    std::string error;
    std::unique_ptr<Database> db = Database::open(path, &error);
    ASSERT_TRUE(db) << error;
    ASSERT_EQ(initDatabase(*db, homeFolder()), SQLITE_OK) << db->lastError();
    std::string script =
        "INSERT INTO faktura (id, nazwa, data_wystawienia) VALUES (1, '1/2026', '2026-12-01');"
        "INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, nazwa, jm, vatid, netto, rabat) "
        "VALUES (1, 1, 1, '1.00', 'Klej', 'szt.', 4, '100.00', '0.00'),"
        "(2, 1, 2, '1.00', 'Farba', 'l', 3, '10.00', '0.00');";
    if (earlier) {
        script += schemaSteps()[0].script;
        script += schemaSteps()[1].script;
        script += "INSERT INTO ksef_faktura (fakturaid, numer) VALUES (1, 'NR-1');";
    }
    ASSERT_EQ(db->exec(script, &error), SQLITE_OK) << error;
    ASSERT_EQ(db->firstCell("PRAGMA user_version"), "0");
}

TEST(SchemaSteps, AnOldFileOfFormat16TakesEveryStepAndKeepsItsData) {
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "with the tables from before the count" : "bare format 1.6");
        TempDir dir;
        const std::string path = dir.file("kwitomat.db");
        writeOldFile(path, earlier);
        if (HasFatalFailure()) {
            return;
        }
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        Database& db = *opened.db;
        EXPECT_FALSE(opened.created);
        EXPECT_EQ(opened.schemaFrom, 0);
        EXPECT_EQ(db.firstCell("PRAGMA user_version"), std::to_string(kSteps));
        EXPECT_EQ(db.firstCell("SELECT wersja FROM konfiguracja"), "1.6");
        EXPECT_EQ(db.firstCell("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                               "sql IS NOT NULL"),
                  "13");
        // The kept totals' seven, the three that drop a deleted row's facts, the one that
        // keeps a corrected invoice and the eight that lock a correction in KSeF.
        EXPECT_EQ(db.firstCell("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), "19");
        EXPECT_EQ(db.firstCell("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name "
                               "IN ('stawka_vat_ksef', 'firma_nabywca', 'towar_zalacznik15', "
                               "'pozycjafakt_zalacznik15')"),
                  "4");
        // The kept total of the invoice that was there, and its lines untouched.
        EXPECT_EQ(db.firstCell("SELECT brutto FROM faktura_brutto WHERE fakturaid = 1"), "132.70");
        EXPECT_EQ(db.firstCell("SELECT group_concat(nazwa || '=' || netto) FROM "
                               "(SELECT nazwa, netto FROM pozycjafakt ORDER BY lp)"),
                  "Klej=100.00,Farba=10.00");
        EXPECT_EQ(db.firstCell("SELECT COUNT(*) FROM ksef_ustawienia"), "0");
        EXPECT_EQ(db.firstCell("SELECT group_concat(numer) FROM ksef_faktura"),
                  earlier ? "NR-1" : "");
        // Opened again, nothing is left to do.
        closeDatabase(opened.db);
        OpenedDatabase again = openDatabase(path);
        ASSERT_TRUE(again.db) << again.error;
        EXPECT_EQ(again.schemaFrom, kSteps);
    }
}

// A step that cannot be taken, or a file written by a later version, stops the opening as a
// file that cannot be opened, with the reason in Polish, and not a byte of the file changes:
// not the steps taken before the refused one, not the log mode, not a VACUUM.
TEST(SchemaSteps, ARefusedStepOrALaterFileLeavesTheFileByteForByte) {
    const struct {
        const char* name;
        const char* prepare; // run on an old file (user_version 0, a free page to give back)
        const char* reason;
    } cases[] = {
        {"a foreign ksef_faktura",
         "CREATE TABLE ksef_faktura (id INTEGER PRIMARY KEY, tekst TEXT);",
         "nie można uaktualnić bazy danych (krok 2: tabele KSeF): tabela ksef_faktura nie ma "
         "kolumny fakturaid"},
        {"a foreign faktura_brutto", "CREATE TABLE faktura_brutto (numer TEXT, kwota TEXT);",
         "nie można uaktualnić bazy danych (krok 1: indeksy wyszukiwania i zapamiętane sumy "
         "brutto faktur): tabela faktura_brutto nie ma kolumny fakturaid"},
        {"a foreign firma_nabywca", "CREATE TABLE firma_nabywca (id INTEGER, opis TEXT);",
         "nie można uaktualnić bazy danych (krok 3: rodzaje stawek VAT w KSeF, nabywcy prywatni "
         "i zagraniczni, towary z załącznika nr 15): tabela firma_nabywca nie ma kolumny "
         "firmaid"},
        {"a view in the way", "CREATE VIEW ksef_ustawienia AS SELECT 1 AS klucz;",
         "nie można uaktualnić bazy danych (krok 2: tabele KSeF): "},
        {"a foreign ksef_wysylka", "CREATE TABLE ksef_wysylka (id INTEGER PRIMARY KEY);",
         "nie można uaktualnić bazy danych (krok 4: tabela wysyłki do KSeF): tabela ksef_wysylka "
         "nie ma kolumny fakturaid"},
        {"a foreign korekta", "CREATE TABLE korekta (id INTEGER PRIMARY KEY, tekst TEXT);",
         "nie można uaktualnić bazy danych (krok 5: faktury korygujące): "},
        {"a foreign ksef_offline", "CREATE TABLE ksef_offline (fakturaid INTEGER, data TEXT);",
         "nie można uaktualnić bazy danych (krok 7: tabela faktur offline): tabela ksef_offline "
         "nie ma kolumny tryb"},
        {"a foreign korekta_wysylka",
         "CREATE TABLE korekta_wysylka (fakturaid INTEGER, stan TEXT);",
         "nie można uaktualnić bazy danych (krok 9: tabela wysyłki korekt do KSeF): tabela "
         "korekta_wysylka nie ma kolumny korektaid"},
        // The count of steps known grows with the program; the sentence around it stays.
        {"a later version", "PRAGMA user_version = 99;",
         "plik zapisała nowsza wersja programu (zmiany bazy danych: 99, ten program zna "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("kwitomat.db");
        writeOldFile(path, false);
        if (HasFatalFailure()) {
            return;
        }
        {
            std::string error;
            std::unique_ptr<Database> db = Database::open(path, &error);
            ASSERT_TRUE(db) << error;
            ASSERT_EQ(db->exec(std::string(c.prepare) +
                                   "CREATE TABLE spare (x); INSERT INTO spare VALUES "
                                   "(randomblob(9000)); DROP TABLE spare;",
                               &error),
                      SQLITE_OK)
                << error;
        }
        const std::string bytes = kwitotest::fileBytes(path);
        OpenedDatabase opened = openDatabase(path);
        EXPECT_FALSE(opened.db);
        EXPECT_LT(opened.rc, 0);
        EXPECT_EQ(opened.error.rfind(c.reason, 0), 0u) << opened.error;
        EXPECT_TRUE(kwitotest::fileBytes(path) == bytes) << "the file changed";
    }
}

// The steps of one opening are all or nothing: a refused later step takes the earlier ones
// back, and a function step's failure is reported with its own text.
TEST(SchemaSteps, ARefusedStepTakesBackTheStepsBeforeIt) {
    TempDir dir;
    OpenedDatabase opened = openDatabase(dir.file("kwitomat.db"));
    ASSERT_TRUE(opened.db) << opened.error;
    Database& db = *opened.db;
    std::vector<SchemaStep> steps = schemaSteps();
    steps.push_back({"rodzaje stawek",
                     "CREATE TABLE rodzaj (id INTEGER PRIMARY KEY, nazwa TEXT);"
                     "INSERT INTO rodzaj VALUES (1, 'podstawowa');",
                     nullptr,
                     {{"rodzaj", {"id", "nazwa"}}}});
    steps.push_back({"kraj kontrahenta",
                     nullptr,
                     [](Database& d, std::string* error) {
                         d.exec("ALTER TABLE firma ADD COLUMN kraj TEXT");
                         *error = "odmowa próbna";
                         return SQLITE_CONSTRAINT;
                     },
                     {}});
    const std::string before = kwitotest::dumpDatabase(db);
    const SchemaUpgrade refused = upgradeSchema(db, steps);
    EXPECT_EQ(refused.rc, SQLITE_CONSTRAINT);
    EXPECT_EQ(refused.from, kSteps);
    EXPECT_EQ(refused.to, kSteps);
    EXPECT_EQ(refused.reason, "nie można uaktualnić bazy danych (krok " +
                                  std::to_string(kSteps + 2) +
                                  ": kraj kontrahenta): odmowa próbna");
    EXPECT_EQ(kwitotest::dumpDatabase(db), before);
    EXPECT_EQ(db.firstCell("PRAGMA user_version"), std::to_string(kSteps));

    // Without the refused step the other one is taken and counted, once.
    steps.pop_back();
    const SchemaUpgrade taken = upgradeSchema(db, steps);
    EXPECT_EQ(taken.rc, SQLITE_OK) << taken.reason;
    EXPECT_EQ(taken.to, kSteps + 1);
    EXPECT_EQ(upgradeSchema(db, steps).from, kSteps + 1);
    EXPECT_EQ(db.firstCell("SELECT COUNT(*) FROM rodzaj"), "1");
    // The program itself now counts the file as written by a later version.
    EXPECT_EQ(upgradeSchema(db).rc, SQLITE_ERROR);
}

} // namespace
