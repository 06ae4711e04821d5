// The client against the stand-in of KSeF: authentication with the token, the keys, TLS, and
// every fault the network or KSeF can throw at a send, each ridden out or reported with
// KSeF's own code and words. Every request is checked by the stand-in against open-api.json.

#include <gtest/gtest.h>

#include "data/database.h"
#include "ksef/crypto.h"
#include "ksef_fixture.h"

namespace {

using kwitotest::KsefTest;
using kwitotest::StandIn;
using nlohmann::json;

using KsefClient = KsefTest;

// One client with the right token and company has to succeed, then two are each wrong in one way.
// The added "x" spoils the token alone and must give 450. The second case keeps the token but
// names another company, and must give 415.
TEST_F(KsefClient, TheTokenAuthenticatesAndAWrongOneIsRefusedWithKsefsCode) {
    ksef::Client good(config());
    const ksef::Failure ok = good.authenticate(StandIn::token());
    EXPECT_FALSE(ok) << ok.message;
    EXPECT_TRUE(good.authenticated());
    // The status was asked until KSeF said it was done, with a wait between.
    EXPECT_FALSE(waits.empty());

    struct Case {
        const char* name;
        std::string token;
        std::string nip;
        int code;
        const char* words;
    } cases[] = {
        {"another token", std::string(StandIn::token()) + "x", StandIn::nip(), 450,
         "Nieprawidłowy token"},
        {"another company", StandIn::token(), "5260001246", 415, "Brak przypisanych uprawnień"},
    };
    for (const Case& c : cases) {
        // Each case gets its own client, so the success of the first one cannot show in
        // authenticated().
        ksef::ClientConfig cfg = config();
        cfg.nip = c.nip;
        ksef::Client bad(cfg);
        const ksef::Failure f = bad.authenticate(c.token);
        EXPECT_EQ(f.code, c.code) << c.name;
        EXPECT_NE(f.message.find(c.words), std::string::npos) << c.name << ": " << f.message;
        // The number has to stand in the message as well as in the code field, for example "kod
        // 450", because the message is what the user gets to read.
        EXPECT_NE(f.message.find("kod " + std::to_string(c.code)), std::string::npos) << c.name;
        EXPECT_FALSE(bad.authenticated()) << c.name;
    }
}

// Four configurations are tried: no CA file, an address without TLS, a CA file that does not
// exist, and the right one. The first goes through fetchPublicKeys to see the Failure itself. The
// others go through checkConnection, which returns one text for success and failure alike, so they
// are told apart by its words.
TEST_F(KsefClient, TheServerIsVerifiedAgainstTheChosenCaOnly) {
    // Without the stand-in's CA (the system's store) the connection is refused, and so it is
    // for an environment of the Ministry given the address of another server.
    ksef::ClientConfig c = config();
    c.caFile.clear();
    // An empty list leaves no waits between attempts, so the refused connection comes back at
    // once.
    c.retryWaitsMs = {};
    ksef::Client noCa(c);
    const ksef::Failure f = noCa.fetchPublicKeys();
    EXPECT_TRUE(f.transient);
    // Zero stands for no HTTP answer at all: the handshake fails before any status can be sent.
    // The failure still counts as transient, like other lost connections.
    EXPECT_EQ(f.httpStatus, 0);
    EXPECT_NE(f.message.find("Brak połączenia z KSeF"), std::string::npos) << f.message;

    // An address that is not HTTPS is refused before anything leaves.
    c = config();
    c.address = "http://127.0.0.1:1/v2";
    ksef::Client plain(c);
    EXPECT_NE(plain.checkConnection(StandIn::token()).find("https://"), std::string::npos);
    c = config();
    c.caFile = "/nie/ma/takiego/pliku.pem";
    ksef::Client noFile(c);
    EXPECT_EQ(noFile.checkConnection(StandIn::token()),
              "Nie można odczytać pliku certyfikatu CA: /nie/ma/takiego/pliku.pem.");

    ksef::Client withCa(config());
    EXPECT_EQ(withCa.checkConnection(StandIn::token()),
              "Połączenie z KSeF działa: uwierzytelniono token w kontekście NIP 7781402569 "
              "(Własny adres).");
    EXPECT_TRUE(withCa.tokenKey().present());
    EXPECT_TRUE(withCa.sessionKey().present());
    // The token and the session's symmetric key are encrypted for different certificates. Were the
    // two mixed up in the client, this would show it.
    EXPECT_NE(withCa.tokenKey().certificate, withCa.sessionKey().certificate);
}

// Each body is posted straight through the transport, because the client itself would not build
// such bodies. A case passes when the answer is 400 and the listed violation contains the words of
// that case.
TEST_F(KsefClient, TheStandInRefusesABodyOffTheMinistrysDescription) {
    // The conformance check the other tests rely on is live: each of these bodies is off the
    // schema of open-api.json in one way, and gets 400 with the violation listed.
    const std::string challenge = "20261225-CR-0123456789-ABCDEF0123-45";
    const json ctx = {{"type", "Nip"}, {"value", StandIn::nip()}};
    struct Case {
        const char* name;
        std::string path;
        json body;
        const char* listed;
    } cases[] = {
        {"a required property missing",
         "/auth/ksef-token",
         {{"challenge", challenge}, {"contextIdentifier", ctx}},
         "'encryptedToken' is a required"},
        {"a property misspelt",
         "/auth/ksef-token",
         {{"challenge", challenge},
          {"contextIdentifier", ctx},
          {"encryptedToken", "AAAA"},
          {"publicKeyID", "x"}},
         "Additional properties"},
        {"not Base64 where bytes go",
         "/auth/ksef-token",
         {{"challenge", challenge}, {"contextIdentifier", ctx}, {"encryptedToken", "nie*base64"}},
         "is not a 'byte'"},
        {"a value outside its enumeration",
         "/auth/ksef-token",
         {{"challenge", challenge},
          {"contextIdentifier", {{"type", "Pesel"}, {"value", "1"}}},
          {"encryptedToken", "AAAA"}},
         "'Pesel' is not one of"},
        {"a hash of the wrong length",
         "/sessions/online/" + challenge + "/invoices",
         {{"invoiceHash", "AAAA"},
          {"invoiceSize", 1},
          {"encryptedInvoiceHash", "AAAA"},
          {"encryptedInvoiceSize", 1},
          {"encryptedInvoiceContent", "AAAA"}},
         "is too short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ksef::CurlTransport t(standin->caFile());
        ksef::HttpRequest rq;
        rq.method = "POST";
        rq.url = standin->base() + c.path;
        // The bearer token is made up, yet the expected answer is 400 and not 401. The body
        // therefore has to be judged before the token for the invoices path to pass.
        rq.headers = {"Content-Type: application/json", "Authorization: Bearer x"};
        rq.body = c.body.dump();
        const ksef::HttpResponse r = t.send(rq);
        EXPECT_EQ(r.status, 400);
        EXPECT_NE(r.body.find("21405"), std::string::npos) << r.body;
        const std::string listed = standin->violations();
        EXPECT_NE(listed.find(c.listed), std::string::npos) << listed;
        // Clears the list, so the next case cannot pass on a violation left by this one.
        standin->reset();
    }
}

// A transport that serves a list of public keys made by the test.
class KeyList : public ksef::HttpTransport {
public:
    // The body is fixed at construction and returned for every request with status 200, whatever
    // the address or method. That is enough for fetchPublicKeys, the one call made through it
    // here.
    explicit KeyList(std::string body) : body_(std::move(body)) {}
    ksef::HttpResponse send(const ksef::HttpRequest&) override {
        ksef::HttpResponse r;
        r.status = 200;
        r.body = body_;
        return r;
    }

private:
    std::string body_;
};

// First a client on the real transport collects two certificates that parse, then a made-up list
// offers them under four ids with chosen validities. The ids, not the certificates, show which
// entry was picked, since the same certificate stands under several of them.
TEST_F(KsefClient, TheKeyOfEachUseIsTheOneValidNow) {
    // The stand-in's two real certificates, listed with validities around now.
    ksef::Client real(config());
    ASSERT_FALSE(real.fetchPublicKeys());
    const std::string a = real.tokenKey().certificate;
    const std::string b = real.sessionKey().certificate;
    // The validity here is the list's own and need not agree with the dates inside the
    // certificate. This lets the test move the dates without making new certificates.
    auto entry = [](const std::string& cert, const std::string& id, const char* from,
                    const char* to, std::vector<std::string> usage) {
        return json{{"certificate", cert}, {"certificateId", "AA=="}, {"publicKeyId", id},
                    {"validFrom", from},   {"validTo", to},           {"usage", usage}};
    };
    // With the "=" added below, each id has 44 characters, the length of 32 bytes in Base64.
    const std::string id1(43, 'A'), id2(43, 'B'), id3(43, 'C'), id4(43, 'D');
    const json list = json::array({
        // Expired, and not yet valid: never taken.
        entry(b, id1 + "=", "2020-01-01T00:00:00+00:00", "2021-01-01T00:00:00+00:00",
              {"SymmetricKeyEncryption"}),
        entry(b, id2 + "=", "2099-01-01T00:00:00+00:00", "2100-01-01T00:00:00+00:00",
              {"SymmetricKeyEncryption", "KsefTokenEncryption"}),
        // Valid now: of two, the one valid since later (the rotated one).
        entry(a, id3 + "=", "2021-01-01T00:00:00Z", "2090-01-01T00:00:00Z",
              {"KsefTokenEncryption", "SymmetricKeyEncryption"}),
        entry(b, id4 + "=", "2026-01-01T00:00:00.000+01:00", "2090-01-01T00:00:00+00:00",
              {"SymmetricKeyEncryption"}),
    });
    ksef::Client picked(config(), std::make_unique<KeyList>(list.dump()));
    const ksef::Failure f = picked.fetchPublicKeys();
    ASSERT_FALSE(f) << f.message;
    // Of the entries for tokens, id2 starts in 2099, so id3 is the one left. For sessions both id3
    // and id4 are valid now, and id4 wins because 2026 is later than 2021.
    EXPECT_EQ(picked.tokenKey().publicKeyId, id3 + "=");
    EXPECT_EQ(picked.sessionKey().publicKeyId, id4 + "=");
    // Kept with its validity.
    EXPECT_GT(picked.sessionKey().validTo, std::time(nullptr));
    // Midnight at +01:00 is 23:00 UTC of the day before. The offset and the fraction of the second
    // both have to be read correctly for this to match.
    EXPECT_EQ(picked.sessionKey().validFrom, ksef::parseIsoTime("2025-12-31T23:00:00Z"));

    // Only the expired and the future entry remain. The fetch must then fail with words of its
    // own, and not fall back on a key outside its validity.
    const json none = json::array({list[0], list[1]});
    ksef::Client nothing(config(), std::make_unique<KeyList>(none.dump()));
    EXPECT_NE(nothing.fetchPublicKeys().message.find("ważnego klucza"), std::string::npos);
}

// One invoice sent through the whole path, with faults scripted on the way.
struct FaultCase {
    const char* name;
    // Each fault names the request it waits for in "when" and what happens to it in "kind".
    // "times" says how often it strikes; the cases without it expect a single strike.
    json faults;
    // The client's limit for one request. The slow cases set 600 ms against an answer delayed by 2
    // s, so the request is sure to time out, and the rest leave 10 s.
    long timeoutMs;
    ksef::SendState expected;
    std::vector<long> expectedWaits; // each must be among the waits
    const char* words;               // in the reason of a failure, or the request seen
};

TEST_F(KsefClient, EveryFaultIsRiddenOutOrReportedInKsefsWords) {
    const std::string status = "GET /sessions/{referenceNumber}/invoices/{invoiceReferenceNumber}";
    const std::string send = "POST /sessions/online/{referenceNumber}/invoices";
    const std::string open = "POST /sessions/online";
    // The counts follow from the retry waits of 1000, 4000 and 10000 ms. Two answers of 500 use up
    // the first two waits and the third attempt succeeds. Four of them meet the first attempt and
    // all three retries, so the session does not open and the invoice stays to be sent. A 401 is
    // handled apart from these: one renewal of the access token, then refusal.
    const FaultCase cases[] = {
        {"401 once: the access token is renewed",
         json::array({{{"when", open}, {"kind", "401"}}}),
         10000,
         ksef::SendState::Accepted,
         {},
         "POST /auth/token/refresh 200"},
        {"401 twice: renewed once only, then refused",
         json::array({{{"when", open}, {"kind", "401"}, {"times", 2}}}),
         10000,
         ksef::SendState::ToSend,
         {},
         "odmówił dostępu (401)"},
        {"429: waits as Retry-After says",
         json::array({{{"when", status}, {"kind", "429"}, {"retryAfter", 7}}}),
         10000,
         ksef::SendState::Accepted,
         {7000},
         ""},
        {"500 twice: retried with growing waits",
         json::array({{{"when", send}, {"kind", "500"}, {"times", 2}}}),
         10000,
         ksef::SendState::Accepted,
         {1000, 4000},
         ""},
        {"500 for good: the sesja cannot open",
         json::array({{{"when", open}, {"kind", "500"}, {"times", 4}}}),
         10000,
         ksef::SendState::ToSend,
         {1000, 4000, 10000},
         "chwilowo niedostępny"},
        {"a slow answer: timed out and asked again",
         json::array({{{"when", status}, {"kind", "slow"}, {"seconds", 2}}}),
         600,
         ksef::SendState::Accepted,
         {1000},
         ""},
        {"a slow answer to the send: sent again, the duplicate resolves to the first",
         json::array({{{"when", send}, {"kind", "slow"}, {"seconds", 2}}}),
         600,
         ksef::SendState::Accepted,
         {1000},
         "/invoices/ksef/{ksefNumber}/upo 200"},
        {"a rotated key: the current list is taken",
         json::array({{{"when", open}, {"kind", "rotate"}}}),
         10000,
         ksef::SendState::Accepted,
         {},
         "GET /security/public-key-certificates 200"},
        {"a refused invoice: KSeF's code and description",
         json::array({{{"when", "PROCESS invoice"},
                       {"kind", "refuse"},
                       {"reason", "Nieprawidłowa stawka podatku."}}}),
         10000,
         ksef::SendState::Rejected,
         {},
         "(kod 450): Błąd weryfikacji semantyki dokumentu faktury Nieprawidłowa stawka"},
    };
    int n = 0;
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The numbers run FV 1/12/2026, FV 2/12/2026 and so on. A number of its own for each case
        // lets acceptedByKsef count the copies of this invoice alone.
        const std::string number = "FV " + std::to_string(++n) + "/12/2026";
        const int id = storeInvoice(number, dayFromToday(0));
        ksef::ClientConfig cfg = config();
        cfg.timeoutMs = c.timeoutMs;
        auto cl = client(cfg);
        waits.clear();
        // The order matters: reset clears the faults, so the script has to come after it. Both the
        // waits and the requests are emptied first, so that what is checked below comes from this
        // send.
        standin->reset();
        script(c.faults);
        const ksef::BatchResult r = ksef::sendBatch(*db, *cl, {id});
        const ksef::SendRecord rec = ksef::sendRecord(*db, id);
        EXPECT_EQ(rec.state, c.expected) << ksef::stateText(rec.state);
        // Only presence is checked, because the waits between status questions land in the same
        // list.
        for (const long w : c.expectedWaits) {
            EXPECT_NE(std::find(waits.begin(), waits.end(), w), waits.end()) << w;
        }
        // The expected words may stand in the batch's failure, in the record's description or
        // among the requests seen, so all three are joined and searched as one text.
        const std::string said = r.failure.message + rec.description + state()["requests"].dump();
        EXPECT_NE(said.find(c.words), std::string::npos) << said;
        // Accepted once, with a valid number, or not at all.
        const auto held = acceptedByKsef(number);
        // This has to be an assertion that stops the test, since held[0] is read below.
        ASSERT_EQ(held.size(), c.expected == ksef::SendState::Accepted ? 1u : 0u)
            << state()["invoices"].dump();
        if (c.expected == ksef::SendState::Accepted) {
            EXPECT_TRUE(ksefNumberCrcValid(rec.ksefNumber)) << rec.ksefNumber;
            EXPECT_EQ(held[0]["ksefNumber"], rec.ksefNumber);
        }
        // A fault leaves the list once it has struck as often as asked. One left over means the
        // send never reached that request, and the case would have proved nothing.
        EXPECT_TRUE(state()["faults"].empty()) << "the fault was not met";
    }
}

} // namespace
