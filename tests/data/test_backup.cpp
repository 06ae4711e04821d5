// Copies of the file: the closing copies and their rotation, a copy written by hand, and
// putting a checked copy back into the open file.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

#include "data/backup.h"
#include "data/clock.h"
#include "data/lifecycle.h"
#include "data/paths.h"
#include "db_fixture.h"

namespace {

namespace fs = std::filesystem;
using kwitotest::TempDir;

// Puts the process-wide clock back when the fixture is destroyed, which also happens after a
// failed ASSERT, so a fixed time cannot reach the next test.
struct FixedClock {
    ~FixedClock() { kwClock::reset(); }
};

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Permission bits only, without the file type. A failed stat gives 0xffff, which lies outside the
// 07777 mask and so can equal no real mode.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xffffu;
}

// Reads the file through a connection of its own, so the answer comes from what is stored and not
// from the fixture's handle. The inner SELECT fixes the order that group_concat sees, giving for
// example "FV 1/2026,FV 2/2026". A file that cannot be opened yields the reason as text, which
// then shows up in the failed comparison.
std::string invoices(const std::string& path) {
    std::string error;
    std::unique_ptr<Database> db = Database::open(path, &error);
    if (!db) {
        return "cannot open: " + error;
    }
    return db->firstCell("SELECT group_concat(nazwa, ',') FROM (SELECT nazwa FROM faktura "
                         "ORDER BY id)");
}

// Each test starts with one stored invoice, FV 1/2026, so a copy can be recognised by its content.
// The declaration order matters: path is initialised from dir, and the members are destroyed in
// reverse.
class Copies : public ::testing::Test {
protected:
    void SetUp() override {
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        db = std::move(opened.db);
        ASSERT_EQ(db->run("INSERT INTO faktura (id, nazwa) VALUES (1, 'FV 1/2026')"), SQLITE_OK);
    }

    TempDir dir;
    std::string path = dir.file("dane/kwitomat.db");
    std::unique_ptr<Database> db;
    FixedClock clock;
};

TEST_F(Copies, ElevenClosesKeepTheNewestTenAndNothingElseOfTheFolderGoes) {
    const std::string folder = backupFolder(path);
    // Made ahead of the first copy so that two files the rotation must not touch can be placed in
    // it. The usual umask leaves it wider than 0700, so the mode checked at the end has to come
    // from makeClosingCopy.
    fs::create_directories(folder);
    std::ofstream(folder + "/notatki.txt") << "moje";
    std::ofstream(folder + "/przed-przywroceniem-2020-01-01-120000.db") << "x";
    std::vector<std::string> made;
    for (int minute = 0; minute < 11; ++minute) {
        // Steps from 12:00 to 12:10, one minute per copy, so the eleven names differ and sort by
        // age.
        kwClock::setFixedNow(kwClock::localNoon(2027, 3, 1) + minute * 60);
        std::string error;
        made.push_back(makeClosingCopy(*db, &error));
        ASSERT_FALSE(made.back().empty()) << error;
    }
    EXPECT_EQ(fs::path(made[0]).filename(), "kwitomat-2027-03-01-120000.db");
    EXPECT_EQ(fs::path(made[10]).filename(), "kwitomat-2027-03-01-121000.db");
    std::vector<std::string> expected = {"notatki.txt", "przed-przywroceniem-2020-01-01-120000.db"};
    // Starts at 1 because the eleventh copy pushes out made[0]. Ten copies and the two other files
    // remain, twelve names in all.
    for (int i = 1; i < 11; ++i) {
        expected.push_back(fs::path(made[static_cast<std::size_t>(i)]).filename().string());
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
    EXPECT_EQ(invoices(made[10]), "FV 1/2026");
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(made[10]), 0600u);
}

// Copies made within one second are told apart by a number, and still go oldest first.
TEST_F(Copies, CopiesOfOneSecondAreNumberedAndRotatedInTheirOrder) {
    kwClock::setFixedNow(kwClock::localNoon(2027, 3, 1));
    std::vector<std::string> made;
    for (int i = 0; i < 12; ++i) {
        std::string error;
        made.push_back(fs::path(makeClosingCopy(*db, &error)).filename().string());
        ASSERT_FALSE(made.back().empty()) << error;
    }
    EXPECT_EQ(made[0], "kwitomat-2027-03-01-120000.db");
    EXPECT_EQ(made[1], "kwitomat-2027-03-01-120000-2.db");
    EXPECT_EQ(made[11], "kwitomat-2027-03-01-120000-12.db");
    // Twelve copies less the ten kept drops the first two, leaving -3 to -12. Plain text order
    // would not do for the rotation: "-10" sorts before "-3", and the name without a number sorts
    // after the numbered ones because '-' comes before '.'.
    std::vector<std::string> kept(made.begin() + 2, made.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(namesIn(backupFolder(path)), kept);
}

// The copy holds what is still only in the write-ahead log, is one file without a log of its
// own, and is private whatever the umask.
TEST_F(Copies, ACopyHoldsEverythingStoredIsOneFileAndPrivate) {
    // Without automatic checkpoints the second invoice stays in the log, so a copy of the main
    // file alone would miss it.
    ASSERT_EQ(db->exec("PRAGMA wal_autocheckpoint = 0"), SQLITE_OK);
    ASSERT_EQ(db->run("INSERT INTO faktura (id, nazwa) VALUES (2, 'FV 2/2026')"), SQLITE_OK);
    ASSERT_GT(fs::file_size(walPath(path)), 0u) << "the second invoice is in the log only";
    // With nothing masked out, the 0600 expected below must be set by writeCopy itself. The old
    // mask returns before the first assertion, since a failed ASSERT would leave the test with the
    // mask still cleared for later ones.
    const mode_t old = ::umask(0);
    const std::string target = dir.file("kopia.db");
    std::string error;
    const int rc = writeCopy(*db, target, &error);
    ::umask(old);
    ASSERT_EQ(rc, SQLITE_OK) << error;
    db.reset();
    // These checks come before invoices() opens the target, since a connection may put files of
    // its own beside it.
    EXPECT_FALSE(fs::exists(walPath(target)));
    EXPECT_FALSE(fs::exists(target + ".tmp"));
    EXPECT_EQ(kwitotest::fileBytes(target)[18], '\x01') << "rollback journal, not WAL";
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(invoices(target), "FV 1/2026,FV 2/2026");
}

// The parent folders are missing and writeCopy does not create them, so it has to report an error
// text along with its code.
TEST_F(Copies, AFailedCopyLeavesNothingUnderTheName) {
    const std::string target = dir.file("nie/ma/folderu/kopia.db");
    std::string error;
    EXPECT_NE(writeCopy(*db, target, &error), SQLITE_OK);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(Copies, ARestoredCopyReplacesTheContentOfTheOpenFile) {
    const std::string copy = dir.file("kopia.db");
    std::string error;
    ASSERT_EQ(writeCopy(*db, copy, &error), SQLITE_OK) << error;
    // Stored after the copy was made, so its absence later proves that the content went back to
    // the copy's state.
    ASSERT_EQ(db->run("INSERT INTO faktura (id, nazwa) VALUES (2, 'FV 2/2026')"), SQLITE_OK);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    // Restoring takes two steps: stageCopy checks the copy and places it beside the database, then
    // restoreStaged moves the content into the open connection and removes the staged file.
    const std::string staged = path + ".przywracana";
    ASSERT_TRUE(stageCopy(copy, staged, &error)) << error;
    EXPECT_EQ(modeOf(staged), 0600u);
    ASSERT_EQ(restoreStaged(*db, staged, &error), SQLITE_OK) << error;

    EXPECT_EQ(db->firstCell("SELECT group_concat(nazwa) FROM faktura"), "FV 1/2026");
    EXPECT_EQ(db->firstCell("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(db->firstCell("PRAGMA journal_mode"), "wal");
    EXPECT_FALSE(fs::exists(staged));
    // The same file, lock and connection: only its content changed.
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // An equal inode number rules out a new file renamed over the old path, which would leave open
    // handles on the old content.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_FALSE(db->fileReplaced());
    // Writing through the old connection shows that it still works after the restore. It is closed
    // before the file is read back by a new one.
    ASSERT_EQ(db->run("INSERT INTO faktura (id, nazwa) VALUES (3, 'FV 3/2026')"), SQLITE_OK);
    db.reset();
    EXPECT_EQ(invoices(path), "FV 1/2026,FV 3/2026");
    EXPECT_EQ(invoices(copy), "FV 1/2026") << "the copy itself is left as it was";
}

// Each case builds a bad file, and stageCopy must refuse it with the matching reason before
// anything reaches the live database. The name serves both as the trace label and as the file
// name.
TEST_F(Copies, CopiesThatAreNotGoodAreRefusedAndLeaveNothing) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"text", [](const std::string& p) { std::ofstream(p) << "to nie jest baza danych\n"; },
         "plik nie jest bazą danych"},
        {"missing", [](const std::string&) {}, "nie można odczytać pliku"},
        {"another program's database",
         [](const std::string& p) {
             std::string e;
             // The temporary pointer destroys its Database at the end of the statement, before
             // stageCopy looks at the file.
             Database::open(p, &e)->exec("CREATE TABLE t (x); INSERT INTO t VALUES (1)");
         },
         "plik nie zawiera danych programu Kwitomat"},
        {"older format",
         [&](const std::string& p) {
             std::string e;
             // A failed ASSERT here leaves only the lambda; the loop would still go on to
             // stageCopy with whatever file exists.
             ASSERT_EQ(writeCopy(*db, p, &e), SQLITE_OK) << e;
             Database::open(p, &e)->exec("UPDATE konfiguracja SET wersja = '1.5'");
         },
         "plik zawiera inną wersję bazy danych (1.5)"},
        {"damaged",
         [&](const std::string& p) {
             std::string e;
             ASSERT_EQ(writeCopy(*db, p, &e), SQLITE_OK) << e;
             kwitotest::damageFile(p);
         },
         "plik bazy danych jest uszkodzony"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string copy = dir.file(std::string(c.name) + ".db");
        c.make(copy);
        const std::string staged = path + ".przywracana";
        std::string error;
        EXPECT_FALSE(stageCopy(copy, staged, &error));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the message may go on after the reason.
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_FALSE(fs::exists(staged));
        EXPECT_FALSE(fs::exists(walPath(staged)));
    }
    EXPECT_EQ(db->firstCell("SELECT group_concat(nazwa) FROM faktura"), "FV 1/2026");
}

} // namespace
