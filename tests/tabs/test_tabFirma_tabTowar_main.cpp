// The contractors and goods tabs inside the real main window: keys, reloads through the window,
// and the symbol prompt telling the window about a new record.

#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "app/KwitoMainWindow.h"
#include "data/records.h"
#include "dialogs/dialSymbol.h"
#include "messages/messages.h"
#include "platform/testing.h"
#include "shell_support.h"
#include "tabs/tabFirma.h"
#include "tabs/tabTowar.h"
#include "temp_env.h"

namespace {

using Forwarded = std::vector<std::pair<int, uint32_t>>;

// The real main window with a tap on its tab traffic. Each forwardToTab call is noted as a pair of
// tab index and message code and then handed to the base class, so the tabs still react as usual
// while a test can check who was told what.
class Recording : public KwitoMainWindow {
public:
    Recording() : KwitoMainWindow("Kwitomat") {}
    Forwarded forwarded;

protected:
    void forwardToTab(int index, kw::Message* message) override {
        // Noted before the base call, so the record keeps the order in which calls began and needs
        // nothing from the message afterwards.
        forwarded.emplace_back(index, message->what);
        KwitoMainWindow::forwardToTab(index, message);
    }
};

// Runs the whole window on a temporary database holding one contractor and one product. SetUp
// keeps typed pointers to both tabs; TearDown closes the windows and fails the test if a queued
// alert answer was not used, which is how tests prove that an expected question was really asked.
class InMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The rows must be in the file before the window is built, because the tests expect both
        // lists to be filled at start without a reload request.
        shelltest::prepareFile(env.databasePath(),
                               {"UPDATE konfiguracja SET nazwa = 'Moja Firma'",
                                "INSERT INTO firma (id, nazwa, symbol) VALUES (1, 'Alfa', 'AL')",
                                "INSERT INTO towar (id, nazwa, symbol, vatid, netto) VALUES "
                                "(1, 'Klej', 'KL', 4, '10.00')"});
        w = new Recording();
        ASSERT_EQ(w->startupStatus(), 0);
        kwt::ShowAndActivate(w);
        // A tab of another type at this index gives null, and the asserts below then stop the test
        // before the pointer is used.
        firmy = dynamic_cast<tabFirma*>(w->tabAt(KwitoMainWindow::kContractors));
        towary = dynamic_cast<tabTowar*>(w->tabAt(KwitoMainWindow::kGoods));
        ASSERT_NE(firmy, nullptr);
        ASSERT_NE(towary, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(kw::testing::pending_alert_answers(), 0);
        shelltest::closeAllWindows();
    }
    // Handles the queued messages before returning, so callers can check results at once. Answers
    // to alerts the key will raise must be queued beforehand. A failed ASSERT here leaves only
    // this helper, not the calling test.
    void press(int n) {
        ASSERT_TRUE(kwt::PressFunctionKey(w, n));
        kwt::ProcessMessages();
    }
    // The forwarded messages of one code.
    Forwarded forwardedOf(uint32_t what) const {
        // Keeps the tab index with each code, so comparing the result with a one-pair list proves
        // both that the right tab was told and that no other tab got the same code.
        Forwarded same;
        for (const auto& f : w->forwarded) {
            if (f.second == what) {
                same.push_back(f);
            }
        }
        return same;
    }

    kwitotest::TempEnv env;
    Recording* w = nullptr;
    tabFirma* firmy = nullptr;
    tabTowar* towary = nullptr;
};

TEST_F(InMainWindow, TheTabsStartWithTheirListsAndAnEmptyCard) {
    EXPECT_EQ(kwt::TabLabel(w->tabView, KwitoMainWindow::kGoods), "Towary [F3]");
    EXPECT_EQ(kwt::TabLabel(w->tabView, KwitoMainWindow::kContractors), "Kontrahenci [F4]");
    EXPECT_EQ(kwt::ListTexts(firmy->list), (std::vector<std::vector<std::string>>{{"AL", "Alfa"}}));
    EXPECT_EQ(kwt::ListTexts(towary->list),
              (std::vector<std::vector<std::string>>{{"KL", "Klej"}}));
    // The list already holds Klej at 10.00, but no row has been picked, so the card must show the
    // zero price of a new product.
    EXPECT_EQ(std::string(towary->prices[tabTowar::NETTO]->Text()), "0.00");
}

TEST_F(InMainWindow, F4ThenF5StartsANewContractorAtTheName) {
    press(4);
    ASSERT_EQ(w->tabView->Selection(), KwitoMainWindow::kContractors);
    kwt::PickRow(firmy->list, 0);
    kwt::ProcessMessages();
    EXPECT_EQ(
        std::string(
            shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd0")->Text()),
        "Alfa");
    EXPECT_STREQ(w->Title(), "Kwitomat : Alfa");
    // Leaving the field commits the text and makes the card changed; without this edit F5 would
    // have nothing to ask about and the answer queued below would stay unused.
    kwt::Type(shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd2"),
              "ul. Polna 1", kwt::Commit::FocusOut);
    kwt::ProcessMessages();
    // "Nie" drops the edited card, so F5 goes on to an empty one with the cursor in the name and
    // no name left in the title.
    kw::testing::answer_alert(std::string("Nie"));
    press(5);
    EXPECT_EQ(
        std::string(
            shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd0")->Text()),
        "");
    EXPECT_EQ(w->CurrentFocus(), shelltest::inTab(w, KwitoMainWindow::kContractors, "tfd0"));
    EXPECT_STREQ(w->Title(), "Kwitomat : ");
}

TEST_F(InMainWindow, F3ThenF5AndF6AndF8ReachTheGoodsTab) {
    press(3);
    ASSERT_EQ(w->tabView->Selection(), KwitoMainWindow::kGoods);
    kwt::PickRow(towary->list, 0);
    kwt::ProcessMessages();
    // Net 10.00 at the 22% rate with id 4 gives 12.20.
    EXPECT_EQ(std::string(kwt::Find<kw::StringView>(w, "ttbr")->Text()), "12.20");
    kwt::Type(kwt::Find<kw::TextControl>(w, "ttc0"), "20", kwt::Commit::FocusOut);
    kwt::ProcessMessages();
    // F6 throws away the typed 20 and brings back the stored 10.00. It also leaves the card
    // without edits, so no answer is queued for the keys that follow.
    press(6);
    EXPECT_EQ(std::string(kwt::Find<kw::TextControl>(w, "ttc0")->Text()), "10.00");
    // Picking and editing may have forwarded messages already; from here on only those caused by
    // F8 count.
    w->forwarded.clear();
    press(8);
    EXPECT_TRUE(kwt::ListTexts(towary->list).empty());
    EXPECT_EQ(forwardedOf(msg::common::kGoodsChanged),
              (Forwarded{{KwitoMainWindow::kInvoices, msg::common::kGoodsChanged}}))
        << "the invoice tab hears of the change";
    press(5);
    EXPECT_EQ(w->CurrentFocus(), kwt::FindAny(w, "ttd0"));
}

TEST_F(InMainWindow, ReloadRequestsRefreshTheListsAndReachTheInvoiceTab) {
    struct Case {
        uint32_t request;
        const char* table;
        uint32_t notice;
    };
    for (Case c : {Case{msg::common::kContractorAdded, "firma", msg::common::kContractorsChanged},
                   Case{msg::common::kProductAdded, "towar", msg::common::kGoodsChanged}}) {
        SCOPED_TRACE(c.table);
        // Written straight to the database, so the tab can't know of the row until the posted
        // request makes it reload.
        w->dbData->exec(std::string("INSERT INTO ") + c.table +
                        " (id, nazwa, symbol) VALUES (2, 'Nowy', 'NW')");
        w->forwarded.clear();
        w->PostMessage(c.request);
        kwt::ProcessMessages();
        kw::ColumnListView* list = std::string(c.table) == "firma" ? firmy->list : towary->list;
        // "NW" and "Nowy" come after the first row's symbol and name, and id 2 after id 1, so the
        // new row is last whichever of these orders the list.
        EXPECT_EQ(kwt::ListTexts(list).back(), (std::vector<std::string>{"NW", "Nowy"}));
        EXPECT_EQ(forwardedOf(c.notice), (Forwarded{{KwitoMainWindow::kInvoices, c.notice}}));
    }
}

TEST_F(InMainWindow, ChangedRatesDoNotRetitleTheWindowFromAnotherTab) {
    // Loads Klej into the goods card and then leaves that tab, so the rate change reaches a filled
    // card that is not the one in view.
    press(3);
    kwt::PickRow(towary->list, 0);
    kwt::ProcessMessages();
    press(4);
    kwt::PickRow(firmy->list, 0);
    kwt::ProcessMessages();
    ASSERT_STREQ(w->Title(), "Kwitomat : Alfa");
    w->dbData->exec("UPDATE stawka_vat SET stawka = 23 WHERE id = 4");
    w->PostMessage(msg::common::kVatChanged);
    kwt::ProcessMessages();
    EXPECT_STREQ(w->Title(), "Kwitomat : Alfa") << "the contractor shown keeps the title";
    // The hidden card is still recalculated: 10.00 at the new 23% gives 12.30.
    EXPECT_EQ(std::string(kwt::Find<kw::StringView>(w, "ttbr")->Text()), "12.30");
}

TEST_F(InMainWindow, ASymbolGivenInThePromptShowsInTheContractorsList) {
    auto* record = new firmadat(w->dbData);
    record->nazwa = "Beta z faktury";
    // The prompt gets the main window as its last argument. The test posts no reload request
    // itself, so the row can appear in the list only as a result of pressing the prompt's button.
    auto* prompt = new dialSymbol(w->dbData, false, record, w);
    kwt::ShowAndActivate(prompt);
    kwt::Type(kwt::Find<kw::TextControl>(prompt, "symbolSymbol"), "BZF");
    kwt::Click(kwt::Find<kw::Button>(prompt, "symbolButok"));
    kwt::ProcessMessages();
    EXPECT_EQ(kwt::ListTexts(firmy->list).back(),
              (std::vector<std::string>{"BZF", "Beta z faktury"}));
}

TEST_F(InMainWindow, EnterInAFieldStoresTheCardOfTheSelectedTab) {
    press(4);
    // Enter in a field works through the window's default button, so that button has to be the
    // save button of the selected tab; the end of this test checks that it moves with F3.
    EXPECT_TRUE(kwt::LooksDefault(firmy->but_save));
    kwt::Type(shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd0"), "Gamma");
    kw::testing::answer_alert(std::string("OK")); // no symbol yet
    kwt::Type(shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd1"), "",
              kwt::Commit::Enter);
    kwt::ProcessMessages();
    EXPECT_EQ(w->CurrentFocus(), shelltest::inTab(w, KwitoMainWindow::kContractors, "tfd1"));
    // One "Tak" for each question a card with only a name and a symbol raises before it is stored.
    for (const char* a : {"Tak", "Tak", "Tak", "Tak"}) {
        kw::testing::answer_alert(std::string(a));
    }
    kwt::Type(shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd1"), "GA",
              kwt::Commit::Enter);
    kwt::ProcessMessages();
    EXPECT_EQ(w->dbData->firstCell("SELECT symbol FROM firma WHERE nazwa = 'Gamma'"), "GA");

    press(3);
    EXPECT_TRUE(kwt::LooksDefault(towary->but_save));
    EXPECT_FALSE(kwt::LooksDefault(firmy->but_save));
}

// A card the engine refuses to store: the user is told why, the card stays as typed and
// changed (leaving it asks again), and once the file takes writes again it is stored once.
TEST_F(InMainWindow, ACardTheEngineRefusesIsReportedAndKept) {
    struct Case {
        int key;
        const char* field;
        const char* table;
        std::vector<const char*> goOn; // the checks a sparse card asks about
    };
    const std::string refused = "Nie zapisano danych.\nPlik bazy danych jest tylko do odczytu "
                                "albo brak uprawnień do zapisu.\nKomunikat bazy danych: attempt "
                                "to write a readonly database";
    for (const Case& c : {Case{4, "tfd0", "firma", {"Tak", "Tak", "Tak", "Tak"}},
                          Case{3, "ttd0", "towar", {"Tak", "Tak"}}}) {
        SCOPED_TRACE(c.table);
        // Forgets the alerts of the previous case, so the checks on the last alert below can't be
        // met by an old one.
        kw::testing::reset();
        press(c.key);
        kwitoTab* t =
            w->tabAt(c.key == 3 ? KwitoMainWindow::kGoods : KwitoMainWindow::kContractors);
        auto* list = dynamic_cast<kw::ColumnListView*>(t->view->FindView("list"));
        kwt::PickRow(list, 0);
        kwt::ProcessMessages();
        const int index = c.key == 3 ? KwitoMainWindow::kGoods : KwitoMainWindow::kContractors;
        auto* name = shelltest::inTab<kw::TextControl>(w, index, c.field);
        kwt::Type(name, "Zmieniona nazwa", kwt::Commit::FocusOut);
        kwt::ProcessMessages();
        // Taken after typing but before saving: the new name is in the card only, and the dump
        // must still match after the refused save.
        const std::string before = shelltest::dumpDatabase(*w->dbData);

        // SQLite refuses writes on this connection while reads go on working, so the card's checks
        // still run and it is the write itself that fails.
        w->dbData->exec("PRAGMA query_only = 1");
        for (const char* a : c.goOn) {
            kw::testing::answer_alert(std::string(a));
        }
        // Answers are used in order: first the questions about missing data, then the "OK" that
        // closes the report of the refusal.
        kw::testing::answer_alert(std::string("OK"));
        kwt::Click(
            shelltest::inTab<kw::Button>(w, index, c.key == 3 ? "tt_but_save" : "tf_but_save"));
        kwt::ProcessMessages();
        ASSERT_FALSE(kw::testing::alerts().empty());
        const kw::testing::AlertRecord& alert = kw::testing::alerts().back();
        EXPECT_EQ(alert.title, "Kwitomat");
        EXPECT_EQ(alert.text, refused);
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK"}));
        EXPECT_EQ(alert.type, kw::B_WARNING_ALERT);
        EXPECT_STREQ(name->Text(), "Zmieniona nazwa") << "the card stays as typed";
        EXPECT_TRUE(t->dirty);
        EXPECT_EQ(shelltest::dumpDatabase(*w->dbData), before);

        // Leaving the card asks again; "Anuluj" stays on it.
        kw::testing::answer_alert(std::string("Anuluj"));
        press(5);
        EXPECT_EQ(kw::testing::alerts().back().text, "Zapisać zmiany w aktualnej karcie?");
        EXPECT_STREQ(name->Text(), "Zmieniona nazwa");

        w->dbData->exec("PRAGMA query_only = 0");
        for (const char* a : c.goOn) {
            kw::testing::answer_alert(std::string(a));
        }
        kwt::Click(
            shelltest::inTab<kw::Button>(w, index, c.key == 3 ? "tt_but_save" : "tf_but_save"));
        kwt::ProcessMessages();
        EXPECT_FALSE(t->dirty);
        // Count and name are joined into one value, so "1Zmieniona nazwa" shows that the existing
        // row was updated and that the repeated save added no second row.
        EXPECT_EQ(w->dbData->firstCell(std::string("SELECT COUNT(*) || nazwa FROM ") + c.table),
                  "1Zmieniona nazwa");
        // Checked inside the loop as well, so a leftover answer is reported under its own case and
        // not carried into the next.
        EXPECT_EQ(kw::testing::pending_alert_answers(), 0);
    }
}

TEST_F(InMainWindow, BothTabsFitTheWindow) {
    for (int key : {3, 4}) {
        // Each tab is brought to the front first, so that it is the one laid out and drawn in the
        // screenshot.
        press(key);
        kwitoTab* t = w->tabAt(key == 3 ? KwitoMainWindow::kGoods : KwitoMainWindow::kContractors);
        shelltest::expectTidyLayout(t->view);
        shelltest::shoot(w, key == 3 ? "main_tabTowar.png" : "main_tabFirma.png");
    }
}

} // namespace
