// Where the main window sends what arrives: function keys, the tabs' notifications, the
// dialogs' requests, and the quit question.

#include <QtCore/qnamespace.h>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/KwitoApp.h"
#include "app/KwitoMainWindow.h"
#include "data/database.h"
#include "data/lifecycle.h"
#include "invoice/correction.h"
#include "messages/messages.h"
#include "shell_support.h"
#include "tabbase/kwitoTab.h"
#include "temp_env.h"

namespace {

using shelltest::closeAllWindows;
using shelltest::prepareFile;

// The main window, noting every message it hands to a tab.
class RecordingWindow : public KwitoMainWindow {
public:
    RecordingWindow() : KwitoMainWindow("Kwitomat") {}

    std::vector<std::pair<int, uint32_t>> forwarded;

protected:
    void forwardToTab(int index, kw::Message* message) override {
        forwarded.emplace_back(index, message->what);
        KwitoMainWindow::forwardToTab(index, message);
    }
};

class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
        w = new RecordingWindow();
        ASSERT_EQ(w->startupStatus(), 0);
        kwt::ShowAndActivate(w);
        w->forwarded.clear();
    }
    void TearDown() override { closeAllWindows(); }

    void post(uint32_t what) {
        w->PostMessage(what);
        kwt::ProcessMessages();
    }

    kwitotest::TempEnv env;
    RecordingWindow* w = nullptr;
};

using Forwarded = std::vector<std::pair<int, uint32_t>>;

TEST_F(Routing, F3ThenF5ReachesTheGoodsTab) {
    ASSERT_TRUE(kwt::PressFunctionKey(w, 3));
    kwt::ProcessMessages();
    EXPECT_EQ(w->tabView->Selection(), KwitoMainWindow::kGoods);
    EXPECT_TRUE(w->forwarded.empty());
    // currentTab follows only when a message goes to the selected tab.
    EXPECT_EQ(w->currentTab, w->tabAt(KwitoMainWindow::kInvoices));

    ASSERT_TRUE(kwt::PressFunctionKey(w, 5));
    kwt::ProcessMessages();
    EXPECT_EQ(w->forwarded, (Forwarded{{KwitoMainWindow::kGoods, 6}}));
    EXPECT_EQ(w->currentTab, w->tabAt(KwitoMainWindow::kGoods));
}

TEST_F(Routing, FunctionKeysSelectTabsOrReachTheSelectedTab) {
    struct Case {
        int key;
        int selectedAfter;
        Forwarded forwarded;
    };
    const std::vector<Case> cases = {
        {4, 2, {}},         {2, 0, {}},        {3, 1, {}},         {1, 1, {{1, 2}}},
        {12, 1, {{1, 13}}}, {9, 1, {{1, 10}}}, {11, 1, {{1, 12}}}, {4, 2, {}},
        {6, 2, {{2, 7}}},   {2, 0, {}},        {10, 0, {{0, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("F" + std::to_string(c.key));
        w->forwarded.clear();
        ASSERT_TRUE(kwt::PressFunctionKey(w, c.key));
        kwt::ProcessMessages();
        EXPECT_EQ(w->tabView->Selection(), c.selectedAfter);
        EXPECT_EQ(w->forwarded, c.forwarded);
    }
}

TEST_F(Routing, NotificationsGoToTheirTabsWhateverTabIsSelected) {
    using namespace msg::common;
    struct Case {
        uint32_t what;
        std::vector<int> tabs; // the tabs it is handed to, in order
    };
    const std::vector<Case> cases = {
        {kContractorsChanged, {0}},
        {kGoodsChanged, {0}},
        {kProductAdded, {1}},
        {kContractorAdded, {2}},
        // VAT rates changed: the invoices tab first, then the goods tab.
        {kVatChanged, {0, 1}},
        {kPageSetup, {0}},
        {kPreview, {0}},
        // Imported lines are the invoice tab's, whichever tab is shown.
        {kLinesImported, {0}},
        // So is the date picker's reply, stored company data and payments made elsewhere.
        {kDatePicked, {0}},
        {kCompanyChanged, {0}},
        {kPaidElsewhere, {0}},
        // Anything else goes to the selected tab (here the contractors).
        {msg::firma::kListSelect, {2}},
    };
    w->tabView->Select(KwitoMainWindow::kContractors);
    // The invoice tab answers "Ustawienia strony" with the page setup.
    kw::seam::answer_page_setup(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(shelltest::nameOf(c.what));
        w->forwarded.clear();
        const uint32_t what = c.what;
        Forwarded expected;
        for (const int tab : c.tabs) {
            expected.emplace_back(tab, what);
        }
        w->PostMessage(what);
        kwt::ProcessMessages();
        // A tab may answer with notifications of its own; only this message's way counts.
        Forwarded same;
        for (const auto& f : w->forwarded) {
            if (f.second == what) {
                same.push_back(f);
            }
        }
        EXPECT_EQ(same, expected);
    }
}

// "Dokument" → "Wystaw korektę [F7]" from another tab shows the invoices tab and hands it the
// command, which there refuses a correction of an invoice not stored.
TEST_F(Routing, TheCorrectionCommandShowsTheInvoicesTabAndReachesIt) {
    w->tabView->Select(KwitoMainWindow::kContractors);
    kw::seam::answer_alert("OK");
    w->forwarded.clear();
    ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "Wystaw korektę [F7]"}));
    kwt::ProcessMessages();
    EXPECT_EQ(w->tabView->Selection(), KwitoMainWindow::kInvoices);
    EXPECT_NE(std::find(w->forwarded.begin(), w->forwarded.end(),
                        std::make_pair(KwitoMainWindow::kInvoices, msg::common::kCorrect)),
              w->forwarded.end());
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    EXPECT_EQ(kw::seam::alerts()[0].text, invoice::kCorrectionNotStoredText);
}

TEST_F(Routing, CurrentTabMovesOnlyWithMessagesForTheSelectedTab) {
    w->tabView->Select(KwitoMainWindow::kContractors);
    post(msg::common::kVatChanged);
    post(msg::common::kProductAdded);
    EXPECT_EQ(w->currentTab, w->tabAt(KwitoMainWindow::kInvoices));
    post(msg::firma::kFieldChanged);
    EXPECT_EQ(w->currentTab, w->tabAt(KwitoMainWindow::kContractors));
}

TEST_F(Routing, NewTitleMessageSetsTheTitle) {
    kw::Message title(msg::common::kNewTitle);
    title.AddString(msg::field::kTitle, "12/03/2006");
    w->PostMessage(&title);
    kwt::ProcessMessages();
    EXPECT_STREQ(w->Title(), "Kwitomat : 12/03/2006");

    // Without the field nothing changes.
    post(msg::common::kNewTitle);
    EXPECT_STREQ(w->Title(), "Kwitomat : 12/03/2006");
    kw::Message polish(msg::common::kNewTitle);
    polish.AddString(msg::field::kTitle, "Zakład Usług Różnych");
    w->PostMessage(&polish);
    kwt::ProcessMessages();
    EXPECT_STREQ(w->Title(), "Kwitomat : Zakład Usług Różnych");
    EXPECT_TRUE(w->forwarded.empty());
}

TEST_F(Routing, TheTabsNotifyTheMainWindow) {
    // What a tab's updateTab does: post 'BFNC' to its target.
    class Notifier : public kwitoTab {
    public:
        using kwitoTab::kwitoTab;
        using kwitoTab::notify;
    };
    Notifier tab(nullptr, w->dbData, w);
    kw::Message title(msg::common::kNewTitle);
    title.AddString(msg::field::kTitle, "FV 1/2026");
    tab.notify(title);
    kwt::ProcessMessages();
    EXPECT_STREQ(w->Title(), "Kwitomat : FV 1/2026");
}

TEST_F(Routing, TheTitleFollowsTheTabThatIsShown) {
    const std::string invoiceTitle = w->Title();
    ASSERT_NE(invoiceTitle, "Kwitomat : ") << "the new invoice's number";
    auto fromTab = [&](int index, const char* text) {
        kw::Message title(msg::common::kNewTitle);
        title.AddString(msg::field::kTitle, text);
        title.AddPointer(msg::field::kTitleTab, w->tabAt(index));
        w->PostMessage(&title);
        kwt::ProcessMessages();
    };
    fromTab(KwitoMainWindow::kGoods, "Mleko 3,2%");
    EXPECT_EQ(w->Title(), invoiceTitle) << "the goods tab is not shown";
    ASSERT_TRUE(kwt::PickTab(w->tabView, KwitoMainWindow::kGoods));
    kwt::ProcessMessages();
    EXPECT_STREQ(w->Title(), "Kwitomat : Mleko 3,2%");
    // The invoice tab working behind the goods tab does not take the title.
    fromTab(KwitoMainWindow::kInvoices, "FV 9/12/2026");
    EXPECT_STREQ(w->Title(), "Kwitomat : Mleko 3,2%");
    ASSERT_TRUE(kwt::PressFunctionKey(w, 4));
    kwt::ProcessMessages();
    EXPECT_STREQ(w->Title(), "Kwitomat : ") << "the contractors tab's empty card";
    ASSERT_TRUE(kwt::PressFunctionKey(w, 2));
    kwt::ProcessMessages();
    EXPECT_STREQ(w->Title(), "Kwitomat : FV 9/12/2026");
}

// Closing with unsaved changes in the current tab: "Tak" and "Nie" only, and the program ends
// after either answer.
class Quit : public ::testing::TestWithParam<const char*> {
protected:
    void TearDown() override { closeAllWindows(); }
    kwitotest::TempEnv env;
};

TEST_P(Quit, OffersOnlyYesAndNoAndEndsTheProgram) {
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    const bool store = std::string(GetParam()) == "Tak";
    {
        KwitoApp app;
        KwitoMainWindow* w = app.MainWindow();
        ASSERT_NE(w, nullptr);
        kwt::ShowAndActivate(w);
        ASSERT_TRUE(kwt::PressFunctionKey(w, 4));
        kwt::ProcessMessages();
        ASSERT_TRUE(
            kwt::Type(shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd0"),
                      "Alfa", kwt::Commit::FocusOut));
        ASSERT_TRUE(
            kwt::Type(shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd1"),
                      "AL", kwt::Commit::FocusOut));
        kwt::ProcessMessages();

        kw::testing::answer_alert(GetParam());
        if (store) {
            // Address, NIP, REGON and account are empty: go on each time.
            for (int i = 0; i < 4; ++i) {
                kw::testing::answer_alert("Tak");
            }
        }
        ASSERT_TRUE(kwt::CloseWindow(w));
        kwt::ProcessMessages();

        ASSERT_EQ(kw::testing::alerts().size(), store ? 5u : 1u);
        const kw::testing::AlertRecord& a = kw::testing::alerts()[0];
        EXPECT_EQ(a.text, "Zapisać zmiany w aktualnej karcie?");
        EXPECT_EQ(a.buttons, (std::vector<std::string>{"Tak", "Nie"}));
        EXPECT_EQ(a.type, kw::B_IDEA_ALERT);
        EXPECT_EQ(app.MainWindow(), nullptr);
        EXPECT_TRUE(app.HasQuit());
    }
    OpenedDatabase opened = openDatabase(env.databasePath());
    ASSERT_TRUE(opened.db);
    EXPECT_EQ(opened.db->firstCell("SELECT COUNT(*) FROM firma WHERE nazwa = 'Alfa'"),
              store ? "1" : "0");
    closeDatabase(opened.db);
}

INSTANTIATE_TEST_SUITE_P(Answers, Quit, ::testing::Values("Tak", "Nie"));

// "Tak" to the quit question stores the card; when a check refuses it, the program stays open
// with the typed card, so that nothing the user asked to keep is lost.
TEST(QuitRefused, ARefusedCardKeepsTheWindowOpenWithItsData) {
    kwitotest::TempEnv env;
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    KwitoApp app;
    KwitoMainWindow* w = app.MainWindow();
    ASSERT_NE(w, nullptr);
    kwt::ShowAndActivate(w);
    ASSERT_TRUE(kwt::PressFunctionKey(w, 4));
    kwt::ProcessMessages();
    auto* symbol = shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd1");
    ASSERT_NE(symbol, nullptr);
    ASSERT_TRUE(kwt::Type(symbol, "NOWY", kwt::Commit::FocusOut));
    kwt::ProcessMessages();

    kw::testing::answer_alert("Tak");
    kw::testing::answer_alert("OK");
    ASSERT_TRUE(kwt::CloseWindow(w));
    kwt::ProcessMessages();

    ASSERT_EQ(kw::testing::alerts().size(), 2u);
    EXPECT_EQ(kw::testing::alerts()[1].text, "Nie wpisano nazwy kontrahenta!");
    ASSERT_EQ(app.MainWindow(), w);
    EXPECT_FALSE(w->IsHidden());
    EXPECT_FALSE(app.HasQuit());
    EXPECT_STREQ(symbol->Text(), "NOWY");
    EXPECT_EQ(w->CurrentFocus(), shelltest::inTab(w, KwitoMainWindow::kContractors, "tfd0"));

    // "Nie" then closes without storing.
    kw::testing::answer_alert("Nie");
    ASSERT_TRUE(kwt::CloseWindow(w));
    kwt::ProcessMessages();
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_TRUE(app.HasQuit());
}

// A card changed on one tab and left with F2-F4 is still offered at quit, with its tab shown.
TEST(QuitElsewhere, AChangedCardOnAnotherTabIsOfferedToo) {
    kwitotest::TempEnv env;
    prepareFile(env.databasePath(),
                {"UPDATE konfiguracja SET nazwa = 'Firma'",
                 "INSERT INTO firma (id, nazwa, symbol) VALUES (1, 'Alfa', 'AL')"});
    KwitoApp app;
    KwitoMainWindow* w = app.MainWindow();
    ASSERT_NE(w, nullptr);
    kwt::ShowAndActivate(w);
    ASSERT_TRUE(kwt::PressFunctionKey(w, 3));
    kwt::ProcessMessages();
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(w, "ttd0"), "Klej", kwt::Commit::FocusOut));
    kwt::ProcessMessages();
    ASSERT_TRUE(w->tabAt(KwitoMainWindow::kGoods)->dirty);
    // To the contractors, where a row is chosen: that tab becomes the current one.
    ASSERT_TRUE(kwt::PressFunctionKey(w, 4));
    kwt::ProcessMessages();
    auto* list = dynamic_cast<kw::ColumnListView*>(
        w->tabAt(KwitoMainWindow::kContractors)->view->FindView("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(kwt::PickRow(list, 0));
    kwt::ProcessMessages();
    ASSERT_EQ(w->currentTab, w->tabAt(KwitoMainWindow::kContractors));

    kw::testing::answer_alert("Nie");
    ASSERT_TRUE(kwt::CloseWindow(w));
    kwt::ProcessMessages();

    ASSERT_EQ(kw::testing::alerts().size(), 1u);
    EXPECT_EQ(kw::testing::alerts()[0].text, "Zapisać zmiany w aktualnej karcie?");
    EXPECT_EQ(kw::testing::alerts()[0].buttons, (std::vector<std::string>{"Tak", "Nie"}));
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_TRUE(app.HasQuit());
}

// The quit question, with changed cards on two tabs: each is asked about once, Escape or the
// close box answers nothing (the program stays with the card), and a store the engine refuses
// keeps the program open after saying why.
class QuitTwoTabs : public ::testing::Test {
protected:
    void SetUp() override {
        prepareFile(env.databasePath(),
                    {"UPDATE konfiguracja SET nazwa = 'Firma'",
                     "INSERT INTO towar (id, nazwa, symbol, pkwiu, jm, vatid, netto) VALUES "
                     "(1, 'Klej', 'KL', '20.52', 'szt.', 4, '10.00')"});
        app = std::make_unique<KwitoApp>();
        w = app->MainWindow();
        ASSERT_NE(w, nullptr);
        kwt::ShowAndActivate(w);
        // A stored product renamed on the goods tab, then a new contractor typed.
        ASSERT_TRUE(kwt::PressFunctionKey(w, 3));
        kwt::ProcessMessages();
        auto* goods = dynamic_cast<kw::ColumnListView*>(
            w->tabAt(KwitoMainWindow::kGoods)->view->FindView("list"));
        ASSERT_TRUE(kwt::PickRow(goods, 0));
        kwt::ProcessMessages();
        ASSERT_TRUE(
            kwt::Type(kwt::Find<kw::TextControl>(w, "ttd0"), "Klej biały", kwt::Commit::FocusOut));
        ASSERT_TRUE(kwt::PressFunctionKey(w, 4));
        kwt::ProcessMessages();
        ASSERT_TRUE(
            kwt::Type(shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd0"),
                      "Beta", kwt::Commit::None));
        kwt::ProcessMessages();
    }
    void TearDown() override {
        EXPECT_EQ(kw::testing::pending_alert_answers(), 0);
        app.reset();
        closeAllWindows();
    }
    void closeBox() {
        ASSERT_TRUE(kwt::CloseWindow(w));
        kwt::ProcessMessages();
    }
    int questions() const {
        int n = 0;
        for (const auto& a : kw::testing::alerts()) {
            n += a.text == "Zapisać zmiany w aktualnej karcie?" ? 1 : 0;
        }
        return n;
    }
    bool changed(int tab) const { return w->tabAt(tab)->dirty; }

    kwitotest::TempEnv env;
    std::unique_ptr<KwitoApp> app;
    KwitoMainWindow* w = nullptr;
};

TEST_F(QuitTwoTabs, EachChangedCardIsAskedAboutOnce) {
    kw::testing::answer_alert("Nie");
    kw::testing::answer_alert("Nie");
    closeBox();
    EXPECT_EQ(questions(), 2);
    EXPECT_EQ(kw::testing::alerts().size(), 2u);
    EXPECT_EQ(app->MainWindow(), nullptr);
    EXPECT_TRUE(app->HasQuit());
}

TEST_F(QuitTwoTabs, EscapeOnTheQuestionKeepsTheProgramAndTheCard) {
    kw::testing::grab_next_alert(kwt::ShotPath("quit_question.png"));
    kw::testing::answer_alert_escape();
    closeBox();
    ASSERT_EQ(kw::testing::alerts().size(), 1u);
    EXPECT_EQ(kw::testing::alerts()[0].buttons, (std::vector<std::string>{"Tak", "Nie"}));
    ASSERT_EQ(app->MainWindow(), w);
    EXPECT_FALSE(app->HasQuit());
    EXPECT_FALSE(w->IsHidden());
    EXPECT_TRUE(changed(KwitoMainWindow::kContractors));
    EXPECT_TRUE(changed(KwitoMainWindow::kGoods));
    EXPECT_STREQ(
        shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kContractors, "tfd0")->Text(),
        "Beta");

    // The next attempt asks again, about each card once more.
    kw::testing::answer_alert("Nie");
    kw::testing::answer_alert_escape();
    closeBox();
    EXPECT_EQ(questions(), 3);
    ASSERT_EQ(app->MainWindow(), w);
    EXPECT_TRUE(changed(KwitoMainWindow::kGoods));
    EXPECT_EQ(w->tabView->Selection(), KwitoMainWindow::kGoods) << "the card asked about is shown";

    kw::testing::answer_alert("Nie");
    kw::testing::answer_alert("Nie");
    closeBox();
    EXPECT_TRUE(app->HasQuit());
}

TEST_F(QuitTwoTabs, YesOnACardTheEngineRefusesSaysWhyAndStaysOpen) {
    // The contractor is dropped; the product is to be stored, on a file that takes no writes.
    w->dbData->exec("PRAGMA query_only = 1");
    kw::testing::answer_alert("Nie");
    kw::testing::answer_alert("Tak");
    kw::testing::answer_alert("OK");
    closeBox();
    ASSERT_EQ(kw::testing::alerts().size(), 3u);
    EXPECT_EQ(kw::testing::alerts()[2].text.rfind("Nie zapisano danych.\n", 0), 0u);
    ASSERT_EQ(app->MainWindow(), w);
    EXPECT_FALSE(app->HasQuit());
    EXPECT_TRUE(changed(KwitoMainWindow::kGoods));
    EXPECT_STREQ(kwt::Find<kw::TextControl>(w, "ttd0")->Text(), "Klej biały");

    // The card that stopped the quit is now the current one and is asked about first.
    w->dbData->exec("PRAGMA query_only = 0");
    kw::testing::answer_alert("Tak");
    kw::testing::answer_alert("Nie");
    closeBox();
    EXPECT_TRUE(app->HasQuit());
    EXPECT_EQ(shelltest::configValue(env.databasePath(), "(SELECT nazwa FROM towar)"),
              "Klej biały");
}

// Text typed into a field that still has the focus counts as a change: a function key, the
// close box and Ctrl+Q ask about it instead of dropping it.
struct UncommittedCase {
    const char* name;
    int tabKey;
    const char* field;
    enum { NewCard, CloseBox, CtrlQ } action;
};

class Uncommitted : public ::testing::TestWithParam<UncommittedCase> {
protected:
    void TearDown() override { closeAllWindows(); }
    kwitotest::TempEnv env;
};

TEST_P(Uncommitted, TypingStillInTheFieldIsOffered) {
    const UncommittedCase& c = GetParam();
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    KwitoApp app;
    KwitoMainWindow* w = app.MainWindow();
    ASSERT_NE(w, nullptr);
    kwt::ShowAndActivate(w);
    ASSERT_TRUE(kwt::PressFunctionKey(w, c.tabKey));
    kwt::ProcessMessages();
    auto* field = shelltest::inTab<kw::TextControl>(w, c.tabKey - 2, c.field);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(kwt::Type(field, "Wiertarka udarowa", kwt::Commit::None));
    kwt::ProcessMessages();

    kw::testing::answer_alert(c.action == UncommittedCase::NewCard ? "Anuluj" : "Nie");
    switch (c.action) {
    case UncommittedCase::NewCard:
        ASSERT_TRUE(kwt::PressFunctionKey(w, 5));
        break;
    case UncommittedCase::CloseBox:
        ASSERT_TRUE(kwt::CloseWindow(w));
        break;
    case UncommittedCase::CtrlQ:
        ASSERT_TRUE(kwt::PressKey(w, Qt::Key_Q, Qt::ControlModifier));
        break;
    }
    kwt::ProcessMessages();

    ASSERT_EQ(kw::testing::alerts().size(), 1u);
    EXPECT_EQ(kw::testing::alerts()[0].text, "Zapisać zmiany w aktualnej karcie?");
    if (c.action == UncommittedCase::NewCard) {
        ASSERT_EQ(app.MainWindow(), w);
        EXPECT_STREQ(field->Text(), "Wiertarka udarowa") << "\"Anuluj\" keeps the card";
    } else {
        EXPECT_TRUE(app.HasQuit());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, Uncommitted,
    ::testing::Values(UncommittedCase{"GoodsF5", 3, "ttd0", UncommittedCase::NewCard},
                      UncommittedCase{"ContractorsF5", 4, "tfd0", UncommittedCase::NewCard},
                      UncommittedCase{"GoodsCloseBox", 3, "ttd0", UncommittedCase::CloseBox},
                      UncommittedCase{"ContractorsCtrlQ", 4, "tfd2", UncommittedCase::CtrlQ}),
    [](const ::testing::TestParamInfo<UncommittedCase>& p) { return p.param.name; });

// The window grows but does not shrink below the size its forms are laid out for.
TEST(MainWindowSize, DoesNotShrinkBelowItsFirstSize) {
    kwitotest::TempEnv env;
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    KwitoApp app;
    KwitoMainWindow* w = app.MainWindow();
    ASSERT_NE(w, nullptr);
    kwt::ShowAndActivate(w);
    w->ResizeTo(640, 480);
    kwt::ProcessMessages();
    EXPECT_GE(w->Bounds().Width(), 800);
    EXPECT_GE(w->Bounds().Height(), 600);
    w->ResizeTo(1000, 700);
    kwt::ProcessMessages();
    EXPECT_EQ(w->Bounds().Width(), 1000);
}

TEST(QuitClean, WithoutChangesNothingIsAskedAndCtrlQCloses) {
    kwitotest::TempEnv env;
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    KwitoApp app;
    KwitoMainWindow* w = app.MainWindow();
    ASSERT_NE(w, nullptr);
    kwt::ShowAndActivate(w);
    ASSERT_TRUE(kwt::PressKey(w, Qt::Key_Q, Qt::ControlModifier));
    kwt::ProcessMessages();
    EXPECT_TRUE(kw::testing::alerts().empty());
    EXPECT_EQ(app.MainWindow(), nullptr);
    EXPECT_TRUE(app.HasQuit());
}

} // namespace
