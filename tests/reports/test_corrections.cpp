// Corrections in the reports: the receivables and a customer's receivables count the gross after
// all corrections (a correction to zero clears an unpaid invoice, an overpayment after a
// correction is a refund due), and the monthly statistics count each correction's differences
// in the month of its issue date.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "invoice/correction.h"
#include "report_fixture.h"
#include "reports/dialNaleznosci.h"
#include "reports/dialNalodb.h"
#include "reports/dialStat.h"

namespace {

using namespace reporttest;

class ReportCorrections : public ReportTest {
protected:
    // Stores a correction of the invoice issued on date, after change.
    void correct(int invoiceId, const std::string& date, void (*change)(invoice::Correction&)) {
        invoice::Correction c = invoice::startCorrection(*db, invoiceId, date);
        ASSERT_EQ(c.invoice.id, invoiceId);
        c.przyczyna = "korekta";
        change(c);
        std::string error;
        ASSERT_EQ(invoice::storeCorrection(*db, c, &error), SQLITE_OK) << error;
    }
    static void toZero(invoice::Correction& c) { invoice::correctToZero(c); }
    // 125.00 × 2 at 0 % becomes 100.00 × 2: 50.00 less.
    static void priceCut(invoice::Correction& c) { c.after[0].line.netto = "100.00"; }
};

TEST_F(ReportCorrections, ReceivablesCountTheGrossAfterCorrectionsAndShowARefundDue) {
    const Line chalk{"Kreda", "125.00", "2", kVat0};
    addContractor("Alfa", "AL");
    const int cleared = addInvoice({"FV/1", "Alfa", daysAgo(40), "", {chalk}});
    const int refund = addInvoice({"FV/2", "Alfa", daysAgo(39), "250.00", {chalk}});
    const int lowered = addInvoice({"FV/3", "Alfa", daysAgo(38), "", {chalk}});
    addInvoice({"FV/4", "Alfa", daysAgo(37), "300.00", {chalk}}); // overpaid, never corrected
    addInvoice({"FV/5", "Alfa", daysAgo(36), "", {chalk}});
    correct(cleared, "2006-03-01", toZero);
    correct(refund, "2006-03-01", priceCut);
    correct(lowered, "2006-03-01", priceCut);
    correct(lowered, "2006-03-02", [](invoice::Correction& c) { c.after[0].line.ilosc = "1"; });

    auto* w = new dialNaleznosci(db.get());
    kwt::ShowAndActivate(w);
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(w, "nalezButFind")));
    kwt::ProcessMessages();
    auto* list = kwt::Find<kw::ColumnListView>(w, "nalezList");
    const Rows expected = {
        {"FV/2", "Alfa", "39", "250.00", "zwrot 50.00"},
        {"FV/3", "Alfa", "38", "0.00", "100.00"},
        {"FV/5", "Alfa", "36", "0.00", "250.00"},
    };
    EXPECT_EQ(kwt::ListTexts(list), expected);
    shelltest::expectTidyLayout(w);
    shelltest::shoot(w, "dialNaleznosci-korekty.png");

    // The customer's window: the refund listed but owed by nobody, the cleared one paid at 0.
    dialNalodb* customer = dialNalodb::Open(db.get(), "Alfa");
    ASSERT_NE(customer, nullptr);
    kwt::ShowAndActivate(customer);
    EXPECT_EQ(kwt::ListTexts(kwt::Find<kw::ColumnListView>(customer, "nalodbListn")), expected);
    EXPECT_EQ(kwt::ListTexts(kwt::Find<kw::ColumnListView>(customer, "nalodbListp")),
              (Rows{{"FV/1", "0.00"}, {"FV/4", "250.00"}}));
    EXPECT_STREQ(kwt::Find<kw::StringView>(customer, "nalrazemn")->Text(), "350.00 zł");
    EXPECT_STREQ(kwt::Find<kw::StringView>(customer, "nalrazemOld")->Text(), "350.00 zł");
    shelltest::expectTidyLayout(customer);
    shelltest::shoot(customer, "dialNalodb-korekty.png");

    // Settling the refund lowers the payment to the corrected gross; it is listed no more.
    ASSERT_TRUE(kwt::PickRow(list, 0));
    kwt::ProcessMessages();
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(w, "nalezButPay")));
    kwt::ProcessMessages();
    EXPECT_EQ(one("SELECT zapl_kwota FROM faktura WHERE id = " + std::to_string(refund)), "200.00");
    EXPECT_EQ(kwt::ListTexts(list).size(), 2u);
}

TEST_F(ReportCorrections, StatisticsCountACorrectionInTheMonthOfItsIssueDate) {
    // Sold in February: 10 pieces of chalk and 4 rubbers; in March 5 pieces more.
    const int feb = addInvoice({"FV/1",
                                "Alfa",
                                "2006-02-10",
                                "",
                                {{"Kreda", "10.00", "10", kVat22}, {"Gumka", "5.00", "4", kVat22}},
                                "2006-02-10"});
    addInvoice({"FV/2", "Alfa", "2006-03-05", "", {{"Kreda", "10.00", "5", kVat22}}, "2006-03-05"});
    // Issued in March: 3 pieces of chalk returned, the rubbers 1.00 cheaper each.
    correct(feb, "2006-03-10", [](invoice::Correction& c) {
        c.after[0].line.ilosc = "7";
        c.after[1].line.netto = "4.00";
    });

    auto* w = new dialStat(db.get(), nullptr);
    kwt::ShowAndActivate(w);
    auto search = [&](const char* month) {
        EXPECT_TRUE(kwt::PickMenuField(kwt::Find<kw::MenuField>(w, "statMenuf"), month));
        kwt::ProcessMessages();
        EXPECT_TRUE(kwt::Click(kwt::Find<kw::Button>(w, "statButFind")));
        kwt::ProcessMessages();
        return std::make_pair(
            kwt::ListTexts(kwt::Find<kw::ColumnListView>(w, "statList")),
            std::make_pair(std::string(kwt::Find<kw::StringView>(w, "statSum0v")->Text()),
                           std::string(kwt::Find<kw::StringView>(w, "statSum1v")->Text())));
    };
    // February as it was sold.
    const auto february = search("luty");
    EXPECT_EQ(february.first, (Rows{{"Kreda", "10.00", "100.00"}, {"Gumka", "4.00", "20.00"}}));
    // March: 5 sold less 3 returned; the rubbers' price cut moves no quantity, so the threshold
    // of 0 hides their row, but the 4.00 less counts in the totals: 50 - 30 - 4 = 16.00 net,
    // 11.00 - 6.60 - 0.88 = 3.52 VAT.
    const auto march = search("marzec");
    EXPECT_EQ(march.first, (Rows{{"Kreda", "2.00", "20.00"}}));
    EXPECT_NE(march.second.first.find("16.00"), std::string::npos) << march.second.first;
    EXPECT_NE(march.second.second.find("3.52"), std::string::npos) << march.second.second;
}

} // namespace
