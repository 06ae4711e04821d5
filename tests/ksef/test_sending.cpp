// Sending invoices made by the program: the round trip to the stand-in and back with the
// number, the UPO and a verification code of the very bytes received; offline mode by the
// issue date; a duplicate resolved to the number KSeF holds; what was on its way after a
// crash asked about instead of sent again; a batch with progress and "Anuluj".

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <set>
#include <sstream>

#include "data/database.h"
#include "data/ksef.h"
#include "data/sha256.h"
#include "invoice/document.h"
#include "ksef/crypto.h"
#include "ksef_fixture.h"
#include "print/kwitoPrint.h"

namespace {

using kwitotest::KsefTest;
using kwitotest::StandIn;
using nlohmann::json;

using KsefSending = KsefTest;

std::string hexToBytes(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

// "" when the UPO validates against the Ministry's schema.
std::string upoErrors(const std::string& upo) {
    const std::string xsd =
        std::string(KWITO_KSEF_API_DIR_FOR_TESTS) + "/faktury/upo/schemy/upo-v4-3.xsd";
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt(xsd.c_str());
    xmlSchemaPtr schema = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    if (schema == nullptr) {
        return "the UPO schema does not parse";
    }
    xmlDocPtr doc = xmlReadMemory(upo.data(), static_cast<int>(upo.size()), "upo.xml", nullptr,
                                  XML_PARSE_NONET);
    std::string out = doc == nullptr ? "not XML" : "";
    if (doc != nullptr) {
        xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(schema);
        if (xmlSchemaValidateDoc(vc, doc) != 0) {
            out = "does not validate";
        }
        xmlSchemaFreeValidCtxt(vc);
        xmlFreeDoc(doc);
    }
    xmlSchemaFree(schema);
    return out;
}

TEST_F(KsefSending, AnInvoiceOfTheProgramComesBackWithItsNumberUpoAndACodeOfTheBytesReceived) {
    const int id = storeInvoice("FV 1/12/2026", dayFromToday(0));
    // Without a kept file: one is made and kept before it goes.
    ASSERT_EQ(ksefForget(*db, id), SQLITE_OK);
    auto cl = client();
    std::vector<ksef::BatchProgress> seen;
    ksef::SendOptions o;
    o.progress = [&](const ksef::BatchProgress& p) { seen.push_back(p); };
    const ksef::BatchResult r = ksef::sendBatch(*db, *cl, {id}, o);
    EXPECT_FALSE(r.failure) << r.failure.message;
    EXPECT_EQ(r.accepted, 1);

    const ksef::SendRecord rec = ksef::sendRecord(*db, id);
    ASSERT_EQ(rec.state, ksef::SendState::Accepted) << rec.description;
    const std::string kept = ksefRecord(*db, id).plik;
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(checkKsefNumber(rec.ksefNumber, "7781402569"), KsefNumberCheck::Ok);
    EXPECT_TRUE(ksefNumberCrcValid(rec.ksefNumber));
    EXPECT_EQ(ksefRecord(*db, id).numer, rec.ksefNumber);
    EXPECT_FALSE(rec.acceptedAt.empty());
    EXPECT_FALSE(rec.offline);
    // The UPO is the Ministry's document, about this file and this number.
    EXPECT_EQ(upoErrors(rec.upo), "");
    EXPECT_EQ(ksef::elementText(rec.upo, "SkrotDokumentu"), ksef::sha256Base64(kept));
    EXPECT_EQ(ksef::elementText(rec.upo, "NumerKSeFDokumentu"), rec.ksefNumber);
    EXPECT_EQ(ksef::elementText(rec.upo, "NumerFaktury"), "FV 1/12/2026");

    // What the stand-in decrypted is the kept file, byte for byte, and the printed code names it
    // on the QR host of the environment.
    const auto held = acceptedByKsef("FV 1/12/2026");
    ASSERT_EQ(held.size(), 1u);
    const std::string received = hexToBytes(held[0]["sha256"].get<std::string>());
    const auto keptDigest = sha256(kept);
    EXPECT_EQ(received, std::string(keptDigest.begin(), keptDigest.end()));
    kwitoPrint printed(invoice::gather(*db, id), db.get(), 0);
    const std::string day = dayFromToday(0);
    EXPECT_EQ(
        printed.ksefCode.link,
        "https://qr-test.ksef.mf.gov.pl/invoice/7781402569/" + day.substr(8, 2) + "-" +
            day.substr(5, 2) + "-" + day.substr(0, 4) + "/" +
            base64url(reinterpret_cast<const std::uint8_t*>(received.data()), received.size()));
    EXPECT_EQ(printed.ksefCode.numer, rec.ksefNumber);

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().state, ksef::SendState::Accepted);
    EXPECT_EQ(seen.back().done, 1);
    EXPECT_EQ(seen.back().total, 1);
    // The sesja was closed at the end.
    const json after = state();
    for (const auto& [ref, s] : after["sessions"].items()) {
        EXPECT_TRUE(s["closed"].get<bool>()) << ref;
    }

    // Sent again: nothing leaves, the invoice stays as it was.
    const int before = static_cast<int>(state()["requests"].size());
    ksef::sendBatch(*db, *cl, {id});
    EXPECT_EQ(static_cast<int>(state()["requests"].size()), before);
    EXPECT_EQ(acceptedByKsef("FV 1/12/2026").size(), 1u);
}

TEST_F(KsefSending, OfflineModeAndRefusalFollowTheIssueDate) {
    struct Case {
        int days;
        ksef::SendState state;
        bool offline;
        const char* words;
    } cases[] = {
        {-3, ksef::SendState::Accepted, true, ""},
        {0, ksef::SendState::Accepted, false, ""},
        {2, ksef::SendState::Rejected, false, "nie może być późniejsza"},
    };
    auto cl = client();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        const std::string number = "FV " + std::to_string(++n) + "/D/2026";
        const int id = storeInvoice(number, dayFromToday(c.days));
        ksef::sendBatch(*db, *cl, {id});
        const ksef::SendRecord rec = ksef::sendRecord(*db, id);
        EXPECT_EQ(rec.state, c.state) << rec.description;
        EXPECT_EQ(rec.offline, c.offline);
        EXPECT_NE(rec.description.find(c.words), std::string::npos) << rec.description;
        const auto held = acceptedByKsef(number);
        ASSERT_EQ(held.size(), c.state == ksef::SendState::Accepted ? 1u : 0u);
        if (!held.empty()) {
            EXPECT_EQ(held[0]["offlineMode"].get<bool>(), c.offline);
            EXPECT_EQ(ksef::elementText(rec.upo, "TrybWysylki"), c.offline ? "Offline" : "Online");
        }
    }
}

TEST_F(KsefSending, ADuplicateResolvesToTheNumberKsefHolds) {
    const int id = storeInvoice("FV 5/12/2026", dayFromToday(0));
    auto cl = client();
    ksef::sendBatch(*db, *cl, {id});
    const std::string number = ksef::sendRecord(*db, id).ksefNumber;
    ASSERT_FALSE(number.empty());

    // The trace is gone (a copy of the file from before the send): sent again, KSeF answers
    // "Duplikat faktury" and the invoice takes the number KSeF holds, with its UPO.
    db->exec("DELETE FROM ksef_wysylka; UPDATE ksef_faktura SET numer = ''");
    const ksef::BatchResult r = ksef::sendBatch(*db, *cl, {id});
    EXPECT_EQ(r.accepted, 1);
    EXPECT_TRUE(r.problems.empty());
    const ksef::SendRecord again = ksef::sendRecord(*db, id);
    EXPECT_EQ(again.state, ksef::SendState::Accepted);
    EXPECT_EQ(again.ksefNumber, number);
    EXPECT_EQ(ksefRecord(*db, id).numer, number);
    EXPECT_EQ(ksef::elementText(again.upo, "NumerKSeFDokumentu"), number);
    EXPECT_EQ(acceptedByKsef("FV 5/12/2026").size(), 1u);

    // Another invoice under the same number is not taken for it: KSeF holds other bytes.
    const int other = storeInvoice("FV 5/12/2026", dayFromToday(-1));
    ksef::sendBatch(*db, *cl, {other});
    const ksef::SendRecord clash = ksef::sendRecord(*db, other);
    EXPECT_EQ(clash.state, ksef::SendState::Rejected);
    EXPECT_NE(clash.description.find("w innej treści"), std::string::npos) << clash.description;
    EXPECT_EQ(ksefRecord(*db, other).numer, "");
}

TEST_F(KsefSending, WhatWasOnItsWayIsAskedAboutNotSentAgain) {
    // The three moments a send can be cut: before the request left, after it arrived but
    // before its reference was written, and after the reference was written.
    struct Case {
        const char* name;
        bool arrived;
        bool referenceKept;
    } cases[] = {
        {"cut before the request left", false, false},
        {"cut before the reference was written", true, false},
        {"cut after the reference was written", true, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string number = "FV " + std::to_string(++n) + "/R/2026";
        const int id = storeInvoice(number, dayFromToday(0));
        const std::string xml = ksefRecord(*db, id).plik;
        auto cl = client();
        ASSERT_FALSE(cl->openSession());
        std::string reference;
        if (c.arrived) {
            ASSERT_FALSE(cl->sendInvoice(xml, false, &reference));
        }
        db->run("INSERT INTO ksef_wysylka (fakturaid, stan, sesja, referencja, skrot)"
                " VALUES (?1, 'w toku', ?2, ?3, ?4)",
                {id, cl->sessionReference(), c.referenceKept ? reference : std::string(),
                 ksef::sha256Base64(xml)});
        // The next start: a new client, the same file.
        auto next = client();
        ksef::sendBatch(*db, *next, {id});
        const ksef::SendRecord rec = ksef::sendRecord(*db, id);
        EXPECT_EQ(rec.state, ksef::SendState::Accepted) << rec.description;
        const auto held = acceptedByKsef(number);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_EQ(held[0]["ksefNumber"], rec.ksefNumber);
        // Asked about in the sesja it went in, or sent in a new one when it never arrived.
        EXPECT_EQ(held[0]["session"] == cl->sessionReference(), c.arrived);
    }
}

TEST_F(KsefSending, WhatKsefAcceptedIsTheKeptFileEvenIfTheInvoiceWasWrittenAnewMeanwhile) {
    const int id = storeInvoice("FV 7/R/2026", dayFromToday(0));
    const std::string sent = ksefRecord(*db, id).plik;
    auto cl = client();
    ASSERT_FALSE(cl->openSession());
    std::string reference;
    ASSERT_FALSE(cl->sendInvoice(sent, false, &reference));
    db->run("INSERT INTO ksef_wysylka (fakturaid, stan, sesja, referencja, skrot, plik)"
            " VALUES (?1, 'w toku', ?2, ?3, ?4, ?5)",
            {id, cl->sessionReference(), reference, ksef::sha256Base64(sent), sent});
    // Cut off, then the file written again (a minute later, so other bytes).
    std::string other = sent;
    other.replace(other.find("<P_2>"), 5, "<P_2> ");
    ASSERT_EQ(ksefKeepFile(*db, id, other), SQLITE_OK);

    ksef::resumePending(*db, *client());
    const ksef::SendRecord rec = ksef::sendRecord(*db, id);
    EXPECT_EQ(rec.state, ksef::SendState::Accepted) << rec.description;
    const KsefRecord kept = ksefRecord(*db, id);
    EXPECT_EQ(kept.plik, sent);
    EXPECT_EQ(kept.skrot, sha256Base64url(sent));
    EXPECT_EQ(kept.numer, rec.ksefNumber);
    // The copy that travelled with the trace is not kept twice.
    EXPECT_EQ(one("SELECT plik FROM ksef_wysylka"), "");
}

TEST_F(KsefSending, ABatchGoesInOneSesjaWithProgressAndStopsAfterTheInvoiceBeingSent) {
    std::vector<int> ids;
    for (int i = 1; i <= 5; ++i) {
        ids.push_back(storeInvoice("FV " + std::to_string(i) + "/B/2026", dayFromToday(0)));
    }
    auto cl = client();
    std::atomic<bool> cancel{false};
    std::vector<ksef::BatchProgress> seen;
    ksef::SendOptions o;
    o.cancel = &cancel;
    o.progress = [&](const ksef::BatchProgress& p) {
        seen.push_back(p);
        // "Anuluj" pressed while the second invoice is on its way.
        if (p.invoiceId == ids[1] && p.state == ksef::SendState::InProgress) {
            cancel = true;
        }
    };
    const ksef::BatchResult r = ksef::sendBatch(*db, *cl, ids, o);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.accepted, 2);
    EXPECT_EQ(ksef::sendRecord(*db, ids[0]).state, ksef::SendState::Accepted);
    EXPECT_EQ(ksef::sendRecord(*db, ids[1]).state, ksef::SendState::Accepted);
    for (std::size_t i = 2; i < ids.size(); ++i) {
        EXPECT_EQ(ksef::sendRecord(*db, ids[i]).state, ksef::SendState::ToSend);
    }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().total, 5);

    // "Wyślij wszystkie do wysłania": the rest in one more sesja.
    cancel = false;
    o.progress = {};
    const ksef::BatchResult rest = ksef::sendBatch(*db, *cl, ids, o);
    EXPECT_EQ(rest.accepted, 3);
    std::set<std::string> sessions;
    const json end = state();
    for (const auto& i : end["invoices"]) {
        sessions.insert(i["session"].get<std::string>());
    }
    EXPECT_EQ(sessions.size(), 2u);
    EXPECT_EQ(state()["invoices"].size(), 5u);
}

TEST_F(KsefSending, ARefusedInvoiceGoesAgainOnceMendedAndKeepsOnlyTheLastAnswer) {
    const int id = storeInvoice("FV 3/12/2026", dayFromToday(0));
    auto cl = client();
    script(json::array({{{"when", "PROCESS invoice"},
                         {"kind", "refuse"},
                         {"reason", "Nieprawidłowy NIP nabywcy."}}}));
    ksef::sendBatch(*db, *cl, {id});
    ksef::SendRecord rec = ksef::sendRecord(*db, id);
    ASSERT_EQ(rec.state, ksef::SendState::Rejected);
    EXPECT_EQ(rec.code, 450);
    EXPECT_NE(rec.description.find("Nieprawidłowy NIP nabywcy."), std::string::npos);
    EXPECT_EQ(ksefRecord(*db, id).numer, "");

    ksef::sendBatch(*db, *cl, {id});
    rec = ksef::sendRecord(*db, id);
    EXPECT_EQ(rec.state, ksef::SendState::Accepted);
    EXPECT_EQ(rec.code, 200);
    EXPECT_EQ(rec.description, "");
    EXPECT_EQ(acceptedByKsef("FV 3/12/2026").size(), 1u);
}

TEST_F(KsefSending, TheTokenNeverReachesTheDatabaseFile) {
    const int id = storeInvoice("FV 9/12/2026", dayFromToday(0));
    auto cl = client();
    ksef::sendBatch(*db, *cl, {id});
    ASSERT_EQ(ksef::sendRecord(*db, id).state, ksef::SendState::Accepted);
    const std::string token = StandIn::token();
    for (const std::string& f : {dbPath, dbPath + "-wal"}) {
        std::ifstream in(f, std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        const std::string bytes = read.str();
        EXPECT_EQ(bytes.find(token), std::string::npos) << f;
        // Nor its secret part alone.
        EXPECT_EQ(bytes.find(token.substr(token.rfind('|') + 1)), std::string::npos) << f;
    }
}

} // namespace
