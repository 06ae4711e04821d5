// The fetching process of the kill test of purchase invoices: fetches them as the window
// would (incrementally, from the kept mark). The test kills it at random steps and starts it
// again.
//
// kwito_ksef_fetch_child DATABASE DATA_FOLDER
// Exit status 0: fetched to the end; 1: the fetch failed; 2: could not start.

#include <cstdio>

#include "child.h"
#include "ksef/fetching.h"

int main(int argc, char** argv) {
    kwitochild::Started s = kwitochild::start(argc, argv);
    if (!s.client) {
        return s.status;
    }
    ksef::FetchOptions options;
    options.pageSize = 10; // many pages, so kills land between them too
    options.progress = [](const ksef::FetchProgress&) { kwitochild::step(); };
    const ksef::FetchResult r = ksef::fetchPurchases(*s.db, *s.client, options);
    if (r.failure) {
        std::fprintf(stderr, "%s\n", r.failure.message.c_str());
        return 1;
    }
    return 0;
}
