// Storing an invoice as one transaction: stock moved exactly once, header and lines together,
// and nothing at all when any statement is refused.

#include <gtest/gtest.h>

#include "data/fakturastore.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "db_fixture.h"

namespace {

using kwitotest::DbTest;
using kwitotest::dumpDatabase;

// Runs storeInvoice on a database with two stocked goods and one service, then reads the outcome
// back through SQL. The fixture keeps one header and one line list for the whole test, so a second
// store works on the invoice whose key is already in header.id. Tests of success go through
// store(), which expects SQLITE_OK; tests of refusal call storeInvoice directly and compare
// dumpDatabase from before and after.
pozfakdata* line(const std::string& nazwa, const std::string& ilosc) {
    auto* d = new pozfakdata;
    d->lp = "0";
    d->nazwa = nazwa;
    d->ilosc = ilosc;
    d->netto = "10.00";
    d->rabat = "0.00";
    d->vatid = 4;
    d->jm = "szt.";
    return d;
}

class Store : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        header.dbData = db.get();
        lines.dbData = db.get();
        // Rows 1 and 3 are goods with 10.00 and 4.00 in stock, row 2 has usluga set. The doubled
        // apostrophe is SQL's escape, so the stored name has a single one and matches the line
        // added as Farba O'Brien.
        exec("INSERT INTO towar (id, nazwa, symbol, usluga, magazyn) VALUES "
             "(1, 'Klej', 'KL', 0, '10.00'), (2, 'Montaż', 'MO', 1, '0.00'), "
             "(3, 'Farba O''Brien', 'FA', 0, '4.00')");
        header.nazwa = "1/03/2006";
        header.data_wystawienia = "2006-03-15";
        header.data_sprzedazy = "2006-03-15";
        header.onazwa = "Alfa";
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void exec(const std::string& sql) {
        std::string error;
        ASSERT_EQ(db->exec(sql, &error), SQLITE_OK) << error;
    }
    void add(const std::string& nazwa, const std::string& ilosc) {
        lines.addlast(line(nazwa, ilosc));
        lines.setlp();
    }
    int store() {
        std::string why;
        const int rc = storeInvoice(header, lines, &why);
        EXPECT_EQ(rc, SQLITE_OK) << why;
        return rc;
    }
    // Gives the column as text: "10.00" as inserted while untouched, but "8" once the engine has
    // calculated with it.
    std::string stock(int id) {
        return one("SELECT magazyn FROM towar WHERE id = " + std::to_string(id));
    }

    // Both start without a connection; SetUp puts it in before a test body runs.
    fakturadat header{nullptr};
    pozfaklist lines{nullptr};
};

TEST_F(Store, StockMovesExactlyOnceOverStoreStoreAgainEditAndStore) {
    add("Klej", "2.00");
    add("Montaż", "3.00");
    add("Farba O'Brien", "1.50");
    store();
    EXPECT_EQ(header.id, 1);
    EXPECT_EQ(stock(1), "8");
    EXPECT_EQ(stock(2), "0.00") << "a service keeps no stock";
    EXPECT_EQ(stock(3), "2.5") << "a name with an apostrophe finds its goods";

    store(); // the same quantities again: nothing moves
    EXPECT_EQ(stock(1), "8");
    EXPECT_EQ(stock(3), "2.5");

    // Only the difference may leave the stock: 5 - 2 = 3 more, so 8 becomes 5. Taking the full 5
    // again would leave 3.
    lines.itemat(1)->ilosc = "5.00";
    store();
    EXPECT_EQ(stock(1), "5");
    EXPECT_EQ(stock(3), "2.5");
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktura"), "1");
    // Three stores of three lines leave three rows, not nine.
    EXPECT_EQ(one("SELECT COUNT(*) FROM pozycjafakt WHERE fakturaid = 1"), "3");
    EXPECT_EQ(one("SELECT ilosc FROM pozycjafakt WHERE nazwa = 'Klej'"), "5.00");
}

// Where the engine refuses a statement: while moving stock, storing the header, or storing the
// lines. Each leaves the file exactly as it was and the record new again.
struct Refusal {
    // Becomes the test's name suffix, so it may hold only letters, digits and underscores.
    const char* what;
    const char* trigger;
};

class StoreRefused : public Store, public ::testing::WithParamInterface<Refusal> {};

TEST_P(StoreRefused, LeavesTheDatabaseAsItWasAndTheRecordNew) {
    add("Klej", "2.00");
    add("Farba O'Brien", "1.00");
    const std::string before = dumpDatabase(*db);
    // RAISE(ABORT) undoes only the refused statement and leaves the transaction open, so whatever
    // was written before it disappears only if storeInvoice rolls back.
    exec(std::string("CREATE TEMP TRIGGER refuse ") + GetParam().trigger +
         " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");

    std::string why;
    EXPECT_NE(storeInvoice(header, lines, &why), SQLITE_OK);
    EXPECT_NE(why.find("disk is full"), std::string::npos) << why;
    EXPECT_EQ(header.id, -1);
    EXPECT_EQ(dumpDatabase(*db), before);

    // Once the engine takes statements again, one store writes one whole invoice.
    exec("DROP TRIGGER refuse");
    // The retry uses the same objects. Stock ends at 10 - 2 = 8, so the failed attempt left
    // neither a moved quantity nor a memory of one.
    store();
    EXPECT_EQ(header.id, 1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktura"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM pozycjafakt WHERE fakturaid = 1"), "2");
    EXPECT_EQ(stock(1), "8");
}

INSTANTIATE_TEST_SUITE_P(Points, StoreRefused,
                         ::testing::Values(Refusal{"Stock", "BEFORE UPDATE ON main.towar"},
                                           Refusal{"Header", "BEFORE INSERT ON main.faktura"},
                                           Refusal{"Lines", "BEFORE INSERT ON main.pozycjafakt"}),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(Store, ARefusedUpdateOfAStoredInvoiceKeepsItsStoredVersion) {
    add("Klej", "2.00");
    store();
    const std::string before = dumpDatabase(*db);
    lines.itemat(1)->ilosc = "6.00";
    header.uwagi = "zmienione";
    exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.pozycjafakt BEGIN "
         "SELECT RAISE(ABORT, 'disk I/O error'); END");
    std::string why;
    EXPECT_NE(storeInvoice(header, lines, &why), SQLITE_OK);
    // Unlike a refused first store, which puts the id back to -1.
    EXPECT_EQ(header.id, 1) << "a stored invoice keeps its key";
    EXPECT_EQ(dumpDatabase(*db), before);
}

// In memory the header still has id 1 while its row is gone. An SQL UPDATE that matches no row
// succeeds, so the absence has to be noticed in some other way than by an engine error.
TEST_F(Store, AHeaderDeletedMeanwhileIsNotGivenLinesWithoutIt) {
    add("Klej", "2.00");
    store();
    exec("DELETE FROM faktura");
    exec("DELETE FROM pozycjafakt");
    const std::string before = dumpDatabase(*db);
    lines.itemat(1)->ilosc = "3.00";
    std::string why;
    EXPECT_NE(storeInvoice(header, lines, &why), SQLITE_OK);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(dumpDatabase(*db), before) << "no lines, no stock moved";
}

TEST_F(Store, AReadOnlyConnectionStoresNothing) {
    add("Klej", "2.00");
    exec("PRAGMA query_only = 1");
    std::string why;
    EXPECT_NE(storeInvoice(header, lines, &why), SQLITE_OK);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(header.id, -1);
    exec("PRAGMA query_only = 0");
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktura"), "0");
    EXPECT_EQ(stock(1), "10.00");
}

} // namespace
