// The menu bar: its tree, the marks that follow the settings, the stored settings, the two
// number prompts and the commands that open windows.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/KwitoApp.h"
#include "app/KwitoMainWindow.h"
#include "messages/messages.h"
#include "shell_support.h"
#include "tabs/tabFaktura.h"
#include "tabs/tabTowar.h"
#include "temp_env.h"

namespace {

using shelltest::closeAllWindows;
using shelltest::configValue;
using shelltest::prepareFile;
using shelltest::windowsTitled;

// Each test runs on a fresh window over a database of its own. A test acts through pick() and then
// compares what the menu bar marks, what the configuration row in the file holds and which windows
// are open. The three can disagree on purpose, as when a write is refused, so they are read
// separately.
class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        // The row is prepared before the window is constructed, because the window works on this
        // file from its start. The name set here is the one the company dialog test expects to
        // read in tfd0.
        prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
        w = new KwitoMainWindow("Kwitomat");
        // A fatal failure in SetUp keeps the test body from running, so the tests use w and bar
        // without checking them again.
        ASSERT_EQ(w->startupStatus(), 0);
        kwt::ShowAndActivate(w);
        bar = kwt::Find<kw::MenuBar>(w, "menuBar");
        ASSERT_NE(bar, nullptr);
    }
    // Runs before the members are destroyed, so the windows close while env still exists.
    void TearDown() override { closeAllWindows(); }

    // Follows the labels in path down to an item and gives back whether it could be picked. The
    // messages are processed before the return, so a caller can check marks, columns and windows
    // at once.
    bool pick(std::initializer_list<const char*> path) {
        const bool ok = kwt::PickMenu(w, path);
        kwt::ProcessMessages();
        return ok;
    }
    // Goes through the path of the database and not through the window's own connection, so it
    // tells what reached the file, not what the window believes.
    std::string stored(const char* column) { return configValue(env.databasePath(), column); }
    // Collects the marked labels in the fixed order of this list, whatever order they were picked
    // in. Expected lists must keep that order: the document kind, then the output kind, then the
    // numbering.
    std::vector<std::string> marked() {
        std::vector<std::string> out;
        for (const char* label :
             {"Oryginał", "Kopia", "Duplikat", "Oryginał+kopie", "Drukarka", "Tekst (80 kol.)",
              "Tekst (136 kol.)", "HTML", "KSeF (XML)", "Numeracja uproszczona"}) {
            // The search also reaches nested items: "Drukarka" lies in a submenu of "Opcje" and is
            // found from the bar.
            kw::MenuItem* item = bar->FindItem(label);
            if (item == nullptr) {
                // A missing label must not pass for an unmarked one. The failure is a non-fatal
                // one because the fatal macros cannot be used in a function that returns a value.
                ADD_FAILURE() << "no item " << label;
            } else if (item->IsMarked()) {
                out.emplace_back(label);
            }
        }
        return out;
    }

    kwitotest::TempEnv env;
    KwitoMainWindow* w = nullptr;
    kw::MenuBar* bar = nullptr;
};

using Labels = std::vector<std::string>;

// Compares the bar with a table by position. The counts are compared before the items, so an added
// item fails as well as a missing or moved one.
TEST_F(Menus, TreeHasTheItemsCodesAndShortcutInOrder) {
    using namespace msg::menu;
    using msg::common::kPageSetup;
    using msg::common::kPreview;
    struct Entry {
        const char* label; // "-" for a separator
        uint32_t code;     // 0: none (a separator, a submenu)
    };
    struct MenuCase {
        const char* name;
        std::vector<Entry> items;
    };
    // "Rodzaj wydruku" has code 0 because it opens a submenu. The table is only one level deep, so
    // the items of that submenu are compared separately after the loops.
    const std::vector<MenuCase> tree = {
        {"Plik",
         {{"O programie", kAbout},
          {"-", 0},
          {"Ustawienia strony", kPageSetup},
          {"Podgląd wydruku", kPreview},
          {"-", 0},
          {"Kopia zapasowa…", kBackup},
          {"Przywróć z kopii…", kRestore},
          {"-", 0},
          {"Zamknij", kw::B_QUIT_REQUESTED}}},
        {"Dokument",
         {{"Oryginał", kOriginal},
          {"Kopia", kCopy},
          {"Duplikat", kDuplicate},
          {"Oryginał+kopie", kOriginalCopies},
          {"-", 0},
          {"Wyślij do KSeF", kKsefSend},
          {"KSeF…", kKsefWindow},
          {"Wystaw offline…", kIssueOffline},
          {"-", 0},
          {"Wystaw korektę [F7]", msg::common::kCorrect}}},
        {"Opcje",
         {{"Dane firmy", kCompany},
          {"Stawki VAT", kVatRates},
          {"Termin płatności", kPayday},
          {"Ustawienia KSeF", kKsefSettings},
          {"Certyfikat offline KSeF…", kOfflineCertificate},
          {"-", 0},
          {"Rodzaj wydruku", 0},
          {"Liczba kopii", kCopies},
          {"-", 0},
          {"Numeracja uproszczona", kSimpleNumbering}}},
        {"Podsumowania",
         {{"Miesięczna sprzedaż", kMonthlySales},
          {"Należności", kReceivables},
          {"Faktury zakupu", kPurchases}}},
    };
    ASSERT_EQ(bar->CountItems(), static_cast<kw::int32>(tree.size()));
    for (std::size_t m = 0; m < tree.size(); ++m) {
        kw::Menu* menu = bar->SubmenuAt(static_cast<kw::int32>(m));
        ASSERT_NE(menu, nullptr);
        EXPECT_STREQ(menu->Name(), tree[m].name);
        // Fatal, because the loop below indexes the menu by the size of the table.
        ASSERT_EQ(menu->CountItems(), static_cast<kw::int32>(tree[m].items.size())) << tree[m].name;
        for (std::size_t i = 0; i < tree[m].items.size(); ++i) {
            const Entry& e = tree[m].items[i];
            kw::MenuItem* item = menu->ItemAt(static_cast<kw::int32>(i));
            // Adds the label to the failures of this round, which would otherwise show only the
            // line in the loop.
            SCOPED_TRACE(e.label);
            if (std::string(e.label) == "-") {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_STREQ(item->Label(), e.label);
            if (e.code != 0) {
                // Fatal, because the check for an empty message below goes through this pointer.
                ASSERT_NE(item->Message(), nullptr);
                EXPECT_EQ(item->Command(), e.code);
                // The menu sends a bare command code. Whatever a command needs beyond it has to
                // come from the window that receives it.
                EXPECT_TRUE(item->Message()->IsEmpty());
            }
        }
    }
    kw::Menu* output = bar->FindItem("Rodzaj wydruku")->Submenu();
    ASSERT_NE(output, nullptr);
    const std::vector<std::pair<std::string, uint32_t>> outputs = {{"Drukarka", kPrinter},
                                                                   {"Tekst (80 kol.)", kText80},
                                                                   {"Tekst (136 kol.)", kText136},
                                                                   {"HTML", kHtml},
                                                                   {"KSeF (XML)", kKsef}};
    // Must match the size of outputs, since the loop below takes its indexes from that list.
    ASSERT_EQ(output->CountItems(), 5);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_STREQ(output->ItemAt(static_cast<kw::int32>(i))->Label(), outputs[i].first.c_str());
        EXPECT_EQ(output->ItemAt(static_cast<kw::int32>(i))->Command(), outputs[i].second);
    }
    kw::uint32 modifiers = 0;
    EXPECT_EQ(bar->FindItem("Zamknij")->Shortcut(&modifiers), 'Q');
    EXPECT_EQ(bar->FindItem("Wyślij do KSeF")->Shortcut(&modifiers), 'K');
}

// Nothing is picked first, so this is the state of a new database. The comparison is exact and
// thus also shows that simplified numbering starts unmarked.
TEST_F(Menus, FreshMarksFollowTheDefaults) {
    EXPECT_EQ(marked(), (Labels{"Oryginał", "Drukarka"}));
}

// The kind of output and the text width live in two columns. Picking a text item writes both, here
// p_mode 1 with 136 and later 80, while the printer, HTML and the XML file write 0, 2 and 3 to
// p_mode and leave p_textcols alone.
TEST_F(Menus, OutputKindMarksOneItemAndKeepsTheWidth) {
    ASSERT_TRUE(pick({"Opcje", "Rodzaj wydruku", "Tekst (136 kol.)"}));
    // "Oryginał" stays in the list throughout, because the document kind is a group of its own
    // that the output kind must not disturb.
    EXPECT_EQ(marked(), (Labels{"Oryginał", "Tekst (136 kol.)"}));
    EXPECT_EQ(stored("p_mode"), "1");
    EXPECT_EQ(stored("p_textcols"), "136");

    ASSERT_TRUE(pick({"Opcje", "Rodzaj wydruku", "Drukarka"}));
    EXPECT_EQ(marked(), (Labels{"Oryginał", "Drukarka"}));
    EXPECT_EQ(stored("p_mode"), "0");
    // Still 136 although the printer has no use for it: a change of kind must not reset the width.
    EXPECT_EQ(stored("p_textcols"), "136");

    // HTML keeps the width too; the width shows again when text output comes back.
    ASSERT_TRUE(pick({"Opcje", "Rodzaj wydruku", "HTML"}));
    EXPECT_EQ(marked(), (Labels{"Oryginał", "HTML"}));
    EXPECT_EQ(stored("p_mode"), "2");
    ASSERT_TRUE(pick({"Opcje", "Rodzaj wydruku", "Tekst (80 kol.)"}));
    EXPECT_EQ(marked(), (Labels{"Oryginał", "Tekst (80 kol.)"}));
    // Picking the 80 column item replaces the 136 that had survived both the printer and HTML.
    EXPECT_EQ(stored("p_textcols"), "80");

    // The e-invoice file is the kind 3, stored like the others.
    ASSERT_TRUE(pick({"Opcje", "Rodzaj wydruku", "KSeF (XML)"}));
    EXPECT_EQ(marked(), (Labels{"Oryginał", "KSeF (XML)"}));
    EXPECT_EQ(stored("p_mode"), "3");
    EXPECT_EQ(stored("p_textcols"), "80");
}

// Starts with "Kopia" because "Oryginał" is the default, so each pick really changes the mark.
// Ending with "Oryginał" shows that 0 is written back over the 2 of "Duplikat" and is not just the
// untouched default.
TEST_F(Menus, DocumentKindMarksExactlyItsItem) {
    const std::vector<std::pair<const char*, const char*>> kinds = {
        {"Kopia", "1"}, {"Oryginał+kopie", "3"}, {"Duplikat", "2"}, {"Oryginał", "0"}};
    for (const auto& [label, value] : kinds) {
        SCOPED_TRACE(label);
        ASSERT_TRUE(pick({"Dokument", label}));
        // The exact list fails if the kind picked before is still marked next to the new one.
        EXPECT_EQ(marked(), (Labels{label, "Drukarka"}));
        EXPECT_EQ(stored("p_typ"), value);
    }
}

// The same command is sent twice: the first turns the mark on and stores 1, the second turns it
// off and stores 0.
TEST_F(Menus, SimplifiedNumberingToggles) {
    ASSERT_TRUE(pick({"Opcje", "Numeracja uproszczona"}));
    EXPECT_TRUE(bar->FindItem("Numeracja uproszczona")->IsMarked());
    EXPECT_EQ(stored("f_numprosta"), "1");
    ASSERT_TRUE(pick({"Opcje", "Numeracja uproszczona"}));
    EXPECT_FALSE(bar->FindItem("Numeracja uproszczona")->IsMarked());
    EXPECT_EQ(stored("f_numprosta"), "0");
}

// The copies prompt: the number formed by the leading digits of what was typed.
using CopiesCase = std::pair<std::string, std::string>; // typed, stored
// Adds a parameter to the menu fixture. SetUp runs for every case, so each starts from a new
// database and from the default of one copy.
class Copies : public Menus, public ::testing::WithParamInterface<CopiesCase> {};

// Follows one value the whole way: the command opens the prompt, the text is typed, the button
// closes the prompt and the number lands in p_lkopii.
TEST_P(Copies, StoreTheLeadingDigits) {
    const auto& [typed, expected] = GetParam();
    ASSERT_TRUE(pick({"Opcje", "Liczba kopii"}));
    std::vector<kw::Window*> prompts = windowsTitled("Liczba drukowanych kopii");
    // Fatal, because prompts[0] is used right after. It also shows that one command opens just one
    // prompt.
    ASSERT_EQ(prompts.size(), 1u);
    auto* field = kwt::Find<kw::TextControl>(prompts[0], "numberSymbol");
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->Label(), "Liczba kopii");
    EXPECT_STREQ(field->Text(), "1");
    ASSERT_TRUE(kwt::Type(field, typed));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(prompts[0], "numberButok")));
    kwt::ProcessMessages();
    // The windows are looked up again, since the pointers in prompts must not be used once the
    // prompt has closed.
    EXPECT_TRUE(windowsTitled("Liczba drukowanych kopii").empty());
    EXPECT_EQ(stored("p_lkopii"), expected);
    // Text that is no clean number is turned into one silently; the user is not asked again.
    EXPECT_TRUE(kw::testing::alerts().empty());
}

// Reading stops at the first character that is not a digit: "1e3" gives 1, "3.9" gives 3 and "12
// kopii" gives 12. With no digit in front the result is 0, so "-4" does not become 4. A number too
// large for 32 signed bits is held at 2147483647.
INSTANTIATE_TEST_SUITE_P(Typed, Copies,
                         ::testing::Values(CopiesCase{"3", "3"}, CopiesCase{"2x", "2"},
                                           CopiesCase{"-4", "0"}, CopiesCase{"", "0"},
                                           CopiesCase{"5'", "5"}, CopiesCase{"12 kopii", "12"},
                                           CopiesCase{"x'); DROP TABLE firma; --", "0"},
                                           CopiesCase{"1e3", "1"}, CopiesCase{"5e-1", "5"},
                                           CopiesCase{"2E1", "2"}, CopiesCase{"3.9", "3"},
                                           CopiesCase{"99999999999999999999", "2147483647"}));

// The same kind of prompt as for the copies, with its own title, label and column. It starts from
// the default of 30 days.
TEST_F(Menus, PaymentTermPromptShowsAndStoresTheDays) {
    ASSERT_TRUE(pick({"Opcje", "Termin płatności"}));
    std::vector<kw::Window*> prompts = windowsTitled("Domyślny termin płatności");
    ASSERT_EQ(prompts.size(), 1u);
    auto* field = kwt::Find<kw::TextControl>(prompts[0], "numberSymbol");
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->Label(), "Liczba dni");
    EXPECT_STREQ(field->Text(), "30");
    // Enter alone must store the value and close the prompt; the button is not clicked here.
    ASSERT_TRUE(kwt::Type(field, "14", kwt::Commit::Enter));
    kwt::ProcessMessages();
    EXPECT_TRUE(windowsTitled("Domyślny termin płatności").empty());
    EXPECT_EQ(stored("paydays"), "14");
    // The next prompt shows the stored value.
    ASSERT_TRUE(pick({"Opcje", "Termin płatności"}));
    // The list is filled anew because the window it pointed to has closed.
    prompts = windowsTitled("Domyślny termin płatności");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_STREQ(kwt::Find<kw::TextControl>(prompts[0], "numberSymbol")->Text(), "14");
}

// Covers two ways in which no number arrives: the prompt is closed by its window, or a reply comes
// without the value field.
TEST_F(Menus, PromptClosedOrReplyWithoutValueChangesNothing) {
    ASSERT_TRUE(pick({"Opcje", "Liczba kopii"}));
    std::vector<kw::Window*> prompts = windowsTitled("Liczba drukowanych kopii");
    ASSERT_EQ(prompts.size(), 1u);
    // The 9 stands in the field when the window closes, yet p_lkopii must stay 1: closing is not
    // confirming.
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(prompts[0], "numberSymbol"), "9"));
    ASSERT_TRUE(kwt::CloseWindow(prompts[0]));
    kwt::ProcessMessages();
    EXPECT_EQ(stored("p_lkopii"), "1");

    // Neither reply carries msg::field::kValue. This differs from an empty text, which counts as 0
    // copies: with no value at all both columns must keep what they had.
    w->PostMessage(msg::common::kCopiesReply);
    w->PostMessage(msg::common::kPaydayReply);
    kwt::ProcessMessages();
    EXPECT_EQ(stored("p_lkopii"), "1");
    EXPECT_EQ(stored("paydays"), "30");
}

// A setting the file does not take is reported; the choice holds for this run only.
TEST_F(Menus, ASettingTheEngineRefusesIsReported) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture anything and get the
        // window as an argument.
        void (*act)(KwitoMainWindow* w);
        const char* column;
        const char* before;
    };
    const Case cases[] = {
        {"document kind",
         [](KwitoMainWindow* window) {
             kwt::PickMenu(window, {"Dokument", "Kopia"});
         },
         "p_typ", "0"},
        {"copies",
         [](KwitoMainWindow* window) {
             // The reply is posted straight to the main window with its value as text, so the
             // write can be tested without opening a prompt.
             kw::Message reply(msg::common::kCopiesReply);
             reply.AddString(msg::field::kValue, "3");
             window->PostMessage(&reply);
         },
         "p_lkopii", "1"},
        {"payment term",
         [](KwitoMainWindow* window) {
             kw::Message reply(msg::common::kPaydayReply);
             reply.AddString(msg::field::kValue, "14");
             window->PostMessage(&reply);
         },
         "paydays", "30"},
    };
    w->dbData->exec("PRAGMA query_only = 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the alerts of the case before, so the count of one below belongs to this case
        // alone. The answer is lined up before the action, because the alert comes up while the
        // messages are processed.
        kw::testing::reset();
        kw::testing::answer_alert(std::string("OK"));
        c.act(w);
        kwt::ProcessMessages();
        ASSERT_EQ(kw::testing::alerts().size(), 1u);
        const kw::testing::AlertRecord& a = kw::testing::alerts()[0];
        EXPECT_EQ(a.title, "Kwitomat");
        // The last line of the text is SQLite's own message, passed on after the program's
        // explanation.
        EXPECT_EQ(a.text, "Nie zapisano danych.\nPlik bazy danych jest tylko do odczytu albo brak "
                          "uprawnień do zapisu.\nKomunikat bazy danych: attempt to write a "
                          "readonly database");
        EXPECT_EQ(a.type, kw::B_WARNING_ALERT);
        EXPECT_EQ(stored(c.column), c.before);
    }
    // The mark has moved to "Kopia" while p_typ in the file is still 0, so here the window and the
    // file differ on purpose.
    EXPECT_TRUE(bar->FindItem("Kopia")->IsMarked()) << "the choice holds for this run";
    // Lifts the refusal before TearDown closes the window.
    w->dbData->exec("PRAGMA query_only = 0");
}

// The dialog must offer a way out without saving, hence the cancel button, and must show the
// stored name.
TEST_F(Menus, CompanyDataOpensTheDialogWithCancel) {
    ASSERT_TRUE(pick({"Opcje", "Dane firmy"}));
    std::vector<kw::Window*> dialogs = windowsTitled("Informacje o Twojej firmie");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0]->FindView("firma_butcancel"), nullptr);
    EXPECT_STREQ(kwt::Find<kw::TextControl>(dialogs[0], "tfd0")->Text(), "Firma");
    // A second command opens a second dialog.
    ASSERT_TRUE(pick({"Opcje", "Dane firmy"}));
    // The first dialog was never closed, so both are open at once.
    EXPECT_EQ(windowsTitled("Informacje o Twojej firmie").size(), 2u);
}

TEST_F(Menus, VatRatesComeToTheFrontWhileTheReportsOpenAsOftenAsAsked) {
    ASSERT_TRUE(pick({"Opcje", "Stawki VAT"}));
    ASSERT_EQ(windowsTitled("Stawki VAT").size(), 1u);
    kw::Window* vat = windowsTitled("Stawki VAT")[0];
    // Brings the main window forward first. Without this the VAT window would be active already
    // and the check of IsActive() would prove nothing.
    kwt::ShowAndActivate(w);
    ASSERT_TRUE(pick({"Opcje", "Stawki VAT"}));
    // Compares the pointer and not just the count, so a window closed and replaced by a new one
    // would fail.
    EXPECT_EQ(windowsTitled("Stawki VAT"), std::vector<kw::Window*>{vat});
    EXPECT_TRUE(vat->IsActive());
    // Closed, it opens anew.
    ASSERT_TRUE(kwt::CloseWindow(vat));
    kwt::ProcessMessages();
    EXPECT_TRUE(windowsTitled("Stawki VAT").empty());
    ASSERT_TRUE(pick({"Opcje", "Stawki VAT"}));
    EXPECT_EQ(windowsTitled("Stawki VAT").size(), 1u);

    // Two rounds tell the two behaviours apart: sales and receivables end with two windows each,
    // the purchases with one.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pick({"Podsumowania", "Miesięczna sprzedaż"}));
        ASSERT_TRUE(pick({"Podsumowania", "Należności"}));
        ASSERT_TRUE(pick({"Podsumowania", "Faktury zakupu"}));
    }
    EXPECT_EQ(windowsTitled("Miesięczna statystyka sprzedaży").size(), 2u);
    EXPECT_EQ(windowsTitled("Należności").size(), 2u);
    // The purchase invoices have one window, brought to the front.
    EXPECT_EQ(windowsTitled("Faktury zakupu").size(), 1u);
    EXPECT_TRUE(kw::testing::alerts().empty());
}

// Changes the rates in their window and watches the menus of two tabs. Nothing may change there
// while the window is open; closing it brings in all the changes together.
TEST_F(Menus, ClosingTheVatRatesWindowRebuildsTheTabsVatMenus) {
    auto labelsOf = [](kw::Menu* menu) {
        std::vector<std::string> labels;
        for (kw::int32 i = 0; i < menu->CountItems(); ++i) {
            labels.emplace_back(menu->ItemAt(i)->Label());
        }
        return labels;
    };
    // Reads the menu of the goods tab and checks on every call that the invoice tab has the same
    // labels in the same order, so one returned list stands for both.
    auto vatLabels = [&] {
        const Labels goods =
            labelsOf(static_cast<tabTowar*>(w->tabAt(KwitoMainWindow::kGoods))->vatMenu);
        EXPECT_EQ(labelsOf(static_cast<tabFaktura*>(w->tabAt(KwitoMainWindow::kInvoices))->vatMenu),
                  goods)
            << "the invoice tab offers what the goods tab offers";
        return goods;
    };
    ASSERT_EQ(vatLabels(), (Labels{"0%", "zwolnione", "23%", "8%", "5%"}));
    ASSERT_TRUE(pick({"Opcje", "Stawki VAT"}));
    kw::Window* vat = windowsTitled("Stawki VAT").at(0);
    kwt::ShowAndActivate(vat);
    // Adds a rate of 4%. Each field is left by moving the focus, so its text is taken over before
    // the save button is clicked.
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(vat, "dVNazwa"), "4%", kwt::Commit::FocusOut));
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(vat, "dvStawka"), "4", kwt::Commit::FocusOut));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(vat, "dv_but_save")));
    kwt::ProcessMessages();
    // Rows count from 0, so 1 is the second row. The messages were processed after the save, so
    // the list is already the new one.
    ASSERT_TRUE(kwt::PickRow(kwt::Find<kw::ColumnListView>(vat, "list"), 1));
    kwt::ProcessMessages();
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(vat, "dv_but_del")));
    kwt::ProcessMessages();
    EXPECT_EQ(vatLabels(), (Labels{"0%", "zwolnione", "23%", "8%", "5%"})) << "not before closing";
    ASSERT_TRUE(kwt::CloseWindow(vat));
    kwt::ProcessMessages();
    // The list of the window is by percentage: its second row was "zwolnione".
    EXPECT_EQ(vatLabels(), (Labels{"0%", "23%", "8%", "5%", "4%"}));
}

// Uses the application object in place of the fixture's lone window, so it also covers the main
// window that KwitoApp creates itself.
TEST(About, MenuOpensTheAboutBox) {
    kwitotest::TempEnv env;
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    {
        // The inner block ends the application before the last check, while env, declared outside,
        // outlives it.
        KwitoApp app;
        ASSERT_NE(app.MainWindow(), nullptr);
        kwt::ShowAndActivate(app.MainWindow());
        ASSERT_TRUE(kwt::PickMenu(app.MainWindow(), {"Plik", "O programie"}));
        kwt::ProcessMessages();
        std::vector<kw::Window*> about = windowsTitled("O programie");
        ASSERT_EQ(about.size(), 1u);
        EXPECT_STREQ(kwt::Find<kw::StringView>(about[0], "applicationNameSV")->Text(), "Kwitomat");
        EXPECT_STREQ(kwt::Find<kw::StringView>(about[0], "versionNumberSV")->Text(), "0.5");
        const std::string copyright =
            kwt::Find<kw::StringView>(about[0], "copyrightStringSV")->Text();
        EXPECT_NE(copyright.find("2026"), std::string::npos);
        EXPECT_NE(copyright.find("Kwitomat"), std::string::npos);
        // Only asks that there is some real text, more than 20 characters, so its wording can
        // change freely.
        EXPECT_GT(std::string(kwt::Find<kw::TextView>(about[0], "textTV")->Text()).size(), 20u);
        shelltest::expectTidyLayout(about[0]);
        shelltest::shoot(about[0], "about_box.png");
        // Every request opens a new window.
        ASSERT_TRUE(kwt::PickMenu(app.MainWindow(), {"Plik", "O programie"}));
        kwt::ProcessMessages();
        EXPECT_EQ(windowsTitled("O programie").size(), 2u);
    }
    // Two about boxes and the main window were still open when the block ended, so the end of the
    // application must take them all away.
    EXPECT_TRUE(kwt::Windows().empty());
}

} // namespace
