#pragma once

// Opening, checking and closing the database file, for the main window. The window shows the
// dialogs and alerts; these functions only report.

#include <ctime>
#include <memory>
#include <string>

#include "data/database.h"

struct OpenedDatabase {
    std::unique_ptr<Database> db; // null when the file cannot be opened
    int rc = -1;                  // negative: cannot be opened; else the result of VACUUM
    bool created = false;         // the file was new (or empty) and the schema was run
    bool markerOk = true;         // false: another format, left untouched (see checkConfig)
    int schemaFrom = 0;           // the schema steps the file had taken (schemasteps.h)
    std::string error;            // why it could not be opened, in Polish
    bool readOnly = false;        // the file can be read but not written: opened for reading
    std::string damagedWalCopy;   // a damaged write-ahead log was kept here (see walcheck.h)
};

// Opens the file, creating its folder when missing; a file that did not exist, or is empty,
// gets the schema and seed rows (for the current home folder). A file that is not a
// database or fails the engine's quick check is refused. A file of the current format (or
// without a configuration row) then takes the schema steps it lacks (upgradeSchema; a refused
// step, or a file of a later version, is refused as one that cannot be opened, left as it
// was), gets write-ahead logging with a sync at every commit, and is compacted when it has
// free pages; a file of another format is left as it was.
//
// Before the engine sees the file, the folder and the files are made private (makePrivate)
// and a damaged write-ahead log is copied beside the file (its name in damagedWalCopy; when
// no copy can be made the file is not opened, since the engine would drop the log). A file
// that cannot be written is opened for reading only and nothing is changed in it. A file
// opened for writing has its log folded in and emptied, and its writes then check that the
// path still names it (Database::watchFile).
OpenedDatabase openDatabase(const std::string& path);

// The name of the kept copy of a damaged log: "<file>-wal.uszkodzony-YYYY-MM-DD-HHMMSS".
std::string damagedWalCopyPath(const std::string& path, std::time_t when);

// The file exists and cannot be written by us (its mode, its folder's, a read-only disk).
bool readOnlyFile(const std::string& path);

// Runs the creation script of format 1.6 (without the schema steps). SQLITE_OK or the failure.
int initDatabase(Database& db, const std::string& homeFolder);

// The configuration row as the start-up needs it.
struct ConfigCheck {
    bool found = false;     // a row with zrobiona = 1 exists (else: first-run company dialog)
    bool nameEmpty = false; // the own company's name is NULL or empty (company dialog too)
    bool markerOk = false;  // wersja is exactly "1.6" (else: alert, exit status 2)
    // The settings, read only when found and markerOk; otherwise the schema defaults.
    int p_mode = 0;
    int p_typ = 0;
    int p_textcols = 80;
    int p_texteol = 0;
    bool f_numprosta = false;
};
ConfigCheck checkConfig(Database& db);

// The text of the stop alert for a file of another format.
std::string wrongVersionText(const std::string& path);

// Compacts (when the file has free pages) and closes. Returns the result of VACUUM, SQLITE_OK
// when none was needed; the connection is gone either way.
int closeDatabase(std::unique_ptr<Database>& db);
