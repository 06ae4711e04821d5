// The VAT rates window: adding, renaming and retiring rates, the refused percentages, and the
// notice it sends when it closes.

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/invoicefacts.h"
#include "data/lifecycle.h"
#include "data/records.h"
#include "db_fixture.h"
#include "dialogs/dialVat.h"
#include "messages/messages.h"
#include "shell_support.h"
#include "temp_env.h"

namespace {

using shelltest::closeAllWindows;
using Rows = std::vector<std::vector<std::string>>;

// Stands for the main window: notes every message it gets.
class Owner : public kw::Looper {
public:
    // The loop has to run for posted notices to be delivered.
    Owner() : kw::Looper("owner") { Run(); }
    void MessageReceived(kw::Message* message) override { got.push_back(message->what); }
    std::vector<uint32_t> got;
};

class DialVat : public kwitotest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        owner = new Owner();
    }
    // The order matters. A closing window sends its notice to the owner and works on the database,
    // so windows go first, then the owner, which must be locked before Quit, and the database
    // last.
    void TearDown() override {
        closeAllWindows();
        owner->Lock();
        owner->Quit();
        EXPECT_EQ(kw::seam::pending_alert_answers(), 0);
        closeDatabase(db);
    }

    dialVat* open() {
        auto* d = new dialVat(db.get(), owner);
        kwt::ShowAndActivate(d);
        return d;
    }
    // The controls are found by their view names, whose spelling varies between dV, dv and dv_but,
    // so a renamed view in the dialog has to be followed here.
    static kw::TextControl* name(dialVat* d) { return kwt::Find<kw::TextControl>(d, "dVNazwa"); }
    static kw::TextControl* rate(dialVat* d) { return kwt::Find<kw::TextControl>(d, "dvStawka"); }
    static kw::ColumnListView* list(dialVat* d) { return kwt::Find<kw::ColumnListView>(d, "list"); }
    static kw::MenuField* kind(dialVat* d) { return kwt::Find<kw::MenuField>(d, "dvRodzaj"); }
    static kw::TextControl* basis(dialVat* d) {
        return kwt::Find<kw::TextControl>(d, "dvPodstawa");
    }
    // The ASSERT macros need a function without a return value, and a failure leaves the helper
    // alone: the test that called it goes on.
    static void click(dialVat* d, const char* button) {
        ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, button)));
        kwt::ProcessMessages();
    }
    // Leaves the field after typing, so that whatever the dialog does on losing focus has happened
    // before the next step.
    static void type(kw::TextControl* field, const std::string& text) {
        ASSERT_TRUE(kwt::Type(field, text, kwt::Commit::FocusOut));
        kwt::ProcessMessages();
    }
    // Reads the table itself, retired rates included, while the list in the window shows the
    // active ones. Records in the result start at row 1. The order by id puts the newest rate at
    // back() and the rate with id 6 at index 5.
    Rows rates() {
        const Table t = db->query("SELECT id, nazwa, stawka, aktywne FROM stawka_vat ORDER BY id");
        Rows out;
        for (int r = 1; r <= t.rows; ++r) {
            out.push_back({t.at(r, 0), t.at(r, 1), t.at(r, 2), t.at(r, 3)});
        }
        return out;
    }
    // The row is a position in the list, which runs by percentage and not by id. With the seeded
    // rates, row 0 is id 1, row 1 is id 5, row 3 is id 7 and row 4 is id 6.
    void pick(dialVat* d, int row) {
        ASSERT_TRUE(kwt::PickRow(list(d), row));
        kwt::ProcessMessages();
    }

    Owner* owner = nullptr;
};

TEST_F(DialVat, ShowsTheActiveRatesAndAnEmptyNewRate) {
    // Retiring the 8 % rate leaves four of the five active ones in the list.
    db->exec("UPDATE stawka_vat SET aktywne = 0 WHERE id = 7");
    // A rate typed as "23.00" lists beside the first files' "0" in one format, by percentage.
    db->exec("UPDATE stawka_vat SET stawka = '23.00' WHERE id = 6");
    dialVat* d = open();
    EXPECT_STREQ(d->Title(), "Stawki VAT");
    EXPECT_EQ(d->Feel(), kw::B_FLOATING_APP_WINDOW_FEEL);
    EXPECT_TRUE(d->Flags() & kw::B_NOT_RESIZABLE);
    // 5.00 stands before 23.00, which holds for numbers; compared as text, 23 would come first.
    EXPECT_EQ(kwt::ListTexts(list(d)),
              (Rows{{"0%", "0.00"}, {"zwolnione", "0.00"}, {"5%", "5.00"}, {"23%", "23.00"}}));
    EXPECT_STREQ(kind(d)->Label(), "Rodzaj w KSeF");
    EXPECT_EQ(kwt::AccessibleName(kind(d)), "Rodzaj w KSeF");
    EXPECT_EQ(kwt::AccessibleName(basis(d)), "Podstawa zwolnienia");
    // A new rate has not been marked as exempt, so there is no basis to enter.
    EXPECT_FALSE(basis(d)->IsEnabled());
    EXPECT_STREQ(name(d)->Label(), "Nazwa");
    EXPECT_STREQ(rate(d)->Label(), "Stawka (%)");
    EXPECT_STREQ(name(d)->Text(), "");
    EXPECT_STREQ(rate(d)->Text(), "0.00");
    EXPECT_TRUE(rate(d)->IsEnabled());
    // Equal dividers line up the two input fields, and the longer label sets the least width they
    // may have.
    EXPECT_FLOAT_EQ(name(d)->Divider(), rate(d)->Divider());
    EXPECT_GE(name(d)->Divider(), kw::plain_font().StringWidth("Stawka (%)") + 5);
    EXPECT_NE(kwt::Find<kw::Box>(d, "dVBox1"), nullptr);
    EXPECT_NE(d->FindView("vatView"), nullptr);
    // "Usuń" at the left, "Nowa" in the middle, "Zapisz" at the right, on one line.
    auto* del = kwt::Find<kw::Button>(d, "dv_but_del");
    auto* add = kwt::Find<kw::Button>(d, "dv_but_new");
    auto* save = kwt::Find<kw::Button>(d, "dv_but_save");
    EXPECT_LT(del->Frame().right, add->Frame().left);
    EXPECT_LT(add->Frame().right, save->Frame().left);
    EXPECT_FLOAT_EQ(del->Frame().top, save->Frame().top);
    shelltest::expectTidyLayout(d);
    shelltest::shoot(d, "dialVat.png");
}

TEST_F(DialVat, ANewRateIsStoredWithItsPercentageAndEachSaveAddsOne) {
    dialVat* d = open();
    type(name(d), "23%");
    type(rate(d), "23");
    click(d, "dv_but_save");
    // The table starts with eight rates, so the new one has id 9. The typed 23 is stored as 23.00,
    // and the field and the list show the same form.
    EXPECT_EQ(rates().back(), (std::vector<std::string>{"9", "23%", "23.00", "1"}));
    EXPECT_STREQ(rate(d)->Text(), "23.00");
    EXPECT_EQ(kwt::ListTexts(list(d)).back(), (std::vector<std::string>{"23%", "23.00"}));
    // The form is still a new rate: a second save stores a second one.
    click(d, "dv_but_save");
    EXPECT_EQ(rates().size(), 10u);
    EXPECT_EQ(rates().back(), (std::vector<std::string>{"10", "23%", "23.00", "1"}));
    EXPECT_TRUE(rate(d)->IsEnabled());

    // A comma, 100, minus zero and a name that looks like a statement are fine.
    for (const auto& [typed, stored] : std::vector<std::pair<std::string, std::string>>{
             {"8,5", "8.50"}, {"100", "100.00"}, {"-0", "0.00"}}) {
        // The comma counts as a decimal separator, the upper limit of 100 is itself allowed, and
        // minus zero loses its sign.
        SCOPED_TRACE(typed);
        click(d, "dv_but_new");
        type(name(d), "x'); DELETE FROM stawka_vat; --");
        type(rate(d), typed);
        click(d, "dv_but_save");
        EXPECT_EQ(rates().back()[1], "x'); DELETE FROM stawka_vat; --");
        EXPECT_EQ(rates().back()[2], stored);
    }
    // Eight rates at the start, two saves of 23% and three more in the loop make 13. The name
    // containing a DELETE statement was therefore stored as plain text.
    EXPECT_EQ(rates().size(), 13u);
    EXPECT_TRUE(kw::seam::alerts().empty());
}

TEST_F(DialVat, APercentageThatIsNotOneIsRefusedWithTheFocusOnIt) {
    dialVat* d = open();
    // An empty percentage too: it would be stored as 0 %.
    for (const char* typed :
         {"abc", "-5", "100.01", "1e3", "12 %", "23) OR (1", "1 000", "", "  "}) {
        // The refused texts cover letters, a negative number, a value just above 100, an exponent,
        // a percent sign, stray SQL, a space between digits and nothing but blanks. In each round
        // the user sees one warning and no row is added.
        SCOPED_TRACE(typed);
        type(name(d), "Zła");
        type(rate(d), typed);
        kw::seam::answer_alert("OK");
        click(d, "dv_but_save");
        ASSERT_EQ(kw::seam::alerts().size(), 1u);
        EXPECT_EQ(kw::seam::alerts()[0].title, "Kwitomat");
        EXPECT_EQ(kw::seam::alerts()[0].buttons, (std::vector<std::string>{"OK"}));
        EXPECT_EQ(kw::seam::alerts()[0].type, kw::B_WARNING_ALERT);
        EXPECT_EQ(d->CurrentFocus(), rate(d));
        EXPECT_STREQ(rate(d)->Text(), typed) << "kept as typed, to be corrected";
        EXPECT_EQ(rates().size(), 8u);
        // Drops the recorded alert, so that the next round counts its own.
        kw::seam::reset();
    }
    // A new rate without a name stores nothing, also with a bad percentage, and asks nothing.
    type(name(d), "");
    // The missing name is dealt with before the percentage, otherwise abc would raise the warning
    // here too.
    type(rate(d), "abc");
    click(d, "dv_but_save");
    EXPECT_EQ(rates().size(), 8u);
    EXPECT_TRUE(kw::seam::alerts().empty());
}

TEST_F(DialVat, ARefusedStoreIsReportedAndTheFormKept) {
    dialVat* d = open();
    // The trigger aborts the insert inside the database, after the dialog has accepted the values.
    // Its message has to show up in the alert, so the user learns the reason, and the typed name
    // stays for another attempt.
    db->exec("CREATE TRIGGER refuse BEFORE INSERT ON stawka_vat "
             "BEGIN SELECT RAISE(ABORT, 'brak miejsca'); END");
    type(name(d), "23%");
    type(rate(d), "23");
    kw::seam::answer_alert("OK");
    click(d, "dv_but_save");
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    EXPECT_EQ(kw::seam::alerts()[0].title, "Kwitomat");
    EXPECT_EQ(kw::seam::alerts()[0].text.rfind("Nie zapisano danych.", 0), 0u);
    EXPECT_NE(kw::seam::alerts()[0].text.find("brak miejsca"), std::string::npos);
    EXPECT_EQ(rates().size(), 8u);
    EXPECT_STREQ(name(d)->Text(), "23%");
    // The five active rates from the start: a rate that was not stored must not appear in the
    // list.
    EXPECT_EQ(kwt::ListTexts(list(d)).size(), 5u);
}

TEST_F(DialVat, RenamingChangesOnlyTheNameOfAStoredRate) {
    dialVat* d = open();
    // Row 4 is the 23 % rate with id 6. Its percentage is locked because it is already stored.
    pick(d, 4);
    EXPECT_STREQ(name(d)->Text(), "23%");
    EXPECT_STREQ(rate(d)->Text(), "23.00");
    EXPECT_FALSE(rate(d)->IsEnabled());
    type(name(d), "23 % (podstawowa)");
    click(d, "dv_but_save");
    // The column still holds 23 while the field shows 23.00, so saving a new name does not write
    // the percentage back in the displayed format.
    EXPECT_EQ(rates()[5], (std::vector<std::string>{"6", "23 % (podstawowa)", "23", "1"}));
    EXPECT_FALSE(rate(d)->IsEnabled());
    EXPECT_EQ(rates().size(), 8u);
    EXPECT_EQ(kwt::ListTexts(list(d))[4], (std::vector<std::string>{"23 % (podstawowa)", "23.00"}));
    // "Nowa" makes the percentage editable again.
    click(d, "dv_but_new");
    EXPECT_TRUE(rate(d)->IsEnabled());
    EXPECT_STREQ(name(d)->Text(), "");
    // -1 means that no row is selected. If one stayed marked, the empty form would seem to belong
    // to it.
    EXPECT_EQ(list(d)->CurrentSelection(), -1);
}

TEST_F(DialVat, RetiringKeepsTheRateForWhatUsesIt) {
    // A product that uses the 8 % rate, id 7, gives the retired rate a user whose reference must
    // survive.
    towardat goods(db.get());
    goods.nazwa = "Kreda";
    goods.symbol = "KR";
    goods.vatid = 7;
    ASSERT_EQ(goods.commit(), SQLITE_OK);
    dialVat* d = open();

    // On a new rate it only empties the form.
    type(name(d), "Nic");
    click(d, "dv_but_del");
    EXPECT_STREQ(name(d)->Text(), "");
    EXPECT_EQ(rates().size(), 8u);

    pick(d, 3);
    ASSERT_STREQ(name(d)->Text(), "8%");
    click(d, "dv_but_del");
    // Deleting sets aktywne to 0 and keeps the row, so the vatid of the product still leads to a
    // name and a percentage.
    EXPECT_EQ(rates()[6], (std::vector<std::string>{"7", "8%", "8", "0"}));
    EXPECT_EQ(kwt::ListTexts(list(d)),
              (Rows{{"0%", "0.00"}, {"zwolnione", "0.00"}, {"5%", "5.00"}, {"23%", "23.00"}}));
    EXPECT_STREQ(name(d)->Text(), "");
    EXPECT_TRUE(rate(d)->IsEnabled());
    EXPECT_EQ(db->firstCell("SELECT vatid FROM towar WHERE symbol = 'KR'"), "7");
    EXPECT_TRUE(kw::seam::alerts().empty());
}

TEST_F(DialVat, EachRateHasItsKindForKsefAndAnExemptOneItsBasis) {
    // A basis kept in the general settings, not with a rate. The exempt rate with id 5 is expected
    // to show it, although the test stores none for that rate.
    db->run("INSERT INTO ksef_ustawienia (klucz, wartosc) VALUES ('podstawa_zwolnienia', ?1)",
            {"art. 43 ust. 1 pkt 37 ustawy o VAT"});
    dialVat* d = open();
    // A stored rate shows the kind it has always had; an exempt one the basis kept before.
    pick(d, 0);
    EXPECT_EQ(kwt::MenuFieldText(kind(d)), "0 % w kraju");
    EXPECT_FALSE(basis(d)->IsEnabled());
    pick(d, 1);
    EXPECT_EQ(kwt::MenuFieldText(kind(d)), "zwolniona");
    // The basis can be edited for an exempt rate, and stays disabled for the domestic 0 % picked
    // just before.
    EXPECT_TRUE(basis(d)->IsEnabled());
    EXPECT_STREQ(basis(d)->Text(), "art. 43 ust. 1 pkt 37 ustawy o VAT");

    // The 0 % rate becomes one for intra-EU supply.
    pick(d, 0);
    ASSERT_TRUE(kwt::PickMenuField(kind(d), "0 % WDT"));
    kwt::ProcessMessages();
    click(d, "dv_but_save");
    // The menu shows a description, while the stored kind is a short code: 0 % WDT becomes 0 WDT.
    EXPECT_EQ(rateKind(*db, 1), "0 WDT");

    // A new exempt rate with a basis of its own; the old exempt rate keeps the one it had.
    click(d, "dv_but_new");
    type(name(d), "zw. medyczne");
    type(rate(d), "0");
    ASSERT_TRUE(kwt::PickMenuField(kind(d), "zwolniona"));
    kwt::ProcessMessages();
    EXPECT_TRUE(basis(d)->IsEnabled());
    // The basis is still empty, so the first save must be refused with the focus moved to the
    // missing field and the count left at eight.
    kw::seam::answer_alert("OK");
    click(d, "dv_but_save");
    ASSERT_EQ(kw::seam::alerts().size(), 1u) << "an exemption without its basis";
    EXPECT_EQ(kw::seam::alerts()[0].text.rfind("Stawka zwolniona wymaga podstawy prawnej", 0), 0u);
    EXPECT_EQ(d->CurrentFocus(), basis(d));
    EXPECT_EQ(rates().size(), 8u);
    kw::seam::reset();
    type(basis(d), "art. 43 ust. 1 pkt 18 ustawy o VAT");
    click(d, "dv_but_save");
    EXPECT_EQ(rates().size(), 9u);
    EXPECT_EQ(rateKind(*db, 9), "zw");
    EXPECT_EQ(rateBasis(*db, 9), "art. 43 ust. 1 pkt 18 ustawy o VAT");
    // The basis of the new rate must not spill over to the older exempt one, which still gives the
    // text from the settings.
    EXPECT_EQ(rateBasis(*db, 5), "art. 43 ust. 1 pkt 37 ustawy o VAT");

    // A kind that does not fit the percentage is refused with the menu in focus.
    click(d, "dv_but_new");
    type(name(d), "8% eksport");
    type(rate(d), "8");
    // An export kind belongs to 0 %, so it contradicts the 8 typed above. The message names both
    // the kind and the percentage, written as 8.00.
    ASSERT_TRUE(kwt::PickMenuField(kind(d), "0 % eksport"));
    kwt::ProcessMessages();
    kw::seam::answer_alert("OK");
    click(d, "dv_but_save");
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    EXPECT_EQ(kw::seam::alerts()[0].text,
              "Rodzaj w KSeF „0 % eksport” nie pasuje do stawki 8.00 %.\n"
              "Proszę wybrać inny rodzaj.");
    // Nine is the count from before this attempt, so the refused rate was not stored.
    EXPECT_EQ(rates().size(), 9u);
    // A new rate without a chosen kind gets the one its percentage gives.
    kw::seam::reset();
    click(d, "dv_but_new");
    type(name(d), "8% (nowa)");
    type(rate(d), "8");
    click(d, "dv_but_save");
    EXPECT_TRUE(kw::seam::alerts().empty());
    // Nine rates are stored and the refused one took no row, so this one has id 10. Nobody touched
    // the menu, and the kind 8/7 follows from the percentage of 8.
    EXPECT_EQ(db->firstCell("SELECT rodzaj FROM stawka_vat_ksef WHERE vatid = 10"), "8/7");
    shelltest::shoot(d, "dialVat-rodzaj.png");
}

// Both ways out send a single notice, even though nothing was edited in the window, so the owner
// cannot take it as proof of a change.
TEST_F(DialVat, ClosingAlwaysTellsTheOwner) {
    for (const char* how : {"close box", "Escape"}) {
        SCOPED_TRACE(how);
        // One owner serves both rounds, so the notice of the first is cleared.
        owner->got.clear();
        dialVat* d = open();
        const kw::uint64 token = d->Token();
        if (std::string(how) == "Escape") {
            ASSERT_TRUE(kwt::PressKey(d, Qt::Key_Escape));
        } else {
            ASSERT_TRUE(kwt::CloseWindow(d));
        }
        kwt::ProcessMessages();
        EXPECT_FALSE(kwt::IsAlive(token));
        EXPECT_EQ(owner->got, (std::vector<uint32_t>{msg::common::kVatChanged}));
    }
    // An owner that went first is not told.
    dialVat* d = open();
    owner->Lock();
    owner->Quit();
    // The dialog still points to the owner that has quit. The replacement is there for TearDown,
    // and it must not receive the notice meant for the other.
    owner = new Owner();
    ASSERT_TRUE(kwt::CloseWindow(d));
    kwt::ProcessMessages();
    EXPECT_TRUE(owner->got.empty());
}

} // namespace
