// A customer's receivables: whose invoices, in which list, and the three sums.

#include <QtCore/qnamespace.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "report_fixture.h"
#include "reports/dialNalodb.h"

namespace {

using namespace reporttest;

// Checks the window that lists one customer's invoices, unpaid and paid, with three sums below. A
// test registers the contractor, stores invoices under the same buyer name, opens the window and
// reads its lists and sums back as text. The order matters: Open gives null for a name not in the
// register, and the invoices are stored before the window that should show them is opened. The
// clock in ReportTest stands still, so day counts are exact.
class Nalodb : public ReportTest {
protected:
    // Null is passed on unshown, so a caller must check the result before using it.
    dialNalodb* open(const std::string& name) {
        dialNalodb* w = dialNalodb::Open(db.get(), name);
        if (w != nullptr) {
            kwt::ShowAndActivate(w);
        }
        return w;
    }
    static Rows unpaid(dialNalodb* w) {
        return kwt::ListTexts(kwt::Find<kw::ColumnListView>(w, "nalodbListn"));
    }
    static Rows paid(dialNalodb* w) {
        return kwt::ListTexts(kwt::Find<kw::ColumnListView>(w, "nalodbListp"));
    }
    // The order is overdue, unpaid, paid. The texts are copied into strings, so they stay valid
    // after the window changes or closes.
    static std::vector<std::string> sums(dialNalodb* w) {
        return {kwt::Find<kw::StringView>(w, "nalrazemOld")->Text(),
                kwt::Find<kw::StringView>(w, "nalrazemn")->Text(),
                kwt::Find<kw::StringView>(w, "nalrazemp")->Text()};
    }
};

TEST_F(Nalodb, ACustomerWithoutInvoicesHasEmptyListsAndZeroSums) {
    addContractor("Alfa", "AL");
    dialNalodb* w = open("Alfa");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->Title(), "Wykaz należności: Alfa");
    EXPECT_EQ(w->Feel(), kw::B_FLOATING_APP_WINDOW_FEEL);
    EXPECT_TRUE(w->Flags() & kw::B_NOT_RESIZABLE);
    EXPECT_TRUE(unpaid(w).empty());
    EXPECT_TRUE(paid(w).empty());
    EXPECT_EQ(sums(w), (std::vector<std::string>{"0.00 zł", "0.00 zł", "0.00 zł"}));
    EXPECT_EQ(w->DefaultButton(), kwt::Find<kw::Button>(w, "nalodbButClose"));
    // The connection outlives the window, so a temporary table of this name would still be listed
    // here.
    EXPECT_EQ(one("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'nalodbsuma'"), "0");
}

TEST_F(Nalodb, UnpaidAndPaidInvoicesWithTheirSums) {
    addContractor("Alfa", "AL");
    addContractor("Alfa Beta", "AB");
    // Oldest sale first in each list.
    addInvoice(
        {"FV/1", "Alfa", daysAgo(1), "100.00", {{"Kreda", "125.00", "2", kVat0}}, daysAgo(20)});
    addInvoice({"FV/2", "Alfa", daysAgo(-1), "", {{"Kreda", "10.00", "1", kVat22}}, daysAgo(10)});
    // Paid equals gross, 10.00 plus 22 % = 12.20, so the invoice counts as paid although its due
    // date has passed.
    addInvoice(
        {"FV/3", "Alfa", daysAgo(5), "12.20", {{"Kreda", "10.00", "1", kVat22}}, daysAgo(30)});
    // Without lines the gross is 0.00, so nothing is owed and it belongs with the paid ones.
    addInvoice({"FV/4", "Alfa", daysAgo(5), "", {}, daysAgo(25)});
    // 0.99 less 10 % is 0.89, times 3 is 2.67, and with 22 % VAT 3.26.
    addInvoice(
        {"FV/5", "Alfa", daysAgo(0), "", {{"Kreda", "0.99", "3", kVat22, "10"}}, daysAgo(5)});
    // Another customer whose name starts with this one's.
    addInvoice({"FV/6", "Alfa Beta", daysAgo(40), "", {{"Kreda", "99.00", "1", kVat0}}});

    dialNalodb* w = open("Alfa");
    ASSERT_NE(w, nullptr);
    // The buyer's column is there but hidden.
    const Rows expectedUnpaid = {
        {"FV/1", "Alfa", "1", "100.00", "150.00"},
        {"FV/2", "Alfa", "0", "0.00", "12.20"},
        {"FV/5", "Alfa", "0", "0.00", "3.26"},
    };
    EXPECT_EQ(unpaid(w), expectedUnpaid);
    // FV/3 was sold 30 days ago and FV/4 25 days ago, hence this order.
    EXPECT_EQ(paid(w), (Rows{{"FV/3", "12.20"}, {"FV/4", "0.00"}}));
    // Overdue: due yesterday only (tomorrow counts 0 days, as today does); unpaid: all three.
    EXPECT_EQ(sums(w), (std::vector<std::string>{"150.00 zł", "165.46 zł", "12.20 zł"}));
    auto* listUnpaid = kwt::Find<kw::ColumnListView>(w, "nalodbListn");
    EXPECT_FALSE(listUnpaid->ColumnAt(1)->IsShown());
    EXPECT_TRUE(listUnpaid->ColumnAt(2)->IsShown());
    shelltest::expectTidyLayout(w);
    shelltest::shoot(w, "dialNalodb.png");

    dialNalodb* other = open("Alfa Beta");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(unpaid(other), (Rows{{"FV/6", "Alfa Beta", "40", "0.00", "99.00"}}));
    EXPECT_EQ(sums(other), (std::vector<std::string>{"99.00 zł", "99.00 zł", "0.00 zł"}));
}

TEST_F(Nalodb, NamesAreMatchedExactlyAndAsData) {
    addContractor("Bar 'U Zbyszka'", "BAR");
    // Pasted into a statement between quotes, this name would make the condition true for every
    // row, and the invoices stored below would turn up in its lists.
    addContractor("x' OR '1'='1", "INJ");
    addInvoice({"FV/1", "Bar 'U Zbyszka'", daysAgo(3), "", {{"Kreda", "1.00", "1", kVat0}}});
    addInvoice({"FV/2", "Inny", daysAgo(3), "", {{"Kreda", "1.00", "1", kVat0}}});

    dialNalodb* w = open("Bar 'U Zbyszka'");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->Title(), "Wykaz należności: Bar 'U Zbyszka'");
    EXPECT_EQ(unpaid(w), (Rows{{"FV/1", "Bar 'U Zbyszka'", "3", "0.00", "1.00"}}));

    dialNalodb* injected = open("x' OR '1'='1");
    ASSERT_NE(injected, nullptr);
    EXPECT_TRUE(unpaid(injected).empty());
    EXPECT_TRUE(paid(injected).empty());

    // No contractor of exactly this name: no window.
    const std::size_t windows = kwt::Windows().size();
    // The names are a prefix, the right name in other case, an empty one, and a buyer who has an
    // invoice but no entry in the register.
    for (const char* name : {"Bar", "bar 'u zbyszka'", "", "Inny"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dialNalodb::Open(db.get(), name), nullptr);
    }
    // Messages run before the count, so a window still on its way would be noticed. The count
    // compares with the earlier one because the two windows opened above are still there.
    kwt::ProcessMessages();
    EXPECT_EQ(kwt::Windows().size(), windows);
}

// Two windows for the same customer are open in each round, so a way of closing that took both, or
// neither, would show in the count.
TEST_F(Nalodb, CloseEscapeAndTheCloseBoxEachCloseOneWindow) {
    addContractor("Alfa", "AL");
    for (const char* how : {"Zamknij", "Escape", "close box"}) {
        SCOPED_TRACE(how);
        dialNalodb* keep = open("Alfa");
        dialNalodb* w = open("Alfa");
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(shelltest::windowsTitled("Wykaz należności: Alfa").size(), 2u);
        // As a std::string the comparisons below look at the text; on the plain pointer they would
        // compare addresses.
        const std::string h = how;
        if (h == "Zamknij") {
            ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(w, "nalodbButClose")));
        } else if (h == "Escape") {
            ASSERT_TRUE(kwt::PressKey(w, Qt::Key_Escape));
        } else {
            ASSERT_TRUE(kwt::CloseWindow(w));
        }
        kwt::ProcessMessages();
        EXPECT_EQ(shelltest::windowsTitled("Wykaz należności: Alfa").size(), 1u);
        // The spare window has to go before the next round, which expects exactly two with this
        // title.
        keep->Lock();
        keep->Quit();
        kwt::ProcessMessages();
    }
}

} // namespace
