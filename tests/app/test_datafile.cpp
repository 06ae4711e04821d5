// The main window's care of its file: the copy at every close, "Kopia zapasowa…" and
// "Przywróć z kopii…", a damaged write-ahead log found at start, a file that can only be read,
// and a file removed while the program runs.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/KwitoMainWindow.h"
#include "data/backup.h"
#include "data/clock.h"
#include "data/paths.h"
#include "other_user.h"
#include "shell_support.h"
#include "tabbase/kwitoTab.h"
#include "temp_env.h"

namespace {

namespace fs = std::filesystem;
using shelltest::closeAllWindows;
using shelltest::prepareFile;

// The permission bits of the file, or 0xffff when stat fails. The mask lets through at most 07777,
// which is 0x0fff, so a missing file can't be mistaken for one with some mode.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xffffu;
}

// The file names in the folder, sorted, because a directory is read in no fixed order. Errors go
// into ec instead of being thrown, so a folder that doesn't exist gives an empty list. Names that
// differ only in their time stamp come out oldest first.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Opens the file as a database of its own and joins the invoice names by id, as in "FV 1/2027,FV
// 2/2027". When it can't be opened the reason is returned in place of the names, so the failed
// comparison prints it.
std::string invoiceNames(const std::string& path) {
    std::string error;
    std::unique_ptr<Database> db = Database::open(path, &error);
    if (!db) {
        return "cannot open: " + error;
    }
    return db->firstCell(
        "SELECT group_concat(nazwa, ',') FROM (SELECT nazwa FROM faktura ORDER BY id)");
}

// Each test gets a file with one invoice and a clock that stands still, so the time stamps in the
// names of copies are known beforehand.
class DataFile : public ::testing::Test {
protected:
    void SetUp() override {
        prepareFile(path, {"UPDATE konfiguracja SET nazwa = 'Firma'",
                           "INSERT INTO faktura (id, nazwa) VALUES (1, 'FV 1/2027')"});
        // Noon on 1 March 2027 appears in file names as "2027-03-01-120000".
        kwClock::setFixedNow(kwClock::localNoon(2027, 3, 1));
    }
    void TearDown() override {
        // Windows go before the clock is reset: closing one can write a copy, and its name is
        // taken from the clock.
        closeAllWindows();
        kwClock::reset();
    }

    // Start-up may raise an alert, so a test that expects one must queue its answer before calling
    // this.
    KwitoMainWindow* open() {
        auto* w = new KwitoMainWindow("Kwitomat");
        kwt::ProcessMessages();
        return w;
    }
    // The window is given up by Quit, so no Unlock follows and callers must not use w afterwards.
    void close(KwitoMainWindow* w) {
        w->Lock();
        w->Quit();
        kwt::ProcessMessages();
    }
    // The messages are processed before returning, so the alerts and panels the menu item raised
    // are on record when the test looks at them. Their answers must be queued before the call.
    bool pick(KwitoMainWindow* w, std::initializer_list<const char*> items) {
        const bool ok = kwt::PickMenu(w, items);
        kwt::ProcessMessages();
        return ok;
    }

    // Must be declared before path, whose initializer reads it; members are initialized in the
    // order of declaration.
    kwitotest::TempEnv env;
    std::string path = env.databasePath();
};

TEST_F(DataFile, ElevenClosesOfTheWindowLeaveTheNewestTenCopies) {
    // Minutes 0 to 10 give eleven closes, stamped 120000 to 121000. Without a new time for each,
    // the copies would not get names of their own.
    for (int minute = 0; minute < 11; ++minute) {
        kwClock::setFixedNow(kwClock::localNoon(2027, 3, 1) + minute * 60);
        KwitoMainWindow* w = open();
        ASSERT_EQ(w->startupStatus(), 0);
        close(w);
    }
    const std::vector<std::string> copies = namesIn(backupFolder(path));
    ASSERT_EQ(copies.size(), 10u);
    // The copy of minute 0, stamped 120000, is the one dropped, so the oldest left is that of
    // minute 1.
    EXPECT_EQ(copies.front(), "kwitomat-2027-03-01-120100.db");
    EXPECT_EQ(copies.back(), "kwitomat-2027-03-01-121000.db");
    EXPECT_EQ(invoiceNames(backupFolder(path) + "/" + copies.back()), "FV 1/2027");
    EXPECT_TRUE(kw::testing::alerts().empty());
}

TEST_F(DataFile, BackupWritesACopyWhereTheUserChooses) {
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    const std::string target = env.home() + "/pendrive/kopia.db";
    // The folder is made here, since the panel's answer names a file inside it.
    fs::create_directories(env.home() + "/pendrive");
    // The panel comes first and the alert that tells of the result after it; both are answered
    // while pick() runs.
    kw::testing::answer_file_panel(target);
    kw::testing::answer_alert("OK");
    kw::testing::grab_next_alert(kwt::ShotPath("backup_written_alert.png"));
    ASSERT_TRUE(pick(w, {"Plik", "Kopia zapasowa…"}));

    ASSERT_EQ(kw::testing::file_panels().size(), 1u);
    const kw::testing::PanelRecord& panel = kw::testing::file_panels()[0];
    EXPECT_EQ(panel.mode, kw::B_SAVE_PANEL);
    EXPECT_EQ(panel.title, "Kopia zapasowa");
    EXPECT_EQ(panel.name, "kwitomat-kopia-2027-03-01.db");
    EXPECT_EQ(panel.directory, env.home());
    ASSERT_EQ(kw::testing::alerts().size(), 1u);
    // The alert must name the full path the user chose, not just the file name.
    EXPECT_EQ(kw::testing::alerts()[0].text, "Zapisano kopię danych w pliku:\n" + target);
    EXPECT_EQ(invoiceNames(target), "FV 1/2027");
    // The copy holds the same data as the original, so only its owner may read it.
    EXPECT_EQ(modeOf(target), 0600u);

    // The next copy starts where the last one went.
    kw::testing::cancel_file_panel();
    // The panel is cancelled this time: only the folder it opens in matters, and that must be the
    // one of the last target.
    ASSERT_TRUE(pick(w, {"Plik", "Kopia zapasowa…"}));
    ASSERT_EQ(kw::testing::file_panels().size(), 2u);
    EXPECT_EQ(kw::testing::file_panels()[1].directory, env.home() + "/pendrive");
}

TEST_F(DataFile, RestorePutsAGoodCopyInPlaceAndKeepsTheCurrentData) {
    // Yesterday's close left its copy.
    kwClock::setFixedNow(kwClock::localNoon(2027, 2, 28));
    // A start and a close are enough to leave a copy, stamped with the 28 February set above. It
    // holds one invoice and the setting as prepared.
    close(open());
    kwClock::setFixedNow(kwClock::localNoon(2027, 3, 1));
    const std::string copy = backupFolder(path) + "/kwitomat-2027-02-28-120000.db";
    ASSERT_TRUE(fs::exists(copy));
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    // This row and the setting below are changed after the copy was made, so they tell the current
    // data from the restored data later on.
    ASSERT_EQ(w->dbData->run("INSERT INTO faktura (id, nazwa) VALUES (2, 'FV 2/2027')"), SQLITE_OK);
    ASSERT_EQ(w->dbData->run("UPDATE konfiguracja SET f_numprosta = 1"), SQLITE_OK);

    kw::testing::answer_file_panel(copy);
    // Two alerts are answered in turn: the question before the restore, then the report of its
    // result.
    kw::testing::answer_alert("Przywróć");
    kw::testing::answer_alert("OK");
    kw::testing::grab_next_alert(kwt::ShotPath("restore_question.png"));
    ASSERT_TRUE(pick(w, {"Plik", "Przywróć z kopii…"}));

    ASSERT_EQ(kw::testing::file_panels().size(), 1u);
    EXPECT_EQ(kw::testing::file_panels()[0].mode, kw::B_OPEN_PANEL);
    EXPECT_EQ(kw::testing::file_panels()[0].directory, backupFolder(path));
    ASSERT_EQ(kw::testing::alerts().size(), 2u);
    const kw::testing::AlertRecord& question = kw::testing::alerts()[0];
    // "Anuluj" comes first, so its index is 0, the answer that Escape gives in the next test.
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Anuluj", "Przywróć"}));
    EXPECT_NE(question.text.find(copy), std::string::npos) << question.text;
    // The whole folder is compared, so a stray file would fail the test as well as a missing one.
    EXPECT_EQ(namesIn(backupFolder(path)),
              (std::vector<std::string>{"kwitomat-2027-02-28-120000.db",
                                        "przed-przywroceniem-2027-03-01-120000.db"}));
    const std::string keptPath = backupFolder(path) + "/przed-przywroceniem-2027-03-01-120000.db";
    EXPECT_EQ(kw::testing::alerts()[1].text, "Przywrócono dane z kopii:\n" + copy +
                                                 "\n\nPoprzednie dane zachowano w pliku:\n" +
                                                 keptPath);
    // The kept file must have the second invoice too, which is in no other copy; without it the
    // restore would lose data.
    EXPECT_EQ(invoiceNames(keptPath), "FV 1/2027,FV 2/2027");

    // The window goes on with the restored data: tabs, settings and stores.
    EXPECT_EQ(w->dbData->firstCell("SELECT group_concat(nazwa) FROM faktura"), "FV 1/2027");
    EXPECT_EQ(w->tabView->CountTabs(), 3);
    ASSERT_NE(w->tabAt(KwitoMainWindow::kInvoices), nullptr);
    // The database was set to 1 before the restore, so false here shows that the window took its
    // settings from the restored file and not from its memory.
    EXPECT_FALSE(w->f_numprosta) << "the copy's settings";
    kwt::Grab(w, kwt::ShotPath("after_restore.png"));
    // The item switches the setting from off to on. It is then read back through the path, which
    // shows that the window writes to the file now in place and not to the replaced one.
    ASSERT_TRUE(pick(w, {"Opcje", "Numeracja uproszczona"}));
    EXPECT_EQ(shelltest::configValue(path, "f_numprosta"), "1");
    // Still the two alerts of the restore: the store above raised none.
    EXPECT_EQ(kw::testing::alerts().size(), 2u);
}

TEST_F(DataFile, RestoreRefusesABadCopyAndAnAnswerOfNo) {
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    const std::string before = shelltest::dumpFile(path);
    const std::string text = env.home() + "/notatki.db";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the panel hands out the file.
    std::ofstream(text) << "to nie jest kopia\n";
    kw::testing::answer_file_panel(text);
    kw::testing::answer_alert("OK");
    kw::testing::grab_next_alert(kwt::ShotPath("restore_refused_alert.png"));
    ASSERT_TRUE(pick(w, {"Plik", "Przywróć z kopii…"}));
    // One alert only: the bad file is refused before the user is asked whether to replace the
    // data.
    ASSERT_EQ(kw::testing::alerts().size(), 1u);
    EXPECT_EQ(kw::testing::alerts()[0].type, kw::B_STOP_ALERT);
    EXPECT_EQ(kw::testing::alerts()[0].text, "Nie można przywrócić danych z pliku:\n" + text +
                                                 "\n\nPowód: plik nie jest bazą danych\n\n"
                                                 "Dane programu pozostały bez zmian.");

    const std::string copy = env.home() + "/kopia.db";
    std::string error;
    // A good copy this time, so nothing but the user's answer can stop the restore.
    ASSERT_EQ(writeCopy(*w->dbData, copy, &error), SQLITE_OK) << error;
    kw::testing::answer_file_panel(copy);
    kw::testing::answer_alert_escape();
    ASSERT_TRUE(pick(w, {"Plik", "Przywróć z kopii…"}));
    ASSERT_EQ(kw::testing::alerts().size(), 2u);
    EXPECT_EQ(kw::testing::alerts()[1].answer, 0) << "Escape answers Anuluj";

    // Neither attempt may leave a "przed-przywroceniem" file: the current data is put aside only
    // for a restore that goes ahead.
    EXPECT_TRUE(namesIn(backupFolder(path)).empty());
    EXPECT_FALSE(fs::exists(path + ".przywracana"));
    EXPECT_EQ(shelltest::dumpFile(path), before);
}

// A crash leaves the invoices in the log; a disk fault spoils the log's header. The start
// notices before the engine would drop them, keeps the log and names the copy.
TEST_F(DataFile, ADamagedLogFoundAtStartIsKeptAndTheAlertNamesTheCopy) {
    const std::string image = env.home() + "/crash";
    fs::create_directories(image);
    {
        // This scope closes the database before the files are put back below; an open connection
        // would still be working on them.
        std::string error;
        std::unique_ptr<Database> db = Database::open(path, &error);
        ASSERT_TRUE(db) << error;
        // Keeps the new rows in the log. An automatic checkpoint could move them into the main
        // file, and the damaged log would then hold nothing to lose.
        ASSERT_EQ(db->exec("PRAGMA wal_autocheckpoint = 0"), SQLITE_OK);
        for (int i = 2; i <= 10; ++i) {
            ASSERT_EQ(db->run("INSERT INTO faktura (id, nazwa) VALUES (?1, 'FV')", {i}), SQLITE_OK);
        }
        // What the disk holds at this moment is what a crash leaves.
        fs::copy_file(path, image + "/kwitomat.db");
        // Copied while the database is open, because SQLite moves the log into the main file and
        // deletes it when the last connection closes.
        fs::copy_file(walPath(path), image + "/kwitomat.db-wal");
    }
    fs::copy_file(image + "/kwitomat.db", path, fs::copy_options::overwrite_existing);
    fs::copy_file(image + "/kwitomat.db-wal", walPath(path), fs::copy_options::overwrite_existing);
    // The shared-memory file is an index of the log as it was before the copy was put back; SQLite
    // builds a new one from the log when it is missing.
    fs::remove(shmPath(path));
    {
        std::fstream wal(walPath(path), std::ios::binary | std::ios::in | std::ios::out);
        // Bytes 20 to 23 lie in the log's 32-byte header and are covered by its checksum, so the
        // header no longer checks out while the length and the frames stay as they were.
        wal.seekp(20);
        wal.write("\x01\x02\x03\x04", 4);
    }
    // Taken before the start, since opening the database may change the log or remove it.
    const std::string damaged = kwitotest::fileBytes(walPath(path));

    kw::testing::answer_alert("OK");
    kw::testing::grab_next_alert(kwt::ShotPath("damaged_log_alert.png"));
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    const std::string copy = path + "-wal.uszkodzony-2027-03-01-120000";
    ASSERT_EQ(kw::testing::alerts().size(), 1u);
    const kw::testing::AlertRecord& a = kw::testing::alerts()[0];
    EXPECT_EQ(a.type, kw::B_WARNING_ALERT);
    EXPECT_NE(a.text.find("jest uszkodzony"), std::string::npos) << a.text;
    EXPECT_NE(a.text.find("Dziennik zachowano w pliku:\n" + copy + "\n"), std::string::npos)
        << a.text;
    // Compared inside EXPECT_TRUE, so a failure doesn't print the binary contents of both files.
    EXPECT_TRUE(kwitotest::fileBytes(copy) == damaged);
    EXPECT_EQ(modeOf(copy), 0600u);
}

TEST_F(DataFile, AFileThatCanOnlyBeReadIsAskedAboutAtStart) {
    ASSERT_EQ(::chmod(path.c_str(), 0400), 0);
    // Read before the change of user below, which lasts to the end of the test.
    const std::string before = kwitotest::fileBytes(path);
    kwitotest::AsOtherUser other(env.home());
    {
        kw::testing::answer_alert("Zakończ");
        KwitoMainWindow* w = open();
        EXPECT_EQ(w->startupStatus(), KwitoMainWindow::kReadOnlyQuitStatus);
        // Quitting at the question leaves a window without tabs, which the test still has to
        // close.
        EXPECT_EQ(w->tabView->CountTabs(), 0);
        ASSERT_EQ(kw::testing::alerts().size(), 1u);
        const kw::testing::AlertRecord& a = kw::testing::alerts()[0];
        EXPECT_EQ(a.title, "Kwitomat");
        EXPECT_EQ(a.type, kw::B_STOP_ALERT);
        EXPECT_EQ(a.buttons, (std::vector<std::string>{"Zakończ", "Tylko do odczytu"}));
        // rfind with position 0 can match only at the very start, so this tests the beginning of
        // the text and leaves its further wording open.
        EXPECT_EQ(a.text.rfind("Plik bazy danych można tylko odczytać, nie można go zapisać:\n" +
                                   path + "\n",
                               0),
                  0u)
            << a.text;
        close(w);
    }
    // Clears the recorded alerts, so that the second start's question is number 0 again.
    kw::testing::reset();
    {
        kw::testing::answer_alert("Tylko do odczytu");
        kw::testing::grab_next_alert(kwt::ShotPath("read_only_question.png"));
        KwitoMainWindow* w = open();
        ASSERT_EQ(w->startupStatus(), 0);
        EXPECT_TRUE(w->readOnly());
        EXPECT_EQ(w->tabView->CountTabs(), 3);
        // A store is refused with the usual alert, and the window goes on.
        kw::testing::answer_alert("OK");
        ASSERT_TRUE(pick(w, {"Opcje", "Numeracja uproszczona"}));
        // The question at start and the refused store make two.
        ASSERT_EQ(kw::testing::alerts().size(), 2u);
        EXPECT_EQ(kw::testing::alerts()[1].text.rfind("Nie zapisano danych.\nPlik bazy danych jest "
                                                      "tylko do odczytu",
                                                      0),
                  0u)
            << kw::testing::alerts()[1].text;
        close(w);
    }
    // Holds for both starts: neither quitting nor working read-only may change a byte of the file.
    EXPECT_TRUE(kwitotest::fileBytes(path) == before);
    EXPECT_FALSE(fs::exists(backupFolder(path))) << "no copy of a file nothing was written to";
}

TEST_F(DataFile, AFileRemovedWhileRunningIsToldAtTheNextSaveAndACopySavesWhatIsOpen) {
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    ASSERT_EQ(w->dbData->run("INSERT INTO faktura (id, nazwa) VALUES (2, 'FV 2/2027')"), SQLITE_OK);
    // Unlinking removes only the name; the open connection still reaches the data, which is why a
    // copy can be saved afterwards.
    ASSERT_EQ(::unlink(path.c_str()), 0);

    const std::string rescue = env.home() + "/ratunek.db";
    // The answers follow the order of events: the alert about the lost file, the panel for the
    // target, then the report that the copy was written.
    kw::testing::answer_alert("Zapisz kopię…");
    kw::testing::answer_file_panel(rescue);
    kw::testing::answer_alert("OK");
    kw::testing::grab_next_alert(kwt::ShotPath("file_removed_alert.png"));
    ASSERT_TRUE(pick(w, {"Opcje", "Numeracja uproszczona"}));

    ASSERT_EQ(kw::testing::alerts().size(), 2u);
    const kw::testing::AlertRecord& a = kw::testing::alerts()[0];
    EXPECT_EQ(a.type, kw::B_STOP_ALERT);
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"OK", "Zapisz kopię…"}));
    EXPECT_EQ(a.text.rfind("Nie zapisano danych.\nPlik bazy danych:\n" + path +
                               "\nzostał usunięty albo zastąpiony innym plikiem",
                           0),
              0u)
        << a.text;
    ASSERT_EQ(kw::testing::file_panels().size(), 1u);
    EXPECT_EQ(kw::testing::file_panels()[0].title, "Zapisz kopię");
    EXPECT_EQ(kw::testing::alerts()[1].text, "Zapisano kopię danych w pliku:\n" + rescue);
    // The second invoice was stored before the file was removed, so the copy must come from the
    // open database.
    EXPECT_EQ(invoiceNames(rescue), "FV 1/2027,FV 2/2027");
    EXPECT_FALSE(fs::exists(path)) << "nothing was written under the old name";
}

} // namespace
