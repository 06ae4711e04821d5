// One program at a time on a file: a second start beside a running one is refused with its
// own alert and exit status, and leaves the first one's file alone.

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/KwitoApp.h"
#include "data/writerlock.h"
#include "program_process.h"
#include "shell_support.h"
#include "temp_env.h"

namespace {

using shelltest::startProgram;
using shelltest::waitFor;

// True once somebody else holds the lock file of the database.
bool lockedByAnother(const std::string& dbPath) {
    const int fd = open(WriterLock::lockPath(dbPath).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
}

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OneWriter, ASecondStartOnTheSameFileIsRefusedWithItsOwnStatus) {
    kwitotest::TempDir home;
    const std::string path = home.path() + "/.local/share/kwitomat/kwitomat.db";
    shelltest::prepareFile(path, {"UPDATE konfiguracja SET nazwa = 'Firma'",
                                  "INSERT INTO firma (id, nazwa, symbol) VALUES (1, 'A', 'A')"});

    const pid_t first = startProgram(home.path(), home.path() + "/first.txt");
    ASSERT_GT(first, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!lockedByAnother(path) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(lockedByAnother(path)) << contents(home.path() + "/first.txt");

    const pid_t second = startProgram(home.path(), home.path() + "/second.txt");
    ASSERT_GT(second, 0);
    EXPECT_EQ(waitFor(second, std::chrono::seconds(30)), kAlreadyRunningStatus);
    // Nobody answers on the offscreen platform, which reports the alert it showed.
    const std::string err = contents(home.path() + "/second.txt");
    EXPECT_NE(err.find("Program Kwitomat jest już uruchomiony z plikiem bazy danych:"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(path), std::string::npos) << err;
    // The first one is still running, and still holds the file.
    EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
    EXPECT_TRUE(lockedByAnother(path));

    kill(first, SIGTERM);
    if (waitFor(first, std::chrono::seconds(10)) == -1) {
        kill(first, SIGKILL);
    }
    EXPECT_EQ(shelltest::configValue(path, "nazwa"), "Firma");
}

// Gone with its holder: a lock left by a program that ended (even killed) stops nobody.
TEST(OneWriter, TheLockGoesWithItsHolder) {
    kwitotest::TempDir dir;
    const std::string path = dir.path() + "/sub/kwitomat.db";
    {
        WriterLock first(path);
        EXPECT_EQ(first.state(), WriterLock::State::Held);
        WriterLock second(path);
        EXPECT_EQ(second.state(), WriterLock::State::HeldElsewhere);
        EXPECT_TRUE(lockedByAnother(path));
    }
    EXPECT_FALSE(lockedByAnother(path));
    // The child only makes system calls: it is a copy of a process with threads.
    const std::string lockFile = WriterLock::lockPath(path);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(lockFile.c_str(), O_RDWR);
        if (fd >= 0 && flock(fd, LOCK_EX) == 0) {
            pause();
        }
        _exit(1);
    }
    while (!lockedByAnother(path)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    WriterLock after(path);
    EXPECT_EQ(after.state(), WriterLock::State::Held);
}

} // namespace
