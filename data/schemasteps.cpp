/*
 * Brings the tables of a database file up to the program's list of steps and records the progress
 * in the file itself. upgradeSchema reads the stored count, takes the steps from that index on,
 * checks after each one that its tables have the listed columns, and then raises the count by one.
 * The position in the list ties the two together: the step at index i takes a file from count i to
 * i + 1. One outer transaction spans the whole run, so the changes and the counts last only if its
 * final commit succeeds.
 */
#include "data/schemasteps.h"

#include <sqlite3.h>

#include "data/corrections.h"
#include "data/database.h"
#include "data/invoicefacts.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "data/purchase.h"
#include "data/schema.h"

namespace {

// The columns of a table as the engine has them; empty when there is no such table.
std::vector<std::string> columnsOf(Database& db, const char* table) {
    std::vector<std::string> out;
    const Table t = db.query("SELECT name FROM pragma_table_info(?1)", {std::string(table)});
    // The rows of a Table are read from 1 up to and including t.rows, as userVersion does with its
    // single row.
    for (int r = 1; r <= t.rows; ++r) {
        out.push_back(t.at(r, 0));
    }
    return out;
}

// "" when every table of the step is there with its columns, else what is wrong.
std::string shapeProblem(Database& db, const SchemaStep& step) {
    for (const SchemaTable& table : step.tables) {
        const std::vector<std::string> have = columnsOf(db, table.name);
        if (have.empty()) {
            return std::string("brak tabeli ") + table.name;
        }
        for (const char* column : table.columns) {
            bool found = false;
            for (const std::string& c : have) {
                // The comparison is exact, case included. Columns beyond the listed ones are
                // accepted, so a step has to name only those it relies on.
                found = found || c == column;
            }
            if (!found) {
                return std::string("tabela ") + table.name + " nie ma kolumny " + column;
            }
        }
    }
    return "";
}

// A failed read gives -1 with *error set. No number of taken steps can be -1, so the caller can
// tell it from the 0 of a file that has taken none.
int userVersion(Database& db, std::string* error) {
    const Table t = db.query("PRAGMA user_version");
    if (!t.ok()) {
        *error = t.error;
        return -1;
    }
    return std::stoi(t.at(1, 0));
}

} // namespace

const std::vector<SchemaStep>& schemaSteps() {
    // Steps 1 and 2 made tables that files of format 1.6 got before the steps were counted,
    // hence IF NOT EXISTS there; the check of their columns still refuses a foreign table.
    static const std::vector<SchemaStep> steps = {
        {"indeksy wyszukiwania i zapamiętane sumy brutto faktur",
         sql_indexes(),
         nullptr,
         {{"faktura_brutto", {"fakturaid", "brutto"}}}},
        {"tabele KSeF",
         sql_ksef(),
         nullptr,
         {{"ksef_ustawienia", {"klucz", "wartosc"}},
          {"ksef_faktura", {"fakturaid", "numer", "skrot", "plik"}}}},
        {"rodzaje stawek VAT w KSeF, nabywcy prywatni i zagraniczni, towary z załącznika nr 15",
         sql_invoice_truth(),
         nullptr,
         {{"stawka_vat_ksef", {"vatid", "rodzaj", "podstawa"}},
          {"firma_nabywca", {"firmaid", "prywatna", "kraj"}},
          {"towar_zalacznik15", {"towarid"}},
          {"pozycjafakt_zalacznik15", {"pozycjaid"}}}},
        {"tabela wysyłki do KSeF",
         sql_ksef_send(),
         nullptr,
         {{"ksef_wysylka",
           {"fakturaid", "stan", "sesja", "referencja", "skrot", "offline", "kod", "opis", "numer",
            "data_przyjecia", "upo", "plik", "zmiana"}}}},
        {"faktury korygujące",
         sql_corrections(),
         nullptr,
         {{"korekta",
           {"id", "fakturaid", "nazwa", "data_wystawienia", "data_sprzedazy", "miejsce_wystawienia",
            "wystawil", "przyczyna", "typ", "nabywca", "netto", "vat", "brutto", "faktura_nazwa",
            "faktura_data_wystawienia", "faktura_data_sprzedazy", "faktura_ksef"}},
          {"pozycjakor",
           {"id", "korektaid", "stan", "lp", "przed", "usunieta", "ilosc", "nazwa", "pkwiu", "jm",
            "vatid", "netto", "rabat", "zal15"}},
          {"nabywcakor",
           {"korektaid", "stan", "nazwa", "adres", "kod", "miejscowosc", "telefon", "email", "nip",
            "regon", "bank", "konto", "prywatna", "kraj"}},
          {"korekta_ksef", {"korektaid", "numer", "skrot", "plik"}}}},
        {"faktury zakupu",
         sql_purchase(),
         nullptr,
         {{"zakup",
           {"id", "numer_ksef", "numer", "sprzedawca", "nip", "data_wystawienia", "netto", "vat",
            "brutto", "waluta", "rodzaj", "pobrano", "data_zapisu", "skrot", "plik", "termin",
            "zaplacono", "zapl_dnia", "blad"}}}},
        {"tabela faktur offline",
         sql_ksef_offline(),
         nullptr,
         {{"ksef_offline", {"fakturaid", "tryb", "termin", "skrot", "link"}}}},
        {"korekta techniczna faktur offline",
         nullptr,
         addOfflineCorrectionColumn,
         {{"ksef_offline", {"fakturaid", "tryb", "termin", "skrot", "link", "korygowana"}}}},
    };
    return steps;
}

SchemaUpgrade upgradeSchema(Database& db, const std::vector<SchemaStep>& steps) {
    SchemaUpgrade out;
    const int known = static_cast<int>(steps.size());
    std::string error;
    out.from = userVersion(db, &error);
    out.to = out.from;
    if (out.from < 0) {
        out.rc = SQLITE_ERROR;
        out.reason = "nie można odczytać wersji bazy danych (" + error + ")";
        return out;
    }
    if (out.from > known) {
        out.rc = SQLITE_ERROR;
        out.reason = "plik zapisała nowsza wersja programu (zmiany bazy danych: " +
                     std::to_string(out.from) + ", ten program zna " + std::to_string(known) +
                     "); proszę użyć nowszej wersji programu Kwitomat";
        return out;
    }
    if (out.from == known) {
        return out;
    }
    // Fills the result for a step that could not be taken; step is the 0-based index, so index 2
    // is reported as "krok 3". An rc of SQLITE_OK is replaced by SQLITE_ERROR, so that a refusal
    // cannot look like success to a caller that tests only rc.
    auto refuse = [&](int rc, int step, const std::string& why) {
        out.rc = rc != SQLITE_OK ? rc : SQLITE_ERROR;
        out.to = out.from;
        out.reason = "nie można uaktualnić bazy danych (krok " + std::to_string(step + 1) + ": " +
                     steps[static_cast<std::size_t>(step)].what + "): " + why;
        return out;
    };
    // Opened before the first step and committed after the last. Each refusal below returns before
    // all.commit(), which drops the steps that had already succeeded too.
    Transaction all(db);
    if (!all.active()) {
        return refuse(SQLITE_ERROR, out.from, db.lastError());
    }
    // With a count of 3 and 8 known steps this runs the indexes 3 to 7 and writes the counts 4 to
    // 8.
    for (int i = out.from; i < known; ++i) {
        const SchemaStep& step = steps[static_cast<std::size_t>(i)];
        Transaction one(db);
        if (!one.active()) {
            return refuse(SQLITE_ERROR, i, db.lastError());
        }
        error.clear();
        // A function takes precedence over a script. A step with neither changes nothing here and
        // still goes through the column check.
        int rc = step.apply != nullptr    ? step.apply(db, &error)
                 : step.script != nullptr ? db.exec(step.script, &error)
                                          : SQLITE_OK;
        if (rc != SQLITE_OK) {
            return refuse(rc, i, error.empty() ? sqlite3_errstr(rc) : error);
        }
        // Success of the script is not enough: CREATE TABLE IF NOT EXISTS also succeeds over a
        // table of the same name with other columns. The check has to come before the count is
        // raised, or the file would claim a step whose tables it lacks.
        const std::string problem = shapeProblem(db, step);
        if (!problem.empty()) {
            return refuse(SQLITE_ERROR, i, problem);
        }
        // The only statement text put together from a number: the step's own count.
        rc = db.exec("PRAGMA user_version = " + std::to_string(i + 1), &error);
        if (rc == SQLITE_OK) {
            rc = one.commit();
        }
        if (rc != SQLITE_OK) {
            return refuse(rc, i, error.empty() ? db.lastError() : error);
        }
    }
    const int rc = all.commit();
    if (rc != SQLITE_OK) {
        // A failure here belongs to no single step; it is reported under the last one, which the
        // loop has just finished.
        return refuse(rc, known - 1, db.lastError());
    }
    out.to = known;
    return out;
}
