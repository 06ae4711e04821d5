// The invoice line list: its shape, the line arithmetic, the total, stock and saving.

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "data/pozfak.h"
#include "data/records.h"
#include "db_fixture.h"

namespace {

using kwitotest::DbTest;

pozfakdata* line(const std::string& nazwa, const std::string& ilosc,
                 const std::string& netto = "1.00", int vatid = 4, const std::string& rabat = "0") {
    auto* d = new pozfakdata;
    d->lp = "0";
    d->nazwa = nazwa;
    d->ilosc = ilosc;
    d->netto = netto;
    d->rabat = rabat;
    d->vatid = vatid;
    d->jm = "szt.";
    return d;
}

std::string names(const pozfaklist& list) {
    std::string out;
    for (const pozfakitem* it = list.first; it != nullptr; it = it->next) {
        out += std::to_string(it->lp) + ":" + it->data->nazwa + " ";
    }
    return out;
}

// Walking back from last must meet the same nodes.
std::string namesBackwards(const pozfaklist& list) {
    std::string out;
    for (const pozfakitem* it = list.last; it != nullptr; it = it->prev) {
        out = std::to_string(it->lp) + ":" + it->data->nazwa + " " + out;
    }
    return out;
}

class Lines : public DbTest {
protected:
    pozfaklist list{nullptr};
    void SetUp() override {
        DbTest::SetUp();
        list.dbData = db.get();
    }
    void fill(std::initializer_list<const char*> n) {
        for (const char* name : n) {
            list.addlast(line(name, "1"));
        }
        list.setlp();
    }
};

TEST_F(Lines, ItematCountsFromOneAndClampsBelow) {
    EXPECT_EQ(list.itemat(1), nullptr);
    list.remove(1); // empty: nothing happens
    fill({"a", "b", "c"});
    EXPECT_EQ(names(list), "1:a 2:b 3:c ");
    EXPECT_EQ(list.itemat(0)->nazwa, "a");
    EXPECT_EQ(list.itemat(1)->nazwa, "a");
    EXPECT_EQ(list.itemat(-7)->nazwa, "a");
    EXPECT_EQ(list.itemat(3)->nazwa, "c");
    EXPECT_EQ(list.itemat(4), nullptr);
    list.remove(4);
    EXPECT_EQ(names(list), "1:a 2:b 3:c ");
}

TEST_F(Lines, RemoveRelinksAndRenumbering) {
    const struct {
        int removed;
        const char* left; // after remove, appending "d" and setlp()
    } cases[] = {
        {3, "1:a 2:b 3:d "},
        {1, "1:b 2:c 3:d "},
        {0, "1:b 2:c 3:d "},
        {2, "1:a 2:c 3:d "},
    };
    for (const auto& c : cases) {
        list.clear();
        fill({"a", "b", "c"});
        list.remove(c.removed);
        list.addlast(line("d", "1"));
        list.setlp();
        EXPECT_EQ(names(list), c.left) << "removed " << c.removed;
        EXPECT_EQ(namesBackwards(list), c.left) << "removed " << c.removed;
        EXPECT_EQ(list.first->prev, nullptr);
        EXPECT_EQ(list.last->next, nullptr);
    }
    list.remove(1);
    list.remove(1);
    list.remove(1);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
}

struct Arithmetic {
    const char* netto;
    const char* rabat;
    const char* ilosc;
    int vatid;
    const char* values[6]; // cnetto, cbrutto, ilosc, wnetto, wvat, wbrutto
};

const Arithmetic arithmetic[] = {
    {"10.00", "0", "3", 4, {"10.00", "12.20", "3", "30.00", "6.60", "36.60"}},
    // 0.9405 rounds down; 1.1468 up; the VAT is the difference of the rounded values.
    {"0.99", "5", "1", 4, {"0.94", "1.15", "1", "0.94", "0.21", "1.15"}},
    {"12.50", "0", "2", 5, {"12.50", "12.50", "2", "25.00", "0.00", "25.00"}},    // zwolnione
    {"19.99", "", "1.5", 3, {"19.99", "21.39", "1.5", "29.99", "2.10", "32.09"}}, // no discount
    {"3.33", "10", "0.5", 2, {"3.00", "3.09", "0.5", "1.50", "0.05", "1.55"}},
    {"100.00", "100", "7", 4, {"0.00", "0.00", "7", "0.00", "0.00", "0.00"}},
};

TEST_F(Lines, CalcBruttoGivesTheSixRoundedValues) {
    for (const Arithmetic& a : arithmetic) {
        int ncol = -1;
        Table t = list.calcBrutto(a.netto, a.rabat, a.ilosc, a.vatid, &ncol);
        ASSERT_TRUE(t.ok()) << t.error;
        ASSERT_EQ(ncol, 6) << a.netto;
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(t.cell(ncol + k), a.values[k])
                << a.netto << " -" << a.rabat << "% x " << a.ilosc << " rate " << a.vatid
                << ", cell " << t.cell(k);
        }
    }
    // The scratch table is gone afterwards.
    EXPECT_EQ(one("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'calcs'"), "0");
}

TEST_F(Lines, CalcBruttoOfAnUnknownRateHasNoRow) {
    int ncol = -1;
    Table t = list.calcBrutto("10.00", "0", "1", 99, &ncol);
    EXPECT_EQ(ncol, 0);
    EXPECT_EQ(t.rows, 0);
    // And the next computation is not disturbed by the previous one.
    t = list.calcBrutto("2.00", "0", "1", 4, &ncol);
    EXPECT_EQ(t.cell(ncol + 5), "2.44");
}

// The scratch tables belong to the connection; windows on other threads compute at once.
TEST_F(Lines, ComputationsOnSeveralThreadsDoNotMix) {
    std::atomic<int> wrong{0};
    auto work = [&](const char* netto, const char* expected) {
        pozfaklist mine(db.get());
        for (int i = 0; i < 200; ++i) {
            int ncol = 0;
            Table t = mine.calcBrutto(netto, "0", "1", 4, &ncol);
            if (ncol == 0 || t.cell(ncol + 5) != expected) {
                ++wrong;
            }
            mine.addlast(line("x", "1"))->data->wbrutto = expected;
            if (mine.calcSumPayment() != expected) {
                ++wrong;
            }
            mine.clear();
        }
    };
    std::thread a(work, "10.00", "12.20");
    std::thread b(work, "1.00", "1.22");
    a.join();
    b.join();
    EXPECT_EQ(wrong, 0);
}

TEST_F(Lines, GrossTotalSumsTheLinesAndIsZeroWithout) {
    EXPECT_EQ(list.calcSumPayment(), "0.00");
    list.addlast(line("a", "1"))->data->wbrutto = "36.60";
    list.addlast(line("b", "1"))->data->wbrutto = "1.15";
    list.addlast(line("c", "1"))->data->wbrutto = "0.10";
    EXPECT_EQ(list.calcSumPayment(), "37.85");
    EXPECT_EQ(list.calcSumPayment(), "37.85"); // the scratch table was dropped
}

TEST_F(Lines, CommitReplacesTheStoredLinesAndFetchComputesThem) {
    list.addlast(line("Młotek", "3", "10.00", 4));
    list.addlast(line("Łopata 'duża'", "1", "0.99", 4, "5"));
    list.addlast(line("Zwolniona", "2", "12.50", 5));
    list.setlp();
    ASSERT_EQ(list.commit(7), SQLITE_OK) << list.dbErrMsg;
    EXPECT_EQ(one("SELECT group_concat(id || '/' || lp, ' ') FROM pozycjafakt"), "1/1 2/2 3/3");

    pozfaklist back(db.get());
    ASSERT_EQ(back.fetch(7), SQLITE_OK);
    EXPECT_EQ(names(back), "1:Młotek 2:Łopata 'duża' 3:Zwolniona ");
    const pozfakdata* d = back.itemat(2);
    EXPECT_EQ(d->lp, "2");
    EXPECT_EQ(d->ilosc, "1");
    EXPECT_EQ(d->netto, "0.99");
    EXPECT_EQ(d->rabat, "5");
    EXPECT_EQ(d->jm, "szt.");
    EXPECT_EQ(d->vatid, 4);
    EXPECT_EQ(d->vatnazwa, "22%");
    EXPECT_EQ(d->cnetto, "0.94");
    EXPECT_EQ(d->wnetto, "0.94");
    EXPECT_EQ(d->wvat, "0.21");
    EXPECT_EQ(d->wbrutto, "1.15");
    EXPECT_EQ(back.itemat(3)->vatnazwa, "zwolnione");
    EXPECT_EQ(back.calcSumPayment(), "62.75"); // 36.60 + 1.15 + 25.00

    // Saving again replaces the lines; keys are counted afresh after the delete.
    back.remove(1);
    back.setlp();
    ASSERT_EQ(back.commit(7), SQLITE_OK) << back.dbErrMsg;
    EXPECT_EQ(one("SELECT group_concat(id || '/' || lp || '/' || nazwa, ' ') FROM pozycjafakt"),
              "1/1/Łopata 'duża' 2/2/Zwolniona");
    // Another invoice's lines are not touched.
    pozfaklist other(db.get());
    other.addlast(line("x", "1"));
    other.setlp();
    ASSERT_EQ(other.commit(8), SQLITE_OK);
    ASSERT_EQ(back.commit(7), SQLITE_OK);
    EXPECT_EQ(one("SELECT COUNT(*) FROM pozycjafakt WHERE fakturaid = 8"), "1");
}

TEST_F(Lines, FetchOfALineWithAnUnknownRateLeavesItsValuesEmpty) {
    list.addlast(line("a", "2", "5.00", 42));
    list.setlp();
    ASSERT_EQ(list.commit(1), SQLITE_OK);
    pozfaklist back(db.get());
    back.fetch(1);
    ASSERT_NE(back.itemat(1), nullptr);
    EXPECT_EQ(back.itemat(1)->wbrutto, "");
    EXPECT_EQ(back.itemat(1)->cnetto, "");
    EXPECT_EQ(back.itemat(1)->vatnazwa, "");
    EXPECT_EQ(back.first->lp, 1);
}

// A statement that fails part way through a save leaves the stored lines as they were.
TEST_F(Lines, FailedInsertRollsTheWholeSaveBack) {
    list.addlast(line("a", "1"));
    list.addlast(line("b", "1"));
    list.setlp();
    ASSERT_EQ(list.commit(1), SQLITE_OK);
    ASSERT_EQ(db->exec("CREATE TRIGGER refuse BEFORE INSERT ON pozycjafakt "
                       "WHEN NEW.nazwa = 'zły' BEGIN SELECT RAISE(ABORT, 'odmowa'); END"),
              SQLITE_OK);
    pozfaklist changed(db.get());
    changed.addlast(line("c", "1"));
    changed.addlast(line("zły", "1"));
    changed.setlp();
    EXPECT_NE(changed.commit(1), SQLITE_OK);
    EXPECT_NE(changed.dbErrMsg.find("odmowa"), std::string::npos) << changed.dbErrMsg;
    EXPECT_EQ(one("SELECT group_concat(nazwa) FROM pozycjafakt WHERE fakturaid = 1"), "a,b");
}

class Stock : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_EQ(db->exec("INSERT INTO towar (id, nazwa, usluga, magazyn, magzmiana) VALUES "
                           "(1, 'Młotek', 0, '10.00', '2006-01-01');"
                           "INSERT INTO towar (id, nazwa, usluga, magazyn, magzmiana) VALUES "
                           "(2, 'Montaż', 1, '0', '2006-01-01');"
                           "INSERT INTO towar (id, nazwa, usluga, magazyn, magzmiana) VALUES "
                           "(3, 'Klucz ''francuski''', 0, '4', '2006-01-01');"),
                  SQLITE_OK);
    }
    std::string stock(int id) {
        return one("SELECT magazyn || ' ' || magzmiana FROM towar WHERE id = " +
                   std::to_string(id));
    }
};

TEST_F(Stock, SavingMovesTheDifferenceForGoodsOnly) {
    kwitotest::ZoneOffUtc zone;
    const std::string today = kwitotest::localToday();
    pozfaklist lines(db.get());
    lines.addlast(line("Młotek", "2.00"));
    lines.addlast(line("Montaż", "1"));
    lines.addlast(line("Klucz 'francuski'", "1"));
    lines.addlast(line("Spoza katalogu", "3"));
    lines.setlp();

    // A new invoice: nothing stored before.
    ASSERT_EQ(lines.updateStorage(-1), SQLITE_OK) << lines.dbErrMsg;
    fakturadat f(db.get());
    ASSERT_EQ(f.commit(), SQLITE_OK);
    ASSERT_EQ(lines.commit(f.id), SQLITE_OK);
    EXPECT_EQ(stock(1), "8 " + today);
    EXPECT_EQ(stock(2), "0 2006-01-01");
    EXPECT_EQ(stock(3), "3 " + today);

    // Saved again with 5 instead of 2: the old 2 go back, 5 go out.
    lines.itemat(1)->ilosc = "5";
    ASSERT_EQ(lines.updateStorage(f.id), SQLITE_OK) << lines.dbErrMsg;
    ASSERT_EQ(lines.commit(f.id), SQLITE_OK);
    EXPECT_EQ(stock(1), "5 " + today);
    EXPECT_EQ(stock(3), "3 " + today);

    // Saved once more unchanged: no change.
    ASSERT_EQ(lines.updateStorage(f.id), SQLITE_OK);
    EXPECT_EQ(stock(1), "5 " + today);
    EXPECT_EQ(one("SELECT COUNT(*) FROM towar"), "3");
}

TEST_F(Stock, AFailedUpdateLeavesEveryStockAsItWas) {
    ASSERT_EQ(db->exec("CREATE TRIGGER refuse BEFORE UPDATE ON towar WHEN OLD.id = 3 "
                       "BEGIN SELECT RAISE(ABORT, 'odmowa'); END"),
              SQLITE_OK);
    pozfaklist lines(db.get());
    lines.addlast(line("Młotek", "2"));
    lines.addlast(line("Klucz 'francuski'", "1"));
    lines.setlp();
    EXPECT_NE(lines.updateStorage(-1), SQLITE_OK);
    EXPECT_NE(lines.dbErrMsg.find("odmowa"), std::string::npos);
    EXPECT_EQ(stock(1), "10.00 2006-01-01");
}

// Quantities in fractions (kg, m) must not leave binary noise behind: stock that comes back
// to zero is 0, not 5.55111512312578e-17.
TEST_F(Stock, FractionalQuantitiesCancelToPlainNumbers) {
    const struct {
        const char* stock;
        const char* first;  // quantity of the first save
        const char* second; // the same line corrected and saved again
        const char* afterFirst;
        const char* afterSecond;
    } cases[] = {
        {"0.30", "0.10", "0.30", "0.2", "0"},
        {"0.80", "0.10", "0.80", "0.7", "0"},
        {"3.30", "1.10", "3.30", "2.2", "0"},
        {"1.00", "0.35", "1.45", "0.65", "-0.45"},
    };
    int id = 10;
    for (const auto& c : cases) {
        const std::string name = "Kabel " + std::to_string(id);
        ASSERT_EQ(db->run("INSERT INTO towar (id, nazwa, usluga, magazyn) VALUES (?1, ?2, 0, ?3)",
                          {id, name, c.stock}),
                  SQLITE_OK);
        pozfaklist lines(db.get());
        lines.addlast(line(name, c.first));
        lines.setlp();
        ASSERT_EQ(lines.updateStorage(-1), SQLITE_OK) << lines.dbErrMsg;
        ASSERT_EQ(lines.commit(id), SQLITE_OK);
        EXPECT_EQ(one("SELECT magazyn FROM towar WHERE id = " + std::to_string(id)), c.afterFirst)
            << c.stock << " - " << c.first;
        lines.itemat(1)->ilosc = c.second;
        ASSERT_EQ(lines.updateStorage(id), SQLITE_OK) << lines.dbErrMsg;
        EXPECT_EQ(one("SELECT magazyn FROM towar WHERE id = " + std::to_string(id)), c.afterSecond)
            << c.stock << " - " << c.first << " corrected to " << c.second;
        ++id;
    }
}

// The invoice save nests its own transaction around both steps.
TEST_F(Stock, AnOuterTransactionUndoesStockAndLinesTogether) {
    pozfaklist lines(db.get());
    lines.addlast(line("Młotek", "2"));
    lines.setlp();
    {
        Transaction save(*db);
        ASSERT_EQ(lines.updateStorage(-1), SQLITE_OK);
        ASSERT_EQ(lines.commit(1), SQLITE_OK);
        EXPECT_EQ(stock(1), "8 " + kwitotest::localToday());
        // No commit: the save failed later on.
    }
    EXPECT_EQ(stock(1), "10.00 2006-01-01");
    EXPECT_EQ(one("SELECT COUNT(*) FROM pozycjafakt"), "0");
}

// Values that would change the statement if they were spliced into its text. Each goes
// through every argument of the line arithmetic and the stock update; no table may change.
const char* const hostileValues[] = {
    "1); DELETE FROM towar; SELECT (1",
    "'; DROP TABLE faktura; --",
    "1 OR 1=1",
    "0); UPDATE towar SET magazyn = 999; SELECT (0",
    "1, 2); DROP TABLE towar; --",
    "1' || (SELECT COUNT(*) FROM towar) || '",
    "DECROUND(1)); DELETE FROM pozycjafakt; --",
    "2.00; ATTACH DATABASE '/tmp/x.db' AS x",
    "?1",
    "\xC5\x81\x00\x01",
};

TEST_F(Stock, HostileValuesChangeNoTable) {
    ASSERT_EQ(db->exec("INSERT INTO faktura (id, nazwa) VALUES (1, 'F/1');"
                       "INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, nazwa, vatid, netto, "
                       "rabat) VALUES (1, 1, 1, '2', 'Młotek', 4, '10.00', '0')"),
              SQLITE_OK);
    const std::string before = kwitotest::dumpDatabase(*db);
    for (const char* v : hostileValues) {
        SCOPED_TRACE(v);
        pozfaklist lines(db.get());
        for (int arg = 0; arg < 3; ++arg) {
            int ncol = -1;
            Table t = lines.calcBrutto(arg == 0 ? v : "10.00", arg == 1 ? v : "5",
                                       arg == 2 ? v : "1", 4, &ncol);
            if (arg < 2) {
                // Not a number: no unit price, as for any other text that is not one.
                ASSERT_GT(ncol, 0);
                EXPECT_EQ(t.cell(ncol), "");
                EXPECT_EQ(t.cell(ncol + 5), "0.00");
            }
        }
        // As a quantity the text moves no stock: the update is refused as a whole.
        lines.addlast(line("Młotek", "1"));
        lines.addlast(line("Młotek", v));
        lines.setlp();
        EXPECT_NE(lines.updateStorage(1), SQLITE_OK);
        EXPECT_FALSE(lines.dbErrMsg.empty());
        // As a name it is only a name that no goods carry.
        pozfaklist named(db.get());
        named.addlast(line(v, "1"));
        named.itemat(1)->wbrutto = v;
        named.setlp();
        EXPECT_EQ(named.updateStorage(1), SQLITE_OK) << named.dbErrMsg;
        named.calcSumPayment(); // the engine's own reading of the text, as before
        EXPECT_EQ(kwitotest::dumpDatabase(*db), before);
    }
    // The same statements still work for plain values.
    pozfaklist lines(db.get());
    lines.addlast(line("Młotek", "3"));
    lines.setlp();
    ASSERT_EQ(lines.updateStorage(1), SQLITE_OK) << lines.dbErrMsg;
    EXPECT_EQ(stock(1), "9 " + kwitotest::localToday());
}

// The arithmetic reads every operand as the number it is, with or without a sign, spaces after
// it or an exponent, and empty text as zero, as the text glued to "0" did.
TEST_F(Lines, OperandsReadAsTheirNumbers) {
    const struct {
        const char* netto;
        const char* rabat;
        const char* ilosc;
        const char* cnetto;
        const char* wbrutto;
    } cases[] = {
        {"10.00", "0", "3", "10.00", "36.60"},   {"", "", "1", "0.00", "0.00"},
        {"10", "", "1", "10.00", "12.20"},       {"0.99", "5", "1", "0.94", "1.15"},
        {"1e1", "0", "1", "10.00", "12.20"},     {"10.00 ", "50 ", "2", "5.00", "12.20"},
        {"010.50", "00", "1", "10.50", "12.81"},
    };
    pozfaklist lines(db.get());
    for (const auto& c : cases) {
        int ncol = 0;
        Table t = lines.calcBrutto(c.netto, c.rabat, c.ilosc, 4, &ncol);
        ASSERT_GT(ncol, 0) << c.netto;
        EXPECT_EQ(t.cell(ncol), c.cnetto) << c.netto << " " << c.rabat;
        EXPECT_EQ(t.cell(ncol + 5), c.wbrutto) << c.netto << " " << c.rabat;
    }
}

} // namespace
