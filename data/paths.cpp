/*
 * Works out where the database, settings and backup copies live and narrows their access rights to
 * the owner. The path functions only build strings from the environment; nothing is created until
 * createParentFolder or openPrivateFile runs. openDatabase calls createParentFolder for a new
 * file, then makePrivate, and only then openPrivateFile. No state is kept between calls, so a
 * changed environment variable shows in the next result.
 */
#include "data/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

constexpr mode_t kPrivateFolder = 0700;
constexpr mode_t kPrivateFile = 0600;

// Takes the group's and others' rights away, and gives nothing: a file the user made
// read-only stays so. Neither follows a link nor touches what is not of the expected kind.
void restrict(const std::string& path, bool folder) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return;
    }
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) {
        return;
    }
    // The mask can only remove bits: a file of 0644 becomes 0600, one of 0444 becomes 0400, a
    // folder of 0755 becomes 0700. The comparison below covers 07777, so setgid and sticky bits go
    // too.
    const mode_t want = st.st_mode & (folder ? kPrivateFolder : kPrivateFile);
    if ((st.st_mode & 07777) != want) {
        ::chmod(path.c_str(), want);
    }
}

} // namespace

std::string homeFolder() {
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        home = pw->pw_dir;
    } else {
        home = "/";
    }
    if (home.back() != '/') {
        home += '/';
    }
    return home;
}

std::string databasePath() {
    std::string base;
    // A relative value counts as unset. One trailing slash is dropped, so "/data/" gives
    // "/data/kwitomat/kwitomat.db".
    if (const char* d = std::getenv("XDG_DATA_HOME"); d != nullptr && d[0] == '/') {
        base = d;
        if (base.back() == '/') {
            base.pop_back();
        }
    } else {
        base = homeFolder() + ".local/share";
    }
    return base + "/kwitomat/kwitomat.db";
}

std::string settingsFolder() {
    std::string base;
    if (const char* d = std::getenv("XDG_CONFIG_HOME"); d != nullptr && d[0] == '/') {
        base = d;
        if (base.back() == '/') {
            base.pop_back();
        }
    } else {
        base = homeFolder() + ".config";
    }
    return base + "/kwitomat";
}

std::string preferencesPath() {
    return settingsFolder() + "/kwitomat.ini";
}

bool createParentFolder(const std::string& filePath, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
    // A bare file name has no parent part; the current folder is then left with its rights.
    if (folder.empty()) {
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error != nullptr) {
            *error = ec.message();
        }
        return false;
    }
    // Narrows the last folder only, also when it existed before; parents made on the way keep the
    // mode the umask gave them.
    restrict(folder.string(), true);
    return true;
}

std::string backupFolder(const std::string& databasePath) {
    const std::filesystem::path folder = std::filesystem::path(databasePath).parent_path();
    return (folder / "kopie").string();
}

void makePrivate(const std::string& databasePath) {
    const std::filesystem::path folder = std::filesystem::path(databasePath).parent_path();
    if (!folder.empty()) {
        restrict(folder.string(), true);
    }
    for (const std::string& f :
         {databasePath, walPath(databasePath), shmPath(databasePath), databasePath + ".lock"}) {
        restrict(f, false);
    }
    const std::string copies = backupFolder(databasePath);
    restrict(copies, true);
    std::error_code ec;
    // A missing copies folder sets ec, so the loop body never runs; an error midway ends it
    // without an exception.
    for (std::filesystem::directory_iterator it(copies, ec), end; !ec && it != end;
         it.increment(ec)) {
        restrict(it->path().string(), false);
    }
}

int openPrivateFile(const std::string& path, int flags) {
    int fd;
    do {
        // O_EXCL tells a file made here from one already present, whose owner rights must not be
        // widened.
        fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // New: exactly 0600, whatever the umask took away.
        ::fchmod(fd, kPrivateFile);
        return fd;
    }
    if (errno != EEXIST) {
        return -1;
    }
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    struct stat st {};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
        ::fchmod(fd, st.st_mode & kPrivateFile);
    }
    return fd;
}
