// The tab framework: the save question, the query helpers on the connection, the record list
// and the tab's place in a tab view.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/lifecycle.h"
#include "data/records.h"
#include "db_fixture.h"
#include "messages/messages.h"
#include "shell_support.h"
#include "tabbase/kwitoTab.h"
#include "temp_env.h"

namespace {

// A tab that notes which hooks ran; storing succeeds unless told otherwise.
class ProbeTab : public kwitoTab {
public:
    using kwitoTab::fillRecordList;
    using kwitoTab::handleEditingCommand;
    using kwitoTab::kwitoTab;
    using kwitoTab::makeRecordList;
    using kwitoTab::notify;
    using kwitoTab::selectedRecordId;
    using kwitoTab::setEditing;

    // The hooks touch neither a record nor the database. Their names are appended in the order
    // they run, so comparing the whole list with an expected one proves both which steps happened
    // and their sequence.
    void curdataFromTab() override { calls.push_back("curdataFromTab"); }
    void curdataToTab() override { calls.push_back("curdataToTab"); }
    void updateTab() override { calls.push_back("updateTab"); }
    void DoDeleteCurdata() override { calls.push_back("DoDeleteCurdata"); }
    // Clears dirty only when the check passes, as a real store would. With valid set to false the
    // tab therefore stays dirty, which is how the tests tell a refused store from one that went
    // through.
    void DoCommitCurdata() override {
        calls.push_back("DoCommitCurdata");
        if (validateTab()) {
            dirty = false;
        }
    }
    bool validateTab() override { return valid; }

    std::vector<std::string> calls;
    // Set to false by a test to make DoCommitCurdata refuse.
    bool valid = true;
};

class KwitoTab : public kwitotest::DbTest {
protected:
    void SetUp() override { DbTest::SetUp(); }
    void TearDown() override {
        // Windows go before the connection, because tabs and views in them may have been given the
        // raw database pointer.
        shelltest::closeAllWindows();
        closeDatabase(db);
    }
};

using Calls = std::vector<std::string>;
using Buttons = std::vector<std::string>;

// Walks through the combinations of changed or not, cancel offered or not, the answer given and
// whether the check passes. The result tells the caller whether it may go on: false after a
// refused store, "Anuluj" or Escape, true after "Nie" although nothing was stored.
TEST_F(KwitoTab, CommitCurdataAsksOnlyAboutChanges) {
    struct Case {
        bool dirty;
        bool allowCancel;
        const char* answer; // nullptr: no question expected
        bool valid;
        // Empty when no question is expected; otherwise compared in order, so a missing or
        // misplaced "Anuluj" fails.
        Buttons buttons;
        bool result;
        Calls calls;
        // Stays true after "Nie": declining to store does not itself mark the card as unchanged.
        bool dirtyAfter;
    };
    const std::vector<Case> cases = {
        {false, true, nullptr, true, {}, true, {}, false},
        {false, false, nullptr, true, {}, true, {}, false},
        {true,
         true,
         "Tak",
         true,
         {"Tak", "Nie", "Anuluj"},
         true,
         {"curdataFromTab", "DoCommitCurdata"},
         false},
        {true,
         false,
         "Tak",
         true,
         {"Tak", "Nie"},
         true,
         {"curdataFromTab", "DoCommitCurdata"},
         false},
        // A check that fails keeps the changes, and the caller must not go on and lose them.
        {true,
         true,
         "Tak",
         false,
         {"Tak", "Nie", "Anuluj"},
         false,
         {"curdataFromTab", "DoCommitCurdata"},
         true},
        {true,
         false,
         "Tak",
         false,
         {"Tak", "Nie"},
         false,
         {"curdataFromTab", "DoCommitCurdata"},
         true},
        {true, true, "Nie", true, {"Tak", "Nie", "Anuluj"}, true, {}, true},
        {true, false, "Nie", true, {"Tak", "Nie"}, true, {}, true},
        {true, true, "Anuluj", true, {"Tak", "Nie", "Anuluj"}, false, {}, true},
        // Escape: "Anuluj" where there is one; where there is none it answers nothing, and the
        // caller must not go on (Escape must not drop the card as "Nie" would).
        {true, true, "Escape", true, {"Tak", "Nie", "Anuluj"}, false, {}, true},
        {true, false, "Escape", true, {"Tak", "Nie"}, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dirty ? "dirty" : "clean") +
                     (c.allowCancel ? ", may cancel, " : ", no cancel, ") +
                     (c.answer != nullptr ? c.answer : "-"));
        // Alerts pile up until they are reset, and the checks below count them per case.
        kw::testing::reset();
        // Neither a tab view nor a target is needed here: the save question works on the dirty
        // flag and the hooks alone.
        ProbeTab tab(nullptr, db.get(), nullptr);
        tab.dirty = c.dirty;
        tab.valid = c.valid;
        // Escape is a key and not a button label, so it is scripted through a call of its own. The
        // answer has to be queued before CommitCurdata, which does not return until the question
        // is settled.
        if (c.answer != nullptr && std::string(c.answer) == "Escape") {
            kw::testing::answer_alert_escape();
        } else if (c.answer != nullptr) {
            kw::testing::answer_alert(c.answer);
        }
        EXPECT_EQ(tab.CommitCurdata(c.allowCancel), c.result);
        EXPECT_EQ(tab.calls, c.calls);
        EXPECT_EQ(tab.dirty, c.dirtyAfter);
        // Without a question there is no alert record to inspect, so the rest of the loop body is
        // skipped.
        if (c.answer == nullptr) {
            EXPECT_TRUE(kw::testing::alerts().empty());
            continue;
        }
        // Fatal on purpose: the next line takes element 0, which does not exist if no alert was
        // shown.
        ASSERT_EQ(kw::testing::alerts().size(), 1u);
        const kw::testing::AlertRecord& a = kw::testing::alerts()[0];
        EXPECT_EQ(a.title, "Kwitomat");
        EXPECT_EQ(a.text, "Zapisać zmiany w aktualnej karcie?");
        EXPECT_EQ(a.buttons, c.buttons);
        EXPECT_EQ(a.type, kw::B_IDEA_ALERT);
    }
}

// The editing commands a tab names at setEditing, and F5, F6 and F8, run the shared steps;
// any other message is left to the tab.
TEST_F(KwitoTab, TheEditingCommandsRunTheSharedSteps) {
    // One message and its expected effect. Storing reads the form, commits and then fills the form
    // again, in that order, while a message that is not handled must leave both the calls and the
    // dirty flag untouched.
    struct Case {
        uint32_t what;
        bool handled;
        Calls calls;
        bool dirtyAfter;
    };
    const std::vector<Case> cases = {
        {kw::code("XXBN"), true, {"curdataToTab"}, false},
        {kw::B_F5_KEY, true, {"curdataToTab"}, false},
        {kw::code("XXBR"), true, {}, false}, // a new record has nothing to restore
        {kw::B_F6_KEY, true, {}, false},
        {kw::code("XXBD"), true, {"DoDeleteCurdata"}, false},
        {kw::B_F8_KEY, true, {"DoDeleteCurdata"}, false},
        {kw::code("XXBS"), true, {"curdataFromTab", "DoCommitCurdata", "curdataToTab"}, false},
        {kw::code("XXDC"), true, {"updateTab"}, true},
        {kw::code("XXLS"), true, {}, false}, // no row selected
        {kw::code("XXLI"), true, {}, false},
        {kw::code("XXZZ"), false, {}, false},
        {kw::B_F9_KEY, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kw::TabView* tabs = nullptr;
        // Unlike the save question, these commands need a record list, and that is placed in the
        // tab's view, so each case builds a window with a tab view.
        auto* window = new kw::Window(kw::Rect(0, 0, 400, 300), "probe", kw::B_TITLED_WINDOW, 0);
        tabs = new kw::TabView(window->Bounds(), "tabView");
        window->AddChild(tabs);
        ProbeTab tab(tabs, db.get(), nullptr);
        firmadat record(db.get());
        kw::ColumnListView* list =
            tab.makeRecordList(kw::Rect(0, 0, 100, 100), kw::code("XXLS"), kw::code("XXLI"));
        // The position of a code decides what it does: the first acts like F5, the second like F6,
        // the third like F8, the fourth stores and the fifth marks the card changed. The last two
        // are the selection and invocation codes the list was made with.
        tab.setEditing(&record, list, nullptr,
                       {kw::code("XXBN"), kw::code("XXBR"), kw::code("XXBD"), kw::code("XXBS"),
                        kw::code("XXDC"), kw::code("XXLS"), kw::code("XXLI")});
        kw::Message message(c.what);
        EXPECT_EQ(tab.handleEditingCommand(&message), c.handled);
        EXPECT_EQ(tab.calls, c.calls);
        EXPECT_EQ(tab.dirty, c.dirtyAfter);
        // The tab starts unchanged, so not even the commands that leave the card have a reason to
        // ask.
        EXPECT_TRUE(kw::testing::alerts().empty());
        window->Lock();
        window->Quit();
    }
}

TEST_F(KwitoTab, AfterNoTheNextCallAsksAgain) {
    ProbeTab tab(nullptr, db.get(), nullptr);
    tab.dirty = true;
    // All answers are queued up front and used up in order, one for each question. "Nie" leaves
    // the card dirty, so the second and third calls ask again.
    kw::testing::answer_alert("Nie");
    kw::testing::answer_alert("Nie");
    kw::testing::answer_alert("Tak");
    EXPECT_TRUE(tab.CommitCurdata(true));
    EXPECT_TRUE(tab.CommitCurdata(false));
    EXPECT_TRUE(tab.CommitCurdata(true));
    EXPECT_EQ(kw::testing::alerts().size(), 3u);
    EXPECT_FALSE(tab.dirty);
    // Stored: nothing more to ask.
    EXPECT_TRUE(tab.CommitCurdata(true));
    // Still three: the fourth call found the card stored and returned true without a question.
    EXPECT_EQ(kw::testing::alerts().size(), 3u);
}

// An empty text can mean no row, a NULL or a failed query. Only dbErrMsg tells them apart, which
// is why it is checked once after the harmless empties and again after the error.
TEST_F(KwitoTab, ExecSqlGivesTheFirstCellOrEmptyText) {
    ProbeTab tab(nullptr, db.get(), nullptr);
    EXPECT_EQ(tab.execSQL("SELECT paydays FROM konfiguracja WHERE zrobiona = 1"), "30");
    // The table has several rates; the order by id makes the first row, and so the answer,
    // definite.
    EXPECT_EQ(tab.execSQL("SELECT nazwa FROM stawka_vat ORDER BY id"), "0%");
    EXPECT_EQ(tab.execSQL("SELECT nazwa FROM firma"), "");
    EXPECT_EQ(tab.execSQL("SELECT NULL"), "");
    EXPECT_TRUE(tab.dbErrMsg.empty());
    EXPECT_EQ(tab.execSQL("SELECT nic FROM niema"), "");
    EXPECT_FALSE(tab.dbErrMsg.empty());
}

TEST_F(KwitoTab, ValidateDecimalNormalisesOrRefuses) {
    ProbeTab tab(nullptr, db.get(), nullptr);
    // An empty result means refused, whereas an empty input counts as zero. A comma works as the
    // decimal point, a minus sign is dropped and blanks are tolerated inside or at the end but not
    // in front. 1.005 must give 1.01, although the nearest binary fraction lies just below it and
    // plain formatting would give 1.00.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"12,5", "12.50"}, {"", "0.00"},      {"-3", "3.00"},   {".5", "0.50"},
        {"5.", "5.00"},    {"1.005", "1.01"}, {"007", "7.00"},  {"12 ", "12.00"},
        {"+5", "5.00"},    {" 12", ""},       {"1,234.56", ""}, {"1 234", "1234.00"},
        {"1e3", ""},       {"2*3", ""},       {"abc", ""},      {"1); DROP TABLE firma; --", ""},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(tab.validateDecimal(typed), expected) << '"' << typed << '"';
    }
    // The last input above contains SQL; the table still being there shows that the typed text was
    // not run.
    EXPECT_EQ(tab.execSQL("SELECT count(*) FROM sqlite_master WHERE name = 'firma'"), "1");
}

TEST_F(KwitoTab, ValidateDateKeepsDatesAndFallsBackToToday) {
    ProbeTab tab(nullptr, db.get(), nullptr);
    // Asked for in local time, because DATE('now') alone is UTC and names a different day for some
    // hours around midnight.
    const std::string today = tab.execSQL("SELECT DATE('now', 'localtime')");
    // A failed query gives an empty text, which would make the expectations below meaningless. A
    // date as YYYY-MM-DD has ten characters.
    ASSERT_EQ(today.size(), 10u);
    // Two notations are understood. A day that does not exist, such as 30 February, falls back to
    // today and is not carried over into March.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2006-03-01", "2006-03-01"},
        {"01.03.2006", "2006-03-01"},
        {"", today},
        {"abc", today},
        {"2006-02-30", today},
        {"dziś", today},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(tab.validateDate(typed), expected) << '"' << typed << '"';
    }
}

TEST_F(KwitoTab, WithATabViewItMakesItsViewAndTab) {
    auto* window =
        new kw::Window(kw::Rect(100, 100, 700, 500), "Kwitomat", kw::B_DOCUMENT_WINDOW, 0);
    auto* tabView = new kw::TabView(window->Bounds(), "tabView");
    window->AddChild(tabView);
    ProbeTab first(tabView, db.get(), window);
    ProbeTab second(tabView, db.get(), window);
    kwt::ShowAndActivate(window);

    ASSERT_EQ(tabView->CountTabs(), 2);
    EXPECT_EQ(tabView->TabAt(0), first.tab);
    EXPECT_EQ(tabView->TabAt(1), second.tab);
    ASSERT_NE(first.view, nullptr);
    EXPECT_STREQ(first.view->Name(), "tab");
    EXPECT_EQ(first.view->ResizingMode(), kw::B_FOLLOW_ALL_SIDES);
    EXPECT_EQ(first.view->ViewColor(), kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    const kw::Rect container = tabView->ContainerView()->Bounds();
    // Inset by 5 on the left and right and by 10 at the top and bottom, so the view is 10 narrower
    // and 20 lower than its container.
    EXPECT_EQ(first.view->Frame(), container.InsetByCopy(5, 10));
    EXPECT_FALSE(first.dirty);

    // Without a tab view the tab still works as an object but has no widgets, and nothing is added
    // to the window. Several tests here depend on that.
    ProbeTab bare(nullptr, db.get(), window);
    EXPECT_EQ(bare.view, nullptr);
    EXPECT_EQ(bare.tab, nullptr);
    EXPECT_EQ(tabView->CountTabs(), 2);
}

TEST_F(KwitoTab, RecordListFillsInQueryOrderAndReportsTheSelectedId) {
    auto* window =
        new kw::Window(kw::Rect(100, 100, 700, 500), "Kwitomat", kw::B_DOCUMENT_WINDOW, 0);
    auto* tabView = new kw::TabView(window->Bounds(), "tabView");
    window->AddChild(tabView);
    ProbeTab tab(tabView, db.get(), window);
    kw::ColumnListView* list = tab.makeRecordList(
        kw::Rect(0, 0, 200, 300), msg::faktura::kListSelect, msg::faktura::kListInvoke);
    kwt::ShowAndActivate(window);

    ASSERT_EQ(list->CountColumns(), 2);
    EXPECT_STREQ(list->ColumnAt(0)->Title(), "Symbol");
    EXPECT_STREQ(list->ColumnAt(1)->Title(), "Nazwa");
    EXPECT_FLOAT_EQ(list->ColumnAt(0)->Width(), 54);
    EXPECT_FLOAT_EQ(list->ColumnAt(1)->Width(), 100);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(list->ColumnAt(c)->Flags(), 0xC01u);
        EXPECT_FLOAT_EQ(list->ColumnAt(c)->MinWidth(), 20);
    }
    EXPECT_EQ(list->SelectionMessage()->what, msg::faktura::kListSelect);
    EXPECT_EQ(list->InvocationMessage()->what, msg::faktura::kListInvoke);
    // -1 stands for no sort column: the rows keep the order of the query until a header is
    // clicked.
    EXPECT_EQ(list->SortKey(), -1);
    EXPECT_EQ(list->Parent(), tab.view);

    ASSERT_EQ(db->exec("INSERT INTO firma (id, symbol, nazwa) VALUES (3, 'B', 'Beta');"
                       "INSERT INTO firma (id, symbol, nazwa) VALUES (1, 'A', NULL);"
                       "INSERT INTO firma (id, symbol, nazwa) VALUES (12, 'c', 'Gamma');"),
              SQLITE_OK);
    // An empty list has no selection, which is reported as -1 and so cannot be mistaken for a
    // record.
    EXPECT_EQ(ProbeTab::selectedRecordId(list), -1);
    // The first column of the query becomes the row's hidden id and the next two its visible
    // texts. The NULL name of record 1 shows as an empty cell.
    tab.fillRecordList(list, "SELECT id, symbol, nazwa FROM firma ORDER BY symbol DESC");
    EXPECT_EQ(kwt::ListTexts(list),
              (std::vector<std::vector<std::string>>{{"c", "Gamma"}, {"B", "Beta"}, {"A", ""}}));
    ASSERT_TRUE(kwt::PickRow(list, 1));
    // Row 1 holds "B", stored with id 3, so neither the row index nor the order of insertion can
    // pass for the id.
    EXPECT_EQ(ProbeTab::selectedRecordId(list), 3);

    // Filling again replaces the rows; nothing stays selected; a NULL id reads 0.
    tab.fillRecordList(list, "SELECT NULL, 'x', 'y' UNION ALL SELECT '7a', 'z', 'w'");
    EXPECT_EQ(list->CountItems(), 2);
    EXPECT_EQ(ProbeTab::selectedRecordId(list), -1);
    list->Select(0);
    // 0 differs from the -1 of no selection: a row is selected here, only its id was NULL.
    EXPECT_EQ(ProbeTab::selectedRecordId(list), 0);
    list->Select(1);
    // The id is read as a number from the front of the text, so '7a' gives 7.
    EXPECT_EQ(ProbeTab::selectedRecordId(list), 7);

    // Header clicks sort as text without regard to case.
    tab.fillRecordList(list, "SELECT 1, '9.00', 'b' UNION ALL SELECT 2, '10.00', 'A'");
    ASSERT_TRUE(kwt::ClickHeader(list, 0));
    // As text "10.00" comes before "9.00", because '1' sorts before '9'. A numeric sort would give
    // the opposite order.
    EXPECT_EQ(kwt::ListTexts(list)[0][0], "10.00");
    ASSERT_TRUE(kwt::ClickHeader(list, 1));
    EXPECT_EQ(kwt::ListTexts(list)[0][1], "A");

    // A failing query leaves an empty list.
    tab.fillRecordList(list, "SELECT id FROM niema");
    EXPECT_EQ(list->CountItems(), 0);
    EXPECT_FALSE(tab.dbErrMsg.empty());
}

TEST_F(KwitoTab, RecordListRowHoldsIdAndTwoTruncatedColumns) {
    tab2ListItem row(42, "SYM", "Nazwa bardzo długa");
    EXPECT_EQ(row.id, 42);
    EXPECT_EQ(row.Text(0), "SYM");
    EXPECT_EQ(row.Text(1), "Nazwa bardzo długa");
    EXPECT_TRUE(row.IsTruncated(0));
    EXPECT_TRUE(row.IsTruncated(1));
    EXPECT_FALSE(row.IsRightAligned(0));
    EXPECT_FALSE(row.IsRightAligned(1));
    EXPECT_FLOAT_EQ(row.MinHeight(), 20);
}

TEST_F(KwitoTab, NotifyPostsToTheTargetsLooper) {
    class Target : public kw::Looper {
    public:
        // Started in the constructor, so the looper is already able to receive when notify posts
        // to it.
        Target() : kw::Looper("target") { Run(); }
        void MessageReceived(kw::Message* m) override { got.push_back(m->what); }
        std::vector<uint32_t> got;
    };
    auto* target = new Target();
    ProbeTab tab(nullptr, db.get(), target);
    tab.notify(msg::common::kContractorsChanged);
    // Never delivered on the spot.
    EXPECT_TRUE(target->got.empty());
    kwt::ProcessMessages();
    EXPECT_EQ(target->got, std::vector<uint32_t>{msg::common::kContractorsChanged});
    // With no target the notification is dropped quietly; the call must simply return.
    ProbeTab silent(nullptr, db.get(), nullptr);
    silent.notify(msg::common::kContractorsChanged);
    target->Lock();
    target->Quit();
}

} // namespace
