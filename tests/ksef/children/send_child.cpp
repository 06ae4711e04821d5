// The sending process of the kill test: sends every invoice and every correction of the file
// in one batch, as the window would. The test kills it at random steps and starts it again.
//
// kwito_ksef_send_child DATABASE DATA_FOLDER
// Exit status 0: every document accepted; 1: some not yet; 2: could not start.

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
    std::vector<ksef::DocumentId> docs;
    // The corrections listed first: the batch still sends each after its invoice.
    const Table c = db.query("SELECT id FROM korekta ORDER BY id");
    for (int i = 1; i <= c.rows; ++i) {
        docs.push_back(ksef::correctionDocument(std::stoi(c.at(i, 0))));
    }
    const Table t = db.query("SELECT id FROM faktura ORDER BY id");
    for (int i = 1; i <= t.rows; ++i) {
        docs.push_back(ksef::invoiceDocument(std::stoi(t.at(i, 0))));
    }
    ksef::SendOptions options;
    options.progress = [](const ksef::BatchProgress&) { kwitochild::step(); };
    const ksef::BatchResult r = ksef::sendDocuments(db, *s.client, docs, options);
    for (const auto& [id, why] : r.problems) {
        std::fprintf(stderr, "invoice %d: %s\n", id, why.c_str());
    }
    for (const auto& [id, why] : r.correctionProblems) {
        std::fprintf(stderr, "correction %d: %s\n", id, why.c_str());
    }
    for (const ksef::DocumentId& d : docs) {
        if (ksef::sendRecord(db, d).state != ksef::SendState::Accepted) {
            return 1;
        }
    }
    return 0;
}
