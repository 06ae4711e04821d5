// A send killed with SIGKILL at random moments and started again, many times: in the end
// every invoice and every correction is accepted by KSeF exactly once, with its number and UPO
// kept, none lost and none twice, each correction naming its invoice's number. The sending process
// takes its token from the private file and nothing of it reaches its output.

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <set>

#include "children/run_child.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/lifecycle.h"
#include "invoice/correction.h"
#include "ksef/secret.h"
#include "ksef_fixture.h"

namespace {

using kwitotest::ChildRun;
using kwitotest::Kill;
using kwitotest::KsefTest;
using kwitotest::runChild;
using kwitotest::StandIn;

#ifdef KWITO_SANITIZER_BUILD
constexpr int kRounds = 6; // instrumented, each start is slow
#else
constexpr int kRounds = 40;
#endif
constexpr int kInvoices = 12;

using KsefKill = KsefTest;

TEST_F(KsefKill, ASendKilledAnywhereEndsWithEveryInvoiceAcceptedExactlyOnce) {
    std::string error;
    ksef::TokenStore store(dir.path(), false);
    ASSERT_TRUE(store.save(StandIn::nip(), StandIn::token(), &error)) << error;

    std::mt19937 random(20261225);
    std::string output;
    int rounds = 0;
    int kills = 0;
    // The kills fall among the steps a whole send of a few invoices takes.
    int span = 8;
    for (int batch = 0; batch < kRounds; batch += kInvoices / 3) {
        // A few more invoices for every few rounds, so that kills land in every phase.
        std::vector<std::string> numbers;
        for (int i = 0; i < kInvoices / 3; ++i) {
            numbers.push_back("FV " + std::to_string(batch + i + 1) + "/K/2026");
            const int id = storeInvoice(numbers.back(), dayFromToday(-(i % 2)));
            // Every other invoice with a correction issued before either went.
            if (i % 2 == 0) {
                ASSERT_GT(storeCorrection(id, dayFromToday(0)), 0);
            }
        }
        db.reset(); // the child is the only writer while it runs
        for (int k = 0; k < kInvoices / 3; ++k) {
            std::uniform_int_distribution<int> step(0, span);
            std::uniform_int_distribution<int> delay(0, 4);
            const ChildRun r =
                runChild(KWITO_SEND_CHILD, dbPath, dir.path(), Kill{step(random), delay(random)});
            output += r.output;
            ++rounds;
            kills += r.status == -1 ? 1 : 0;
        }
        // Then without a kill until it says every invoice is accepted.
        ChildRun last;
        for (int tries = 0; tries < 5 && last.status != 0; ++tries) {
            last = runChild(KWITO_SEND_CHILD, dbPath, dir.path(), Kill{});
            output += last.output;
            span = std::max(span, last.steps);
        }
        EXPECT_EQ(last.status, 0) << last.output;
        OpenedDatabase reopened = openDatabase(dbPath);
        ASSERT_TRUE(reopened.db);
        db = std::move(reopened.db);
    }
    EXPECT_GT(kills, rounds / 3) << "the kills came too late to cut a send";

    // None lost, none twice, each with its number and UPO.
    const auto all = state()["invoices"];
    std::set<std::string> numbers;
    for (const auto& i : all) {
        EXPECT_TRUE(numbers.insert(i["invoiceNumber"].get<std::string>()).second)
            << "accepted twice: " << i["invoiceNumber"];
    }
    const Table t = db->query("SELECT id, nazwa FROM faktura ORDER BY id");
    const Table k = db->query("SELECT id, nazwa, fakturaid FROM korekta ORDER BY id");
    EXPECT_GT(k.rows, 0);
    EXPECT_EQ(static_cast<int>(numbers.size()), t.rows + k.rows);
    for (int row = 1; row <= k.rows; ++row) {
        const int id = std::stoi(k.at(row, 0));
        const ksef::SendRecord rec = ksef::sendRecord(*db, ksef::correctionDocument(id));
        EXPECT_EQ(rec.state, ksef::SendState::Accepted) << k.at(row, 1);
        EXPECT_TRUE(ksefNumberCrcValid(rec.ksefNumber)) << k.at(row, 1);
        const KsefRecord kept = invoice::ksefCorrectionRecord(*db, id);
        EXPECT_EQ(kept.numer, rec.ksefNumber);
        EXPECT_EQ(ksef::elementText(rec.upo, "NumerKSeFDokumentu"), rec.ksefNumber);
        EXPECT_EQ(ksef::elementText(kept.plik, "NrKSeFFaKorygowanej"),
                  ksefRecord(*db, std::stoi(k.at(row, 2))).numer)
            << k.at(row, 1);
        EXPECT_EQ(numbers.count(k.at(row, 1)), 1u);
    }
    for (int row = 1; row <= t.rows; ++row) {
        const int id = std::stoi(t.at(row, 0));
        const ksef::SendRecord rec = ksef::sendRecord(*db, id);
        EXPECT_EQ(rec.state, ksef::SendState::Accepted) << t.at(row, 1);
        EXPECT_TRUE(ksefNumberCrcValid(rec.ksefNumber)) << t.at(row, 1);
        EXPECT_EQ(ksefRecord(*db, id).numer, rec.ksefNumber);
        EXPECT_EQ(ksef::elementText(rec.upo, "NumerKSeFDokumentu"), rec.ksefNumber);
        EXPECT_EQ(numbers.count(t.at(row, 1)), 1u);
    }
    // The token never reached the output of the sending process.
    const std::string token = StandIn::token();
    EXPECT_EQ(output.find(token.substr(token.rfind('|') + 1)), std::string::npos);
}

} // namespace
