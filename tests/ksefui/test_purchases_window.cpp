// "Podsumowania" → "Faktury zakupu" as the user works with it, through the real main window
// against the stand-in of KSeF serving the Ministry's samples as purchase invoices: fetching
// by the button (first and incremental, progress, "Anuluj"), every sample listed with its
// sums, the search and "niezapłacone", a payment with its date in the database file, "Pokaż"
// printed to PDF and read back (lines, VAT summary, KOD I against the kept file's hash), and
// "Zapisz XML…" writing the kept bytes.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/KwitoMainWindow.h"
#include "command.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/purchase.h"
#include "data/sha256.h"
#include "ksef/crypto.h"
#include "ksef/fetching.h"
#include "ksef/secret.h"
#include "ksefui/dialZaplata.h"
#include "ksefui/ksefjob.h"
#include "ksefui/winZakupPokaz.h"
#include "ksefui/winZakupy.h"
#include "launcher.h"
#include "platform/testing/gui.h"
#include "shell_support.h"
#include "temp_env.h"

namespace {

namespace fs = std::filesystem;
using kwitotest::StandIn;
using nlohmann::json;
using shelltest::closeAllWindows;
using shelltest::prepareFile;
using shelltest::windowsTitled;

using kwitotest::run;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The column of the list (as the window orders them).
enum Col { kKsef, kNumber, kSeller, kNip, kIssued, kNet, kVat, kGross, kDue, kPaid, kFault };

// The files' own values: the number, the gross total with its currency as listed, the due
// date.
struct Sample {
    // The number at the end of the sample's file name. serveSamples() keys its map by the same
    // number, so numbers.at(sample) leads from a row here to the invoice's KSeF number.
    int sample;
    const char* number;
    // A PLN amount has no suffix; another currency follows after a space, as in "16678.80 EUR".
    // The sorting test uses that space to leave foreign amounts out, and std::stod stops at it.
    const char* gross;
    const char* due;
};
// Invoice numbers and amounts repeat (samples 2 and 3 are both FK2026/03/200 at -200.00), so the
// tests find rows by KSeF number. The count of 26 is also written into the expected status lines
// and totals below, which must change together with this table.
const Sample kSamples[] = {
    {1, "FV2026/02/150", "2051.00", ""},
    {2, "FK2026/03/200", "-200.00", ""},
    {3, "FK2026/03/200", "-200.00", ""},
    {4, "FV2026/02/150", "64279.92", "2026-03-15"},
    {5, "FK2026/04/23", "0.00", ""},
    {6, "FK2026/07/243", "-50000.00", ""},
    {7, "FK2026/07/243", "-50000.00", ""},
    {8, "FM2026/02/150", "15000.00", ""},
    {9, "FV2026/02/150", "2760.00", "2026-03-15"},
    {10, "FZ2026/02/150", "20000.00", ""},
    {11, "FK2026/03/5", "0.00", ""},
    {12, "FK2026/03/7", "10000.00", ""},
    {13, "FK2026/03/7", "0.00", ""},
    {14, "FV2026/08/12", "307635.00", "2026-09-15"},
    {15, "FV2026/02/150", "450.00", ""},
    {16, "FV2026/02/150", "450.00", ""},
    {17, "FV2026/08/12", "300000.00", ""},
    {18, "FK2026/09/1", "7635.00", ""},
    {19, "FM2026/02/150", "3000.00", ""},
    {20, "FV2026/02/150", "16678.80 EUR", "2026-03-15"},
    {21, "FV2026/02/150", "16678.80 EUR", "2026-03-15"},
    {22, "FV2026/02/150", "4000.00 EUR", ""},
    {23, "FV2026/02/150", "8000.00 USD", ""},
    {24, "FV2026/02/150", "53.63", "2026-03-15"},
    {25, "FV2026/02/150", "53.63", "2026-03-15"},
    {26, "FA/2026/02/999", "31.50", ""},
};
// The samples' sums per currency, added up by hand from the files.
constexpr const char* kAllTotals =
    "Wyświetlone faktury: 26; EUR: netto 31120.00, VAT 6237.60, brutto 37357.60; PLN: netto "
    "589175.49, VAT 43374.18, brutto 632999.68; USD: netto 8000.00, VAT 0.00, brutto 8000.00";

class PurchasesWindow : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        standin = StandIn::get(&why);
        if (standin == nullptr) {
            GTEST_SKIP() << "No stand-in of KSeF: " << why;
        }
        ASSERT_EQ(standin->reset(), "");
        purchases({{"clear", true}});
        ksefui::KsefJob::setUseSecretService(false);
        // Each client the job configures gets a 10 s timeout and a sleep that returns at once, so
        // pauses made through it cost the tests no time.
        ksefui::KsefJob::setConfigHook([](ksef::ClientConfig& c) {
            c.timeoutMs = 10000;
            c.sleep = [](long) {};
        });
        prepareFile(env.databasePath(),
                    {"UPDATE konfiguracja SET nazwa = 'Przedsiębiorstwo „Żółw” Sp. z o.o.',"
                     " nip = '778-140-25-69'",
                     "INSERT INTO ksef_ustawienia VALUES ('srodowisko', '" +
                         ksefEnvironmentKey(KsefEnvironment::Custom) + "'), ('adres', '" +
                         standin->base() + "'), ('certyfikat_ca', '" + standin->caFile() + "')"});
        std::string error;
        ASSERT_TRUE(ksef::TokenStore(ksefui::folderOf(env.databasePath()), false)
                        .save(StandIn::nip(), StandIn::token(), &error))
            << error;
        w = new KwitoMainWindow("Kwitomat");
        ASSERT_EQ(w->startupStatus(), 0);
        kwt::ShowAndActivate(w);
    }
    void TearDown() override {
        closeAllWindows();
        ksefui::KsefJob::setConfigHook({});
        if (standin != nullptr) {
            EXPECT_EQ(standin->violations(), "");
        }
    }

    json purchases(const json& rq) { return json::parse(standin->control("purchases", rq.dump())); }
    // Every sample once; the KSeF number of each, by the sample's number.
    std::map<int, std::string> serveSamples() {
        std::map<int, std::string> numbers;
        const json served = purchases({{"samples", 1}});
        for (const json& a : served["purchases"]) {
            const std::string file = a["file"];
            // Takes what follows the last underscore: for a name such as FA_3_Przykład_26.xml that
            // is "26.xml", and std::stoi stops at the dot and gives 26.
            numbers[std::stoi(file.substr(file.rfind('_') + 1))] = a["ksefNumber"];
        }
        return numbers;
    }
    // Returns null when the window is missing or of another class, so callers assert on the
    // result. The menu check is an EXPECT because a fatal assertion cannot be used in a function
    // that returns a value.
    winZakupy* open() {
        EXPECT_TRUE(kwt::PickMenu(w, {"Podsumowania", "Faktury zakupu"}));
        kwt::ProcessMessages();
        const std::vector<kw::Window*> found = windowsTitled("Faktury zakupu");
        return found.empty() ? nullptr : dynamic_cast<winZakupy*>(found.front());
    }
    // Polls the condition while handling the window's messages; sleeping alone would leave the
    // interface standing still and the condition unmet. The condition is tested before the
    // deadline, so one met late still counts. The last round of messages lets the window finish
    // what was queued when the condition came true.
    template <typename F> bool waitFor(F done, int seconds = 60) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            kwt::ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kwt::ProcessMessages();
        return true;
    }
    // "Pobierz z KSeF" and its end; the status line then.
    std::string fetch(winZakupy* z) {
        EXPECT_TRUE(kwt::Click(z->but_fetch));
        kwt::ProcessMessages();
        // Waits for both the end of the job and the button being enabled again, so that a test may
        // call fetch() again at once. After a timeout the status text is returned all the same,
        // and the caller's comparison shows how far the fetch got.
        EXPECT_TRUE(waitFor([&] { return !z->busy() && z->but_fetch->IsEnabled(); }));
        return z->status->Text();
    }
    // A fatal failure in here leaves only this helper, not the test that called it; the test goes
    // on with its next line, already marked as failed.
    void click(kw::Control* c) {
        ASSERT_TRUE(kwt::Click(c));
        kwt::ProcessMessages();
    }
    void type(kw::TextControl* c, const std::string& text) {
        ASSERT_TRUE(kwt::Type(c, text));
        kwt::ProcessMessages();
    }
    // The KSeF numbers listed, as a set.
    static std::set<std::string> listed(const winZakupy* z) {
        // A set forgets order and repeats, so a test that must rule out an invoice listed twice
        // also checks CountItems().
        const std::vector<std::string> shown = z->shownNumbers();
        return {shown.begin(), shown.end()};
    }
    // A stored column of zakup, read through a connection of its own from the file.
    std::string stored(const std::string& column, const std::string& ksefNumber) {
        // A second connection sees only what has been committed, which proves the value reached
        // the file and not just the window's memory. The column name is pasted into the SQL and
        // must be a literal from the test; the KSeF number is bound. NULL and an empty text both
        // come back as "".
        std::string error;
        std::unique_ptr<Database> other = Database::open(env.databasePath(), &error);
        EXPECT_NE(other, nullptr) << error;
        return other == nullptr ? std::string()
                                : other->firstCell("SELECT COALESCE(" + column +
                                                       ", '') FROM zakup WHERE numer_ksef = ?1",
                                                   {ksefNumber});
    }

    // Built before SetUp() and destroyed after TearDown(), so the folder with the database
    // outlives the windows that use it.
    kwitotest::TempEnv env;
    StandIn* standin = nullptr;
    KwitoMainWindow* w = nullptr;
};

// Three fetches in a row: the first keeps 26 invoices, the second only the one added since, the
// third none. The mark kept in the database is what links them.
TEST_F(PurchasesWindow, TheButtonFetchesEverySampleThenOnlyWhatIsNewAndListsTheirSums) {
    const std::map<int, std::string> numbers = serveSamples();
    ASSERT_EQ(numbers.size(), std::size(kSamples));
    winZakupy* z = open();
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(kwt::MenuFieldText(z->fromMonth), "nowe od ostatniego pobrania");
    EXPECT_FALSE(z->toMonth->IsEnabled()) << "the end of a range belongs to a chosen start";
    EXPECT_FALSE(z->but_cancel->IsEnabled());
    EXPECT_TRUE(kwt::UnnamedInputs(z).empty());

    EXPECT_EQ(fetch(z), "Pobrano faktury zakupu. Nowe: 26, już zapisane: 0, z błędem: 0.");
    EXPECT_EQ(z->progress->MaxValue(), 26.0f);
    EXPECT_EQ(z->progress->CurrentValue(), 26.0f);
    // The first fetch: three months back, up to the high-water mark.
    const json first = purchases(json::object())["queries"];
    ASSERT_FALSE(first.empty());
    // A fetch may send more than one query, so the last is examined: it has no "to", which leaves
    // the range open up to the present.
    EXPECT_FALSE(first.back().contains("to"));

    // Every sample, with the file's own number, gross and due date.
    std::map<std::string, std::vector<std::string>> rows;
    for (const std::vector<std::string>& r : kwt::ListTexts(z->list)) {
        // Keyed by KSeF number because the invoice's own number is no key: FV2026/02/150 alone
        // belongs to many of the samples.
        rows[r[kKsef]] = r;
    }
    ASSERT_EQ(rows.size(), std::size(kSamples));
    for (const Sample& s : kSamples) {
        SCOPED_TRACE("sample " + std::to_string(s.sample));
        const std::vector<std::string>& r = rows[numbers.at(s.sample)];
        // The map's operator[] adds an empty row for a number that was not listed. This check
        // stops the test there, before the columns, eleven as in Col, are read out of range.
        ASSERT_EQ(r.size(), 11u);
        EXPECT_EQ(r[kNumber], s.number);
        EXPECT_EQ(r[kGross], s.gross);
        EXPECT_EQ(r[kDue], s.due);
        EXPECT_EQ(r[kNip], "9999999999");
        EXPECT_EQ(r[kPaid], "nie");
        EXPECT_EQ(r[kFault], "");
    }
    // As an example of the sums, EUR brutto comes from samples 20, 21 and 22: 16678.80 + 16678.80
    // + 4000.00 = 37357.60. Currencies are never added to each other.
    EXPECT_EQ(std::string(z->totals->Text()), kAllTotals);

    // The next fetch starts at the kept mark and keeps only the new invoice.
    const std::string mark = ksef::purchaseMark(*w->dbData);
    ASSERT_NE(mark, "");
    std::ifstream in(std::string(KWITO_KSEF_DIR_FOR_TESTS) + "/przyklady/FA_3_Przykład_26.xml",
                     std::ios::binary);
    std::ostringstream sample;
    sample << in.rdbuf();
    // The XML of sample 26 goes in once more and gets a KSeF number of its own, so it counts as a
    // new invoice although one with the same invoice number is already kept.
    const json added = purchases({{"add", {{{"xml", sample.str()}, {"asPurchase", true}}}}});
    EXPECT_EQ(fetch(z), "Pobrano faktury zakupu. Nowe: 1, już zapisane: 0, z błędem: 0.");
    const json queries = purchases(json::object())["queries"];
    EXPECT_EQ(queries.back()["from"], mark);
    EXPECT_EQ(z->list->CountItems(), 27);
    EXPECT_EQ(listed(z).count(added["purchases"][0]["ksefNumber"]), 1u);

    // Nothing new: nothing twice.
    EXPECT_EQ(fetch(z), "Pobrano faktury zakupu. Nowe: 0, już zapisane: 0, z błędem: 0.");
    EXPECT_EQ(z->list->CountItems(), 27);
    EXPECT_TRUE(kwt::Grab(z, kwt::ShotPath("purchases_window.png")));
}

TEST_F(PurchasesWindow, AnulujStopsTheFetchAndTheNextOneKeepsTheRestWithNothingTwice) {
    serveSamples();
    // Each download takes a moment, so the fetch is still on its way when "Anuluj" comes.
    json faults = json::array();
    // Applies to the request that downloads one invoice. Twenty-six delays of 0.05 s make 1.3 s in
    // all, long beside the 5 ms at which waitFor() looks, so there is time to cancel after the
    // second invoice. The script has to be in place before the fetch starts.
    faults.push_back({{"when", "GET /invoices/ksef/{ksefNumber}"},
                      {"kind", "slow"},
                      {"seconds", 0.05},
                      {"times", 26}});
    standin->control("script", json{{"faults", faults}}.dump());
    winZakupy* z = open();
    ASSERT_NE(z, nullptr);
    click(z->but_fetch);
    EXPECT_TRUE(z->busy());
    EXPECT_TRUE(z->but_cancel->IsEnabled());
    EXPECT_FALSE(z->but_fetch->IsEnabled());
    // Waiting for two invoices is what makes the lower bound on the kept count below hold.
    ASSERT_TRUE(waitFor([&] { return z->progress->CurrentValue() >= 2; }));
    EXPECT_EQ(z->progress->MaxValue(), 26.0f) << "the bar counts what KSeF listed";
    click(z->but_cancel);
    // Cancelling is a request: the job ends a little later, so the test waits for the idle state
    // before it reads the status line.
    ASSERT_TRUE(waitFor([&] { return !z->busy() && z->but_fetch->IsEnabled(); }));
    const std::string stopped = z->status->Text();
    // Finding the text at position 0 means "starts with"; the count after it depends on timing and
    // cannot be written down.
    EXPECT_EQ(stopped.rfind("Pobieranie anulowano. Nowe: ", 0), 0u) << stopped;
    // Differs from run to run, so the next fetch's message is computed from it. With 5 kept, the
    // next one must report 21 new and 1 already stored.
    const int kept = z->list->CountItems();
    EXPECT_GE(kept, 2);
    EXPECT_LT(kept, 26);

    // The mark stands at the last invoice kept, which is listed again and skipped.
    EXPECT_EQ(fetch(z), "Pobrano faktury zakupu. Nowe: " + std::to_string(26 - kept) +
                            ", już zapisane: 1, z błędem: 0.");
    EXPECT_EQ(z->list->CountItems(), 26);
    // With 26 rows and 26 different numbers, no invoice is listed twice.
    EXPECT_EQ(listed(z).size(), 26u);
}

TEST_F(PurchasesWindow, ARefusalIsToldWithKsefsCodeAndNothingIsKept) {
    serveSamples();
    std::string error;
    ASSERT_TRUE(
        ksef::TokenStore(ksefui::folderOf(env.databasePath()), false)
            .save(StandIn::nip(), "20261201-EC-0000000000-0000000000-00|nip-7781402569|00", &error))
        << error;
    winZakupy* z = open();
    ASSERT_NE(z, nullptr);
    const std::string said = fetch(z);
    EXPECT_EQ(said.rfind("Nie pobrano faktur zakupu: KSeF", 0), 0u) << said;
    EXPECT_TRUE(contains(said, "(kod ")) << said;
    EXPECT_EQ(z->list->CountItems(), 0);
    // Had the failed fetch set a mark, the next one would start from there and pass over invoices
    // that were never kept.
    EXPECT_EQ(ksef::purchaseMark(*w->dbData), "");
}

TEST_F(PurchasesWindow, ChosenMonthsAreFetchedAsTheirRangeAndLeaveTheMark) {
    serveSamples();
    winZakupy* z = open();
    ASSERT_NE(z, nullptr);
    // The first seven characters of the date, so "2026-03-15" gives "2026-03", the form in which
    // the menu labels its months.
    const std::string now = kwClock::today().substr(0, 7);
    ASSERT_TRUE(kwt::PickMenuField(z->fromMonth, now.c_str()));
    kwt::ProcessMessages();
    EXPECT_TRUE(z->toMonth->IsEnabled());
    EXPECT_EQ(fetch(z), "Pobrano faktury zakupu. Nowe: 26, już zapisane: 0, z błędem: 0.");
    const json queries = purchases(json::object())["queries"];
    ASSERT_EQ(queries.size(), 1u);
    // From the first moment of the month in local time, to now (the month has not ended).
    std::string from;
    std::string to;
    // The expected start comes from the program's own month calculation, with the current month as
    // both start and end. An empty "to" means the range has no end yet.
    ASSERT_TRUE(monthRange(now, now, &from, &to));
    EXPECT_EQ(queries[0]["from"], from);
    EXPECT_EQ(to, "");
    // If it did move, a later fetch of what is new would start there and miss older invoices
    // outside the chosen months.
    EXPECT_EQ(ksef::purchaseMark(*w->dbData), "") << "a chosen range does not move the mark";

    // A start after the end is refused before anything is asked.
    const std::string earlier = z->toMonth->Menu()->ItemAt(1)->Label();
    ASSERT_TRUE(kwt::PickMenuField(z->toMonth, earlier.c_str()));
    kwt::ProcessMessages();
    click(z->but_fetch);
    EXPECT_FALSE(z->busy());
    EXPECT_EQ(std::string(z->status->Text()),
              "Miesiąc początkowy musi być przed końcowym albo taki sam.");
    EXPECT_EQ(purchases(json::object())["queries"].size(), 1u);
}

TEST_F(PurchasesWindow, TheSearchAndNiezaplaconeFilterAsOneTypesAndSortingKeepsAmountsInOrder) {
    const std::map<int, std::string> numbers = serveSamples();
    winZakupy* z = open();
    ASSERT_NE(z, nullptr);
    fetch(z);
    struct Case {
        const char* typed;
        std::vector<int> samples;
        // When set, all samples are expected and the list of numbers is ignored. With neither, the
        // expected result is an empty list.
        bool every = false;
    };
    const Case cases[] = {
        {"FK2026/07/243", {6, 7}},   // the invoice's number
        {"307635", {14}},            // an amount by its digits
        {"307 635,00", {14}},        // as a Polish user writes it
        {"elektrownia", {24, 25}},   // the seller, any letter case
        {"999-999-99-99", {}, true}, // the sellers' NIP written with dashes
        {"nie ma takiej faktury", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(z->search, c.typed);
        std::set<std::string> expected;
        // Turns the sample numbers of the case into the KSeF numbers the window lists, so that
        // both sides can be compared as sets.
        for (const auto& [sample, number] : numbers) {
            if (c.every ||
                std::find(c.samples.begin(), c.samples.end(), sample) != c.samples.end()) {
                expected.insert(number);
            }
        }
        EXPECT_EQ(listed(z), expected);
    }
    // A KSeF number finds its one invoice; the totals are of what is listed.
    type(z->search, numbers.at(14));
    EXPECT_EQ(listed(z), std::set<std::string>{numbers.at(14)});
    // The sums follow the filter: with one invoice left, 284277.75 + 23357.25 = 307635.00 and the
    // other currencies drop out of the line.
    EXPECT_EQ(std::string(z->totals->Text()),
              "Wyświetlone faktury: 1; PLN: netto 284277.75, VAT 23357.25, brutto 307635.00");
    type(z->search, "");
    EXPECT_EQ(z->list->CountItems(), 26);

    // "niezapłacone" with a due date: what must be paid by then.
    click(z->unpaid);
    EXPECT_EQ(z->list->CountItems(), 26);
    // The day itself counts: the six samples due on 2026-03-15 stay. Sample 14, due on 2026-09-15,
    // goes, and so do the invoices that state no due date.
    type(z->dueBy, "15.03.2026");
    EXPECT_EQ(listed(z), (std::set<std::string>{numbers.at(4), numbers.at(9), numbers.at(20),
                                                numbers.at(21), numbers.at(24), numbers.at(25)}));
    // Both filters are taken off again so that the sorting below works on the full list.
    type(z->dueBy, "");
    click(z->unpaid);

    // Brutto sorts as amounts, not as texts ("-50000.00" first, "307635.00" last).
    ASSERT_TRUE(kwt::ClickHeader(z->list, kGross));
    kwt::ProcessMessages();
    std::vector<std::string> gross;
    for (const std::vector<std::string>& r : kwt::ListTexts(z->list)) {
        // Foreign amounts carry a currency after a space, as in "4000.00 EUR". They are left out
        // because comparing their bare numbers with PLN would say nothing about the order.
        if (r[kGross].find(' ') == std::string::npos) { // PLN only
            gross.push_back(r[kGross]);
        }
    }
    ASSERT_FALSE(gross.empty());
    // Sorted as texts, "-200.00" would come before "-50000.00" and "7635.00" after "307635.00", so
    // both ends of the list tell the two orders apart.
    EXPECT_EQ(gross.front(), "-50000.00");
    EXPECT_EQ(gross.back(), "307635.00");
    for (std::size_t i = 1; i < gross.size(); ++i) {
        // Equal neighbours are allowed, since several samples share an amount, such as the two at
        // -50000.00.
        EXPECT_LE(std::stod(gross[i - 1]), std::stod(gross[i])) << gross[i - 1] << " " << gross[i];
    }
}

TEST_F(PurchasesWindow, ZaplaconoStoresTheDateInTheFileAndCanBeTakenBack) {
    const std::map<int, std::string> numbers = serveSamples();
    winZakupy* z = open();
    ASSERT_NE(z, nullptr);
    fetch(z);
    const std::string number = numbers.at(4);
    ASSERT_TRUE(z->selectNumber(number));
    // Opens the payment dialog for the selected invoice. Each call gives a new pointer, and the
    // earlier one must not be used once its dialog has closed.
    auto dialog = [&]() -> dialZaplata* {
        click(z->but_paid);
        const std::vector<kw::Window*> found = windowsTitled("Zapłacono");
        return found.empty() ? nullptr : dynamic_cast<dialZaplata*>(found.front());
    };
    dialZaplata* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->date->Text()), kwClock::today());
    EXPECT_FALSE(d->but_undo->IsEnabled()) << "nothing to take back";
    EXPECT_TRUE(kwt::UnnamedInputs(d).empty());
    EXPECT_TRUE(kwt::Grab(d, kwt::ShotPath("purchases_paid.png")));

    // A day that does not exist is refused and nothing is stored.
    kw::seam::answer_alert(0);
    type(d->date, "31.02.2026");
    click(d->but_paid);
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    EXPECT_TRUE(contains(kw::seam::alerts()[0].text, "„31.02.2026” nie jest datą"));
    EXPECT_EQ(stored("zaplacono", number), "0");
    // It is the same dialog as before, so d stays valid for the second attempt.
    ASSERT_EQ(windowsTitled("Zapłacono").size(), 1u) << "the dialog stays for a new date";

    type(d->date, "10.03.2026");
    click(d->but_paid);
    EXPECT_TRUE(windowsTitled("Zapłacono").empty());
    EXPECT_EQ(stored("zaplacono", number), "1");
    // Typed as 10.03.2026 but stored as 2026-03-10, year first.
    EXPECT_EQ(stored("zapl_dnia", number), "2026-03-10");
    click(z->unpaid);
    EXPECT_EQ(listed(z).count(number), 0u);
    EXPECT_EQ(z->list->CountItems(), 25);
    click(z->unpaid);
    // The list was filtered and refilled in between, so the invoice is selected again before its
    // row is read and before the dialog is opened for it.
    ASSERT_TRUE(z->selectNumber(number));
    // The row is found by the index of the selection. The column that said "nie" for an unpaid
    // invoice now shows the day of payment.
    EXPECT_EQ(kwt::ListTexts(z->list)[static_cast<std::size_t>(z->list->CurrentSelection())][kPaid],
              "2026-03-10");

    // Taken back: unpaid again, in the file too.
    d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(d->date->Text()), "2026-03-10");
    EXPECT_TRUE(d->but_undo->IsEnabled());
    click(d->but_undo);
    // Taking the payment back clears both columns; the date reads as "" whether it is stored as
    // NULL or as an empty text.
    EXPECT_EQ(stored("zaplacono", number), "0");
    EXPECT_EQ(stored("zapl_dnia", number), "");
    click(z->unpaid);
    EXPECT_EQ(z->list->CountItems(), 26);
}

// What the printed view of a sample must read: its lines, its VAT summary, and for some the
// correction's before and after or the currency with its rate.
struct Printed {
    int sample;
    // Each text has to occur somewhere in the text of the PDF; neither its place nor the order is
    // checked.
    std::vector<std::string> texts;
};

TEST_F(PurchasesWindow, PokazPrintsTheFilesLinesAndVatWithKodIOfTheKeptFile) {
    const std::map<int, std::string> numbers = serveSamples();
    winZakupy* z = open();
    ASSERT_NE(z, nullptr);
    fetch(z);
    // The expected numbers hang together. In sample 2 the net difference is 1463.41 - 1626.01 =
    // -162.60, and with VAT of -37.40 it makes the -200.00 listed. In sample 20, 13560 + 3118.80 =
    // 16678.80 EUR, and the VAT at the rate 4.5005 is 14036.16 PLN. In sample 10 the advance is
    // 16260.16 + 3739.84 = 20000.00.
    const Printed cases[] = {
        {1,
         {"Faktura VAT nr FV2026/02/150", "lodówka Zimnotech mk1", "1626.01", "wniesienie sprzętu",
          "40.65", "promocja lodówka pełna mleka", "0.95", "Podsumowanie VAT", "1666.66", "383.33",
          "0.05", "Razem brutto: 2051", "ABC AGD sp. z o. o."}},
        {2,
         {"Faktura korygująca nr FK2026/03/200", "przed korektą", "po korekcie", "1626.01",
          "1463.41", "-162.60", "-37.40", "obniżka ceny o 200 zł"}},
        {20, {"Waluta: EUR", "4.5005", "13560", "3118.80", "14036.16", "zmywarka Bryza 100"}},
        {10, {"Faktura zaliczkowa", "mieszkanie 50m^2", "300000", "16260.16", "3739.84"}},
    };
    for (const Printed& c : cases) {
        SCOPED_TRACE("sample " + std::to_string(c.sample));
        const std::string number = numbers.at(c.sample);
        ASSERT_TRUE(z->selectNumber(number));
        click(z->but_show);
        auto* v = dynamic_cast<winZakupPokaz*>(z->viewWindow());
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(
            kwt::Grab(v, kwt::ShotPath("purchase_view_" + std::to_string(c.sample) + ".png")));
        const std::string pdf = env.home() + "/zakup-" + std::to_string(c.sample) + ".pdf";
        // The output file and the answer to the page setup are both set before the click, so
        // printing runs through without a user.
        kw::seam::set_print_output(pdf);
        kw::seam::answer_page_setup(true);
        click(v->but_print);
        ASSERT_TRUE(fs::exists(pdf));
        // pdftotext writes to its standard output, which run() returns. Its errors are thrown
        // away, so a missing tool shows up as an empty text and is reported by the next line.
        const std::string text = run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
        ASSERT_FALSE(text.empty()) << "pdftotext missing?";
        for (const std::string& t : c.texts) {
            EXPECT_TRUE(contains(text, t)) << t << "\n" << text;
        }
        EXPECT_TRUE(contains(text, number)) << "the KSeF number under the code";

        // KOD I names the seller, the issue date and the hash of the very bytes kept.
        const PurchaseRecord kept = purchaseByNumber(*w->dbData, number);
        const std::string png = env.home() + "/zakup-" + std::to_string(c.sample);
        // Draws the first page at 200 dpi for zbarimg to read. With -singlefile the image gets no
        // page number in its name, so it is exactly the given path plus ".png".
        run("pdftoppm -r 200 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
        std::string decoded = run("zbarimg --raw -q '" + png + ".png' 2>/dev/null");
        // zbarimg ends its output with a line break, which would spoil the exact comparison below.
        while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) {
            decoded.pop_back();
        }
        // Turns the stored date round for the address in the code: 2026-02-15 becomes 15-02-2026.
        const std::string date = kept.issueDate.substr(8, 2) + "-" + kept.issueDate.substr(5, 2) +
                                 "-" + kept.issueDate.substr(0, 4);
        // The address carries the hash in the base64url alphabet, because "/" and "+" of plain
        // base64 do not suit a path. The hash kept with the record, compared next, is in plain
        // base64.
        EXPECT_EQ(decoded, "https://qr-test.ksef.mf.gov.pl/invoice/9999999999/" + date + "/" +
                               sha256Base64url(kept.file));
        // That hash is the one KSeF stated for the file it gave.
        EXPECT_EQ(ksef::sha256Base64(kept.file), kept.hash);
        ASSERT_TRUE(kwt::CloseWindow(v));
        kwt::ProcessMessages();
    }
}

TEST_F(PurchasesWindow, EverySampleIsShownAndPrintsItsNumberAndGross) {
    const std::map<int, std::string> numbers = serveSamples();
    winZakupy* z = open();
    ASSERT_NE(z, nullptr);
    fetch(z);
    // Set once for all samples: this test reads the recorded pages, not the PDF.
    kw::seam::set_print_output(env.home() + "/wszystkie.pdf");
    for (const Sample& s : kSamples) {
        SCOPED_TRACE("sample " + std::to_string(s.sample));
        ASSERT_TRUE(z->selectNumber(numbers.at(s.sample)));
        click(z->but_show);
        auto* v = dynamic_cast<winZakupPokaz*>(z->viewWindow());
        ASSERT_NE(v, nullptr);
        kw::seam::record_printed_pages(true);
        kw::seam::answer_page_setup(true);
        // Pages recorded for earlier samples may still be in the list, so those from this index on
        // are the ones that belong to the current sample.
        const std::size_t before = kw::seam::printed_pages().size();
        click(v->but_print);
        std::string title;
        std::string gross;
        const std::vector<kw::seam::PrintedPage>& pages = kw::seam::printed_pages();
        ASSERT_GT(pages.size(), before);
        for (std::size_t p = before; p < pages.size(); ++p) {
            for (const kw::seam::PrintedText& t : pages[p].texts) {
                // The first text with " nr " is taken as the title; later ones, such as a
                // reference to another invoice, must not replace it.
                if (contains(t.text, " nr ") && title.empty()) {
                    title = t.text;
                }
                if (t.text.rfind("Razem brutto: ", 0) == 0) {
                    // Skips the 14 characters of "Razem brutto: " and keeps the amount.
                    gross = t.text.substr(14);
                }
            }
        }
        EXPECT_TRUE(contains(title, std::string(" nr ") + s.number)) << title;
        ASSERT_FALSE(gross.empty());
        // Compared as numbers because the print writes 2051 where the list has 2051.00; std::stod
        // also ignores a currency after the amount.
        EXPECT_DOUBLE_EQ(std::stod(gross), std::stod(s.gross)) << gross;
        kw::seam::record_printed_pages(false);
        ASSERT_TRUE(kwt::CloseWindow(v));
        kwt::ProcessMessages();
    }
    EXPECT_TRUE(kw::seam::alerts().empty());
}

TEST_F(PurchasesWindow, ZapiszXmlWritesTheKeptBytesAndAFaultyFileIsListedWithItsReason) {
    const std::map<int, std::string> numbers = serveSamples();
    // A file that is no XML and one that breaks the schema: kept and listed, with why.
    std::ifstream in(std::string(KWITO_KSEF_DIR_FOR_TESTS) + "/przyklady/FA_3_Przykład_26.xml",
                     std::ios::binary);
    std::ostringstream sample;
    sample << in.rdbuf();
    std::string invalid = sample.str();
    const std::size_t at = invalid.find("</Fa>");
    // Without this check, inserting at npos would throw instead of giving a readable failure.
    ASSERT_NE(at, std::string::npos);
    // An unknown element just before the closing tag leaves the document well formed but no longer
    // in line with the schema, so it reaches the second kind of fault.
    invalid.insert(at, "<Nieznany>1</Nieznany>");
    const json added = purchases({{"add",
                                   {{{"xml", "<Faktura>nie do końca"}, {"kind", "Vat"}},
                                    {{"xml", invalid}, {"asPurchase", true}}}}});
    // The reply lists the invoices in the order they were added: first the broken text, then the
    // one that breaks the schema.
    const std::string broken = added["purchases"][0]["ksefNumber"];
    const std::string notValid = added["purchases"][1]["ksefNumber"];
    winZakupy* z = open();
    ASSERT_NE(z, nullptr);
    // A faulty file is kept like any other, so it counts among the new ones too: 26 samples + 2 =
    // 28, of which 2 have a fault.
    EXPECT_EQ(fetch(z), "Pobrano faktury zakupu. Nowe: 28, już zapisane: 0, z błędem: 2.");
    std::map<std::string, std::string> faults;
    for (const std::vector<std::string>& r : kwt::ListTexts(z->list)) {
        faults[r[kKsef]] = r[kFault];
    }
    EXPECT_EQ(faults[broken].rfind("plik nie jest poprawnym dokumentem XML", 0), 0u)
        << faults[broken];
    EXPECT_EQ(faults[notValid].rfind("plik niezgodny ze schematem FA(3)", 0), 0u)
        << faults[notValid];
    EXPECT_EQ(faults[numbers.at(1)], "");

    // "Zapisz XML…": the bytes KSeF gave, also of the broken one.
    for (const std::string& number : {numbers.at(6), broken}) {
        SCOPED_TRACE(number);
        ASSERT_TRUE(z->selectNumber(number));
        const std::string path = env.home() + "/" + number + ".xml";
        // The path is answered in advance, before the click that opens the file panel.
        kw::seam::answer_file_panel(path);
        click(z->but_xml);
        const PurchaseRecord kept = purchaseByNumber(*w->dbData, number);
        // Compares bytes, not parsed XML: any reformatting or change of encoding on the way would
        // change the hash checked next.
        EXPECT_EQ(kwitotest::fileBytes(path), kept.file);
        EXPECT_EQ(ksef::sha256Base64(kwitotest::fileBytes(path)), kept.hash);
    }

    // The broken one has no view: said so, and nothing opens.
    ASSERT_TRUE(z->selectNumber(broken));
    kw::seam::answer_alert(0);
    click(z->but_show);
    ASSERT_FALSE(kw::seam::alerts().empty());
    EXPECT_TRUE(contains(kw::seam::alerts().back().text, "Nie można pokazać faktury"));
    EXPECT_EQ(z->viewWindow(), nullptr);
}

} // namespace
