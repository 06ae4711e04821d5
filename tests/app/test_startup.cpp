// Start-up and shut-down of the main window: creating, checking and refusing the file, the
// first-run company dialog, the settings, the tabs.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "app/KwitoApp.h"
#include "app/KwitoMainWindow.h"
#include "data/lifecycle.h"
#include "shell_support.h"
#include "tabbase/kwitoTab.h"
#include "temp_env.h"

namespace {

using shelltest::closeAllWindows;
using shelltest::configValue;
using shelltest::dumpFile;
using shelltest::prepareFile;
using shelltest::windowsTitled;

// Must stay equal to the title the dialog carries. The tests count the windows with this title,
// and those that expect none would pass with the dialog open if the two differed.
constexpr const char* kCompanyTitle = "Informacje o Twojej firmie";

// Each test gets its own environment, and with it its own database path. TearDown runs before the
// members are destroyed, so the windows are closed while env still exists.
class StartUp : public ::testing::Test {
protected:
    void TearDown() override { closeAllWindows(); }

    // Builds the main window and lets its pending messages run, but does not show it; tests that
    // need it on screen call ShowAndActivate. The pointer comes back whatever the start-up gave,
    // so a caller checks startupStatus() before it relies on the database or the tabs. The window
    // ends through Quit, a close, or closeAllWindows in TearDown, not through delete.
    KwitoMainWindow* open() {
        auto* w = new KwitoMainWindow("Kwitomat");
        kwt::ProcessMessages();
        return w;
    }

    // The main window gets no path from the tests; it finds its file through this environment, and
    // databasePath() tells the tests where that is.
    kwitotest::TempEnv env;
};

TEST_F(StartUp, FreshFileIsCreatedAndAsksForTheCompanyWithoutCancel) {
    const std::string path = env.databasePath();
    // Without this check the later exists() would not prove that the window made the file.
    ASSERT_FALSE(std::filesystem::exists(path));

    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    kwt::ShowAndActivate(w);

    EXPECT_TRUE(std::filesystem::exists(path));
    // The new file has more than empty tables: the eight VAT rates are already in it.
    EXPECT_EQ(w->dbData->firstCell("SELECT count(*) FROM stawka_vat"), "8");
    // These are the defaults of a new file. Other tests store values that differ from them, to
    // tell a setting that was read from one that was left alone.
    EXPECT_EQ(w->p_mode, 0);
    EXPECT_EQ(w->p_typ, 0);
    EXPECT_EQ(w->p_textcols, 80);
    EXPECT_EQ(w->p_texteol, 0);
    EXPECT_FALSE(w->f_numprosta);

    const auto dialogs = windowsTitled(kCompanyTitle);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0]->FindView("firma_butok"), nullptr);
    // The first run offers OK only, so the dialog has no button that declines the company data.
    EXPECT_EQ(dialogs[0]->FindView("firma_butcancel"), nullptr);
    EXPECT_TRUE(kw::testing::alerts().empty());
}

TEST_F(StartUp, TheApplicationShowsTheWindowWithTheFirstRunDialogInFront) {
    // AppReturnValue is global. The -1 is a marker: finding it unchanged at the end shows that a
    // successful start sets no exit status.
    AppReturnValue = -1;
    KwitoApp app;
    kwt::ProcessMessages();
    EXPECT_STREQ(app.Signature(), "application/x-vnd.generic-Kwitomat");
    ASSERT_NE(app.MainWindow(), nullptr);
    EXPECT_FALSE(app.MainWindow()->IsHidden());
    const auto dialogs = windowsTitled(kCompanyTitle);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(dialogs[0]->IsHidden());
    EXPECT_TRUE(dialogs[0]->IsActive());
    EXPECT_EQ(AppReturnValue, -1);
    EXPECT_FALSE(app.HasQuit());
}

// At the first start the new invoice is made before the company data are typed; once they are
// stored, the untouched invoice carries the place and the issuer.
TEST_F(StartUp, TheFirstNewInvoiceTakesTheCompanyDataOnceTheyAreStored) {
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    kwt::ShowAndActivate(w);
    // Both fields are looked up before the dialog is answered and read again afterwards, so the
    // test shows that the controls already on screen change. The name tfd0 also exists in the
    // dialog, which is why this search is limited to the invoice tab and the later one to the
    // dialog.
    auto* place = shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kInvoices, "tfd0");
    auto* issuer = shelltest::inTab<kw::TextControl>(w, KwitoMainWindow::kInvoices, "tfd1");
    ASSERT_NE(place, nullptr);
    ASSERT_NE(issuer, nullptr);
    EXPECT_STREQ(place->Text(), "");

    const auto dialogs = windowsTitled(kCompanyTitle);
    ASSERT_EQ(dialogs.size(), 1u);
    kw::Window* d = dialogs[0];
    kwt::Type(kwt::Find<kw::TextControl>(d, "tfd0"), "Zakład Łączności");
    kwt::Type(kwt::Find<kw::TextControl>(d, "tfd4"), "Łódź");
    kwt::Type(kwt::Find<kw::TextControl>(d, "tfWystawia"), "Jan Żak");
    kwt::Click(kwt::Find<kw::Button>(d, "firma_butok"));
    // The click only starts the work; the stored data reach the invoice tab once the pending
    // messages have run.
    kwt::ProcessMessages();

    EXPECT_STREQ(place->Text(), "Łódź");
    EXPECT_STREQ(issuer->Text(), "Jan Żak");
    // Filling in the company data does not count as an edit by the user, so the new invoice stays
    // unmodified.
    EXPECT_FALSE(w->tabAt(KwitoMainWindow::kInvoices)->dirty);
}

TEST_F(StartUp, TheApplicationQuitsWithTheStatusOfARefusedFile) {
    // The company name is set, so the version marker is the only thing that can stop this start.
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma', wersja = '1.5'"});
    AppReturnValue = -1;
    // The answer has to be queued before the application is built, because the alert comes up
    // during the start and waits for a button.
    kw::testing::answer_alert("OK");
    {
        KwitoApp app;
        kwt::ProcessMessages();
        // A refused start leaves no main window behind, and the application has already quit by
        // itself once its messages have run.
        EXPECT_EQ(app.MainWindow(), nullptr);
        EXPECT_TRUE(app.HasQuit());
        EXPECT_TRUE(kwt::Windows().empty());
    }
    // Read after the application object is gone: 2 is the status the window reports for a file of
    // another format, handed on as the exit status.
    EXPECT_EQ(AppReturnValue, 2);
    // Puts the marker back, since the global outlives this test.
    AppReturnValue = -1;
}

TEST_F(StartUp, TheMainWindowHasItsFrameViewsAndTabsInOrder) {
    // With a company name stored no dialog opens, so nothing but the main window is on screen.
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    kwt::ShowAndActivate(w);

    // The tabs may already have put their record into the title.
    EXPECT_EQ(std::string(w->Title()).rfind("Kwitomat", 0), 0u);
    // The corners are left, top, right and bottom, so the window is 800 wide and 600 high.
    EXPECT_EQ(w->Frame(), kw::Rect(100, 100, 900, 700));
    EXPECT_EQ(w->Look(), kw::B_DOCUMENT_WINDOW_LOOK);
    auto* mainView = kwt::Find<kw::View>(w, "mainView");
    auto* bar = kwt::Find<kw::MenuBar>(w, "menuBar");
    auto* tabs = kwt::Find<kw::TabView>(w, "tabView");
    ASSERT_TRUE(mainView && bar && tabs);
    EXPECT_EQ(mainView->Frame(), w->Bounds());
    // The tabs begin where the bar ends, whatever height the font gave the bar.
    EXPECT_GE(bar->Frame().Height(), 20);
    EXPECT_EQ(tabs->Frame().top, bar->Frame().bottom);
    EXPECT_EQ(tabs->Frame().bottom, w->Bounds().bottom);

    ASSERT_EQ(tabs->CountTabs(), 3);
    EXPECT_EQ(kwt::TabLabel(tabs, 0), "Faktury [F2]");
    EXPECT_EQ(kwt::TabLabel(tabs, 1), "Towary [F3]");
    EXPECT_EQ(kwt::TabLabel(tabs, 2), "Kontrahenci [F4]");
    EXPECT_EQ(tabs->Selection(), 0);
    EXPECT_EQ(w->currentTab, w->tabAt(KwitoMainWindow::kInvoices));
    // Each tab object must belong to the view at the same index, share the window's one database
    // and send its messages to the window.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w->tabAt(i)->view, tabs->ViewForTab(i));
        EXPECT_EQ(w->tabAt(i)->dbData, w->dbData);
        EXPECT_EQ(w->tabAt(i)->target, w);
    }
    shelltest::shoot(w, "main_window.png");
}

TEST_F(StartUp, EmptyCompanyNameOpensTheDialogAndTheMainWindow) {
    // The mode 2 differs from the default 0, so reading it back proves that the row was used
    // although its company name is empty.
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = '', p_mode = 2"});
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    kwt::ShowAndActivate(w);
    EXPECT_EQ(windowsTitled(kCompanyTitle).size(), 1u);
    EXPECT_TRUE(kwt::IsVisible(kwt::FindAny(w, "tabView")));
    // The settings are read all the same.
    EXPECT_EQ(w->p_mode, 2);
}

TEST_F(StartUp, StoredCompanyOpensNoDialogAndLoadsTheSettings) {
    // Every value here differs from the default of a new file (0, 0, 80, 0 and false), so a
    // setting that was not loaded would show.
    prepareFile(env.databasePath(),
                {"UPDATE konfiguracja SET nazwa = 'Firma', p_mode = 1, p_typ = 3, "
                 "p_textcols = 136, p_texteol = 1, f_numprosta = 1"});
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    EXPECT_TRUE(windowsTitled(kCompanyTitle).empty());
    EXPECT_EQ(w->p_mode, 1);
    EXPECT_EQ(w->p_typ, 3);
    EXPECT_EQ(w->p_textcols, 136);
    EXPECT_EQ(w->p_texteol, 1);
    EXPECT_TRUE(w->f_numprosta);
}

TEST_F(StartUp, NonNumericSettingsReadAsZero) {
    // SQLite keeps such texts in the columns as they are. Reading takes the leading digits and
    // gives 0 where there are none: '136 kol' becomes 136, while 'x' and the empty text become 0
    // and 'tak' becomes false.
    prepareFile(env.databasePath(),
                {"UPDATE konfiguracja SET nazwa = 'Firma', p_mode = 'x', p_typ = '', "
                 "p_textcols = '136 kol', f_numprosta = 'tak'"});
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    EXPECT_EQ(w->p_mode, 0);
    EXPECT_EQ(w->p_typ, 0);
    EXPECT_EQ(w->p_textcols, 136);
    EXPECT_FALSE(w->f_numprosta);
}

TEST_F(StartUp, MissingConfigurationRowAsksForTheCompanyAndKeepsTheDefaults) {
    // Without the row there is neither a company name nor a setting to read. The start still
    // succeeds, asks for the company and keeps 80 columns.
    prepareFile(env.databasePath(), {"DELETE FROM konfiguracja"});
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    EXPECT_EQ(windowsTitled(kCompanyTitle).size(), 1u);
    EXPECT_EQ(w->p_textcols, 80);
    EXPECT_EQ(w->tabView->CountTabs(), 3);
}

// A file of another format: the alert names the file, the start-up stops with status 2 and
// the file keeps every table and row.
class WrongFormat : public StartUp, public ::testing::WithParamInterface<const char*> {};

// The parameter is a piece of SQL, pasted unquoted into the UPDATE, so a text value brings its own
// quotes and NULL stays a real NULL.
TEST_P(WrongFormat, IsRefusedWithTheAlertAndLeftUnchanged) {
    const std::string path = env.databasePath();
    // The empty company name would normally open the dialog. That none appears shows that the
    // version is checked first. The row in firma gives the later comparison some user data to
    // lose.
    prepareFile(path, {std::string("UPDATE konfiguracja SET nazwa = '', wersja = ") + GetParam(),
                       "INSERT INTO firma (id, nazwa, symbol) VALUES (7, 'Kowalski', 'KOW')"});
    const std::string before = dumpFile(path);

    // Both calls must come before open(), which raises the alert while the window is being built.
    kw::testing::answer_alert("OK");
    kw::testing::grab_next_alert(kwt::ShotPath("wrong_version_alert.png"));
    KwitoMainWindow* w = open();

    EXPECT_EQ(w->startupStatus(), 2);
    ASSERT_EQ(kw::testing::alerts().size(), 1u);
    const kw::testing::AlertRecord& a = kw::testing::alerts()[0];
    EXPECT_EQ(a.title, "Kwitomat");
    EXPECT_EQ(a.type, kw::B_STOP_ALERT);
    EXPECT_EQ(a.buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(a.text, wrongVersionText(path));
    // The first two lines are also checked one by one, so the test does not rest on
    // wrongVersionText alone: the path must stand on a line of its own.
    std::istringstream lines(a.text);
    std::string first;
    std::string second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, "Plik:");
    EXPECT_EQ(second, path);

    // No tab and no dialog for a refused file.
    EXPECT_EQ(w->tabView->CountTabs(), 0);
    EXPECT_TRUE(windowsTitled(kCompanyTitle).empty());
    // Quit is called with the window locked. The file is dumped only afterwards, so the comparison
    // also covers whatever closing might write.
    w->Lock();
    w->Quit();
    EXPECT_EQ(dumpFile(path), before);
}

// Another version, no version, the text with a trailing space, and a bare number: a marker that is
// merely similar is refused too.
INSTANTIATE_TEST_SUITE_P(Markers, WrongFormat, ::testing::Values("'1.5'", "NULL", "'1.6 '", "16"));

TEST_F(StartUp, UnreadableFileStopsWithStatusOneAndAReason) {
    const std::string path = env.databasePath();
    // The database's directory need not exist yet, and an ofstream does not create it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string garbage = "to nie jest baza danych, tylko zwykły tekst\n";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the window opens the file.
    std::ofstream(path) << garbage;

    KwitoMainWindow* w = open();
    EXPECT_EQ(w->startupStatus(), 1);
    EXPECT_FALSE(w->startupError().empty());
    EXPECT_EQ(w->databasePath(), path);
    // The window by itself only keeps the status and the reason. The alert for a file that cannot
    // be opened appears when KwitoApp does the start, as the next test shows.
    EXPECT_TRUE(kw::testing::alerts().empty());
    EXPECT_TRUE(windowsTitled(kCompanyTitle).empty());
    w->Lock();
    w->Quit();

    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), garbage);
}

// Started from a desktop menu nobody sees standard error: the program also says in a stop
// alert which file it cannot open and why, and leaves the file as it was.
TEST_F(StartUp, AFileThatCannotBeOpenedStopsWithAnAlertNamingIt) {
    const std::string path = env.databasePath();
    // How the file is made: garbage text, a damaged database, or a database the statements
    // leave (a schema step refused, a later version).
    enum Kind { Garbage, Damaged, Statements };
    // The name goes into the trace of a failure, shot into the picture's file name, and reason is
    // the text the alert must contain. In the third case user_version 1 makes step 2 run, and it
    // meets a ksef_faktura without the column fakturaid. In the last, 1000 is higher than the
    // version the program knows.
    const struct {
        const char* name;
        const char* shot;
        Kind kind;
        const char* reason;
        const char* statements;
    } cases[] = {
        {"not a database", "garbage", Garbage, "plik nie jest bazą danych", ""},
        {"damaged", "damaged", Damaged, "plik bazy danych jest uszkodzony", ""},
        {"schema step refused", "step", Statements,
         "nie można uaktualnić bazy danych (krok 2: tabele KSeF): tabela ksef_faktura nie ma "
         "kolumny fakturaid",
         "DROP TABLE ksef_faktura; CREATE TABLE ksef_faktura (id INTEGER, tekst TEXT);"
         "PRAGMA user_version = 1"},
        {"later version", "later", Statements, "plik zapisała nowsza wersja programu",
         "PRAGMA user_version = 1000"},
    };
    // The list of alerts grows over the whole loop, so each case expects exactly one more than
    // before and reads the newest one.
    std::size_t shown = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the file of the one before; on the first pass there is nothing
        // to remove, which is no error.
        std::filesystem::remove(path);
        if (c.kind == Damaged) {
            prepareFile(path, {"UPDATE konfiguracja SET nazwa = 'Firma'"});
            kwitotest::damageFile(path);
        } else if (c.kind == Statements) {
            prepareFile(path, {"UPDATE konfiguracja SET nazwa = 'Firma'", c.statements});
        } else {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::ofstream(path) << "to nie jest baza danych, tylko zwykły tekst\n";
        }
        // Taken after the file is prepared and before the program sees it, so any byte the start
        // changes is noticed.
        const std::string bytes = kwitotest::fileBytes(path);
        AppReturnValue = -1;
        kw::testing::answer_alert("OK");
        kw::testing::grab_next_alert(
            kwt::ShotPath(std::string("cannot_open_alert_") + c.shot + ".png"));
        {
            KwitoApp app;
            kwt::ProcessMessages();
            EXPECT_EQ(app.MainWindow(), nullptr);
            EXPECT_TRUE(app.HasQuit());
            EXPECT_TRUE(kwt::Windows().empty());
        }
        EXPECT_EQ(AppReturnValue, 1);
        AppReturnValue = -1;
        ASSERT_EQ(kw::testing::alerts().size(), shown + 1);
        const kw::testing::AlertRecord& a = kw::testing::alerts()[shown++];
        EXPECT_EQ(a.title, "Kwitomat");
        EXPECT_EQ(a.type, kw::B_STOP_ALERT);
        EXPECT_EQ(a.buttons, std::vector<std::string>{"OK"});
        // The path must fill a whole line, hence the line break on both sides.
        EXPECT_NE(a.text.find("\n" + path + "\n"), std::string::npos) << a.text;
        EXPECT_NE(a.text.find(c.reason), std::string::npos) << a.text;
        EXPECT_EQ(a.text.rfind("Nie można otworzyć pliku bazy danych:\n", 0), 0u) << a.text;
        // Compared inside EXPECT_TRUE, so that a failure prints the short message and not the
        // whole file.
        EXPECT_TRUE(kwitotest::fileBytes(path) == bytes) << "the file changed";
    }
}

// An empty file, as a crash before the first write can leave, starts as a new one.
TEST_F(StartUp, AnEmptyFileStartsAsANewOne) {
    const std::string path = env.databasePath();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Opening and closing the stream leaves a file of zero bytes.
    std::ofstream(path).close();
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0) << w->startupError();
    EXPECT_EQ(w->dbData->firstCell("SELECT count(*) FROM stawka_vat"), "8");
    EXPECT_EQ(windowsTitled(kCompanyTitle).size(), 1u);
    EXPECT_EQ(w->tabView->CountTabs(), 3);
}

TEST_F(StartUp, SettingsAndCompanySurviveARestart) {
    const std::string path = env.databasePath();
    {
        KwitoMainWindow* w = open();
        kwt::ShowAndActivate(w);
        std::vector<kw::Window*> dialogs = windowsTitled(kCompanyTitle);
        ASSERT_EQ(dialogs.size(), 1u);
        ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(dialogs[0], "tfd0"), "Hurtownia Łódź"));
        ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(dialogs[0], "firma_butok")));
        kwt::ProcessMessages();
        // One menu choice sets two settings: this item stands for p_mode 1 and p_textcols 136.
        // Duplikat gives p_typ 2. All of them differ from the defaults, so they can only come from
        // the file after the restart.
        ASSERT_TRUE(kwt::PickMenu(w, {"Opcje", "Rodzaj wydruku", "Tekst (136 kol.)"}));
        ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "Duplikat"}));
        ASSERT_TRUE(kwt::PickMenu(w, {"Opcje", "Numeracja uproszczona"}));
        kwt::ProcessMessages();
        ASSERT_TRUE(kwt::CloseWindow(w));
        kwt::ProcessMessages();
        // The first window must be gone before the second opens; otherwise the values could come
        // from a running window and not from the file.
        ASSERT_TRUE(kwt::Windows().empty());
    }
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    EXPECT_TRUE(windowsTitled(kCompanyTitle).empty());
    EXPECT_EQ(configValue(path, "nazwa"), "Hurtownia Łódź");
    EXPECT_EQ(w->p_mode, 1);
    EXPECT_EQ(w->p_textcols, 136);
    EXPECT_EQ(w->p_typ, 2);
    EXPECT_TRUE(w->f_numprosta);
    auto* bar = kwt::Find<kw::MenuBar>(w, "menuBar");
    ASSERT_NE(bar, nullptr);
    // The menu must show the loaded settings too, not only the window's fields.
    EXPECT_TRUE(bar->FindItem("Tekst (136 kol.)")->IsMarked());
    EXPECT_TRUE(bar->FindItem("Duplikat")->IsMarked());
    EXPECT_TRUE(bar->FindItem("Numeracja uproszczona")->IsMarked());
}

TEST_F(StartUp, ClosingCompactsAndClosesTheFile) {
    const std::string path = env.databasePath();
    prepareFile(path, {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    KwitoMainWindow* w = open();
    // Leave a free page behind: closing runs VACUUM, which gives it back.
    w->dbData->exec("CREATE TABLE scratch (x TEXT); INSERT INTO scratch VALUES "
                    "(zeroblob(100000)); DROP TABLE scratch;");
    // Written ahead into the log first: the file and its log together hold the free page.
    const auto grown = std::filesystem::file_size(path) + std::filesystem::file_size(path + "-wal");
    // The sizes before were taken with the window open, because the log file exists only as long
    // as the database is in use.
    ASSERT_TRUE(kwt::CloseWindow(w));
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::Windows().empty());
    EXPECT_LT(std::filesystem::file_size(path), grown);
    // SQLite removes the log when the last connection closes cleanly, so its absence shows that
    // the database was really closed.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    EXPECT_EQ(configValue(path, "nazwa"), "Firma");
}

} // namespace
