// The sending process of the kill test: sends every invoice of the file in one batch, as the
// window would. The test kills it at random steps and starts it again.
//
// kwito_ksef_send_child DATABASE DATA_FOLDER
// Exit status 0: every invoice accepted; 1: some not yet; 2: could not start.

#include <cstdio>
#include <vector>

#include "child.h"
#include "ksef/sending.h"

int main(int argc, char** argv) {
    kwitochild::Started s = kwitochild::start(argc, argv);
    if (!s.client) {
        return s.status;
    }
    Database& db = *s.db;
    std::vector<int> ids;
    const Table t = db.query("SELECT id FROM faktura ORDER BY id");
    for (int i = 1; i <= t.rows; ++i) {
        ids.push_back(std::stoi(t.at(i, 0)));
    }
    ksef::SendOptions options;
    options.progress = [](const ksef::BatchProgress&) { kwitochild::step(); };
    const ksef::BatchResult r = ksef::sendBatch(db, *s.client, ids, options);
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
