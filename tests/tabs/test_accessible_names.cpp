// Assistive technology finds every field by its label: the names come from Qt's accessibility
// interface, as a screen reader reads them.

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/KwitoMainWindow.h"
#include "data/records.h"
#include "dialogs/dialCalendar.h"
#include "dialogs/dialFirma.h"
#include "dialogs/dialSymbol.h"
#include "dialogs/dialVat.h"
#include "platform/testing/gui.h"
#include "reports/dialNaleznosci.h"
#include "reports/dialNalodb.h"
#include "reports/dialStat.h"
#include "shell_support.h"
#include "temp_env.h"

namespace {

using Strings = std::vector<std::string>;

// Each test gets its own data folder with a company name and the contractor Alfa. The file is
// prepared before it is opened, so the dialogs find both when they are built.
class AccessibleNames : public ::testing::Test {
protected:
    void SetUp() override {
        shelltest::prepareFile(env.databasePath(),
                               {"UPDATE konfiguracja SET nazwa = 'Moja Firma'",
                                "INSERT INTO firma (id, nazwa, symbol) VALUES (1, 'Alfa', 'AL')"});
        std::string error;
        db = Database::open(env.databasePath(), &error);
        ASSERT_TRUE(db) << error;
    }
    void TearDown() override {
        // Windows are closed first because the dialogs were given the raw pointer db.get(), which
        // dangles once the connection is reset.
        shelltest::closeAllWindows();
        db.reset();
    }
    // Every shown input of the window must carry a name.
    static void expectAllNamed(kw::Window* window, const std::string& what) {
        // The window is shown first because only shown inputs are examined. Comparing with an
        // empty list, not just testing for emptiness, makes a failure print the unnamed inputs.
        kwt::ShowAndActivate(window);
        EXPECT_EQ(kwt::UnnamedInputs(window), Strings{}) << what;
    }

    // Declared before db, so it is destroyed after it: the folder outlives the connection to the
    // file inside it.
    kwitotest::TempEnv env;
    std::unique_ptr<Database> db;
};

TEST_F(AccessibleNames, TheContractorsFormIsFoundByItsLabels) {
    auto* w = new KwitoMainWindow("Kwitomat");
    ASSERT_EQ(w->startupStatus(), 0);
    kwt::ShowAndActivate(w);
    kwt::PressFunctionKey(w, 4);
    kwt::ProcessMessages();
    // The lookups below are made in this tab, so a wrong page stops the test here and does not
    // produce fifteen misleading mismatches.
    ASSERT_EQ(w->tabView->Selection(), KwitoMainWindow::kContractors);
    const struct {
        const char* view;
        const char* name;
    } fields[] = {
        {"tfd0", "Nazwa"},     {"tfd1", "Symbol"},      {"tfd2", "Adres"},
        {"tfd3", "Kod"},       {"tfd4", "Miejscowość"}, {"tfd5", "Tel."},
        {"tfd6", "Email"},     {"tfd7", "NIP"},         {"tfd8", "REGON"},
        {"tfd9", "Bank"},      {"tfd10", "Nr konta"},   {"tf_co", "Odbiorca"},
        {"tf_cd", "Dostawca"}, {"tfca", "Aktywny"},     {"tf_cz", "Zablokowany"},
    };
    // The view name is added to the failure text because several rows could fail in one run and
    // the label alone would not tell which field it was.
    for (const auto& f : fields) {
        EXPECT_EQ(kwt::AccessibleName(shelltest::inTab(w, KwitoMainWindow::kContractors, f.view)),
                  f.name)
            << f.view;
    }
    const kw::View* tab = w->tabView->ViewForTab(KwitoMainWindow::kContractors);
    ASSERT_NE(tab, nullptr);
    // A list has no label of its own; its accessible name is its column titles joined with a comma
    // and a space.
    EXPECT_EQ(kwt::AccessibleName(tab->FindView("list")), "Symbol, Nazwa");
    EXPECT_EQ(
        kwt::AccessibleName(shelltest::inTab(w, KwitoMainWindow::kContractors, "tf_but_save")),
        "Zapisz");
}

// Checks only that some name exists, whatever its wording. A new input without a label makes this
// fail even if no table of expected names mentions it.
TEST_F(AccessibleNames, EveryInputOfEveryWindowHasAName) {
    auto* w = new KwitoMainWindow("Kwitomat");
    ASSERT_EQ(w->startupStatus(), 0);
    kwt::ShowAndActivate(w);
    for (int key : {2, 3, 4}) { // F2 invoices, F3 goods, F4 contractors
        kwt::PressFunctionKey(w, key);
        kwt::ProcessMessages();
        expectAllNamed(w, "main window, tab of F" + std::to_string(key));
    }
    // The loop ended on F4, so these two are looked up by view name in the window as a whole, not
    // in a chosen tab.
    EXPECT_EQ(kwt::AccessibleName(kwt::FindAny(w, "ttmf")), "j.m.") << "the unit picker";
    EXPECT_EQ(kwt::AccessibleName(kwt::FindAny(w, "ttno")), "Notatki");

    // Holds functions that open the dialogs, not the dialogs themselves, so that each one is
    // created when its turn comes and is told to quit before the next opens.
    const std::vector<std::pair<const char*, std::function<kw::Window*()>>> dialogs = {
        {"company data", [&] { return new dialFirma("Kwitomat", db.get(), true); }},
        {"symbol prompt",
         [&] {
             auto* record = new firmadat(db.get());
             record->nazwa = "Przedsiębiorstwo Handlowe";
             return new dialSymbol(db.get(), false, record, nullptr);
         }},
        {"date picker", [] { return new dialCalendar("2006-09-30", nullptr, 0, nullptr); }},
        {"VAT rates", [&] { return new dialVat(db.get(), nullptr); }},
        {"receivables", [&] { return new dialNaleznosci(db.get()); }},
        {"customer receivables", [&] { return dialNalodb::Open(db.get(), "Alfa"); }},
        {"monthly sales", [&] { return new dialStat(db.get(), nullptr); }},
    };
    for (const auto& [what, open] : dialogs) {
        kw::Window* d = open();
        expectAllNamed(d, what);
        d->Lock();
        d->Quit();
        // Handles the messages left by the closing dialog before another window is shown.
        kwt::ProcessMessages();
    }
}

TEST_F(AccessibleNames, TheReportAndRatesWindowsAreFoundByTheirLabels) {
    struct Expect {
        const char* view;
        const char* name;
    };
    // Shows the window, compares the names and then quits it, so a caller must not use the pointer
    // after this returns.
    auto check = [](kw::Window* w, std::initializer_list<Expect> expected) {
        kwt::ShowAndActivate(w);
        for (const Expect& e : expected) {
            EXPECT_EQ(kwt::AccessibleName(kwt::FindAny(w, e.view)), e.name) << e.view;
        }
        w->Lock();
        w->Quit();
        kwt::ProcessMessages();
    };
    check(new dialNaleznosci(db.get()),
          {{"nalezDago", "Wykaz niezapłaconych faktur, których termin płatności minął więcej niż"},
           {"nalezList", "Numer, Nazwa odbiorcy, Dni, Zapłacono, Pozostało"},
           {"nalezButPayAll", "Zapłacono za wszystkie"}});
    // The buyer's column is hidden: every row is the customer's.
    check(dialNalodb::Open(db.get(), "Alfa"), {{"nalodbListn", "Numer, Dni, Zapłacono, Pozostało"},
                                               {"nalodbListp", "Numer, Zapłacono"},
                                               {"nalodbButClose", "Zamknij"}});
    auto* stat = new dialStat(db.get(), nullptr);
    // Has to be read before check, which quits the window. This field is reached through the
    // dialog's member, the others by view name.
    EXPECT_EQ(kwt::AccessibleName(stat->minQtyField), "Ukryj towary o sprzedanej ilości <=");
    check(stat, {{"statMenuf", "Dane za"},
                 {"statRok", "Rok"},
                 {"statList", "Nazwa, Ilość, Wartość netto"}});
    check(new dialVat(db.get(), nullptr),
          {{"dVNazwa", "Nazwa"}, {"dvStawka", "Stawka (%)"}, {"list", "Nazwa, Stawka"}});
}

} // namespace
