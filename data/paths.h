#pragma once

// Where the program keeps its file on Linux, and keeping it private.

#include <string>

// The user's home folder with a trailing "/" ($HOME, else the password database).
std::string homeFolder();

// $XDG_DATA_HOME/kwitomat/kwitomat.db, or ~/.local/share/kwitomat/kwitomat.db when the
// variable is unset, empty or not an absolute path.
std::string databasePath();

// The folder of the program's own settings: $XDG_CONFIG_HOME/kwitomat, or ~/.config/kwitomat
// when the variable is unset, empty or not an absolute path.
std::string settingsFolder();

// The program's preferences (window sizes, column widths): kwitomat.ini in settingsFolder().
std::string preferencesPath();

// Creates the folder that holds the file, with its parents, when it is missing. The folder
// itself is made the user's alone (0700), whatever the umask.
bool createParentFolder(const std::string& filePath, std::string* error = nullptr);

// The folder of the copies made at each clean close: "kopie" beside the file.
std::string backupFolder(const std::string& databasePath);

// The file's companions the engine and the program keep beside it.
inline std::string walPath(const std::string& databasePath) {
    return databasePath + "-wal";
}
inline std::string shmPath(const std::string& databasePath) {
    return databasePath + "-shm";
}

// Customers' names, NIPs and accounts are nobody else's business: the file's folder and the
// copies' folder become 0700; the file, its -wal, -shm and lock files and every file in the
// copies' folder 0600. What does not exist is skipped; what cannot be changed is left.
void makePrivate(const std::string& databasePath);

// Opens (creating when missing) a file readable and writable by the user alone; the mode is
// set explicitly, so the umask does not matter. The descriptor, or -1 with errno set.
int openPrivateFile(const std::string& path, int flags);
