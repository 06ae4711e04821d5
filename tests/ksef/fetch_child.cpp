// The fetching process of the kill test: opens the database, takes the KSeF token from where
// the program keeps it and fetches the purchase invoices as the window would (incrementally,
// from the kept mark). The test kills it at random moments and starts it again.
//
// kwito_ksef_fetch_child DATABASE DATA_FOLDER
// Exit status 0: fetched to the end; 1: the fetch failed; 2: could not start.

#include <cstdio>
#include <string>

#include "data/database.h"
#include "data/lifecycle.h"
#include "ksef/client.h"
#include "ksef/fetching.h"
#include "ksef/secret.h"
#include "ksef/sending.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kwito_ksef_fetch_child DATABASE DATA_FOLDER\n");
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
    ksef::FetchOptions options;
    options.pageSize = 10; // many pages, so kills land between them too
    const ksef::FetchResult r = ksef::fetchPurchases(db, client, options);
    if (r.failure) {
        std::fprintf(stderr, "%s\n", r.failure.message.c_str());
        return 1;
    }
    return 0;
}
