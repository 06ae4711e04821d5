// Corrections sent to KSeF as invoices are: the file kept and sent, the number and UPO kept
// with the correction, what was on its way asked about. A correction names its invoice's KSeF
// number, so in a batch the invoice goes first and the correction waits for its number; one
// whose invoice is not in KSeF and not in the batch is held back with the reason, unless the
// invoice is from before KSeF (NrKSeFN).

#include <gtest/gtest.h>

#include "data/database.h"
#include "data/ksef.h"
#include "data/sha256.h"
#include "invoice/correction.h"
#include "invoice/state.h"
#include "ksef/crypto.h"
#include "ksef_fixture.h"
#include "ksef_schema.h"
#include "sha256_hex.h"

namespace {

using kwitotest::KsefTest;
using nlohmann::json;

using KsefCorrections = KsefTest;

ksef::DocumentId kor(int id) {
    return ksef::correctionDocument(id);
}
ksef::DocumentId inv(int id) {
    return ksef::invoiceDocument(id);
}

TEST_F(KsefCorrections, InOneBatchTheInvoiceGoesFirstAndItsCorrectionNamesItsNumber) {
    const std::string today = dayFromToday(0);
    const int invoiceId = storeInvoice("FV 1/K/2026", today);
    const int correctionId = storeCorrection(invoiceId, today);
    ASSERT_GT(correctionId, 0);
    // Issued while the invoice had no number: its file says so (NrKSeFN) until it is sent.
    std::string error;
    const std::string before = ksef::makeKsefCorrectionFile(*db, correctionId, &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(invoice::ksefCorrectionKeepFile(*db, correctionId, before), SQLITE_OK);
    EXPECT_EQ(ksef::elementText(before, "NrKSeFN"), "1");

    // Asked in the other order, the correction first.
    auto cl = client();
    std::vector<ksef::BatchProgress> seen;
    ksef::SendOptions o;
    o.progress = [&](const ksef::BatchProgress& p) { seen.push_back(p); };
    const ksef::BatchResult r =
        ksef::sendDocuments(*db, *cl, {kor(correctionId), inv(invoiceId)}, o);
    EXPECT_FALSE(r.failure) << r.failure.message;
    EXPECT_EQ(r.accepted, 2);
    EXPECT_TRUE(r.correctionProblems.empty())
        << (r.correctionProblems.empty() ? "" : r.correctionProblems[0].second);

    const ksef::SendRecord invoiceRec = ksef::sendRecord(*db, invoiceId);
    const ksef::SendRecord rec = ksef::sendRecord(*db, kor(correctionId));
    ASSERT_EQ(invoiceRec.state, ksef::SendState::Accepted);
    ASSERT_EQ(rec.state, ksef::SendState::Accepted) << rec.description;
    EXPECT_TRUE(ksefNumberCrcValid(rec.ksefNumber));
    EXPECT_NE(rec.ksefNumber, invoiceRec.ksefNumber);
    // Number, file and UPO kept with the correction, the invoice untouched by it.
    const KsefRecord kept = invoice::ksefCorrectionRecord(*db, correctionId);
    EXPECT_EQ(kept.numer, rec.ksefNumber);
    EXPECT_EQ(ksefRecord(*db, invoiceId).numer, invoiceRec.ksefNumber);
    EXPECT_EQ(ksef::elementText(rec.upo, "SkrotDokumentu"), ksef::sha256Base64(kept.plik));
    EXPECT_EQ(ksef::elementText(rec.upo, "NumerKSeFDokumentu"), rec.ksefNumber);
    EXPECT_EQ(ksef::elementText(rec.upo, "NumerFaktury"),
              db->firstCell("SELECT nazwa FROM korekta WHERE id = ?1", {correctionId}));

    // The file sent is a valid KOR naming the invoice by the number KSeF gave it.
    EXPECT_NE(kept.plik, before);
    EXPECT_EQ(ksef::elementText(kept.plik, "RodzajFaktury"), "KOR");
    EXPECT_EQ(ksef::elementText(kept.plik, "NrKSeF"), "1");
    EXPECT_EQ(ksef::elementText(kept.plik, "NrKSeFFaKorygowanej"), invoiceRec.ksefNumber);
    EXPECT_EQ(ksef::elementText(kept.plik, "NrKSeFN"), "");
    if (!kwitotest::ksefDir().empty()) {
        EXPECT_EQ(kwitotest::ksefSchemaErrors(kept.plik), "");
    }
    EXPECT_EQ(db->firstCell("SELECT faktura_ksef FROM korekta WHERE id = ?1", {correctionId}),
              invoiceRec.ksefNumber);
    // The stand-in numbered the invoice before the correction, and holds each once.
    const json held = state()["invoices"];
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0]["invoiceNumber"], "FV 1/K/2026");
    EXPECT_EQ(held[1]["ksefNumber"], rec.ksefNumber);
    EXPECT_EQ(held[1]["sha256"], kwitotest::sha256Hex(kept.plik));
    // The gathered correction carries its code for the printout.
    const invoice::CorrectionDocument doc = invoice::gatherCorrection(*db, correctionId);
    EXPECT_EQ(doc.ksef.numer, rec.ksefNumber);
    EXPECT_EQ(doc.correction.invoice.ksefNumer, invoiceRec.ksefNumber);

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().correctionId, correctionId);
    EXPECT_EQ(seen.back().invoiceId, 0);
    EXPECT_EQ(seen.back().state, ksef::SendState::Accepted);
    EXPECT_EQ(seen.back().done, 2);

    // Sent again: nothing goes twice.
    const ksef::BatchResult again =
        ksef::sendDocuments(*db, *cl, {inv(invoiceId), kor(correctionId)});
    EXPECT_EQ(again.accepted, 0);
    EXPECT_EQ(state()["invoices"].size(), 2u);
}

// A correction whose invoice has no KSeF number is not sent: it would name no invoice KSeF
// holds. It stays to send and says why; nothing of it leaves.
TEST_F(KsefCorrections, ACorrectionOfAnInvoiceNotInKsefStaysToSendAndSaysWhy) {
    struct Case {
        const char* name;
        bool invoiceInBatch;
        json faults;
        const char* reason;
        ksef::SendState invoiceState;
    } cases[] = {
        {"the invoice never sent, not in the batch", false, json::array(),
         "nie ma jeszcze numeru KSeF", ksef::SendState::ToSend},
        {"the invoice refused in the same batch", true,
         json::array({{{"when", "PROCESS invoice"}, {"kind", "refuse"}, {"reason", "Zły NIP."}}}),
         "została odrzucona", ksef::SendState::Rejected},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(standin->reset(), "");
        standin->control("config", R"({"processingPolls": 1})");
        const std::string today = dayFromToday(0);
        const int invoiceId = storeInvoice("FV " + std::to_string(++n) + "/W/2026", today);
        const int correctionId = storeCorrection(invoiceId, today);
        ASSERT_GT(correctionId, 0);
        script(c.faults);
        auto cl = client();
        std::vector<ksef::DocumentId> docs{kor(correctionId)};
        if (c.invoiceInBatch) {
            docs.push_back(inv(invoiceId));
        }
        std::vector<ksef::BatchProgress> seen;
        ksef::SendOptions o;
        o.progress = [&](const ksef::BatchProgress& p) { seen.push_back(p); };
        const ksef::BatchResult r = ksef::sendDocuments(*db, *cl, docs, o);
        EXPECT_FALSE(r.failure) << r.failure.message;
        EXPECT_EQ(ksef::sendRecord(*db, invoiceId).state, c.invoiceState);
        EXPECT_EQ(ksef::sendRecord(*db, kor(correctionId)).state, ksef::SendState::ToSend);
        EXPECT_EQ(invoice::ksefCorrectionRecord(*db, correctionId).numer, "");
        ASSERT_EQ(r.correctionProblems.size(), 1u);
        EXPECT_EQ(r.correctionProblems[0].first, correctionId);
        EXPECT_NE(r.correctionProblems[0].second.find(c.reason), std::string::npos)
            << r.correctionProblems[0].second;
        // The invoice is named in the reason, and the progress tells it too.
        EXPECT_NE(r.correctionProblems[0].second.find(std::to_string(n) + "/W/2026"),
                  std::string::npos);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().correctionId, correctionId);
        EXPECT_EQ(seen.back().message, r.correctionProblems[0].second);
        // Nothing of the correction reached KSeF.
        const json after = state();
        for (const auto& [ref, s] : after["sessions"].items()) {
            EXPECT_EQ(s["count"].get<int>(), c.invoiceInBatch ? 1 : 0) << ref;
        }
        EXPECT_EQ(db->firstCell("SELECT COUNT(*) FROM korekta_wysylka"), "0");
    }
}

// An invoice issued before KSeF was obligatory for anyone and never sent lives outside KSeF: its
// correction goes alone, naming it by NrKSeFN.
TEST_F(KsefCorrections, ACorrectionOfAnInvoiceFromBeforeKsefGoesWithNrKsefN) {
    const int invoiceId = storeInvoice("FV 7/S/2026", "2026-01-30");
    const int correctionId = storeCorrection(invoiceId, dayFromToday(0));
    ASSERT_GT(correctionId, 0);
    auto cl = client();
    const ksef::BatchResult r = ksef::sendDocuments(*db, *cl, {kor(correctionId)});
    EXPECT_FALSE(r.failure) << r.failure.message;
    EXPECT_TRUE(r.correctionProblems.empty())
        << (r.correctionProblems.empty() ? "" : r.correctionProblems[0].second);
    const ksef::SendRecord rec = ksef::sendRecord(*db, kor(correctionId));
    ASSERT_EQ(rec.state, ksef::SendState::Accepted) << rec.description;
    const KsefRecord kept = invoice::ksefCorrectionRecord(*db, correctionId);
    EXPECT_EQ(ksef::elementText(kept.plik, "NrKSeFN"), "1");
    EXPECT_EQ(ksef::elementText(kept.plik, "NrKSeFFaKorygowanej"), "");
    EXPECT_EQ(ksef::sendRecord(*db, invoiceId).state, ksef::SendState::ToSend);
    ASSERT_EQ(state()["invoices"].size(), 1u);
}

// A correction killed on its way is asked about as an invoice is, and a duplicate resolves to
// the number KSeF holds; a correction issued on an earlier day goes in offline mode.
TEST_F(KsefCorrections, OnItsWayItIsAskedAboutAndADuplicateResolvesToKsefsNumber) {
    const int invoiceId = storeInvoice("FV 1/D/2026", dayFromToday(-1));
    auto cl = client();
    ksef::sendBatch(*db, *cl, {invoiceId});
    ASSERT_EQ(ksef::sendRecord(*db, invoiceId).state, ksef::SendState::Accepted);
    const int correctionId = storeCorrection(invoiceId, dayFromToday(-1));
    ASSERT_GT(correctionId, 0);
    ksef::sendDocuments(*db, *cl, {kor(correctionId)});
    const ksef::SendRecord first = ksef::sendRecord(*db, kor(correctionId));
    ASSERT_EQ(first.state, ksef::SendState::Accepted) << first.description;
    EXPECT_TRUE(first.offline);
    EXPECT_EQ(ksef::elementText(first.upo, "TrybWysylki"), "Offline");

    // Cut after the request left, the reference not yet written: the next send finds it in its
    // sesja's list, by the hash, and sends nothing again.
    const std::string sent = invoice::ksefCorrectionRecord(*db, correctionId).plik;
    db->run("UPDATE korekta_wysylka SET stan = 'w toku', referencja = '', numer = '', upo = '',"
            " plik = ?2 WHERE korektaid = ?1",
            {correctionId, sent});
    db->run("UPDATE korekta_ksef SET numer = '' WHERE korektaid = ?1", {correctionId});
    EXPECT_EQ(invoice::correctionStateOf(*db, correctionId), invoice::State::Sending);
    EXPECT_EQ(ksef::documentsInProgress(*db), std::vector<ksef::DocumentId>{kor(correctionId)});
    const ksef::BatchResult resumed = ksef::resumePending(*db, *cl);
    EXPECT_EQ(resumed.accepted, 1);
    EXPECT_EQ(ksef::sendRecord(*db, kor(correctionId)).ksefNumber, first.ksefNumber);
    EXPECT_EQ(invoice::ksefCorrectionRecord(*db, correctionId).numer, first.ksefNumber);

    // The trace lost altogether: sent again, KSeF answers "Duplikat faktury" and the
    // correction takes the number KSeF holds.
    db->exec("DELETE FROM korekta_wysylka; UPDATE korekta_ksef SET numer = ''");
    const ksef::BatchResult again = ksef::sendDocuments(*db, *cl, {kor(correctionId)});
    EXPECT_EQ(again.accepted, 1);
    EXPECT_EQ(ksef::sendRecord(*db, kor(correctionId)).ksefNumber, first.ksefNumber);
    EXPECT_EQ(invoice::ksefCorrectionRecord(*db, correctionId).numer, first.ksefNumber);
    const std::string korNumber =
        db->firstCell("SELECT nazwa FROM korekta WHERE id = ?1", {correctionId});
    EXPECT_EQ(acceptedByKsef(korNumber).size(), 1u);
}

} // namespace
