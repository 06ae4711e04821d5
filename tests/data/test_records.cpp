// Contractors, goods and invoice headers.

#include <gtest/gtest.h>

#include "data/pozfak.h"
#include "data/records.h"
#include "db_fixture.h"
#include "fixed_clock.h"

namespace {

using kwitotest::DbTest;

// Checks how contractors, goods and invoice headers are stored in, read from and deleted from a
// SQLite database. A record with id -1 is new and its commit inserts a row under the next key;
// with another id, commit updates that row and fails if it is gone. The tests read the tables with
// plain SQL next to the record's own fields, so that memory and file are compared. Later tests
// make statements fail through triggers or drop a transaction, to see that the id still tells
// whether a row exists.
class Records : public DbTest {};

TEST_F(Records, NewRecordsTakeTheNextKeyAndTheHighestIsReusedAfterDelete) {
    firmadat a(db.get());
    EXPECT_EQ(a.id, -1);
    // Asking for a key does not reserve it or set id: the commit below still gets 1.
    EXPECT_EQ(a.generate_id(), 1);
    a.nazwa = "Pierwsza";
    ASSERT_EQ(a.commit(), SQLITE_OK) << a.dbErrMsg;
    EXPECT_EQ(a.id, 1);
    firmadat b(db.get());
    b.nazwa = "Druga";
    ASSERT_EQ(b.commit(), SQLITE_OK) << b.dbErrMsg;
    EXPECT_EQ(b.id, 2);
    // del also empties the object, so the same variable can hold a new record afterwards. With row
    // 2 gone the highest key is 1, and the next record takes 2 again.
    ASSERT_EQ(b.del(), SQLITE_OK);
    EXPECT_EQ(b.id, -1);
    EXPECT_EQ(b.nazwa, "");
    firmadat c(db.get());
    c.nazwa = "Trzecia";
    ASSERT_EQ(c.commit(), SQLITE_OK);
    EXPECT_EQ(c.id, 2);

    // The same rule for goods and invoices.
    towardat t(db.get());
    ASSERT_EQ(t.commit(), SQLITE_OK) << t.dbErrMsg;
    EXPECT_EQ(t.id, 1);
    fakturadat f(db.get());
    ASSERT_EQ(f.commit(), SQLITE_OK) << f.dbErrMsg;
    EXPECT_EQ(f.id, 1);
    // Row 1 is stored by now, so the next key is 2, though f itself keeps id 1.
    EXPECT_EQ(f.generate_id(), 2);
}

// Quotes and apostrophes would end an SQL string early if they were pasted into the statement
// unescaped, so the texts here are full of them.
TEST_F(Records, ContractorRoundTripsWithApostrophesAndEmptyTextNotNull) {
    firmadat a(db.get());
    a.nazwa = "Bar \"U Zosi\" O'Hara & s-ka";
    a.symbol = "O'H";
    a.adres = "ul. Żółwia 5";
    a.konto = "12 3456";
    a.odbiorca = true;
    a.zablokowany = true;
    a.aktywny = false;
    ASSERT_EQ(a.commit(), SQLITE_OK) << a.dbErrMsg;
    // kod was never set. It has to be stored as an empty text, because a NULL would fail
    // comparisons such as kod = '' without an error.
    EXPECT_EQ(one("SELECT COUNT(*) FROM firma WHERE kod = '' AND kod IS NOT NULL"), "1");

    firmadat b(db.get());
    // Setting id is how a record is chosen for fetch; the other fields of b are still those of a
    // new record.
    b.id = a.id;
    ASSERT_EQ(b.fetch(), SQLITE_OK);
    EXPECT_EQ(b.nazwa, a.nazwa);
    EXPECT_EQ(b.symbol, "O'H");
    EXPECT_EQ(b.adres, "ul. Żółwia 5");
    EXPECT_EQ(b.konto, "12 3456");
    EXPECT_TRUE(b.odbiorca);
    EXPECT_FALSE(b.dostawca);
    EXPECT_FALSE(b.aktywny);
    EXPECT_TRUE(b.zablokowany);

    // An update keeps the key.
    b.nazwa = "D'Artagnan";
    ASSERT_EQ(b.commit(), SQLITE_OK);
    // Key and name are read in one cell: a changed key would show in front of the name.
    EXPECT_EQ(one("SELECT id || nazwa FROM firma"), std::to_string(a.id) + "D'Artagnan");

    // No such row: the fields stay.
    b.id = 99;
    // The result is not checked here, only that a missing row does not empty the fields.
    b.fetch();
    EXPECT_EQ(b.nazwa, "D'Artagnan");
}

// Each field is first given a value other than its default, so that a field clear forgets would
// show.
TEST_F(Records, ClearGivesTheNewRecordValues) {
    towardat t(db.get());
    t.nazwa = "x";
    t.kurs = "4.00";
    t.magazyn = "9";
    t.vatid = 3;
    t.usluga = true;
    t.id = 5;
    t.clear();
    EXPECT_EQ(t.id, -1);
    EXPECT_EQ(t.nazwa, "");
    EXPECT_EQ(t.kurs, "1.00");
    EXPECT_EQ(t.magazyn, "0.00");
    EXPECT_EQ(t.vatid, -1);
    EXPECT_FALSE(t.usluga);
    firmadat f(db.get());
    // A new contractor starts out active but neither buyer nor otherwise marked, without clear
    // being called.
    EXPECT_TRUE(f.aktywny);
    EXPECT_FALSE(f.odbiorca);
}

// Saving goods rewrites both dates with today's local date.
TEST_F(Records, SavingGoodsRewritesTheDatesWithTheLocalToday) {
    // The zone has to be set before today is read. The check below makes sure that the local date
    // really differs from SQLite's UTC date; if they were equal, a save that used the UTC date
    // would pass unnoticed.
    kwitotest::ZoneOffUtc zone;
    const std::string today = kwitotest::localToday();
    ASSERT_NE(today, one("SELECT DATE('now')"));

    towardat t(db.get());
    t.nazwa = "Śruba M8 'ocynk'";
    t.netto = "0.35";
    t.vatid = 4;
    t.magazyn = "100.00";
    t.dodany = "1999-01-01"; // not written from memory
    ASSERT_EQ(t.commit(), SQLITE_OK) << t.dbErrMsg;
    EXPECT_EQ(one("SELECT dodany || ' ' || magzmiana FROM towar"), today + " " + today);

    // Both dates are set back by hand, past the record, so that the second save has something to
    // rewrite. Without this the dates would be today's already and the update would prove nothing.
    ASSERT_EQ(db->exec("UPDATE towar SET dodany = '2006-01-01', magzmiana = '2006-01-02'"),
              SQLITE_OK);
    t.netto = "0.40";
    ASSERT_EQ(t.commit(), SQLITE_OK) << t.dbErrMsg;

    // A second object reads the row, so the values compared come from the file and not from what t
    // still holds.
    towardat u(db.get());
    u.id = t.id;
    ASSERT_EQ(u.fetch(), SQLITE_OK);
    EXPECT_EQ(u.dodany, today);
    EXPECT_EQ(u.magzmiana, today);
    EXPECT_EQ(u.nazwa, "Śruba M8 'ocynk'");
    EXPECT_EQ(u.netto, "0.40");
    EXPECT_EQ(u.magazyn, "100.00");
    EXPECT_EQ(u.kurs, "1.00");
    EXPECT_EQ(u.vatid, 4);
}

TEST_F(Records, GoodsWithAnEmptyRateColumnGetRateZero) {
    // The row is written with plain SQL because the record would not leave these columns so. The
    // empty vatid reads as 0, which is not the -1 of a new record, and magazyn is left out to get
    // the column's default.
    ASSERT_EQ(db->exec("INSERT INTO towar (id, nazwa, vatid, usluga) VALUES (1, 'a', '', 1)"),
              SQLITE_OK);
    towardat t(db.get());
    t.id = 1;
    ASSERT_EQ(t.fetch(), SQLITE_OK);
    EXPECT_EQ(t.vatid, 0);
    EXPECT_TRUE(t.usluga);
    EXPECT_EQ(t.magazyn, "0"); // the column's default, as stored
}

TEST_F(Records, InvoiceRoundTripsEveryStoredField) {
    fakturadat f(db.get());
    // Pointers let one loop fill and compare all the texts. This array and copies below must list
    // the same fields in the same order, since they are compared by position; a field added to one
    // belongs in the other too.
    std::string* fields[] = {&f.nazwa,
                             &f.uwagi,
                             &f.miejsce_wystawienia,
                             &f.wystawil,
                             &f.data_wystawienia,
                             &f.data_sprzedazy,
                             &f.srodek_transportu,
                             &f.sposob_zaplaty,
                             &f.termin_zaplaty,
                             &f.zapl_kwota,
                             &f.zapl_dnia,
                             &f.onazwa,
                             &f.oadres,
                             &f.okod,
                             &f.omiejscowosc,
                             &f.otelefon,
                             &f.oemail,
                             &f.onip,
                             &f.oregon,
                             &f.obank,
                             &f.okonto};
    int n = 0;
    // Each field gets its own value, v'1 to v'21, so two columns swapped in the SQL are noticed.
    // The apostrophe tests quoting in each column as well.
    for (std::string* field : fields) {
        *field = "v'" + std::to_string(++n);
    }
    f.termin_dni = "14";
    f.osymbol = "SYM";
    ASSERT_EQ(f.commit(), SQLITE_OK) << f.dbErrMsg;

    fakturadat g(db.get());
    g.id = f.id;
    // These two are not loaded from the row. Marking them before fetch shows that it leaves them
    // alone, neither copying the values f had nor emptying them.
    g.termin_dni = "kept";
    g.osymbol = "kept";
    ASSERT_EQ(g.fetch(), SQLITE_OK);
    std::string* copies[] = {&g.nazwa,
                             &g.uwagi,
                             &g.miejsce_wystawienia,
                             &g.wystawil,
                             &g.data_wystawienia,
                             &g.data_sprzedazy,
                             &g.srodek_transportu,
                             &g.sposob_zaplaty,
                             &g.termin_zaplaty,
                             &g.zapl_kwota,
                             &g.zapl_dnia,
                             &g.onazwa,
                             &g.oadres,
                             &g.okod,
                             &g.omiejscowosc,
                             &g.otelefon,
                             &g.oemail,
                             &g.onip,
                             &g.oregon,
                             &g.obank,
                             &g.okonto};
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(*copies[i], *fields[i]) << "field " << i + 1;
    }
    EXPECT_EQ(g.termin_dni, "kept");
    EXPECT_EQ(g.osymbol, "kept");

    g.uwagi = "zmienione";
    ASSERT_EQ(g.commit(), SQLITE_OK);
    // The count stands before the text, so "1zmienione" means that the row was changed and no
    // second one was added.
    EXPECT_EQ(one("SELECT COUNT(*) || uwagi FROM faktura"), "1zmienione");
}

TEST_F(Records, DeletingAnInvoiceTakesItsLinesButNotTheOthers) {
    fakturadat f(db.get());
    ASSERT_EQ(f.commit(), SQLITE_OK);
    fakturadat other(db.get());
    ASSERT_EQ(other.commit(), SQLITE_OK);
    pozfaklist lines(db.get());
    auto* d = new pozfakdata;
    d->nazwa = "a";
    d->ilosc = "1";
    lines.addlast(d);
    // The lines are numbered before they are stored. The same list is then stored under both
    // invoices, which gives each its own row.
    lines.setlp();
    ASSERT_EQ(lines.commit(f.id), SQLITE_OK);
    ASSERT_EQ(lines.commit(other.id), SQLITE_OK);

    ASSERT_EQ(f.del(), SQLITE_OK) << f.dbErrMsg;
    EXPECT_EQ(f.id, -1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktura"), "1");
    // group_concat joins the invoice ids of all the lines left, so a line of the deleted invoice
    // would appear as a second id.
    EXPECT_EQ(one("SELECT group_concat(fakturaid) FROM pozycjafakt"), std::to_string(other.id));
    // A record never stored deletes nothing.
    EXPECT_EQ(f.del(), SQLITE_OK);
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktura"), "1");
}

// The line is written by SQL under key 1, the first key of an empty table. The trigger then
// refuses to delete lines, and the header must survive too: an invoice without its lines, or lines
// without an invoice, would be half a delete.
TEST_F(Records, InvoiceStaysWithItsLinesWhenTheirDeleteFails) {
    fakturadat f(db.get());
    ASSERT_EQ(f.commit(), SQLITE_OK);
    ASSERT_EQ(db->exec("INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc) VALUES (1, 1, 1, '1');"
                       "CREATE TRIGGER refuse BEFORE DELETE ON pozycjafakt "
                       "BEGIN SELECT RAISE(ABORT, 'odmowa'); END"),
              SQLITE_OK);
    EXPECT_NE(f.del(), SQLITE_OK);
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktura"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM pozycjafakt"), "1");
}

TEST_F(Records, FailedStatementOnlySetsTheErrorText) {
    // Without its table no statement for a contractor can run. The error text must name the table,
    // and what the user typed must still be in the object for another try.
    ASSERT_EQ(db->exec("DROP TABLE firma"), SQLITE_OK);
    firmadat a(db.get());
    a.nazwa = "x";
    EXPECT_NE(a.commit(), SQLITE_OK);
    EXPECT_NE(a.dbErrMsg.find("firma"), std::string::npos) << a.dbErrMsg;
    EXPECT_EQ(a.nazwa, "x");
}

// A new record whose INSERT failed is still new: the next commit inserts it, where an UPDATE
// of the key it was given would change no row and store nothing.
TEST_F(Records, AFailedInsertLeavesTheRecordNewSoTheNextCommitStoresIt) {
    ASSERT_EQ(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON towar "
                       "BEGIN SELECT RAISE(ABORT, 'odmowa'); END"),
              SQLITE_OK);
    towardat t(db.get());
    t.nazwa = "Klej";
    t.symbol = "KL";
    EXPECT_NE(t.commit(), SQLITE_OK);
    EXPECT_EQ(t.id, -1);
    ASSERT_EQ(db->exec("DROP TRIGGER refuse"), SQLITE_OK);
    EXPECT_EQ(t.commit(), SQLITE_OK);
    // The key taken by the failed attempt was not used up, so the row is stored as number 1.
    EXPECT_EQ(t.id, 1);
    EXPECT_EQ(one("SELECT nazwa FROM towar WHERE id = 1"), "Klej");

    // A failed UPDATE keeps the key of the stored row.
    ASSERT_EQ(db->exec("CREATE TRIGGER refuse BEFORE UPDATE ON towar "
                       "BEGIN SELECT RAISE(ABORT, 'odmowa'); END"),
              SQLITE_OK);
    t.nazwa = "Klej biurowy";
    EXPECT_NE(t.commit(), SQLITE_OK);
    EXPECT_EQ(t.id, 1);
    EXPECT_EQ(one("SELECT nazwa FROM towar WHERE id = 1"), "Klej");
}

// A save whose transaction rolls back after the header's INSERT leaves the record new, so the
// next save inserts it again: exactly one whole row, never an UPDATE of a row that is not there.
TEST_F(Records, ARolledBackSaveThenAGoodOneStoresOneWholeRecord) {
    fakturadat f(db.get());
    f.nazwa = "FV 1/03/2006";
    f.onazwa = "Kowalski";
    {
        Transaction save(*db);
        ASSERT_EQ(f.commit(), SQLITE_OK) << f.dbErrMsg;
        // Inside the transaction the id is already there, as later steps of a save need it for the
        // lines.
        EXPECT_EQ(f.id, 1);
        // A later step of the save failed: no commit.
    }
    EXPECT_EQ(f.id, -1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktura"), "0");
    {
        Transaction save(*db);
        ASSERT_EQ(f.commit(), SQLITE_OK) << f.dbErrMsg;
        ASSERT_EQ(save.commit(), SQLITE_OK);
    }
    EXPECT_EQ(f.id, 1);
    EXPECT_EQ(one("SELECT COUNT(*) || ' ' || id || ' ' || nazwa || ' ' || onazwa FROM faktura"),
              "1 1 FV 1/03/2006 Kowalski");

    // Inner guards pass the undo on: the outer rollback still makes the record new.
    towardat t(db.get());
    t.nazwa = "Klej";
    {
        Transaction outer(*db);
        {
            Transaction inner(*db);
            ASSERT_EQ(t.commit(), SQLITE_OK);
            // The inner commit makes nothing final while the outer guard is open.
            ASSERT_EQ(inner.commit(), SQLITE_OK);
        }
        // An update in the same transaction keeps the id; the rollback undoes the insert.
        t.nazwa = "Klej biurowy";
        // This is an UPDATE, since t has its id by now. It must not make the rollback forget that
        // the row was first inserted in this transaction, or t would keep the id of a row that is
        // gone.
        ASSERT_EQ(t.commit(), SQLITE_OK);
    }
    EXPECT_EQ(t.id, -1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM towar"), "0");

    // A record that is gone before the rollback is left alone.
    {
        Transaction outer(*db);
        // Declared after the guard, so it is destroyed before it. The rollback comes when this
        // object no longer exists, and writing the id back into it would touch freed memory.
        firmadat gone(db.get());
        gone.nazwa = "Krótka";
        ASSERT_EQ(gone.commit(), SQLITE_OK);
    }
    EXPECT_EQ(one("SELECT COUNT(*) FROM firma"), "0");
}

// Storing a record whose row is gone (deleted elsewhere) stores nothing and says so.
TEST_F(Records, AnUpdateThatFindsNoRowIsAFailure) {
    firmadat a(db.get());
    a.nazwa = "Alfa";
    ASSERT_EQ(a.commit(), SQLITE_OK);
    ASSERT_EQ(db->exec("DELETE FROM firma"), SQLITE_OK);
    a.nazwa = "Alfa bis";
    // SQLite itself reports success for an UPDATE that matches no row, so commit has to turn "no
    // row changed" into an error. The id stays 1 and no new row is inserted in place of the lost
    // one.
    EXPECT_EQ(a.commit(), SQLITE_NOTFOUND);
    EXPECT_FALSE(a.dbErrMsg.empty());
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM firma"), "0");

    towardat t(db.get());
    // An id set by hand counts as a stored record, so commit tries an update of row 42, which
    // never existed.
    t.id = 42;
    EXPECT_NE(t.commit(), SQLITE_OK);
    fakturadat f(db.get());
    f.id = 42;
    EXPECT_NE(f.commit(), SQLITE_OK);
    // Two one-digit texts are joined, not added: "00" means that both tables are empty.
    EXPECT_EQ(one("SELECT COUNT(*) FROM towar") + one("SELECT COUNT(*) FROM faktura"), "00");
}

// Storing goods and moving stock date the rows with the program's today.
TEST_F(Records, StoringDatesRowsWithTheClocksToday) {
    // The clock is fixed on one day for the save and moved to another before stock changes, so
    // each date shows which step wrote it.
    kwitotest::FixedClock clock(2030, 12, 31);
    towardat t(db.get());
    t.nazwa = "Młotek";
    t.magazyn = "10.00";
    ASSERT_EQ(t.commit(), SQLITE_OK) << t.dbErrMsg;
    EXPECT_EQ(one("SELECT dodany || ' ' || magzmiana FROM towar"), "2030-12-31 2030-12-31");

    kwClock::setFixedNow(kwClock::localNoon(2031, 1, 2));
    pozfaklist lines(db.get());
    auto* d = new pozfakdata;
    d->nazwa = "Młotek";
    d->ilosc = "1";
    lines.addlast(d);
    lines.setlp();
    // The -1 takes the line's quantity out of stock: 10.00 - 1 = 9. The result is stored as the
    // number 9 and not as "9.00". Only magzmiana moves to the new day; dodany keeps the day of the
    // save.
    ASSERT_EQ(lines.updateStorage(-1), SQLITE_OK) << lines.dbErrMsg;
    EXPECT_EQ(one("SELECT dodany || ' ' || magazyn || ' ' || magzmiana FROM towar"),
              "2030-12-31 9 2031-01-02");
}

} // namespace
