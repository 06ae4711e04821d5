#pragma once

// The program's own changes of the file's tables since format 1.6 was fixed. The format
// marker (konfiguracja.wersja) stays "1.6"; how many of these steps a file has taken is kept
// in its header, PRAGMA user_version (0 for a file that has taken none).
//
// To change the tables, append a step to the list in schemasteps.cpp: a fixed script, or a
// function for what a script cannot say, and the tables it leaves with the columns they must
// have. Never change or reorder a step that was released: files have taken it.

#include <string>
#include <vector>

class Database;

// A table a step leaves, and columns it must have (a table of that name made by someone else
// with other columns refuses the step).
struct SchemaTable {
    const char* name;
    std::vector<const char*> columns;
};

struct SchemaStep {
    const char* what;             // what it adds, in Polish, for the reason of a refusal
    const char* script = nullptr; // statements run by Database::exec
    // Or, instead of a script: SQLITE_OK or the failure, with *error set.
    int (*apply)(Database& db, std::string* error) = nullptr;
    std::vector<SchemaTable> tables;
};

// The program's steps, in order: the file's user_version n means the first n have been taken.
const std::vector<SchemaStep>& schemaSteps();

struct SchemaUpgrade {
    int rc = 0;         // SQLITE_OK, or the failure (SQLITE_ERROR for a file newer than us)
    int from = 0;       // the file's user_version before
    int to = 0;         // and after (from again when refused)
    std::string reason; // why refused, in Polish
};

// Takes the steps the file has not taken yet, all in one transaction, each step in a
// transaction of its own inside it, every result checked: a refused step rolls everything
// back, so the file stays as it was. A file that has taken more steps than the program knows
// (written by a later version) is refused without a write.
SchemaUpgrade upgradeSchema(Database& db, const std::vector<SchemaStep>& steps = schemaSteps());
