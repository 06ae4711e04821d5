/*
 * Runs a command through the shell and gathers its output in blocks of up to 4096 bytes until
 * fread returns 0.
 */
#include "command.h"

#include <cstdio>

namespace kwitotest {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
            out.append(buf, n);
        }
        pclose(p);
    }
    return out;
}

} // namespace kwitotest
