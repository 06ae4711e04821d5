#pragma once

#include <string>

namespace kwitotest {

// A temporary folder that lives as long as the object; removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Points HOME, XDG_DATA_HOME and XDG_CONFIG_HOME at a fresh temporary folder and restores them
// afterwards.
class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    TempEnv(const TempEnv&) = delete;
    TempEnv& operator=(const TempEnv&) = delete;

    const std::string& home() const { return dir_.path(); }
    // Where the program keeps its database under this home.
    std::string databasePath() const;

private:
    TempDir dir_;
    std::string oldHome_;
    std::string oldData_;
    bool hadHome_ = false;
    bool hadData_ = false;
    std::string oldConfig_;
    bool hadConfig_ = false;
};

} // namespace kwitotest
