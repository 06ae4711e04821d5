#pragma once

// Copies of the database file: the one made at every clean close (the last ten kept in
// "kopie" beside the file), one written where the user chooses, and putting a copy back.

#include <ctime>
#include <string>

#include "data/database.h"

inline constexpr int kKeptCopies = 10;

// Writes a complete, consistent copy of what is open to target (VACUUM INTO): first under a
// temporary name beside it, synced, then renamed over target, so a failed copy never leaves
// half a file under the chosen name. The copy is the user's alone (0600). SQLITE_OK, or the
// result code with the reason in *error. Works also while the path no longer names the open
// file, which is then the only place the data are left.
int writeCopy(Database& db, const std::string& target, std::string* error);

// "kwitomat-YYYY-MM-DD-HHMMSS.db" for the local time of when.
std::string closingCopyName(std::time_t when);

// The copy of a clean close: in backupFolder(db.path()) (made 0700 when missing), named after
// kwClock::now() (with "-2", "-3" … when a copy of that second exists); then only the newest
// kKeptCopies of these copies stay. Other files in the folder are never touched. The path
// written, or "" with the reason in *error.
std::string makeClosingCopy(Database& db, std::string* error);

// The copy of the current file kept before another is put in its place:
// "przed-przywroceniem-YYYY-MM-DD-HHMMSS.db" in the copies' folder (never removed by the
// rotation). The path, or "" with the reason.
std::string keepBeforeRestore(Database& db, std::string* error);

// Reads the copy at source into staged (a new file, 0600, beside the database) through the
// engine's backup interface, and checks it: a database, the marker "1.6" in konfiguracja and
// PRAGMA quick_check "ok". false, with the reason in Polish in *error, leaves no staged file.
bool stageCopy(const std::string& source, const std::string& staged, std::string* error);

// Puts the staged file's content into the open database in one transaction (the backup
// interface writing into the open connection: the file keeps its name, its lock and its
// writer, and a crash leaves either the old content or the new), then removes staged.
int restoreStaged(Database& db, const std::string& staged, std::string* error);
