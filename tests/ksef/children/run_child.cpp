/*
 * Runs a program in a forked child, reads its output through a pipe and counts the dots to time
 * the kill. The parent loops over draining the pipe, asking whether the child has ended, and
 * killing it once its moment has come. Only waitpid returning the child ends the loop, after a
 * kill as well.
 */
#include "run_child.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kwitotest {

ChildRun runChild(const char* program, const std::string& db, const std::string& folder,
                  Kill when) {
    int fds[2];
    ChildRun run;
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDERR_FILENO);
        dup2(fds[1], STDOUT_FILENO);
        execl(program, program, db.c_str(), folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    // A blocking read would hold the loop until the child wrote something, and delay the kill.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> killAt;
    bool killed = false;
    int status = 0;
    const auto collect = [&] {
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) {
            run.output.append(buf, static_cast<std::size_t>(n));
        }
        run.steps = static_cast<int>(std::count(run.output.begin(), run.output.end(), '.'));
    };
    for (;;) {
        collect();
        if (waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
        if (!killAt && when.afterSteps >= 0 && run.steps >= when.afterSteps) {
            killAt = Clock::now() + std::chrono::milliseconds(when.delayMs);
        }
        if (!killed && killAt && Clock::now() >= *killAt) {
            kill(pid, SIGKILL);
            killed = true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Picks up what the child wrote between the last round and its end.
    collect();
    close(fds[0]);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace kwitotest
