// The care of the file at start and while it is open: private modes, the write-ahead log
// folded in and checked before opening, a file that can only be read, and a file removed or
// replaced under the open connection.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "data/backup.h"
#include "data/clock.h"
#include "data/lifecycle.h"
#include "data/paths.h"
#include "data/walcheck.h"
#include "data/writerlock.h"
#include "db_fixture.h"
#include "other_user.h"

namespace {

namespace fs = std::filesystem;
using kwitotest::TempDir;

// Opens, closes, copies and damages real files in temporary folders, then checks what is on disk:
// modes, log size, bytes and invoice names. Logs come from a child process that exits without
// closing its connection; inspectWal has to judge them before openDatabase, which folds and
// empties them. The umask and the program's clock belong to the whole process, so a test that
// changes them has to put them back. modeOf reads the entry itself, not a link's target, and gives
// 0xffff for a missing path, a value that no masked mode can equal.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xffffu;
}

// The inner select sorts by id before the names are joined, so results can be compared with a
// fixed string.
std::string invoiceNames(Database& db) {
    return db.firstCell(
        "SELECT group_concat(nazwa, ',') FROM (SELECT nazwa FROM faktura ORDER BY id)");
}

// Opens with plain Database::open instead of openDatabase. A failed open comes back as text, so it
// shows up in the caller's comparison instead of ending the test.
std::string invoiceNames(const std::string& path) {
    std::string error;
    std::unique_ptr<Database> db = Database::open(path, &error);
    return db ? invoiceNames(*db) : "cannot open: " + error;
}

// Opening for both reading and writing keeps the existing content; writing alone would truncate
// the file. The bytes replace others in place, so the file keeps its length as long as they fit
// inside it.
void overwrite(const std::string& path, std::uintmax_t offset, const std::string& bytes) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(f) << path;
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(f);
}

// ---- private modes

TEST(Private, ANewFileItsCompanionsAndCopiesAreTheUsersAloneWhateverTheUmask) {
    TempDir dir;
    const std::string path = dir.file("share/kwitomat/kwitomat.db");
    // With a umask of 0 nothing is masked out of the modes asked for, so private modes can only
    // come from the program.
    const mode_t old = ::umask(0);
    {
        // Held through the checks, because its lock file is one of the files examined.
        WriterLock lock(path);
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        // Without automatic checkpoints the insert stays in the log, so the log and its index are
        // in real use when their modes are read.
        ASSERT_EQ(opened.db->exec("PRAGMA wal_autocheckpoint = 0"), SQLITE_OK);
        ASSERT_EQ(opened.db->run("INSERT INTO faktura (id, nazwa) VALUES (1, 'FV')"), SQLITE_OK);
        std::string error;
        const std::string copy = makeClosingCopy(*opened.db, &error);
        ASSERT_FALSE(copy.empty()) << error;
        ::umask(old);
        EXPECT_EQ(modeOf(dir.file("share/kwitomat")), 0700u);
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(modeOf(walPath(path)), 0600u);
        EXPECT_EQ(modeOf(shmPath(path)), 0600u);
        EXPECT_EQ(modeOf(WriterLock::lockPath(path)), 0600u);
        EXPECT_EQ(modeOf(backupFolder(path)), 0700u);
        EXPECT_EQ(modeOf(copy), 0600u);
    }
    ::umask(old);
}

TEST(Private, FilesLeftOpenToOthersAreCorrectedAtStart) {
    TempDir dir;
    const std::string path = dir.file("kwitomat/kwitomat.db");
    std::string copy;
    {
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        std::string error;
        copy = makeClosingCopy(*opened.db, &error);
        ASSERT_FALSE(copy.empty()) << error;
        closeDatabase(opened.db);
    }
    // The engine normally removes the log and its index when the last connection closes, so empty
    // ones are made here to have something to correct.
    std::ofstream(walPath(path)).flush();
    std::ofstream(shmPath(path)).flush();
    std::ofstream(WriterLock::lockPath(path)).flush();
    struct Entry {
        std::string path;
        unsigned before;
        unsigned after;
    };
    const std::vector<Entry> entries = {
        {dir.file("kwitomat"), 0755, 0700},
        {path, 0644, 0600},
        {walPath(path), 0644, 0600},
        {shmPath(path), 0666, 0600},
        {WriterLock::lockPath(path), 0644, 0600},
        {backupFolder(path), 0755, 0700},
        {copy, 0644, 0600},
    };
    // chmod sets exactly these bits, whereas the mode of a newly created file would depend on the
    // umask.
    for (const Entry& e : entries) {
        ASSERT_EQ(::chmod(e.path.c_str(), e.before), 0) << e.path;
    }
    // Stays open during the checks, since closing could take the log and its index away.
    OpenedDatabase opened = openDatabase(path);
    ASSERT_TRUE(opened.db) << opened.error;
    for (const Entry& e : entries) {
        EXPECT_EQ(modeOf(e.path), e.after) << e.path;
    }
    EXPECT_EQ(modeOf(dir.path()), 0700u) << "mkdtemp's own, untouched";
}

// ---- the write-ahead log

// A program that stores invoices one by one and dies without closing the file, as a crash
// leaves it: everything since the start is in the log only.
void crashAfterStoring(const std::string& path, const std::vector<std::string>& names,
                       bool restartTheLogBeforeTheLast = false) {
    // The child opens its own connection, because an SQLite connection must not be carried across
    // a fork. It reports by exit code, as a failed assertion there would not reach the parent: 2
    // for opening, 3 for the checkpoint, 4 for an insert. It leaves through _exit, which runs no
    // destructors, so the connection is never closed and the log stays behind.
    const pid_t pid = ::fork();
    if (pid == 0) {
        OpenedDatabase opened = openDatabase(path);
        if (!opened.db || opened.db->exec("PRAGMA wal_autocheckpoint = 0") != SQLITE_OK) {
            ::_exit(2);
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Before the last name, a RESTART checkpoint copies everything so far into the file
            // and makes the next write begin at the start of the log. With ten names the tenth
            // overwrites the first frames, and older frames with the previous salts remain behind
            // it.
            if (restartTheLogBeforeTheLast && i + 1 == names.size() &&
                opened.db->exec("PRAGMA wal_checkpoint(RESTART)") != SQLITE_OK) {
                ::_exit(3);
            }
            // Each insert commits by itself, so every name adds at least one frame to the log. Ids
            // run from 1 in the order of the names, the order in which invoiceNames lists them.
            if (opened.db->run("INSERT INTO faktura (id, nazwa) VALUES (?1, ?2)",
                               {static_cast<int>(i) + 1, names[i]}) != SQLITE_OK) {
                ::_exit(4);
            }
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

std::vector<std::string> tenInvoices() {
    std::vector<std::string> names;
    for (int i = 1; i <= 10; ++i) {
        names.push_back("FV " + std::to_string(i) + "/2027");
    }
    return names;
}

// The names from tenInvoices joined as invoiceNames joins them; the two have to change together.
const char* const kTen = "FV 1/2027,FV 2/2027,FV 3/2027,FV 4/2027,FV 5/2027,FV 6/2027,"
                         "FV 7/2027,FV 8/2027,FV 9/2027,FV 10/2027";

class Wal : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes and closes the file first, so that the later child finds a finished database and
        // its log holds only what it stored.
        OpenedDatabase made = openDatabase(path);
        ASSERT_TRUE(made.db) << made.error;
        closeDatabase(made.db);
        // Noon on this day appears as 2027-03-01-120000 in the name of a kept log.
        kwClock::setFixedNow(kwClock::localNoon(2027, 3, 1));
    }
    void TearDown() override { kwClock::reset(); }

    TempDir dir;
    // Built from dir, so dir has to be declared before it.
    std::string path = dir.file("kwitomat.db");
};

TEST_F(Wal, ASoundLogIsReadAndFoldedIntoTheFileItselfAtOpen) {
    crashAfterStoring(path, tenInvoices());
    // More than the 32 header bytes means that at least one frame was started.
    ASSERT_GT(fs::file_size(walPath(path)), 32u);
    EXPECT_EQ(inspectWal(walPath(path)), WalState::Sound);
    OpenedDatabase opened = openDatabase(path);
    ASSERT_TRUE(opened.db) << opened.error;
    EXPECT_EQ(opened.damagedWalCopy, "");
    EXPECT_EQ(invoiceNames(*opened.db), kTen);
    // The log is emptied while the connection is still open, not merely removed at closing.
    EXPECT_EQ(fs::file_size(walPath(path)), 0u);
    // The file alone, without its log, holds them.
    fs::copy_file(path, dir.file("alone.db"));
    EXPECT_EQ(invoiceNames(dir.file("alone.db")), kTen);
}

TEST_F(Wal, ADamagedLogIsKeptBesideTheFileBeforeTheEngineSeesIt) {
    struct Case {
        const char* name;
        // Offset into the log: the header is 32 bytes, a frame 24 + 4096.
        std::uintmax_t offset;
    };
    // 24 + 4096 = 4120 bytes. The last case below hits byte 32 + 3 * 4120 + 24 + 1000 = 13416,
    // inside the fourth frame's page. Ten separate commits write at least ten frames, so intact
    // committed frames follow it and it cannot pass for an unfinished tail.
    const std::uintmax_t frame = 24 + 4096;
    const std::vector<Case> cases = {
        {"magic", 0},
        {"header salt (checksum no longer matches)", 16},
        {"header checksum", 24},
        {"first frame's page number", 32},
        {"first frame's checksum", 32 + 16},
        {"first frame's page", 32 + 24 + 1000},
        {"a later frame's page", 32 + 3 * frame + 24 + 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and file, so no damage or kept copy carries over to the
        // next.
        TempDir d;
        const std::string p = d.file("kwitomat.db");
        {
            OpenedDatabase made = openDatabase(p);
            ASSERT_TRUE(made.db) << made.error;
            closeDatabase(made.db);
        }
        crashAfterStoring(p, tenInvoices());
        overwrite(walPath(p), c.offset, "\xA5\x5A\xA5\x5A");
        // Read before opening, because openDatabase empties the log.
        const std::string damaged = kwitotest::fileBytes(walPath(p));
        EXPECT_EQ(inspectWal(walPath(p)), WalState::Damaged);

        OpenedDatabase opened = openDatabase(p);
        ASSERT_TRUE(opened.db) << opened.error;
        // The clock is stopped, so the path worked out here carries the same second as the one
        // used during opening.
        EXPECT_EQ(opened.damagedWalCopy, damagedWalCopyPath(p, kwClock::now()));
        EXPECT_EQ(fs::path(opened.damagedWalCopy).filename(),
                  "kwitomat.db-wal.uszkodzony-2027-03-01-120000");
        // Compared as a truth value so that a failure does not print the whole binary log.
        EXPECT_TRUE(kwitotest::fileBytes(opened.damagedWalCopy) == damaged);
        EXPECT_EQ(modeOf(opened.damagedWalCopy), 0600u);
        EXPECT_NE(invoiceNames(*opened.db), kTen) << "what the engine drops is in the copy";
    }
}

// What the engine skips by design is no damage: a half-written frame at the end (a crash
// while writing, never committed), frames of an earlier generation after a restart of the
// log, a log of only its header.
TEST_F(Wal, TailsTheEngineRightlySkipsAreNoDamage) {
    {
        crashAfterStoring(path, tenInvoices());
        // 1000 bytes are less than one frame of 4120, so this can only be an incomplete one.
        std::ofstream(walPath(path), std::ios::binary | std::ios::app) << std::string(1000, 'x');
        EXPECT_EQ(inspectWal(walPath(path)), WalState::Sound);
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        EXPECT_EQ(opened.damagedWalCopy, "");
        EXPECT_EQ(invoiceNames(*opened.db), kTen);
        // Clears the table so that the second child can store ids 1 to 10 again and the result
        // still equals kTen.
        ASSERT_EQ(opened.db->run("DELETE FROM faktura"), SQLITE_OK);
        closeDatabase(opened.db);
    }
    {
        // Here invoices 1 to 9 are already in the file and only the tenth must come from the log.
        // The stale frames after it are neither damage nor data.
        crashAfterStoring(path, tenInvoices(), true);
        EXPECT_EQ(inspectWal(walPath(path)), WalState::Sound);
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        EXPECT_EQ(opened.damagedWalCopy, "");
        EXPECT_EQ(invoiceNames(*opened.db), kTen);
        closeDatabase(opened.db);
    }
    // Exactly the length of a header with no frame after it. There is nothing to fold, so the
    // answer is the same as for a missing log.
    std::ofstream(walPath(path), std::ios::binary) << std::string(32, '\0');
    EXPECT_EQ(inspectWal(walPath(path)), WalState::Absent);
    EXPECT_EQ(inspectWal(dir.file("no-such-wal")), WalState::Absent);
}

TEST_F(Wal, AfterEveryCommitTheFileItselfHoldsIt) {
    OpenedDatabase opened = openDatabase(path);
    ASSERT_TRUE(opened.db) << opened.error;
    opened.db->foldLogAfterCommits();
    for (int i = 1; i <= 3; ++i) {
        Transaction t(*opened.db);
        ASSERT_EQ(opened.db->run("INSERT INTO faktura (id, nazwa) VALUES (?1, 'FV')", {i}),
                  SQLITE_OK);
        ASSERT_EQ(t.commit(), SQLITE_OK);
        // Checked inside the loop, so the folding must follow each commit and not wait for
        // closing.
        EXPECT_EQ(fs::file_size(walPath(path)), 0u) << i;
    }
    fs::copy_file(path, dir.file("alone.db"));
    EXPECT_EQ(invoiceNames(dir.file("alone.db")), "FV,FV,FV");
}

// ---- a file that can only be read

TEST(ReadOnly, AFileThatCannotBeWrittenIsOpenedForReadingAndLeftAsItWas) {
    struct Case {
        const char* name;
        unsigned fileMode;
        unsigned folderMode;
    };
    // The log and its index are made beside the file, so a folder that cannot be written
    // makes the file one that cannot be written either.
    for (const Case& c : {Case{"the file", 0400, 0700}, Case{"its folder", 0600, 0500}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir.file("kwitomat");
        const std::string path = folder + "/kwitomat.db";
        {
            OpenedDatabase made = openDatabase(path);
            ASSERT_TRUE(made.db) << made.error;
            ASSERT_EQ(made.db->run("INSERT INTO faktura (id, nazwa) VALUES (1, 'FV 1')"),
                      SQLITE_OK);
            closeDatabase(made.db);
        }
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        // Taken after the chmod calls and before the switch of user, as the state that opening, a
        // refused insert and closing must all preserve.
        const std::string bytes = kwitotest::fileBytes(path);
        {
            // Permission bits do not hold root back, so they only count for an ordinary user.
            // Declared before the connection, this object also outlives it.
            kwitotest::AsOtherUser other(dir.path());
            ASSERT_TRUE(readOnlyFile(path));
            OpenedDatabase opened = openDatabase(path);
            ASSERT_TRUE(opened.db) << opened.error;
            EXPECT_TRUE(opened.readOnly);
            EXPECT_TRUE(opened.markerOk);
            EXPECT_EQ(invoiceNames(*opened.db), "FV 1");
            // The low byte of an extended SQLite code is its primary code. For example 1032 & 0xff
            // = 8, which is SQLITE_READONLY.
            EXPECT_EQ(opened.db->run("INSERT INTO faktura (id, nazwa) VALUES (2, 'FV 2')") & 0xff,
                      SQLITE_READONLY);
            closeDatabase(opened.db);
        }
        EXPECT_TRUE(kwitotest::fileBytes(path) == bytes);
        EXPECT_EQ(modeOf(path), c.fileMode);
        ::chmod(folder.c_str(), 0700);
    }
}

// ---- a file removed or replaced under the open connection

TEST(Watch, WritesToAFileRemovedOrReplacedAreRefusedAndACopyStillSavesWhatIsOpen) {
    // When removed, the path leads nowhere; when replaced, it leads to a different file. In both
    // cases the open connection still holds the original, which is why reading works.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        TempDir dir;
        const std::string path = dir.file("kwitomat.db");
        OpenedDatabase opened = openDatabase(path);
        ASSERT_TRUE(opened.db) << opened.error;
        ASSERT_EQ(opened.db->run("INSERT INTO faktura (id, nazwa) VALUES (1, 'FV 1')"), SQLITE_OK);
        EXPECT_FALSE(opened.db->fileReplaced());
        if (replace) {
            // An empty file moved over the path. rename swaps the directory entry and leaves the
            // original's content alone, whereas writing to the path would have destroyed it.
            std::ofstream(dir.file("other.db")) << "";
            ASSERT_EQ(::rename(dir.file("other.db").c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(::unlink(path.c_str()), 0);
        }
        EXPECT_TRUE(opened.db->fileReplaced());
        std::string error;
        EXPECT_EQ(opened.db->run("INSERT INTO faktura (id, nazwa) VALUES (2, 'FV 2')", {}, &error),
                  kFileReplaced);
        EXPECT_EQ(error, "plik bazy danych został usunięty albo zastąpiony innym");
        EXPECT_EQ(invoiceNames(*opened.db), "FV 1") << "reading goes on";
        // Only writes to the lost file are refused; a copy to a new path must work, as it is the
        // way to keep the data.
        ASSERT_EQ(writeCopy(*opened.db, dir.file("ratunek.db"), &error), SQLITE_OK) << error;
        EXPECT_EQ(invoiceNames(dir.file("ratunek.db")), "FV 1");
    }
}

} // namespace
