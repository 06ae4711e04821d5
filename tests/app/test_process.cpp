// The program as a process: its exit status and what it says on standard error when it cannot
// use its file.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/KwitoApp.h"
#include "program_process.h"
#include "shell_support.h"
#include "temp_env.h"

namespace {

struct Outcome {
    int status = -1; // exit status, or -1 when it did not exit by itself
    std::string err;
};

// Runs the program with HOME and XDG_DATA_HOME in home, offscreen, and waits at most 30 s.
Outcome runProgram(const std::string& home) {
    const std::string errPath = home + "/stderr.txt";
    Outcome out;
    const pid_t pid = shelltest::startProgram(home, errPath);
    if (pid < 0) {
        ADD_FAILURE() << "cannot start the program with its stderr in " << errPath;
        return out;
    }
    out.status = shelltest::waitFor(pid, std::chrono::seconds(30));
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    out.err = text.str();
    return out;
}

std::vector<std::string> linesWith(const std::string& text, const std::string& needle) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(needle) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

TEST(Process, UnreadableFileEndsWithStatusOneAndOneLineNamingIt) {
    kwitotest::TempDir home;
    const std::string path = home.path() + "/.local/share/kwitomat/kwitomat.db";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "nie baza";

    const Outcome out = runProgram(home.path());
    EXPECT_EQ(out.status, 1);
    const std::vector<std::string> lines = linesWith(out.err, "nie można otworzyć bazy danych");
    ASSERT_EQ(lines.size(), 1u) << out.err;
    EXPECT_EQ(lines[0].rfind("Kwitomat: nie można otworzyć bazy danych " + path + ": ", 0), 0u)
        << lines[0];
    EXPECT_GT(lines[0].size(), ("Kwitomat: nie można otworzyć bazy danych " + path + ": ").size());
    // Nobody answers on the offscreen platform, which reports the stop alert it showed.
    EXPECT_EQ(linesWith(out.err, "Nie można otworzyć pliku bazy danych").size(), 1u) << out.err;
}

// A damaged file is refused like one that cannot be opened, and stays as it was.
TEST(Process, DamagedFileEndsWithStatusOneAndStaysAsItWas) {
    kwitotest::TempDir home;
    const std::string path = home.path() + "/.local/share/kwitomat/kwitomat.db";
    shelltest::prepareFile(path, {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    shelltest::damageFile(path);
    const std::string before = shelltest::fileBytes(path);

    const Outcome out = runProgram(home.path());
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(linesWith(out.err, "Kwitomat: nie można otworzyć bazy danych " + path).size(), 1u)
        << out.err;
    EXPECT_EQ(shelltest::fileBytes(path), before);
}

TEST(Process, FolderThatCannotBeMadeEndsWithStatusOne) {
    kwitotest::TempDir home;
    // A plain file where the program's folder would go.
    std::filesystem::create_directories(home.path() + "/.local/share");
    std::ofstream(home.path() + "/.local/share/kwitomat") << "x";
    const Outcome out = runProgram(home.path());
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(linesWith(out.err, "nie można otworzyć bazy danych").size(), 1u) << out.err;
}

TEST(Process, FileOfAnotherFormatEndsWithStatusTwoAndStaysAsItWas) {
    kwitotest::TempDir home;
    const std::string path = home.path() + "/.local/share/kwitomat/kwitomat.db";
    shelltest::prepareFile(path, {"UPDATE konfiguracja SET nazwa = 'Firma', wersja = '1.5'"});
    const std::string before = shelltest::dumpFile(path);

    const Outcome out = runProgram(home.path());
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(shelltest::dumpFile(path), before);
}

TEST(Process, ExitStatusOfTheReturnValue) {
    const std::vector<std::pair<kw::int32, int>> cases = {
        {-1, 0}, {0, 0}, {1, 1}, {2, 2}, {kw::B_NO_MEMORY, 1}};
    for (const auto& [value, status] : cases) {
        EXPECT_EQ(exitStatus(value), status) << value;
    }
}

} // namespace
