#pragma once

// The built program as a child process, for the tests of its exit status and its stderr.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace shelltest {

// The program with HOME and XDG_DATA_HOME in home, offscreen, its stderr into errPath.
inline pid_t startProgram(const std::string& home, const std::string& errPath) {
    std::vector<std::string> env = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
                                    "QT_QPA_PLATFORM=offscreen"};
    for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string binary = KWITOMAT_BINARY;
    char* argv[] = {binary.data(), nullptr};
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errFd < 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(errFd, STDERR_FILENO);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(errFd);
    return pid;
}

// The exit status, or -1 when the program had to be killed after the timeout.
inline int waitFor(pid_t pid, std::chrono::seconds timeout) {
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

} // namespace shelltest
