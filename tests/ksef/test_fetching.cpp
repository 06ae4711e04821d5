// Purchase invoices fetched from the stand-in of KSeF, which serves the Ministry's samples with
// the company as the buyer: the first fetch and the incremental one from the kept mark, the
// high-water mark, paging, cancelling, files that do not parse or validate, a hash that does
// not match, and a fetching process killed at random moments.

#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "children/run_child.h"
#include "data/database.h"
#include "data/lifecycle.h"
#include "data/purchase.h"
#include "ksef/crypto.h"
#include "ksef/fetching.h"
#include "ksef/secret.h"
#include "ksef_fixture.h"

namespace {

using kwitotest::KsefTest;
using kwitotest::StandIn;
using nlohmann::json;

#ifdef KWITO_SANITIZER_BUILD
constexpr int kKills = 4; // instrumented, each start is slow
#else
constexpr int kKills = 16;
#endif

// gmtime_r gives UTC, so the offset can be written as a constant. The result has the same form as
// the times parseIsoTime reads.
std::string isoOf(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S+00:00", &tm);
    return buf;
}

// Binary mode keeps every byte, which matters where files are compared by hash. A file that cannot
// be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string sample(int n) {
    return readFile(std::string(KWITO_KSEF_SCHEMA_DIR) + "/przyklady/FA_3_Przykład_" +
                    std::to_string(n) + ".xml");
}

// The schema is loaded on first use and then shared by the tests of this process.
const ksef::Fa3Schema& schema() {
    static const ksef::Fa3Schema s(KWITO_KSEF_SCHEMA_DIR);
    return s;
}

class Purchases : public KsefTest {
protected:
    json purchases(const json& rq) { return json::parse(standin->control("purchases", rq.dump())); }

    // The options are taken by value, so filling in the validator does not touch the caller's
    // copy. A test may set a validator of its own; otherwise the real schema is used, which
    // returns an empty text for a valid file.
    ksef::FetchResult fetch(ksef::FetchOptions options = {}) {
        if (!options.validate) {
            options.validate = [](const std::string& xml) { return schema().check(xml); };
        }
        auto c = client();
        return ksef::fetchPurchases(*db, *c, options);
    }

    int rows() { return std::stoi(one("SELECT COUNT(*) FROM zakup")); }
};

// The file's own values of every sample: its number, kind, the sums of P_13 and P_14, P_15,
// the currency and the first due date.
struct SampleValues {
    // Amounts are held and compared as text, so the two decimals and the sign are part of what is
    // expected. A null seller means the name is not checked for that sample.
    int sample;
    const char* number;
    const char* kind;
    const char* net;
    const char* vat;
    const char* gross;
    const char* currency;
    const char* due;
    const char* seller;
};

const SampleValues kSamples[] = {
    {1, "FV2026/02/150", "VAT", "1667.61", "383.38", "2051.00", "PLN", "", "ABC AGD sp. z o. o."},
    {2, "FK2026/03/200", "KOR", "-162.60", "-37.40", "-200.00", "PLN", "", "ABC AGD sp. z o. o."},
    {3, "FK2026/03/200", "KOR", "-162.60", "-37.40", "-200.00", "PLN", "", "ABC AGD sp. z o. o."},
    {4, "FV2026/02/150", "VAT", "52260.10", "12019.82", "64279.92", "PLN", "2026-03-15",
     "ABC AGD sp. z o. o."},
    {5, "FK2026/04/23", "KOR", "", "", "0.00", "PLN", "", "ABC AGD sp. z o. o."},
    {6, "FK2026/07/243", "KOR", "-40650.41", "-9349.59", "-50000.00", "PLN", "",
     "ABC AGD sp. z o. o."},
    {7, "FK2026/07/243", "KOR", "-40650.41", "-9349.59", "-50000.00", "PLN", "",
     "ABC AGD sp. z o. o."},
    {8, "FM2026/02/150", "VAT", "15000.00", "", "15000.00", "PLN", "", nullptr},
    {9, "FV2026/02/150", "VAT", "2300.00", "460.00", "2760.00", "PLN", "2026-03-15",
     "ABC Leasing S.A."},
    {10, "FZ2026/02/150", "ZAL", "16260.16", "3739.84", "20000.00", "PLN", "", nullptr},
    {11, "FK2026/03/5", "KOR_ZAL", "2221.34", "-2221.34", "0.00", "PLN", "", nullptr},
    {12, "FK2026/03/7", "KOR_ZAL", "9240.75", "759.25", "10000.00", "PLN", "", nullptr},
    {13, "FK2026/03/7", "KOR_ZAL", "", "", "0.00", "PLN", "", nullptr},
    {14, "FV2026/08/12", "ROZ", "284277.75", "23357.25", "307635.00", "PLN", "2026-09-15",
     "ABC Developex S.A."},
    {15, "FV2026/02/150", "UPR", "365.85", "84.15", "450.00", "PLN", "", nullptr},
    {16, "FV2026/02/150", "UPR", "", "", "450.00", "PLN", "", nullptr},
    {17, "FV2026/08/12", "ROZ", "277222.45", "22777.55", "300000.00", "PLN", "", nullptr},
    {18, "FK2026/09/1", "KOR_ROZ", "7055.30", "579.70", "7635.00", "PLN", "", nullptr},
    {19, "FM2026/02/150", "VAT", "2813.00", "187.00", "3000.00", "PLN", "", nullptr},
    {20, "FV2026/02/150", "VAT", "13560.00", "3118.80", "16678.80", "EUR", "2026-03-15", nullptr},
    {21, "FV2026/02/150", "VAT", "13560.00", "3118.80", "16678.80", "EUR", "2026-03-15", nullptr},
    {22, "FV2026/02/150", "VAT", "4000.00", "", "4000.00", "EUR", "", nullptr},
    {23, "FV2026/02/150", "VAT", "8000.00", "", "8000.00", "USD", "", nullptr},
    {24, "FV2026/02/150", "VAT", "43.60", "10.03", "53.63", "PLN", "2026-03-15",
     "Elektrownia S.A."},
    {25, "FV2026/02/150", "VAT", "43.60", "10.03", "53.63", "PLN", "2026-03-15", nullptr},
    {26, "FA/2026/02/999", "VAT", "30.00", "1.50", "31.50", "PLN", "", "ABC sp. z o. o."},
};

TEST_F(Purchases, TheFirstFetchKeepsEverySampleWithTheFilesOwnValues) {
    const json added = purchases({{"samples", 1}});
    std::map<int, std::string> numbers; // sample -> KSeF number
    for (const json& a : added["purchases"]) {
        const std::string file = a["file"];
        numbers[std::stoi(file.substr(file.rfind('_') + 1))] = a["ksefNumber"];
    }
    ASSERT_EQ(numbers.size(), std::size(kSamples));

    const ksef::FetchResult r = fetch();
    EXPECT_FALSE(r.failure) << r.failure.message;
    EXPECT_EQ(r.kept, static_cast<int>(std::size(kSamples)));
    EXPECT_EQ(r.faulty, 0);
    for (const SampleValues& s : kSamples) {
        SCOPED_TRACE("sample " + std::to_string(s.sample));
        const PurchaseRecord p = purchaseByNumber(*db, numbers[s.sample]);
        // An id of -1 means the invoice is not in the database, and the remaining comparisons
        // would say nothing.
        ASSERT_NE(p.id, -1);
        EXPECT_EQ(p.failure, "");
        EXPECT_EQ(p.number, s.number);
        EXPECT_EQ(p.kind, s.kind);
        EXPECT_EQ(p.net, s.net);
        EXPECT_EQ(p.vat, s.vat);
        EXPECT_EQ(p.gross, s.gross);
        EXPECT_EQ(p.currency, s.currency);
        EXPECT_EQ(p.dueDate, s.due);
        EXPECT_EQ(p.sellerNip, "9999999999");
        if (s.seller != nullptr) {
            EXPECT_EQ(p.sellerName, s.seller);
        }
        // The file is kept as KSeF gave it: its hash is what KSeF stated, and the buyer in it
        // is the company.
        EXPECT_EQ(ksef::sha256Base64(p.file), p.hash);
        EXPECT_EQ(ksef::readPurchaseFields(p.file).buyerNip, StandIn::nip());
        EXPECT_EQ(schema().check(p.file), "");
    }

    // Three months back from now, in adjoining windows, by permanent storage up to the HWM.
    const json queries = purchases(json::object())["queries"];
    // Three months do not fit into one query, so the fetch has to split them into windows.
    ASSERT_GE(queries.size(), 3u);
    std::time_t now = std::time(nullptr);
    std::tm back{};
    gmtime_r(&now, &back);
    // The month may go below zero, and timegm puts it right: January is 0, and 0 - 3 becomes
    // October of the year before. The tolerance of 120 s below covers the time the fetch itself
    // took.
    back.tm_mon -= 3;
    const std::time_t from = ksef::parseIsoTime(queries[0]["from"]);
    EXPECT_LE(std::abs(static_cast<long>(from - timegm(&back))), 120L);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(queries[i]["dateType"], "PermanentStorage");
        EXPECT_EQ(queries[i]["restrictToPermanentStorageHwmDate"], true);
        if (i > 0) {
            // A gap between two windows would lose the invoices stored in it.
            EXPECT_EQ(queries[i]["from"], queries[i - 1]["to"]) << "windows must adjoin";
        }
    }
    // The last window is left open at its end, so that what is stored while the fetch runs is not
    // cut off by a time fixed beforehand.
    EXPECT_FALSE(queries.back().contains("to"));
    EXPECT_NE(ksef::purchaseMark(*db), "");
}

// Three fetches in a row: all the samples, then one invoice added since, then nothing new. The
// mark kept in the database is what carries over from one to the next.
TEST_F(Purchases, TheNextFetchStartsAtTheMarkAndKeepsOnlyWhatIsNew) {
    purchases({{"samples", 1}});
    ASSERT_EQ(fetch().kept, static_cast<int>(std::size(kSamples)));
    const std::string mark = ksef::purchaseMark(*db);
    const std::size_t before = purchases(json::object())["queries"].size();

    const json added = purchases({{"add", {{{"xml", sample(26)}, {"asPurchase", true}}}}});
    const ksef::FetchResult second = fetch();
    EXPECT_FALSE(second.failure) << second.failure.message;
    EXPECT_EQ(second.kept, 1);
    const json queries = purchases(json::object())["queries"];
    // One more query is enough, because the time since the mark is short and fits one window.
    ASSERT_EQ(queries.size(), before + 1);
    EXPECT_EQ(queries.back()["from"], mark);
    EXPECT_FALSE(queries.back().contains("to"));
    EXPECT_NE(purchaseByNumber(*db, added["purchases"][0]["ksefNumber"]).id, -1);

    // Nothing new: nothing kept, nothing twice.
    const ksef::FetchResult third = fetch();
    EXPECT_EQ(third.kept, 0);
    EXPECT_EQ(rows(), static_cast<int>(std::size(kSamples)) + 1);
}

// The high-water mark (HWM) is set an hour behind, while the samples are stored now and so lie
// past it. The first fetch must leave them alone, and once the lag is gone the second must find
// all of them.
TEST_F(Purchases, WhatLiesPastTheHighWaterMarkWaitsForTheNextFetch) {
    purchases({{"samples", 1}, {"hwmLagSeconds", 3600}});
    const ksef::FetchResult early = fetch();
    EXPECT_FALSE(early.failure) << early.failure.message;
    EXPECT_EQ(early.kept, 0);
    // The mark stops at the HWM, before the invoices not yet final.
    const std::string mark = ksef::purchaseMark(*db);
    // The lag of 3600 s puts the mark about an hour back. Comparing with 3000 s leaves ten minutes
    // to spare for a slow run. A mark at the present time would make the next fetch pass the
    // samples by.
    EXPECT_LT(ksef::parseIsoTime(mark), std::time(nullptr) - 3000);

    purchases({{"hwmLagSeconds", 0}});
    EXPECT_EQ(fetch().kept, static_cast<int>(std::size(kSamples)));
}

// The first fetch starts about three months back, and an HWM 70 days back falls some 20 days after
// that, inside the first window. Asking for further windows would be useless, so one query is
// expected.
TEST_F(Purchases, AnHwmFarBackStopsTheWindowsThereAndTheNextFetchGoesOnFromIt) {
    purchases({{"samples", 1}, {"hwmLagSeconds", 70 * 86400}});
    const ksef::FetchResult early = fetch();
    EXPECT_FALSE(early.failure) << early.failure.message;
    EXPECT_EQ(early.kept, 0);
    const json queries = purchases(json::object())["queries"];
    EXPECT_EQ(queries.size(), 1u) << "no window past the HWM";
    const std::string mark = ksef::purchaseMark(*db);
    // The mark has to be the HWM itself, give or take the time the test needs.
    EXPECT_LE(
        std::abs(static_cast<long>(ksef::parseIsoTime(mark) - (std::time(nullptr) - 70 * 86400))),
        120L);

    purchases({{"hwmLagSeconds", 0}});
    EXPECT_EQ(fetch().kept, static_cast<int>(std::size(kSamples)));
    const json later = purchases(json::object())["queries"];
    ASSERT_GT(later.size(), queries.size());
    // The list holds the queries of both fetches, so the index queries.size() is the first one of
    // the second fetch. The assertion above makes sure that it exists.
    EXPECT_EQ(later[queries.size()]["from"], mark);
}

// Shows that the mark moves along with the invoices stored. If it ran ahead of a failed store, the
// next fetch would begin past the refused invoice and never bring it.
TEST_F(Purchases, ARefusedStoreStopsTheFetchWithTheReasonAndTheMarkBeforeIt) {
    const json added = purchases({{"samples", 1}});
    const std::string refused = added["purchases"][10]["ksefNumber"];
    // The trigger makes SQLite refuse the insert of this one invoice with the words of a full
    // disk. It is the eleventh of the list, index 10, so ten are stored before it.
    sql("CREATE TRIGGER full_disk BEFORE INSERT ON zakup WHEN NEW.numer_ksef = '" + refused +
        "' BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;");
    const ksef::FetchResult r = fetch();
    EXPECT_NE(r.failure.message.find("Nie udało się zapisać faktury zakupu " + refused),
              std::string::npos)
        << r.failure.message;
    EXPECT_EQ(r.kept, 10);
    EXPECT_EQ(rows(), 10);
    // The mark stands at the last invoice kept, not past the refused one.
    EXPECT_EQ(ksef::purchaseMark(*db),
              purchaseByNumber(*db, added["purchases"][9]["ksefNumber"]).stored);

    sql("DROP TRIGGER full_disk;");
    const ksef::FetchResult rest = fetch();
    EXPECT_FALSE(rest.failure) << rest.failure.message;
    // The ten kept earlier and the 16 that were left make 26 again, so nothing was stored a second
    // time.
    EXPECT_EQ(rows(), static_cast<int>(std::size(kSamples)));
    EXPECT_NE(purchaseByNumber(*db, refused).id, -1);
}

// A file the program cannot use is still the company's invoice, so it is kept and counted both as
// kept and as faulty. The fetch as a whole does not fail because of it.
TEST_F(Purchases, AFileThatDoesNotParseOrValidateIsKeptWithItsReason) {
    std::string wrongCurrency = sample(1);
    // The text replaced is 14 characters long, 11 for the tag and 3 for the currency. The XML
    // stays well formed, and only the check against the schema can find the fault.
    wrongCurrency.replace(wrongCurrency.find("<KodWaluty>PLN"), 14, "<KodWaluty>ZZZ");
    const struct {
        const char* what;
        std::string xml;
        bool asPurchase;
        const char* reason;
    } cases[] = {
        {"broken XML", "<?xml version=\"1.0\"?><Faktura><Fa>", false,
         "plik nie jest poprawnym dokumentem XML"},
        {"another document", "<?xml version=\"1.0\"?><Faktura><P_2>1</P_2></Faktura>", false,
         "plik nie jest fakturą w strukturze FA(3)"},
        {"against the schema", wrongCurrency, true, "plik niezgodny ze schematem FA(3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(standin->reset(), "");
        // The mark is left in place, so each case fetches from where the one before it ended.
        db->run("DELETE FROM zakup");
        const json added = purchases({{"add", {{{"xml", c.xml}, {"asPurchase", c.asPurchase}}}}});
        const std::string number = added["purchases"][0]["ksefNumber"];
        const ksef::FetchResult r = fetch();
        EXPECT_FALSE(r.failure) << r.failure.message;
        EXPECT_EQ(r.kept, 1);
        EXPECT_EQ(r.faulty, 1);
        const std::vector<PurchaseRecord> listed = listPurchases(*db);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0].ksefNumber, number);
        // rfind with position 0 tests how the text begins. The reason may go on with details,
        // which are not fixed here.
        EXPECT_EQ(listed[0].failure.rfind(c.reason, 0), 0u) << listed[0].failure;
        EXPECT_FALSE(listed[0].number.empty()) << "listed by what KSeF states of it";
        const PurchaseRecord kept = purchaseByNumber(*db, number);
        EXPECT_EQ(ksef::sha256Base64(kept.file), kept.hash) << "kept byte for byte";
        if (!c.asPurchase) {
            EXPECT_EQ(kept.file, c.xml);
        }
    }
}

// One altered download is put right by the second, so the invoice ends up without a reason. Two
// altered downloads use up both attempts, and the last file is then kept with a reason that names
// SHA-256.
TEST_F(Purchases, AFileWhoseHashDoesNotMatchIsFetchedAgainAndKeptWithTheReasonIfItStays) {
    const struct {
        int altered; // downloads that come back altered
        bool faulty;
    } cases[] = {{1, false}, {2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.altered);
        ASSERT_EQ(standin->reset(), "");
        db->run("DELETE FROM zakup");
        const std::string number = purchases(
            {{"add", {{{"xml", sample(1)}, {"asPurchase", true}}}}})["purchases"][0]["ksefNumber"];
        purchases({{"corrupt", {{"ksefNumber", number}, {"times", c.altered}}}});
        // Kept is 1 in both cases: a hash that does not match does not make the fetch drop the
        // invoice.
        EXPECT_EQ(fetch().kept, 1);
        const PurchaseRecord p = purchaseByNumber(*db, number);
        if (c.faulty) {
            EXPECT_NE(p.failure.find("SHA-256"), std::string::npos) << p.failure;
            EXPECT_NE(ksef::sha256Base64(p.file), p.hash);
        } else {
            EXPECT_EQ(p.failure, "");
            EXPECT_EQ(ksef::sha256Base64(p.file), p.hash);
        }
    }
}

// A range chosen by hand may lie anywhere, so it must not move the mark of the regular fetch. If
// it did, the invoices between the old mark and the range could be missed.
TEST_F(Purchases, AChosenRangeFetchedTwiceKeepsEachInvoiceOnceAndLeavesTheMark) {
    purchases({{"samples", 1}});
    ksef::FetchOptions range;
    range.from = isoOf(std::time(nullptr) - 3600);
    // Pages of 10 split the 26 invoices into 10, 10 and 6, so paging is tested as well.
    range.pageSize = 10;
    EXPECT_EQ(fetch(range).kept, static_cast<int>(std::size(kSamples)));
    const ksef::FetchResult again = fetch(range);
    EXPECT_EQ(again.kept, 0);
    // Invoices already held are counted as skipped, which tells them apart from a range with
    // nothing in it.
    EXPECT_EQ(again.skipped, static_cast<int>(std::size(kSamples)));
    EXPECT_EQ(rows(), static_cast<int>(std::size(kSamples)));
    EXPECT_EQ(ksef::purchaseMark(*db), "");
}

// Two sets of samples make 52 invoices. The first fetch is stopped after 15, in the middle of the
// second page of ten, and the next one has to bring the other 37.
TEST_F(Purchases, ACancelledFetchGoesOnWhereItStoppedWithNothingLostOrTwice) {
    purchases({{"samples", 2}});
    const int all = 2 * static_cast<int>(std::size(kSamples));
    std::atomic<bool> cancel{false};
    std::vector<ksef::FetchProgress> seen;
    ksef::FetchOptions o;
    o.pageSize = 10;
    o.cancel = &cancel;
    o.progress = [&](const ksef::FetchProgress& p) {
        seen.push_back(p);
        // The flag is set from inside the progress report, so the fetch has to notice it before it
        // stores the sixteenth invoice.
        if (p.done == 15) {
            cancel = true;
        }
    };
    const ksef::FetchResult first = fetch(o);
    EXPECT_TRUE(first.cancelled);
    // Being cancelled is reported by its own flag and is not a failure.
    EXPECT_FALSE(first.failure) << first.failure.message;
    EXPECT_EQ(first.kept, 15);
    EXPECT_EQ(rows(), 15);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().message, "Przerwano pobieranie.");
    // What the user sees must not run backwards, nor show more done than there is in total.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i].done, seen[i - 1].done);
        EXPECT_LE(seen[i].done, seen[i].total);
    }

    cancel = false;
    const ksef::FetchResult rest = fetch();
    EXPECT_FALSE(rest.failure) << rest.failure.message;
    EXPECT_EQ(rest.kept, all - 15);
    EXPECT_EQ(rows(), all);
}

// A date marks the invoice as paid, and an empty date takes both the mark and the date away again.
TEST_F(Purchases, PaidWithADateAndBackToUnpaid) {
    const std::string number = purchases(
        {{"add", {{{"xml", sample(4)}, {"asPurchase", true}}}}})["purchases"][0]["ksefNumber"];
    ASSERT_EQ(fetch().kept, 1);
    EXPECT_FALSE(purchaseByNumber(*db, number).paid);
    ASSERT_EQ(setPurchasePaid(*db, number, "2026-03-14"), SQLITE_OK);
    PurchaseRecord p = purchaseByNumber(*db, number);
    EXPECT_TRUE(p.paid);
    EXPECT_EQ(p.paidOn, "2026-03-14");
    ASSERT_EQ(setPurchasePaid(*db, number, ""), SQLITE_OK);
    p = purchaseByNumber(*db, number);
    EXPECT_FALSE(p.paid);
    EXPECT_EQ(p.paidOn, "");
    std::string err;
    // A number that is not in the database must be reported, as an UPDATE that matches no row is
    // no error to SQLite.
    EXPECT_EQ(setPurchasePaid(*db, "9999999999-20260101-000000000000-00", "2026-03-14", &err),
              SQLITE_NOTFOUND);
    EXPECT_NE(err, "");
}

TEST_F(Purchases, AFetchKilledAnywhereAndStartedAgainLosesNothingAndKeepsNothingTwice) {
    std::string error;
    ksef::TokenStore store(dir.path(), false);
    // The child takes the token from this folder, so it has to be saved before the first run.
    ASSERT_TRUE(store.save(StandIn::nip(), StandIn::token(), &error)) << error;
    // Three sets of the 26 samples make 78 invoices, enough for a kill to fall among them.
    const json added = purchases({{"samples", 3}});
    std::set<std::string> numbers;
    for (const json& a : added["purchases"]) {
        numbers.insert(a["ksefNumber"].get<std::string>());
    }
    db.reset(); // the child is the only writer while it runs

    auto restart = [&] {
        OpenedDatabase reopened = openDatabase(dbPath);
        // ASSERT_TRUE cannot be used here, because it returns without a value and this lambda
        // returns the database.
        EXPECT_TRUE(reopened.db) << reopened.error;
        return std::move(reopened.db);
    };
    // A whole fetch, unkilled, sets the steps the kills fall among; then the file starts
    // empty again, and again whenever a fetch got to its end.
    const kwitotest::ChildRun first =
        kwitotest::runChild(KWITO_FETCH_CHILD, dbPath, dir.path(), kwitotest::Kill{});
    ASSERT_EQ(first.status, 0) << first.output;
    const int span = first.steps;
    auto clear = [&] {
        auto d = restart();
        d->run("DELETE FROM zakup");
        // The mark has to go together with the rows. Left in place, it would make the next fetch
        // start after the invoices just deleted and find none of them.
        d->run("DELETE FROM ksef_ustawienia WHERE klucz = 'zakupy_znacznik'");
    };
    clear();
    // A fixed seed gives the same series of kills on every run with the same library. The two
    // draws below keep their order too, as a braced list is evaluated from left to right.
    std::mt19937 random(20261225);
    int cut = 0; // kills that left the fetch part done
    for (int k = 0; k < kKills; ++k) {
        const kwitotest::Kill when{std::uniform_int_distribution<int>(0, span)(random),
                                   std::uniform_int_distribution<int>(0, 3)(random)};
        const int status = kwitotest::runChild(KWITO_FETCH_CHILD, dbPath, dir.path(), when).status;
        const int kept = std::stoi(restart()->firstCell("SELECT COUNT(*) FROM zakup"));
        // Counts only kills that left some of the 78 invoices and not all of them. A kill before
        // the first store or after the last does not test going on from the middle.
        cut += status == -1 && kept > 0 && kept < static_cast<int>(numbers.size()) ? 1 : 0;
        // After a kill the rows stay, so the next run has to go on from them. Only a completed
        // fetch is cleared, to give the next kill something to cut. After the last round nothing
        // is cleared, and the final run starts from what is there.
        if (status == 0 && k + 1 < kKills) {
            clear();
        }
    }
    const kwitotest::ChildRun last =
        kwitotest::runChild(KWITO_FETCH_CHILD, dbPath, dir.path(), kwitotest::Kill{});
    EXPECT_EQ(last.status, 0) << last.output;
    // Without one such kill, the checks below would pass on fetches that were never interrupted.
    EXPECT_GT(cut, 0) << "no kill cut a fetch";

    OpenedDatabase reopened = openDatabase(dbPath);
    ASSERT_TRUE(reopened.db);
    // The fixture's own connection is put back, since one() reads through it.
    db = std::move(reopened.db);
    EXPECT_EQ(one("PRAGMA integrity_check"), "ok");
    const std::vector<PurchaseRecord> kept = listPurchases(*db);
    std::set<std::string> seen;
    for (const PurchaseRecord& p : kept) {
        EXPECT_TRUE(seen.insert(p.ksefNumber).second) << "kept twice: " << p.ksefNumber;
        // The file and its hash are taken from the record read by number, not from the listing.
        const PurchaseRecord whole = purchaseByNumber(*db, p.ksefNumber);
        EXPECT_EQ(ksef::sha256Base64(whole.file), whole.hash) << p.ksefNumber;
        EXPECT_EQ(p.failure, "") << p.ksefNumber;
    }
    // Equal sets mean that none is missing and none is foreign. Doubles would vanish in a set, so
    // they are caught at the insert above.
    EXPECT_EQ(seen, numbers);
}

} // namespace
