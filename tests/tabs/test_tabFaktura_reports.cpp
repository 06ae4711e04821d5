// An invoice written in the invoice tab, as the reports see it: the same gross total to the
// grosz, and a payment made in the receivables window seen by the tab.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "faktura_fixture.h"
#include "reports/dialNaleznosci.h"
#include "reports/dialNalodb.h"
#include "reports/dialStat.h"
#include "shell_support.h"

using kwitotest::FakturaTest;
using F = tabFaktura;

namespace {

using Rows = std::vector<std::vector<std::string>>;

class InvoiceInReports : public FakturaTest {
protected:
    // Alfa, Klej 3 × 90.00 at 22 %, Farba 7 × 20.00 at 7 %, Montaż 1.5 × 50.00 at 22 %, 100.00
    // paid, due 14 days after 15 March 2006.
    void storeInvoice() {
        buyerBySymbol("ALFA");
        addLine("KL", "3");
        addLine("FA", "7");
        addLine("MO", "1.5");
        page(0);
        typeInto(general(F::FORMA), "przelewem");
        typeInto(general(F::KWOTA), "100");
        save();
        ASSERT_FALSE(tab->dirty);
        ASSERT_EQ(count("faktura"), 1);
    }
    static void clickIn(kw::Window* w, const char* button) {
        ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(w, button)));
        kwt::ProcessMessages();
    }
    // The report windows go before the host window and the file.
    void TearDown() override {
        for (kw::Window* w : kwt::Windows()) {
            if (w != host && kwt::IsAlive(w->Token())) {
                w->Lock();
                w->Quit();
            }
        }
        kwt::ProcessMessages();
        FakturaTest::TearDown();
    }
};

TEST_F(InvoiceInReports, TheReportsShowTheInvoicesOwnTotals) {
    storeInvoice();
    // 329.40 + 149.80 + 91.50
    ASSERT_EQ(tab->doZaplaty->Text(), std::string("570.70 zł"));

    // Seven weeks later it is overdue by 33 days.
    kwClock::setFixedNow(kwClock::localNoon(2006, 5, 1));
    auto* receivables = new dialNaleznosci(db.get());
    kwt::ShowAndActivate(receivables);
    clickIn(receivables, "nalezButFind");
    auto* list = kwt::Find<kw::ColumnListView>(receivables, "nalezList");
    EXPECT_EQ(kwt::ListTexts(list),
              (Rows{{"1/03/2006", "Alfa Sp. z o.o.", "33", "100.00", "470.70"}}));

    dialNalodb* customer = dialNalodb::Open(db.get(), "Alfa Sp. z o.o.");
    ASSERT_NE(customer, nullptr);
    EXPECT_STREQ(kwt::Find<kw::StringView>(customer, "nalrazemOld")->Text(), "470.70 zł");

    auto* stat = new dialStat(db.get(), nullptr);
    kwt::ShowAndActivate(stat);
    ASSERT_TRUE(kwt::PickMenuField(kwt::Find<kw::MenuField>(stat, "statMenuf"), "marzec"));
    kwt::ProcessMessages();
    clickIn(stat, "statButFind");
    EXPECT_EQ(kwt::ListTexts(kwt::Find<kw::ColumnListView>(stat, "statList")),
              (Rows{{"Klej", "3.00", "270.00"},
                    {"Farba O'Brien", "7.00", "140.00"},
                    {"Montaż", "1.50", "75.00"}}));
    EXPECT_STREQ(kwt::Find<kw::StringView>(stat, "statSum0v")->Text(), "485.00 zł");
    EXPECT_STREQ(kwt::Find<kw::StringView>(stat, "statSum1v")->Text(), "85.70 zł");

    // Paid from the receivables: the tab shows the whole amount as paid on that day.
    ASSERT_TRUE(kwt::PickRow(list, 0));
    kwt::ProcessMessages();
    clickIn(receivables, "nalezButPay");
    EXPECT_TRUE(kwt::ListTexts(list).empty());
    kwt::ProcessMessages();
    kwt::ShowAndActivate(host);
    EXPECT_EQ(general(F::KWOTA)->Text(), std::string("570.70")) << "the open invoice follows";
    EXPECT_EQ(general(F::ZAPL)->Text(), std::string("2006-05-01"));
    EXPECT_FALSE(tab->dirty);
}

// An invoice being changed in the tab while it is paid in the receivables keeps its changes and
// takes the payment: storing it afterwards must not write the old amount back.
TEST_F(InvoiceInReports, APaymentMadeWhileTheInvoiceIsChangedIsKeptByTheNextStore) {
    storeInvoice();
    ASSERT_EQ(tab->doZaplaty->Text(), std::string("570.70 zł"));
    kwClock::setFixedNow(kwClock::localNoon(2006, 5, 1));
    typeInto(general(F::TRANSPORT), "kurier");
    ASSERT_TRUE(tab->dirty);

    auto* receivables = new dialNaleznosci(db.get());
    kwt::ShowAndActivate(receivables);
    clickIn(receivables, "nalezButFind");
    auto* list = kwt::Find<kw::ColumnListView>(receivables, "nalezList");
    ASSERT_TRUE(kwt::PickRow(list, 0));
    kwt::ProcessMessages();
    clickIn(receivables, "nalezButPay");
    kwt::ProcessMessages();
    kwt::ShowAndActivate(host);
    EXPECT_TRUE(tab->dirty);
    EXPECT_EQ(general(F::TRANSPORT)->Text(), std::string("kurier"));
    EXPECT_EQ(general(F::KWOTA)->Text(), std::string("570.70"));

    save();
    EXPECT_FALSE(tab->dirty);
    EXPECT_EQ(one("SELECT zapl_kwota || ' ' || zapl_dnia || ' ' || srodek_transportu "
                  "FROM faktura"),
              "570.70 2006-05-01 kurier");
}

} // namespace
