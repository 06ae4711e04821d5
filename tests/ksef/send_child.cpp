// The sending process of the kill test: opens the database, takes the KSeF token from where
// the program keeps it, and sends every invoice of the file in one batch, as the window would.
// The test kills it at random moments and starts it again.
//
// kwito_ksef_send_child DATABASE DATA_FOLDER
// Exit status 0: every invoice accepted; 1: some not yet; 2: could not start.

#include <cstdio>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/lifecycle.h"
#include "ksef/client.h"
#include "ksef/secret.h"
#include "ksef/sending.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kwito_ksef_send_child DATABASE DATA_FOLDER\n");
        return 2;
    }
    OpenedDatabase opened = openDatabase(argv[1]);
    if (!opened.db) {
        std::fprintf(stderr, "cannot open the database: %s\n", opened.error.c_str());
        return 2;
    }
    Database& db = *opened.db;
    ksef::ClientConfig config = ksef::clientConfigFrom(db);
    config.pollIntervalMs = 5;
    config.retryWaitsMs = {10, 20, 40};
    std::string error;
    ksef::TokenStore store(argv[2], false);
    const std::optional<std::string> token = store.load(config.nip, &error);
    if (!token) {
        std::fprintf(stderr, "no token: %s\n", error.c_str());
        return 2;
    }
    ksef::Client client(config);
    if (const ksef::Failure f = client.authenticate(*token)) {
        std::fprintf(stderr, "%s\n", f.message.c_str());
        return 1;
    }
    std::vector<int> ids;
    const Table t = db.query("SELECT id FROM faktura ORDER BY id");
    for (int i = 1; i <= t.rows; ++i) {
        ids.push_back(std::stoi(t.at(i, 0)));
    }
    const ksef::BatchResult r = ksef::sendBatch(db, client, ids);
    for (const auto& [id, why] : r.problems) {
        std::fprintf(stderr, "invoice %d: %s\n", id, why.c_str());
    }
    for (const int id : ids) {
        if (ksef::sendRecord(db, id).state != ksef::SendState::Accepted) {
            return 1;
        }
    }
    return 0;
}
