#pragma once

// Where the program keeps its file on Linux.

#include <string>

// The user's home folder with a trailing "/" ($HOME, else the password database).
std::string homeFolder();

// $XDG_DATA_HOME/kwitomat/kwitomat.db, or ~/.local/share/kwitomat/kwitomat.db when the
// variable is unset, empty or not an absolute path.
std::string databasePath();

// The program's preferences (window sizes, column widths) beside the database:
// kwitomat.ini in the same folder.
std::string preferencesPath();

// Creates the folder that holds the file, with its parents, when it is missing.
bool createParentFolder(const std::string& filePath, std::string* error = nullptr);
