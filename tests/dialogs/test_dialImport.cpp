// The import of lines from another invoice: the list without the edited invoice, the merge
// question and its three answers (Escape skips), the recomputed values, and what happens when
// the invoice tab has moved on or the main window is gone.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/lifecycle.h"
#include "data/pozfak.h"
#include "db_fixture.h"
#include "dialogs/dialImport.h"
#include "messages/messages.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "shell_support.h"
#include "temp_env.h"

namespace {

// Stands in for the main window: counts the 'msg::common::kLinesImported' it is sent.
class MainStandIn : public kw::Window {
public:
    MainStandIn() : kw::Window(kw::Rect(0, 0, 100, 100), "main", kw::B_TITLED_WINDOW, 0) {}
    void MessageReceived(kw::Message* message) override {
        // Other messages are ignored, so the count is not disturbed by ordinary window traffic.
        if (message->what == msg::common::kLinesImported) {
            ++imported;
        }
    }
    int imported = 0;
};

class Import : public kwitotest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Invoice 1 has the lines A (2.00) and B (1.00); invoice 2 is the one being edited.
        ASSERT_EQ(db->exec("INSERT INTO faktura (id, nazwa, data_sprzedazy) VALUES "
                           "(1, '1/03/2006', '2006-03-01'), (2, '2/03/2006', '2006-03-02'), "
                           "(3, '3/03/2006', '2006-02-27');"
                           "INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, nazwa, pkwiu, jm, "
                           "vatid, netto, rabat) VALUES "
                           "(1, 1, 1, '2.00', 'A', '', 'szt.', 4, '5.00', '0.00'),"
                           "(2, 1, 2, '1.00', 'B', '', 'szt.', 4, '7.00', '0.00'),"
                           "(3, 2, 1, '3.00', 'B', '', 'szt.', 4, '10.00', '0.00')"),
                  SQLITE_OK);
        // The list is built with a null database, so it gets the pointer before fetch reads the
        // edited invoice. Afterwards it holds one line in memory, B with quantity 3.00 at 10.00.
        lines.dbData = db.get();
        lines.fetch(2);
        main = new MainStandIn();
        mainToken = main->Token();
    }
    void TearDown() override {
        // An answer left in the queue means that a question the test counted on was never asked.
        EXPECT_EQ(kw::seam::pending_alert_answers(), 0);
        shelltest::closeAllWindows();
    }
    void open(int currentId = 2) {
        // The dialog gets a function instead of the list itself. Because the lambda captures this,
        // setting moved after the window has opened still changes what the next call returns: null
        // in place of the list.
        dialog = new dialImport(
            db.get(), currentId, [this]() { return moved ? nullptr : &lines; }, main);
        dialogToken = dialog->Token();
        kwt::ShowAndActivate(dialog);
    }
    // Chooses the invoice with that number and presses "Import".
    void importFrom(const std::string& number, bool doubleClick = false) {
        // The invoice is looked up by its number in the first column, so a test does not depend on
        // the order of the list. A double click is the whole action, while a single one chooses
        // the row and needs the button after it. A number that is not listed fails the test
        // instead of passing silently.
        const auto rows = kwt::ListTexts(dialog->list);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i][0] == number) {
                kwt::PickRow(dialog->list, static_cast<int>(i), doubleClick);
                if (!doubleClick) {
                    kwt::Click(kwt::Find<kw::Button>(dialog, "importButImport"));
                }
                kwt::ProcessMessages();
                return;
            }
        }
        ADD_FAILURE() << "no invoice " << number;
    }
    // Walks the linked list in memory, not the database, and writes "lp:name=quantity " for each
    // line. The list as loaded gives "1:B=3.00 ", with the trailing space the expected strings
    // also carry.
    std::string names() {
        std::string out;
        for (pozfakitem* it = lines.first; it != nullptr; it = it->next) {
            out += std::to_string(it->lp) + ":" + it->data->nazwa + "=" + it->data->ilosc + " ";
        }
        return out;
    }
    // Asks by token because the dialog pointer must not be used once the window has closed.
    bool dialogOpen() { return kwt::IsAlive(dialogToken); }

    pozfaklist lines{nullptr};
    bool moved = false;
    MainStandIn* main = nullptr;
    kw::uint64 mainToken = 0;
    dialImport* dialog = nullptr;
    kw::uint64 dialogToken = 0;
};

// Invoice 3 has the highest id and number but the earliest sale date, 2006-02-27, and is expected
// first. An order by ascending id or number would put invoice 1 on top.
TEST_F(Import, TheWindowListsEveryStoredInvoiceButTheEditedOne) {
    open(2);
    EXPECT_STREQ(dialog->Title(), "Dokument do importu");
    EXPECT_EQ(kwt::ListTexts(dialog->list),
              (std::vector<std::vector<std::string>>{{"3/03/2006", "2006-02-27"},
                                                     {"1/03/2006", "2006-03-01"}}));
    EXPECT_EQ(dialog->CurrentFocus(), dialog->list);
    shelltest::expectTidyLayout(dialog);
    shelltest::shoot(dialog, "dialImport.png");
    dialog->Quit();
    kwt::ProcessMessages();
    // -1 matches no stored id, so nothing is left out of the list.
    open(-1);
    EXPECT_EQ(dialog->list->CountItems(), 3) << "a new invoice: every stored one";
}

// One answer to the merge question and what line B must look like afterwards. B has 1.00 on the
// imported invoice and 3.00 on the current one, where the price is 10.00. Summing gives 4.00, so
// 40.00 net and 48.80 gross at the 22 % these values imply. Skipping leaves 3.00 and 36.60, and
// replacing gives 1.00 and 12.20. With the imported price of 7.00 the last gross would be 8.54.
struct MergeCase {
    const char* answer;
    const char* quantity;
    const char* gross; // of line B afterwards
};

class Merge : public Import, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(Merge, ANameAlreadyOnTheInvoiceIsMergedAsTheUserSays) {
    open();
    // Queued before the import starts, because the question is raised while the import runs.
    kw::seam::answer_alert(std::string(GetParam().answer));
    importFrom("1/03/2006");
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    const auto& asked = kw::seam::alerts()[0];
    EXPECT_EQ(asked.title, "Kwitomat");
    EXPECT_EQ(asked.text, "Pozycja o nazwie: B\njuż jest na fakturze.\nIlość na importowanej: "
                          "1.00\nIlość na aktualnej: 3.00");
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Zsumuj", "Pomiń", "Zastąp"}));
    EXPECT_EQ(asked.type, kw::B_INFO_ALERT);
    EXPECT_EQ(names(), std::string("1:B=") + GetParam().quantity + " 2:A=2.00 ");
    EXPECT_EQ(lines.itemat(1)->netto, "10.00") << "the current invoice's price stays";
    EXPECT_EQ(lines.itemat(1)->wbrutto, GetParam().gross) << "values follow the quantity";
    // 2.00 at 5.00 is 10.00 net and 12.20 gross.
    EXPECT_EQ(lines.itemat(2)->wbrutto, "12.20") << "A appended with its values";
    EXPECT_EQ(main->imported, 1);
    EXPECT_FALSE(dialogOpen());
    // The three rows are those from SetUp. The appended A exists in the list alone until the
    // invoice itself is saved.
    EXPECT_EQ(db->firstCell("SELECT COUNT(*) FROM pozycjafakt"), "3") << "nothing stored";
}

// The cases are named by index, since a test name may hold only ASCII letters, digits and
// underscores, and two of the answers have Polish letters.
INSTANTIATE_TEST_SUITE_P(Answers, Merge,
                         ::testing::Values(MergeCase{"Zsumuj", "4.00", "48.80"},
                                           MergeCase{"Pomiń", "3.00", "36.60"},
                                           MergeCase{"Zastąp", "1.00", "12.20"}),
                         [](const auto& p) { return std::to_string(p.index); });

TEST_F(Import, EscapeOnTheQuestionSkipsTheLine) {
    open();
    std::vector<std::string> unanswered;
    // An unanswered alert reports to this handler, which by default would fail the test. Here the
    // report is expected, so it is collected. The lambda refers to a local variable and therefore
    // has to be replaced before the test returns.
    kw::seam::set_failure_handler([&](const std::string& m) { unanswered.push_back(m); });
    importFrom("1/03/2006"); // nobody answers: the alert takes its Escape button
    kw::seam::set_failure_handler([](const std::string& m) { ADD_FAILURE() << m; });
    ASSERT_EQ(unanswered.size(), 1u);
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    // Index 1 in the button order Zsumuj, Pomiń, Zastąp.
    EXPECT_EQ(kw::seam::alerts()[0].answer, 1) << "Pomiń";
    EXPECT_EQ(names(), "1:B=3.00 2:A=2.00 ");
}

TEST_F(Import, ADoubleClickImportsAtOnce) {
    open();
    kw::seam::answer_alert(std::string("Pomiń"));
    importFrom("1/03/2006", true);
    EXPECT_EQ(names(), "1:B=3.00 2:A=2.00 ");
    EXPECT_FALSE(dialogOpen());
}

// With no row selected the button neither closes the window nor sends the notice.
TEST_F(Import, ImportWithoutAChosenInvoiceDoesNothing) {
    open();
    kwt::Click(kwt::Find<kw::Button>(dialog, "importButImport"));
    kwt::ProcessMessages();
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(names(), "1:B=3.00 ");
    EXPECT_EQ(main->imported, 0);
}

// Invoice 3 has no rows in pozycjafakt. The notice is still sent, so it means that an import has
// finished, not that lines were added.
TEST_F(Import, AnInvoiceWithoutLinesAddsNothingAndStillTells) {
    open();
    importFrom("3/03/2006");
    EXPECT_EQ(names(), "1:B=3.00 ");
    EXPECT_EQ(main->imported, 1);
}

TEST_F(Import, LinesOfAnotherInvoiceOnTheTabAreLeftAlone) {
    open();
    // Set after the dialog is open, so the change is met when the import asks for the list. The
    // user gets one message, the list stays as it was and the dialog closes without sending the
    // notice.
    moved = true; // the invoice tab now shows another invoice
    kw::seam::answer_alert(std::string("OK"));
    importFrom("1/03/2006");
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    EXPECT_NE(kw::seam::alerts()[0].text.find("nie zostały zaimportowane"), std::string::npos);
    EXPECT_EQ(names(), "1:B=3.00 ");
    EXPECT_EQ(main->imported, 0);
    EXPECT_FALSE(dialogOpen());
}

// The dialog still holds the pointer to a main window that no longer exists. Invoice 1 contains B,
// which would normally raise the merge question, so the absence of alerts shows that the import
// stops before it reaches the lines.
TEST_F(Import, AClosedMainWindowEndsTheImportWithoutTouchingAnything) {
    open();
    main->Lock();
    main->Quit();
    kwt::ProcessMessages();
    ASSERT_FALSE(kwt::IsAlive(mainToken));
    importFrom("1/03/2006");
    EXPECT_TRUE(kw::seam::alerts().empty());
    EXPECT_EQ(names(), "1:B=3.00 ");
    EXPECT_FALSE(dialogOpen());
}

TEST_F(Import, TheMainWindowIsHeldWhileTheUserAnswers) {
    open();
    // Starts at -1, so the check for at least one lock also fails if the question was never asked.
    // The handler runs while the unanswered alert is being dealt with, which is the moment at
    // which the lock count matters.
    kw::int32 locksDuringQuestion = -1;
    kw::seam::set_failure_handler(
        [&](const std::string&) { locksDuringQuestion = main->CountLocks(); });
    importFrom("1/03/2006");
    kw::seam::set_failure_handler([](const std::string& m) { ADD_FAILURE() << m; });
    EXPECT_GE(locksDuringQuestion, 1);
    // A lock left behind would keep the main window blocked after the dialog has gone.
    EXPECT_EQ(main->CountLocks(), 0) << "and let go afterwards";
}

} // namespace
