/*
 * Gives a test a temporary folder of its own and, with TempEnv, an environment whose home lies in
 * such a folder. Both undo their work in the destructor. TempEnv keeps a flag beside each old
 * value, since a variable that was unset must be removed again and not left as an empty text.
 */
#include "temp_env.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace kwitotest {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "kwitotest-XXXXXX").string();
    // mkdtemp replaces the six X in the buffer itself, so templ holds the real folder name
    // afterwards.
    if (mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = templ;
}

TempDir::~TempDir() {
    // The error code keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const {
    return path_ + "/" + name;
}

TempEnv::TempEnv() {
    if (const char* h = std::getenv("HOME")) {
        hadHome_ = true;
        oldHome_ = h;
    }
    if (const char* d = std::getenv("XDG_DATA_HOME")) {
        hadData_ = true;
        oldData_ = d;
    }
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) {
        hadConfig_ = true;
        oldConfig_ = c;
    }
    setenv("HOME", dir_.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_.path() + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/.config").c_str(), 1);
}

// The variables are restored before the member dir_ is destroyed, so they no longer point into the
// folder when it is removed.
TempEnv::~TempEnv() {
    if (hadHome_) {
        setenv("HOME", oldHome_.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
    if (hadData_) {
        setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
    if (hadConfig_) {
        setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

std::string TempEnv::databasePath() const {
    return dir_.path() + "/.local/share/kwitomat/kwitomat.db";
}

} // namespace kwitotest
