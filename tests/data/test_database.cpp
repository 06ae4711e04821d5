// The connection: queries as text, formatting, errors and transactions.

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "db_fixture.h"

namespace {

using kwitotest::DbTest;

class Connection : public DbTest {};

// Row 0 holds the column names and data rows run from 1 to rows, while columns count from 0. NULL
// is told apart by isNull and by value, which gives nullopt for it.
TEST_F(Connection, TableHasNamesFirstThenEveryValueAsText) {
    const Table t = db->query("SELECT 1 AS a, 'x' AS b, NULL AS c UNION ALL SELECT 2, 'y', 3");
    ASSERT_TRUE(t.ok()) << t.error;
    EXPECT_EQ(t.rows, 2);
    EXPECT_EQ(t.cols, 3);
    EXPECT_EQ(t.at(0, 0), "a");
    EXPECT_EQ(t.at(0, 2), "c");
    EXPECT_EQ(t.at(1, 1), "x");
    EXPECT_TRUE(t.isNull(1, 2));
    EXPECT_EQ(t.value(1, 2), std::nullopt);
    EXPECT_EQ(t.value(2, 2), "3");
    // The flat numbering of the classic table query: names, then row after row.
    EXPECT_EQ(t.cell(t.cols + 0), "1");
    // With three columns this is cell 7: the names take 0 to 2, the first row 3 to 5 and the
    // second 6 to 8.
    EXPECT_EQ(t.cell(2 * t.cols + 1), "y");
    // Row 3 lies past the last one. Reading it gives empty text and counts as NULL instead of
    // failing.
    EXPECT_EQ(t.at(3, 0), "");
    EXPECT_TRUE(t.isNull(3, 0));
}

// Computed numbers read as the program expects: 8, not 8.0.
TEST_F(Connection, RealResultsHaveFifteenDigitsAndNoTrailingPointZero) {
    // Fifteen significant digits hide the binary remainder: 0.1+0.2 is stored as
    // 0.30000000000000004 and reads "0.3". Leading zeros do not make a number octal, so
    // 0+010.00-02 is 10-2, or "8". The quoted '12.50' is text and keeps its last zero, since only
    // real results are reformatted.
    const struct {
        const char* expr;
        const char* text;
    } cases[] = {
        {"0+010.00-02", "8"}, {"2006.0+1", "2007"}, {"ROUND(13.4)", "13"},
        {"7.5", "7.5"},       {"0.1+0.2", "0.3"},   {"1.0/3", "0.333333333333333"},
        {"-0.5*3", "-1.5"},   {"5", "5"},           {"'12.50'", "12.50"},
        {"1e20", "1e+20"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one(std::string("SELECT ") + c.expr), c.text) << c.expr;
    }
}

TEST_F(Connection, RealResultsIgnoreTheLocale) {
    // Kept as a string of its own, because a later setlocale may overwrite the buffer that the
    // returned pointer refers to.
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") == nullptr) {
        // Not generated on this machine: build it from the locale sources into a folder of
        // the test's own (glibc reads LOCPATH at every setlocale).
        const std::string cmd =
            "localedef -i pl_PL -f UTF-8 '" + dir.path() + "/pl_PL.UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0) {
            setenv("LOCPATH", dir.path().c_str(), 1);
        }
    }
    // Asks again for both paths, whether the locale was installed or has just been built. If it
    // fails, the locale is still the old one, so the skip below has nothing to restore.
    const bool polish = std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") != nullptr;
    // Removed once the locale is loaded, so that later lookups use the system's folders again.
    unsetenv("LOCPATH");
    if (!polish) {
        GTEST_SKIP() << "no Polish locale, and none could be built";
    }
    // Proves the precondition first: if the C library did not write a comma here, the two checks
    // after it would pass without testing anything.
    char written[16];
    std::snprintf(written, sizeof written, "%.1f", 7.5);
    ASSERT_STREQ(written, "7,5") << "the C library now writes the Polish way";
    EXPECT_EQ(one("SELECT 7.5"), "7.5");
    EXPECT_EQ(one("SELECT DECROUND(7.5)"), "7.50");
    std::setlocale(LC_NUMERIC, old.c_str());
}

// exec runs a whole script, while query, firstCell and run accept one statement. The temporary
// table belongs to this connection alone, and its rows 1 and 2 are the yardstick for the refused
// calls below.
TEST_F(Connection, ScriptsRunEveryStatementAQueryExactlyOne) {
    EXPECT_EQ(db->exec("CREATE TEMPORARY TABLE x ( a ); INSERT INTO x VALUES (1);"
                       "INSERT INTO x VALUES (2)"),
              SQLITE_OK);
    EXPECT_EQ(one("SELECT COUNT(*) FROM x"), "2");

    // Blanks, comments and semicolons around the one statement are no second statement.
    for (const char* sql : {"SELECT COUNT(*) FROM x;", "  SELECT COUNT(*) FROM x ; ;  ",
                            "; SELECT COUNT(*) FROM x -- the count",
                            "/* c */ SELECT COUNT(*) "
                            "FROM x; /* more */"}) {
        const Table t = db->query(sql);
        EXPECT_TRUE(t.ok()) << sql << ": " << t.error;
        EXPECT_EQ(t.at(1, 0), "2") << sql;
    }
    // A second statement is refused before the first runs; so is a broken tail.
    for (const char* sql : {"SELECT 1; DELETE FROM x", "DELETE FROM x; SELECT 1",
                            "SELECT 1; SELECT * FROM nosuchtable", "DELETE FROM x; garbage (",
                            "INSERT INTO x VALUES (3);INSERT INTO x VALUES (4)"}) {
        const Table t = db->query(sql);
        EXPECT_FALSE(t.ok()) << sql;
        EXPECT_EQ(t.rows, 0) << sql;
        EXPECT_FALSE(t.error.empty()) << sql;
        EXPECT_EQ(db->firstCell(sql), "") << sql;
        EXPECT_NE(db->run(sql), SQLITE_OK) << sql;
        // Checked after all three calls: still finding 1 and 2 shows that neither a leading DELETE
        // nor a leading INSERT ran before the text was refused.
        EXPECT_EQ(one("SELECT group_concat(a) FROM x"), "1,2") << sql;
    }
}

// firstCell returns empty text on failure, just as it does for no row or a NULL, so callers that
// must tell these apart need the error text. The same text stays available through lastError.
TEST_F(Connection, FailuresReportTheEngineTextAndGiveNothing) {
    std::string error;
    EXPECT_EQ(db->firstCell("SELECT nosuch FROM firma", &error), "");
    EXPECT_NE(error.find("nosuch"), std::string::npos) << error;
    EXPECT_EQ(db->lastError(), error);

    const Table t = db->query("SELECT * FROM nosuchtable");
    EXPECT_FALSE(t.ok());
    EXPECT_EQ(t.rows, 0);
    EXPECT_NE(t.error.find("nosuchtable"), std::string::npos) << t.error;

    error.clear();
    EXPECT_NE(db->exec("INSERT INTO nosuchtable VALUES (1)", &error), SQLITE_OK);
    EXPECT_NE(error.find("nosuchtable"), std::string::npos) << error;
    // A later success leaves the last error in place.
    EXPECT_EQ(one("SELECT 1"), "1");
    EXPECT_EQ(db->lastError(), error);
}

TEST_F(Connection, EmptyResultGivesEmptyText) {
    EXPECT_EQ(one("SELECT nazwa FROM firma"), "");
    EXPECT_EQ(one("SELECT NULL"), "");
    EXPECT_EQ(db->query("SELECT nazwa FROM firma").rows, 0);
}

TEST_F(Connection, BoundValuesArriveAsValuesOfTheirType) {
    // Both kinds of quote, a semicolon and a comment mark would break or extend a statement built
    // by joining text. As a bound value the name must come back unchanged.
    const std::string name = "Bar \"Pod Dębem\" 'u Jana'; DROP TABLE firma; --";
    // Starts at a value no successful insert reports, so the 1 below must have been written by
    // run.
    int changed = -1;
    ASSERT_EQ(
        db->run("INSERT INTO firma (id, nazwa) VALUES (?1, ?2)", {7, name}, nullptr, &changed),
        SQLITE_OK);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(db->firstCell("SELECT nazwa FROM firma WHERE id = ?1", {7}), name);

    // Seven values fill eight columns because ?3 is used twice, once for its type and once for its
    // text. A null const char* binds as NULL like nullptr does, and true arrives as 1.
    const Table t = db->query(
        "SELECT typeof(?1), typeof(?2), typeof(?3), typeof(?4), "
        "typeof(?5), typeof(?6), ?3, ?7",
        {nullptr, 42, 2.5, "text", std::string("x"), static_cast<const char*>(nullptr), true});
    ASSERT_TRUE(t.ok()) << t.error;
    EXPECT_EQ(t.at(1, 0), "null");
    EXPECT_EQ(t.at(1, 1), "integer");
    EXPECT_EQ(t.at(1, 2), "real");
    EXPECT_EQ(t.at(1, 3), "text");
    EXPECT_EQ(t.at(1, 4), "text");
    EXPECT_EQ(t.at(1, 5), "null");
    EXPECT_EQ(t.at(1, 6), "2.5");
    EXPECT_EQ(t.at(1, 7), "1");

    // A decimal is bound as its text and reads as the number in arithmetic.
    const std::optional<Decimal> d = Decimal::parse("12.50");
    ASSERT_TRUE(d);
    // Bound as text, the decimal keeps its last zero, yet ?1 * 2 gives 25. The 0+ matters in the
    // comparison: SQLite ranks any text above any number, so a bare '12.50' would count as greater
    // even than 99.
    const Table n = db->query("SELECT ?1, typeof(?1), ?1 * 2, (0+?1) > 12.4", {*d});
    EXPECT_EQ(n.at(1, 0), "12.50");
    EXPECT_EQ(n.at(1, 1), "text");
    EXPECT_EQ(n.at(1, 2), "25");
    EXPECT_EQ(n.at(1, 3), "1");

    // Values and parameters must match in number.
    EXPECT_EQ(db->query("SELECT ?1, ?2", {1}).rc, SQLITE_RANGE);
    // Too many values fail just as too few do. SQLite alone would read a parameter without a value
    // as NULL, so a forgotten one would otherwise go unnoticed.
    EXPECT_EQ(db->query("SELECT 1", {1}).rc, SQLITE_RANGE);
}

// An accepted number keeps its spelling, so "+5", "007" and "12 " come back as written and are not
// normalised. Blanks may follow the number but not precede it, and a line break is refused even at
// the end. An exponent needs digits, which is why "1e3" passes and "1e" does not.
TEST(DecimalText, OnlyNumbersBecomeDecimals) {
    for (const char* good : {"0", "12.50", "-3", "+5", ".5", "5.", "007", "1e3", "2.5E-2", "12 "}) {
        const std::optional<Decimal> d = Decimal::parse(good);
        ASSERT_TRUE(d) << good;
        EXPECT_EQ(d->text(), good);
    }
    for (const char* bad : {"", " 12", "abc", "1,5", "1.2.3", "1e", "--1", "1 234", "2*3",
                            "1); DELETE FROM towar; SELECT (1", "'; DROP TABLE faktura; --",
                            "1 OR 1=1", "0x10", "1\n"}) {
        EXPECT_FALSE(Decimal::parse(bad)) << bad;
    }
    // Only empty text turns into 0; anything else goes by the usual rules, so "x" still gives no
    // value.
    EXPECT_EQ(Decimal::zeroIfEmpty("")->text(), "0");
    EXPECT_EQ(Decimal::zeroIfEmpty("3.10")->text(), "3.10");
    EXPECT_FALSE(Decimal::zeroIfEmpty("x"));
}

// Database::open does not create missing folders. The caller gets a null pointer and finds the
// reason in error.
TEST_F(Connection, OpeningAFileInAMissingFolderFails) {
    std::string error;
    EXPECT_EQ(Database::open(dir.file("no/such/folder/k.db"), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// The schema comes with eight VAT rates, which is why the counts start at 8 and why id > 8 picks
// out the rows a test has added.
class Transactions : public DbTest {
protected:
    std::string rates() { return one("SELECT COUNT(*) FROM stawka_vat"); }
    void addRate(const char* name) {
        ASSERT_EQ(
            db->run("INSERT INTO stawka_vat (nazwa, stawka, aktywne) VALUES (?1, 8, 1)", {name}),
            SQLITE_OK);
    }
};

// Leaving the block without a commit takes the ninth rate away again. After a commit the guard is
// no longer active, so its destructor leaves the stored row alone.
TEST_F(Transactions, RollBackUnlessCommitted) {
    {
        Transaction tx(*db);
        ASSERT_TRUE(tx.active());
        addRate("a");
        EXPECT_EQ(rates(), "9");
    }
    EXPECT_EQ(rates(), "8");
    {
        Transaction tx(*db);
        addRate("b");
        EXPECT_EQ(tx.commit(), SQLITE_OK);
        EXPECT_FALSE(tx.active());
    }
    EXPECT_EQ(rates(), "9");
}

// An inner guard can undo its own work without touching the rest: of three added rates two
// survive, so 8 becomes 10. Its commit is only provisional, though. In the second half the outer
// guard ends without one and takes the inner guard's committed row with it, so the count stays at
// 10.
TEST_F(Transactions, NestedGuardsBelongToTheOuterOne) {
    {
        Transaction outer(*db);
        addRate("outer");
        {
            Transaction inner(*db);
            addRate("inner, committed");
            EXPECT_EQ(inner.commit(), SQLITE_OK);
        }
        {
            Transaction inner(*db);
            addRate("inner, rolled back");
        }
        EXPECT_EQ(rates(), "10");
        EXPECT_EQ(outer.commit(), SQLITE_OK);
    }
    EXPECT_EQ(one("SELECT group_concat(nazwa, '/') FROM stawka_vat WHERE id > 8"),
              "outer/inner, committed");
    {
        Transaction outer(*db);
        {
            Transaction inner(*db);
            addRate("lost with the outer one");
            EXPECT_EQ(inner.commit(), SQLITE_OK);
        }
    }
    EXPECT_EQ(rates(), "10");
}

// After some failures (a full disk, an I/O error) the engine rolls the whole transaction back
// by itself; a trigger's RAISE(ROLLBACK) does the same on demand.
TEST_F(Transactions, NoticeWhenTheEngineHasRolledBackAlready) {
    // Gives the test a failure it can trigger at will: only a rate named 'fatal' fires it, and as
    // a temporary trigger it exists for this connection alone.
    ASSERT_EQ(db->exec("CREATE TEMP TRIGGER fatal BEFORE INSERT ON stawka_vat "
                       "WHEN NEW.nazwa = 'fatal' BEGIN SELECT RAISE(ROLLBACK, 'gone'); END"),
              SQLITE_OK);
    std::vector<std::string> undone;
    {
        Transaction outer(*db);
        addRate("first");
        db->onRollback([&] { undone.push_back("outer"); });
        {
            Transaction inner(*db);
            db->onRollback([&] { undone.push_back("inner"); });
            // The engine ends the real transaction here while both guards are still alive. From
            // now until the outer one has gone, the connection must refuse work.
            EXPECT_NE(db->run("INSERT INTO stawka_vat (nazwa) VALUES ('fatal')"), SQLITE_OK);
            // Nothing more may run: it would be stored outside any transaction.
            EXPECT_EQ(db->run("INSERT INTO stawka_vat (nazwa) VALUES ('stray')"), SQLITE_ABORT);
            EXPECT_EQ(db->exec("INSERT INTO stawka_vat (nazwa) VALUES ('stray')"), SQLITE_ABORT);
            // A new guard cannot start a fresh transaction inside the dead one. It reports itself
            // inactive instead.
            Transaction nested(*db);
            EXPECT_FALSE(nested.active());
            EXPECT_NE(inner.commit(), SQLITE_OK);
        }
        // Each action runs with its own guard, so the outer one's is still waiting when the inner
        // guard has gone. The final order is inner before outer, the reverse of registration.
        EXPECT_EQ(undone, std::vector<std::string>{"inner"});
        EXPECT_NE(outer.commit(), SQLITE_OK);
        EXPECT_FALSE(outer.active());
    }
    EXPECT_EQ(undone, (std::vector<std::string>{"inner", "outer"}));
    // Back at the original eight: "first" went with the rollback, and neither 'stray' insert was
    // stored.
    EXPECT_EQ(rates(), "8");
    // The connection is itself again: statements and transactions work.
    {
        Transaction tx(*db);
        ASSERT_TRUE(tx.active());
        addRate("later");
        EXPECT_EQ(tx.commit(), SQLITE_OK);
    }
    EXPECT_EQ(one("SELECT group_concat(nazwa) FROM stawka_vat WHERE id > 8"), "later");
}

// What to undo in memory follows the work: an inner guard's commit hands it to the outer one,
// which runs it on rollback; the outermost commit drops it; outside a guard nothing is kept.
TEST_F(Transactions, RollbackActionsFollowTheWork) {
    int undone = 0;
    // Registered with no guard open, so it must be dropped. Had it been kept, the first rollback
    // below would count to 2 instead of 1.
    db->onRollback([&] { ++undone; });
    {
        Transaction outer(*db);
        {
            Transaction inner(*db);
            db->onRollback([&] { ++undone; });
            EXPECT_EQ(inner.commit(), SQLITE_OK);
        }
        // The inner guard has gone but its work may still be lost, so its action is neither run
        // nor dropped until the outer guard decides.
        EXPECT_EQ(undone, 0);
    }
    EXPECT_EQ(undone, 1);
    {
        Transaction outer(*db);
        db->onRollback([&] { ++undone; });
        EXPECT_EQ(outer.commit(), SQLITE_OK);
    }
    { Transaction later(*db); }
    // The guard just before this rolled back with nothing of its own. A count of 2 would mean that
    // the action from the committed transaction had been left behind.
    EXPECT_EQ(undone, 1);
}

// A second program holding the file for a moment is waited for, not failed.
TEST_F(Connection, ABriefLockByAnotherProgramIsWaitedOut) {
    EXPECT_EQ(one("PRAGMA busy_timeout"), "5000");
    std::string error;
    std::unique_ptr<Database> other = Database::open(dbPath, &error);
    ASSERT_TRUE(other) << error;
    // BEGIN IMMEDIATE takes the write lock at once, before the thread starts. The lock is held for
    // about 300 ms, well inside the 5000 ms timeout, so the insert should wait and then succeed.
    ASSERT_EQ(other->exec("BEGIN IMMEDIATE; INSERT INTO firma (id, nazwa) VALUES (1, 'obca')"),
              SQLITE_OK);
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->exec("COMMIT");
    });
    const int rc = db->run("INSERT INTO firma (id, nazwa) VALUES (2, 'nasza')", {}, &error);
    // Joined ahead of the checks, because destroying a thread that is still joinable ends the
    // whole process.
    release.join();
    EXPECT_EQ(rc, SQLITE_OK) << error;
    EXPECT_EQ(one("SELECT group_concat(nazwa) FROM (SELECT nazwa FROM firma ORDER BY id)"),
              "obca,nasza");
}

// While one thread's transaction is open, another thread's statements wait for it instead of
// landing inside it (and being rolled back with it).
TEST_F(Transactions, OtherThreadsWaitForAnOpenTransaction) {
    // Signals that the first transaction is open and already holds a row; the second thread starts
    // only after that. It has to be atomic since one thread writes it while another polls it.
    std::atomic<bool> opened{false};
    std::atomic<int> otherRc{-1};
    std::thread first([&] {
        Transaction tx(*db);
        addRate("rolled back");
        // Reached even if addRate fails, as its ASSERT returns only from addRate, so the polling
        // loop cannot hang on that.
        opened = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    while (!opened) {
        std::this_thread::yield();
    }
    std::thread second([&] {
        Transaction tx(*db);
        // If this ran inside the first thread's transaction, the rollback there would remove it
        // and the last check would find nothing.
        db->run("INSERT INTO stawka_vat (nazwa, stawka, aktywne) VALUES (?1, 8, 1)", {"kept"});
        otherRc = tx.commit();
    });
    first.join();
    second.join();
    EXPECT_EQ(otherRc, SQLITE_OK);
    EXPECT_EQ(one("SELECT group_concat(nazwa) FROM stawka_vat WHERE id > 8"), "kept");
}

} // namespace
