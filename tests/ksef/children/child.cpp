/*
 * Turns the two command-line arguments into an open database and an authenticated client. Each
 * failure returns early with a status and a null client, so callers test the client first. Both
 * objects are moved into the result only after authentication succeeds.
 */
#include "child.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

#include "data/lifecycle.h"
#include "ksef/secret.h"
#include "ksef/sending.h"

namespace kwitochild {

// write() bypasses the buffering of stdio, so a dot already marked survives a SIGKILL.
void step() {
    const char dot = '.';
    (void)!write(STDOUT_FILENO, &dot, 1);
}

Started start(int argc, char** argv) {
    Started s;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE DATA_FOLDER\n", argv[0]);
        s.status = 2;
        return s;
    }
    OpenedDatabase opened = openDatabase(argv[1]);
    if (!opened.db) {
        std::fprintf(stderr, "cannot open the database: %s\n", opened.error.c_str());
        s.status = 2;
        return s;
    }
    step();
    ksef::ClientConfig config = ksef::clientConfigFrom(*opened.db);
    config.pollIntervalMs = 5;
    config.retryWaitsMs = {10, 20, 40};
    // Each wait marks its step before it sleeps, so a kill can land during the wait.
    config.sleep = [](long ms) {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    std::string error;
    ksef::TokenStore store(argv[2], false);
    const std::optional<std::string> token = store.load(config.nip, &error);
    if (!token) {
        std::fprintf(stderr, "no token: %s\n", error.c_str());
        s.status = 2;
        return s;
    }
    auto client = std::make_unique<ksef::Client>(config);
    if (const ksef::Failure f = client->authenticate(*token)) {
        std::fprintf(stderr, "%s\n", f.message.c_str());
        s.status = 1;
        return s;
    }
    step();
    s.db = std::move(opened.db);
    s.client = std::move(client);
    return s;
}

} // namespace kwitochild
