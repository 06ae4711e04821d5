// The VAT rates window: adding, renaming and retiring rates, the refused percentages, and the
// notice it sends when it closes.

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "data/database.h"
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
    static kw::TextControl* name(dialVat* d) { return kwt::Find<kw::TextControl>(d, "dVNazwa"); }
    static kw::TextControl* rate(dialVat* d) { return kwt::Find<kw::TextControl>(d, "dvStawka"); }
    static kw::ColumnListView* list(dialVat* d) { return kwt::Find<kw::ColumnListView>(d, "list"); }
    static void click(dialVat* d, const char* button) {
        ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, button)));
        kwt::ProcessMessages();
    }
    static void type(kw::TextControl* field, const std::string& text) {
        ASSERT_TRUE(kwt::Type(field, text, kwt::Commit::FocusOut));
        kwt::ProcessMessages();
    }
    Rows rates() {
        const Table t = db->query("SELECT id, nazwa, stawka, aktywne FROM stawka_vat ORDER BY id");
        Rows out;
        for (int r = 1; r <= t.rows; ++r) {
            out.push_back({t.at(r, 0), t.at(r, 1), t.at(r, 2), t.at(r, 3)});
        }
        return out;
    }
    void pick(dialVat* d, int row) {
        ASSERT_TRUE(kwt::PickRow(list(d), row));
        kwt::ProcessMessages();
    }

    Owner* owner = nullptr;
};

TEST_F(DialVat, ShowsTheActiveRatesAndAnEmptyNewRate) {
    db->exec("UPDATE stawka_vat SET aktywne = 0 WHERE id = 2");
    dialVat* d = open();
    EXPECT_STREQ(d->Title(), "Stawki VAT");
    EXPECT_EQ(d->Feel(), kw::B_FLOATING_APP_WINDOW_FEEL);
    EXPECT_TRUE(d->Flags() & kw::B_NOT_RESIZABLE);
    EXPECT_EQ(kwt::ListTexts(list(d)),
              (Rows{{"0%", "0"}, {"7%", "7"}, {"22%", "22"}, {"zwolnione", "0"}}));
    EXPECT_STREQ(name(d)->Label(), "Nazwa");
    EXPECT_STREQ(rate(d)->Label(), "Stawka (%)");
    EXPECT_STREQ(name(d)->Text(), "");
    EXPECT_STREQ(rate(d)->Text(), "0.00");
    EXPECT_TRUE(rate(d)->IsEnabled());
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
    EXPECT_EQ(rates().back(), (std::vector<std::string>{"6", "23%", "23.00", "1"}));
    EXPECT_STREQ(rate(d)->Text(), "23.00");
    EXPECT_EQ(kwt::ListTexts(list(d)).back(), (std::vector<std::string>{"23%", "23.00"}));
    // The form is still a new rate: a second save stores a second one.
    click(d, "dv_but_save");
    EXPECT_EQ(rates().size(), 7u);
    EXPECT_EQ(rates().back(), (std::vector<std::string>{"7", "23%", "23.00", "1"}));
    EXPECT_TRUE(rate(d)->IsEnabled());

    // A comma, an empty percentage, 100 and a name that looks like a statement are fine.
    for (const auto& [typed, stored] : std::vector<std::pair<std::string, std::string>>{
             {"8,5", "8.50"}, {"", "0.00"}, {"100", "100.00"}, {"-0", "0.00"}}) {
        SCOPED_TRACE(typed);
        click(d, "dv_but_new");
        type(name(d), "x'); DELETE FROM stawka_vat; --");
        type(rate(d), typed);
        click(d, "dv_but_save");
        EXPECT_EQ(rates().back()[1], "x'); DELETE FROM stawka_vat; --");
        EXPECT_EQ(rates().back()[2], stored);
    }
    EXPECT_EQ(rates().size(), 11u);
    EXPECT_TRUE(kw::seam::alerts().empty());
}

TEST_F(DialVat, APercentageThatIsNotOneIsRefusedWithTheFocusOnIt) {
    dialVat* d = open();
    for (const char* typed : {"abc", "-5", "100.01", "1e3", "12 %", "23) OR (1", "1 000"}) {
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
        EXPECT_EQ(rates().size(), 5u);
        kw::seam::reset();
    }
    // A new rate without a name stores nothing, also with a bad percentage, and asks nothing.
    type(name(d), "");
    type(rate(d), "abc");
    click(d, "dv_but_save");
    EXPECT_EQ(rates().size(), 5u);
    EXPECT_TRUE(kw::seam::alerts().empty());
}

TEST_F(DialVat, ARefusedStoreIsReportedAndTheFormKept) {
    dialVat* d = open();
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
    EXPECT_EQ(rates().size(), 5u);
    EXPECT_STREQ(name(d)->Text(), "23%");
    EXPECT_EQ(kwt::ListTexts(list(d)).size(), 5u);
}

TEST_F(DialVat, RenamingChangesOnlyTheNameOfAStoredRate) {
    dialVat* d = open();
    pick(d, 3);
    EXPECT_STREQ(name(d)->Text(), "22%");
    EXPECT_STREQ(rate(d)->Text(), "22.00");
    EXPECT_FALSE(rate(d)->IsEnabled());
    type(name(d), "22 % (dawna)");
    click(d, "dv_but_save");
    EXPECT_EQ(rates()[3], (std::vector<std::string>{"4", "22 % (dawna)", "22", "1"}));
    EXPECT_FALSE(rate(d)->IsEnabled());
    EXPECT_EQ(rates().size(), 5u);
    EXPECT_EQ(kwt::ListTexts(list(d))[3], (std::vector<std::string>{"22 % (dawna)", "22"}));
    // "Nowa" makes the percentage editable again.
    click(d, "dv_but_new");
    EXPECT_TRUE(rate(d)->IsEnabled());
    EXPECT_STREQ(name(d)->Text(), "");
    EXPECT_EQ(list(d)->CurrentSelection(), -1);
}

TEST_F(DialVat, RetiringKeepsTheRateForWhatUsesIt) {
    towardat goods(db.get());
    goods.nazwa = "Kreda";
    goods.symbol = "KR";
    goods.vatid = 3;
    ASSERT_EQ(goods.commit(), SQLITE_OK);
    dialVat* d = open();

    // On a new rate it only empties the form.
    type(name(d), "Nic");
    click(d, "dv_but_del");
    EXPECT_STREQ(name(d)->Text(), "");
    EXPECT_EQ(rates().size(), 5u);

    pick(d, 2);
    ASSERT_STREQ(name(d)->Text(), "7%");
    click(d, "dv_but_del");
    EXPECT_EQ(rates()[2], (std::vector<std::string>{"3", "7%", "7", "0"}));
    EXPECT_EQ(kwt::ListTexts(list(d)),
              (Rows{{"0%", "0"}, {"3%", "3"}, {"22%", "22"}, {"zwolnione", "0"}}));
    EXPECT_STREQ(name(d)->Text(), "");
    EXPECT_TRUE(rate(d)->IsEnabled());
    EXPECT_EQ(db->firstCell("SELECT vatid FROM towar WHERE symbol = 'KR'"), "3");
    EXPECT_TRUE(kw::seam::alerts().empty());
}

TEST_F(DialVat, ClosingAlwaysTellsTheOwner) {
    for (const char* how : {"close box", "Escape"}) {
        SCOPED_TRACE(how);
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
    owner = new Owner();
    ASSERT_TRUE(kwt::CloseWindow(d));
    kwt::ProcessMessages();
    EXPECT_TRUE(owner->got.empty());
}

} // namespace
