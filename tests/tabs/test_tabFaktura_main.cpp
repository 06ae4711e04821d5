// The invoice tab inside the real main window: its keys, the title, the notices of the other
// tabs and of the symbol prompt, the quit question, and both pages at both window sizes.

#include <gtest/gtest.h>

#include "app/KwitoMainWindow.h"
#include "data/records.h"
#include "fixed_clock.h"
#include "messages/messages.h"
#include "shell_support.h"
#include "tabs/tabFaktura.h"
#include "tabs/tabFirma.h"
#include "temp_env.h"

namespace {

// Fixture that opens the real main window on a database file prepared beforehand, so that messages
// between the tabs take their real way.
class InvoiceInMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The file must be filled before the window is created, because the window loads its tabs
        // from it. One contractor, AL, and one product, KL, give the symbol menus something to
        // offer.
        shelltest::prepareFile(
            env.databasePath(),
            {"DELETE FROM stawka_vat WHERE id > 5", "UPDATE stawka_vat SET aktywne = 1",
             "UPDATE konfiguracja SET nazwa = 'Moja Firma', miejscowosc = 'Łódź'",
             "INSERT INTO firma (id, nazwa, symbol, aktywny) VALUES (1, 'Alfa', 'AL', 1)",
             "INSERT INTO towar (id, nazwa, symbol, pkwiu, jm, vatid, netto, magazyn, magzmiana) "
             "VALUES (1, 'Klej', 'KL', '20.52', 'szt.', 4, '10.00', '100.00', '2000-01-01')"});
        w = new KwitoMainWindow("Kwitomat");
        // A start that failed would leave no usable tabs, so the set-up stops here instead of
        // going on to look for them.
        ASSERT_EQ(w->startupStatus(), 0);
        kwt::ShowAndActivate(w);
        faktury = dynamic_cast<tabFaktura*>(w->tabAt(KwitoMainWindow::kInvoices));
        ASSERT_NE(faktury, nullptr);
    }
    void TearDown() override {
        // An answer still queued means that a question the test counted on was never asked.
        EXPECT_EQ(kw::seam::pending_alert_answers(), 0);
        shelltest::closeAllWindows();
    }
    // Runs the message loop after the key, so that its effects are complete when the test looks at
    // them.
    void press(int n) {
        ASSERT_TRUE(kwt::PressFunctionKey(w, n));
        kwt::ProcessMessages();
    }

    // The environment and the clock are members, so both are in place before SetUp opens the
    // window. The date, 15 March 2006, gives the first invoice its number 1/03/2006.
    kwitotest::TempEnv env;
    kwitotest::FixedClock clock{2006, 3, 15};
    KwitoMainWindow* w = nullptr;
    tabFaktura* faktury = nullptr;
};

TEST_F(InvoiceInMainWindow, StartsOnANewInvoiceWhoseNumberTitlesTheWindow) {
    EXPECT_EQ(w->tabView->Selection(), KwitoMainWindow::kInvoices);
    EXPECT_EQ(kwt::TabLabel(w->tabView, KwitoMainWindow::kInvoices), "Faktury [F2]");
    EXPECT_STREQ(w->Title(), "Kwitomat : 1/03/2006");
    EXPECT_TRUE(kwt::LooksDefault(faktury->but_save));
    // The title follows the number once the field loses the focus, hence the commit by FocusOut.
    kwt::Type(faktury->numer, "7/A", kwt::Commit::FocusOut);
    kwt::ProcessMessages();
    EXPECT_STREQ(w->Title(), "Kwitomat : 7/A");
}

TEST_F(InvoiceInMainWindow, F11AndF10TurnThePagesAndF2ComesBack) {
    press(11);
    EXPECT_EQ(faktury->pages->Selection(), 1);
    // Leaves for another tab and returns; F10 then turns back to the first page, which shows that
    // the keys reach the invoice tab again.
    press(3);
    press(2);
    EXPECT_EQ(w->tabView->Selection(), KwitoMainWindow::kInvoices);
    press(10);
    EXPECT_EQ(faktury->pages->Selection(), 0);
}

TEST_F(InvoiceInMainWindow, ANewContractorAndANewProductReachTheSymbolMenus) {
    // A product typed on a line and unknown to the register: the prompt stores it, the goods
    // tab reloads and tells the invoice tab, whose goods menu then offers it.
    press(11);
    kwt::Type(faktury->towarFields[tabFaktura::TNAZWA], "Śruba", kwt::Commit::FocusOut);
    kwt::Type(faktury->towarFields[tabFaktura::TPKWIU], "25.94", kwt::Commit::FocusOut);
    kwt::Type(faktury->towarFields[tabFaktura::TNETTO], "0,20", kwt::Commit::FocusOut);
    kwt::Type(faktury->towarFields[tabFaktura::TILOSC], "100", kwt::Commit::FocusOut);
    kwt::Type(faktury->towarFields[tabFaktura::TJM], "szt.", kwt::Commit::FocusOut);
    kwt::PickMenuField(faktury->vatField, "22%");
    kwt::ProcessMessages();
    // Putting the line into the list opens the prompt for a symbol, since no product of this name
    // is registered.
    kwt::Click(faktury->but_psave);
    kwt::ProcessMessages();
    auto prompts = shelltest::windowsTitled("Wpisz symbol nowych danych");
    ASSERT_EQ(prompts.size(), 1u);
    kwt::Type(kwt::Find<kw::TextControl>(prompts[0], "symbolSymbol"), "SR");
    kwt::Click(kwt::Find<kw::Button>(prompts[0], "symbolButok"));
    kwt::ProcessMessages();
    EXPECT_NE(faktury->towarMenu->FindItem("SR"), nullptr);

    // A contractor stored on the contractors tab joins the buyer menu.
    press(4);
    auto* firmy = dynamic_cast<tabFirma*>(w->tabAt(KwitoMainWindow::kContractors));
    ASSERT_NE(firmy, nullptr);
    // Written straight into the database, so no tab knows of it yet. The message posted next plays
    // the part of the contractors tab's notice, and the menu changes only when the loop has
    // delivered it.
    w->dbData->exec("INSERT INTO firma (id, nazwa, symbol, aktywny) VALUES (2, 'Beta', 'BE', 1)");
    w->PostMessage(msg::common::kContractorAdded);
    kwt::ProcessMessages();
    EXPECT_NE(faktury->firmaMenu->FindItem("BE"), nullptr);
}

TEST_F(InvoiceInMainWindow, ADatePickedAfterGoingToAnotherTabChangesTheInvoice) {
    // The picker is a window of its own and stays open while the tabs change, so its answer can
    // arrive when the invoice is no longer in front.
    kwt::Click(faktury->dateButtons[1]);
    kwt::ProcessMessages();
    auto pickers = shelltest::windowsTitled("Wybierz datę");
    ASSERT_EQ(pickers.size(), 1u);
    press(4); // the contractors' card is shown when the picker is answered
    auto* firmy = dynamic_cast<tabFirma*>(w->tabAt(KwitoMainWindow::kContractors));
    ASSERT_NE(firmy, nullptr);
    // Picking Alfa gives the window that contractor's title, which the late answer must not
    // overwrite.
    kwt::PickRow(firmy->list, 0);
    kwt::ProcessMessages();
    ASSERT_STREQ(w->Title(), "Kwitomat : Alfa");
    // One month on turns 2006-03-15 into 2006-04-15, the date expected in the invoice.
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(pickers[0], "calendarButNextm")));
    kwt::ProcessMessages();
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(pickers[0], "calendarButOk")));
    kwt::ProcessMessages();
    EXPECT_EQ(std::string(faktury->fields[tabFaktura::DATA_SPRZ]->Text()), "2006-04-15");
    EXPECT_TRUE(faktury->dirty) << "leaving the invoice must ask about the new date";
    // The date belongs to the invoice alone; a message sent to the card in front would have marked
    // the contractor as changed.
    EXPECT_FALSE(firmy->dirty);
    EXPECT_STREQ(w->Title(), "Kwitomat : Alfa") << "the contractors tab keeps the title";
}

TEST_F(InvoiceInMainWindow, QuittingAsksAboutAChangedInvoice) {
    kwt::Type(faktury->fields[tabFaktura::WYSTAWIL], "Anna", kwt::Commit::FocusOut);
    kwt::ProcessMessages();
    // Queued before the window is closed, as the question comes up during the closing.
    kw::seam::answer_alert(std::string("Nie"));
    ASSERT_TRUE(kwt::CloseWindow(w));
    kwt::ProcessMessages();
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    EXPECT_EQ(kw::seam::alerts()[0].text, "Zapisać zmiany w aktualnej karcie?");
    EXPECT_EQ(kw::seam::alerts()[0].buttons, (std::vector<std::string>{"Tak", "Nie"}));
}

// Repeats the layout check of the tab with the whole window around it, which leaves the pages less
// room.
class InvoicePages : public InvoiceInMainWindow, public ::testing::WithParamInterface<kw::Point> {};

TEST_P(InvoicePages, BothPagesAreTidyInTheMainWindow) {
    const kw::Point size = GetParam();
    w->ResizeTo(size.x, size.y);
    kwt::ProcessMessages();
    // Had the window a larger minimum width, it would refuse to shrink to 800 and the check would
    // be of the wrong size.
    EXPECT_EQ(w->Bounds().Width(), size.x) << "800 × 600 is enough for the invoice tab";
    // A buyer and a line in the editor put real text into the fields before the layout is judged.
    kwt::PickMenuField(faktury->firmaField, "AL");
    press(11);
    kwt::PickMenuField(faktury->towarField, "KL");
    kwt::Type(faktury->towarFields[tabFaktura::TILOSC], "12", kwt::Commit::FocusOut);
    kwt::ProcessMessages();
    const std::string tag = std::to_string(static_cast<int>(size.x));
    // The lines page is in front since F11, so it is checked first; F10 then brings up the general
    // page.
    shelltest::expectTidyLayout(faktury->view);
    shelltest::shoot(w, "main_tabFaktura_" + tag + "_pozycje.png");
    press(10);
    shelltest::expectTidyLayout(faktury->view);
    shelltest::shoot(w, "main_tabFaktura_" + tag + "_ogolne.png");
    // An empty list means that each input in the window has an accessible name.
    EXPECT_EQ(kwt::UnnamedInputs(w), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sizes, InvoicePages,
                         ::testing::Values(kw::Point(800, 600), kw::Point(1280, 1024)),
                         [](const auto& p) { return std::to_string(static_cast<int>(p.param.x)); });

} // namespace
