// The receivables window: which invoices it lists with which figures, paying one or all, the
// days field, and the customer windows it opens.

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "report_fixture.h"
#include "reports/dialNaleznosci.h"

namespace {

using namespace reporttest;

class Naleznosci : public ReportTest {
protected:
    dialNaleznosci* open() {
        auto* w = new dialNaleznosci(db.get());
        kwt::ShowAndActivate(w);
        return w;
    }
    static kw::ColumnListView* list(dialNaleznosci* w) {
        return kwt::Find<kw::ColumnListView>(w, "nalezList");
    }
    static void click(dialNaleznosci* w, const char* button) {
        ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(w, button)));
        kwt::ProcessMessages();
    }
    static Rows find(dialNaleznosci* w) {
        click(w, "nalezButFind");
        return kwt::ListTexts(list(w));
    }
};

TEST_F(Naleznosci, ListsOverdueInvoicesNotPaidInFullWithTheirFigures) {
    // 2 × 125.00 at 0 %: 250.00. Two lines of 3 × 0.99 less 10 % at 22 %: each 0.89 × 3 = 2.67,
    // plus VAT 3.26, so 6.52 line by line (6.51 if the VAT were taken on the sum).
    ASSERT_EQ(daysAgo(31), "2006-02-12");
    addInvoice({"FV/1", "Alfa", "2006-02-12", "", {{"Kreda", "125.00", "2", kVat0}}});
    addInvoice({"FV/2", "Beta", "2006-02-14", "", {{"Kreda", "125.00", "2", kVat0}}});
    addInvoice({"FV/3", "Gamma", daysAgo(40), "100.00", {{"Kreda", "125.00", "2", kVat0}}});
    addInvoice({"FV/4", "Delta", daysAgo(45), "250.00", {{"Kreda", "125.00", "2", kVat0}}});
    addInvoice({"FV/5", "Epsilon", daysAgo(50), "300.00", {{"Kreda", "125.00", "2", kVat0}}});
    addInvoice({"FV/6", "Zeta", daysAgo(60), "", {}});
    addInvoice({"FV/7",
                "Eta",
                daysAgo(35),
                "",
                {{"Gumka", "0.99", "3", kVat22, "10"}, {"Ołówek", "0.99", "3", kVat22, "10"}}});
    addInvoice({"FV/8", "Theta", "", "", {{"Kreda", "1.00", "1", kVat0}}});

    dialNaleznosci* w = open();
    EXPECT_STREQ(w->Title(), "Należności");
    EXPECT_EQ(w->Feel(), kw::B_FLOATING_APP_WINDOW_FEEL);
    EXPECT_TRUE(w->Flags() & kw::B_NOT_RESIZABLE);
    EXPECT_STREQ(kwt::Find<kw::TextControl>(w, "nalezDago")->Text(), "30");
    EXPECT_EQ(w->CurrentFocus(), kwt::Find<kw::TextControl>(w, "nalezDago"));
    EXPECT_EQ(w->DefaultButton(), kwt::Find<kw::Button>(w, "nalezButFind"));
    EXPECT_TRUE(kwt::ListTexts(list(w)).empty()) << "nothing before the first search";

    const Rows rows = find(w);
    // By due date; an invoice without a due date first. Paid in full, overpaid, without lines
    // and due only 29 days ago: not listed.
    const Rows expected = {
        {"FV/8", "Theta", "0", "0.00", "1.00"},
        {"FV/3", "Gamma", "40", "100.00", "150.00"},
        {"FV/7", "Eta", "35", "0.00", "6.52"},
        {"FV/1", "Alfa", "31", "0.00", "250.00"},
    };
    EXPECT_EQ(rows, expected);
    shelltest::expectTidyLayout(w);
    shelltest::shoot(w, "dialNaleznosci.png");
}

TEST_F(Naleznosci, PayingTheSelectedInvoiceStoresItsGrossTotalAndDropsIt) {
    const int partly =
        addInvoice({"FV/1", "Alfa", daysAgo(40), "100.00", {{"Kreda", "125.00", "2", kVat0}}});
    addInvoice({"FV/2", "Beta", daysAgo(35), "", {{"Kreda", "10.00", "1", kVat22}}});
    dialNaleznosci* w = open();
    ASSERT_EQ(find(w).size(), 2u);

    // Without a selection the button only refreshes.
    sql("UPDATE faktura SET zapl_kwota = '12.20' WHERE nazwa = 'FV/2'");
    click(w, "nalezButPay");
    EXPECT_EQ(kwt::ListTexts(list(w)), (Rows{{"FV/1", "Alfa", "40", "100.00", "150.00"}}));

    ASSERT_TRUE(kwt::PickRow(list(w), 0));
    kwt::ProcessMessages();
    click(w, "nalezButPay");
    EXPECT_TRUE(kwt::ListTexts(list(w)).empty());
    const std::string id = std::to_string(partly);
    EXPECT_EQ(one("SELECT zapl_kwota FROM faktura WHERE id = " + id), "250.00");
    EXPECT_EQ(one("SELECT zapl_dnia FROM faktura WHERE id = " + id), "2006-03-15");
    EXPECT_EQ(one("SELECT zapl_kwota FROM faktura WHERE nazwa = 'FV/2'"), "12.20");
}

TEST_F(Naleznosci, PayingAllLeavesNothingListedOrNothingPaidAtAll) {
    addInvoice({"FV/1", "Alfa", daysAgo(40), "100.00", {{"Kreda", "125.00", "2", kVat0}}});
    addInvoice({"FV/2", "Beta", daysAgo(35), "", {{"Kreda", "10.00", "1", kVat22}}});
    addInvoice({"FV/3", "Gamma", daysAgo(31), "", {{"Kreda", "0.10", "3", kVat7}}});
    dialNaleznosci* w = open();
    ASSERT_EQ(find(w).size(), 3u);

    // A refused update of the second invoice: the first stays unpaid as well, and the user is
    // told.
    sql("CREATE TRIGGER refuse BEFORE UPDATE ON faktura WHEN NEW.nazwa = 'FV/2' "
        "BEGIN SELECT RAISE(ABORT, 'dysk pełny'); END");
    const std::string before = kwitotest::dumpDatabase(*db);
    kw::seam::answer_alert("OK");
    click(w, "nalezButPayAll");
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    EXPECT_EQ(kw::seam::alerts()[0].title, "Kwitomat");
    EXPECT_NE(kw::seam::alerts()[0].text.find("dysk pełny"), std::string::npos);
    EXPECT_EQ(kwitotest::dumpDatabase(*db), before);
    EXPECT_EQ(kwt::ListTexts(list(w)).size(), 3u);

    sql("DROP TRIGGER refuse");
    click(w, "nalezButPayAll");
    EXPECT_TRUE(kwt::ListTexts(list(w)).empty());
    const Table paid = db->query("SELECT nazwa, zapl_kwota, zapl_dnia FROM faktura ORDER BY id");
    ASSERT_EQ(paid.rows, 3);
    const std::vector<std::string> amounts = {"250.00", "12.20", "0.32"};
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(paid.at(r, 1), amounts[static_cast<std::size_t>(r - 1)]) << paid.at(r, 0);
        EXPECT_EQ(paid.at(r, 2), "2006-03-15") << paid.at(r, 0);
    }
}

TEST_F(Naleznosci, TheDaysFieldBecomesAWholeNumberWithoutSign) {
    addInvoice({"FV/1", "Alfa", daysAgo(10), "", {{"Kreda", "1.00", "1", kVat0}}});
    dialNaleznosci* w = open();
    auto* days = kwt::Find<kw::TextControl>(w, "nalezDago");
    struct Case {
        const char* typed;
        const char* shown;
    };
    for (const Case& c :
         {Case{"-12.6", "13"}, Case{"abc", "0"}, Case{"7,4", "7"}, Case{"1) OR (1", "1"},
          Case{"12.4", "12"}, Case{"1e30", "9223372036854775807"}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(kwt::Type(days, c.typed, kwt::Commit::FocusOut));
        kwt::ProcessMessages();
        EXPECT_STREQ(days->Text(), c.shown);
    }
    EXPECT_TRUE(kwt::ListTexts(list(w)).empty()) << "leaving the field searches nothing";
    // Enter rounds the field and searches with the rounded number.
    ASSERT_TRUE(kwt::Type(days, "9.6", kwt::Commit::Enter));
    kwt::ProcessMessages();
    EXPECT_STREQ(days->Text(), "10");
    EXPECT_EQ(kwt::ListTexts(list(w)).size(), 1u);
}

TEST_F(Naleznosci, StoredTextsAreDataNotStatements) {
    addInvoice({"FV/1", "O'Brien", daysAgo(40), "1) OR (1", {{"Kreda", "125.00", "2", kVat0}}});
    addInvoice({"FV/2'); DELETE FROM faktura; --",
                "Beta",
                daysAgo(35),
                "0 OR 1",
                {{"Kreda", "10.00", "1", kVat22}}});
    addInvoice({"FV/3", "Gamma", daysAgo(35), "12.20) OR (1", {{"Kreda", "10.00", "1", kVat22}}});
    dialNaleznosci* w = open();
    const std::string before = kwitotest::dumpDatabase(*db);
    // A stored amount is read as the number it starts with, in the test, the paid and the
    // remaining figures alike, so that paid + remaining is the gross total.
    const Rows expected = {
        {"FV/1", "O'Brien", "40", "1.00", "249.00"},
        {"FV/2'); DELETE FROM faktura; --", "Beta", "35", "0.00", "12.20"},
    };
    EXPECT_EQ(find(w), expected);
    EXPECT_EQ(kwitotest::dumpDatabase(*db), before) << "a search changes nothing";
    click(w, "nalezButPayAll");
    EXPECT_TRUE(kwt::ListTexts(list(w)).empty());
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktura"), "3");
    EXPECT_EQ(one("SELECT group_concat(zapl_kwota, '|') FROM faktura"),
              "250.00|12.20|12.20) OR (1");
}

TEST_F(Naleznosci, ARowOpensItsCustomersReceivablesAsOftenAsAsked) {
    addContractor("Kowalski i S-ka", "KOW");
    addInvoice({"FV/1", "Kowalski i S-ka", daysAgo(40), "", {{"Kreda", "1.00", "1", kVat0}}});
    addInvoice({"FV/2", "Nieznany", daysAgo(40), "", {{"Kreda", "1.00", "1", kVat0}}});
    dialNaleznosci* w = open();
    ASSERT_EQ(find(w).size(), 2u);
    const std::string title = "Wykaz należności: Kowalski i S-ka";

    // Without a selection neither the button nor Enter opens anything.
    click(w, "nalezButWho");
    EXPECT_TRUE(shelltest::windowsTitled(title).empty());

    ASSERT_TRUE(kwt::PickRow(list(w), 0, true)); // a double click
    kwt::ProcessMessages();
    EXPECT_EQ(shelltest::windowsTitled(title).size(), 1u);
    click(w, "nalezButWho");
    EXPECT_EQ(shelltest::windowsTitled(title).size(), 2u);

    // A buyer who is not in the register has no window.
    const std::size_t windows = kwt::Windows().size();
    ASSERT_TRUE(kwt::PickRow(list(w), 1));
    kwt::ProcessMessages();
    click(w, "nalezButWho");
    EXPECT_EQ(kwt::Windows().size(), windows);

    // Each receivables window is a window of its own, and Escape closes it.
    auto* second = new dialNaleznosci(db.get());
    kwt::ShowAndActivate(second);
    EXPECT_EQ(shelltest::windowsTitled("Należności").size(), 2u);
    ASSERT_TRUE(kwt::PressKey(second, Qt::Key_Escape));
    kwt::ProcessMessages();
    EXPECT_EQ(shelltest::windowsTitled("Należności").size(), 1u);
}

} // namespace
