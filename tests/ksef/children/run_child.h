#pragma once

// Starts a process of the kill tests (children/child.h) and kills it with SIGKILL among its
// steps.

#include <string>

namespace kwitotest {

struct ChildRun {
    int status = -1; // exit status, -1 when killed
    std::string output;
    int steps = 0; // the steps it marked
};

// When to kill: `delayMs` after the child marked `afterSteps` steps; never when afterSteps is
// negative. Counting the child's own steps keeps the kills within its work on a fast machine
// and on a slow one alike.
struct Kill {
    int afterSteps = -1;
    int delayMs = 0;
};

ChildRun runChild(const char* program, const std::string& db, const std::string& folder, Kill when);

} // namespace kwitotest
