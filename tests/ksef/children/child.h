#pragma once

// What the processes of the kill tests share: the database opened, the client authenticated
// with the token from where the program keeps it, and a '.' written to the standard output
// at each step (opened, authenticated, each wait, each invoice), so that a test can place its
// kills among the steps whatever the speed of the machine.
//
// PROGRAM DATABASE DATA_FOLDER

#include <memory>

#include "data/database.h"
#include "ksef/client.h"

namespace kwitochild {

void step();

struct Started {
    std::unique_ptr<Database> db;
    std::unique_ptr<ksef::Client> client;
    int status = 0; // when there is no client: 1 not authenticated, 2 could not start
};

Started start(int argc, char** argv);

} // namespace kwitochild
