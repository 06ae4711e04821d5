#include "data/paths.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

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

std::string preferencesPath() {
    const std::string db = databasePath();
    return db.substr(0, db.rfind('/') + 1) + "kwitomat.ini";
}

bool createParentFolder(const std::string& filePath, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(filePath).parent_path();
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
    return true;
}
