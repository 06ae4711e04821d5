// Correction invoices: the chain of corrections of one invoice, the differences, the refusals,
// the one-transaction store with the stock, the numbering of the series and a stored
// correction gathered back.

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "data/corrections.h"
#include "data/fakturastore.h"
#include "data/ksef.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "db_fixture.h"
#include "fixed_clock.h"
#include "invoice/correction.h"
#include "invoice/vatsummary.h"
#include "invoice_builder.h"

namespace {

using namespace invoice;
using kwitotest::DbTest;
using kwitotest::FixedClock;

constexpr int k22 = 4, kZw = 5, k23 = 6, k8 = 7;

struct LineCase {
    std::string nazwa, ilosc, netto, rabat;
    int vatid;
};

class Corrections : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Today's 23 % and 8 % come with a new file.
        ASSERT_EQ(one("SELECT nazwa FROM stawka_vat WHERE id = 6"), "23%");
        ASSERT_EQ(one("SELECT nazwa FROM stawka_vat WHERE id = 7"), "8%");
        ASSERT_EQ(db->exec("UPDATE konfiguracja SET nazwa = 'Żółw', miejscowosc = 'Łódź',"
                           " f_wystawil = 'Józef Żak';"
                           // Goods with stock, and a service.
                           "INSERT INTO towar (id, nazwa, symbol, jm, usluga, vatid, netto,"
                           " magazyn, magzmiana) VALUES (1, 'Lodówka', 'LOD', 'szt.', 0, 6,"
                           " '1626.01', '10', '2027-01-01'), (2, 'Montaż', 'MON', 'usł.', 1, 6,"
                           " '100.00', '0', '2027-01-01'), (3, 'Kabel', 'KAB', 'szt.', 0, 6,"
                           " '10.00', '50', '2027-01-01')"),
                  SQLITE_OK);
    }

    // An invoice stored as the invoice tab stores one (stock included).
    int invoice(const std::string& number, const std::string& date,
                const std::vector<LineCase>& lines) {
        fakturadat f(db.get());
        f.nazwa = number;
        f.data_wystawienia = date;
        f.data_sprzedazy = date;
        f.miejsce_wystawienia = "Łódź";
        f.sposob_zaplaty = "przelewem";
        f.termin_zaplaty = date;
        f.onazwa = "CDE sp. j.";
        f.oadres = "ul. Sadowa 1 lok. 3";
        f.okod = "00-002";
        f.omiejscowosc = "Kraków";
        f.onip = "1111111111";
        std::vector<kwitotest::LineSpec> specs;
        for (const LineCase& s : lines) {
            specs.push_back({s.nazwa, "", s.ilosc, "szt.", s.netto, s.rabat, s.vatid});
        }
        return kwitotest::storeTestInvoice(*db, f, specs);
    }

    std::string stock(const std::string& name) {
        return db->firstCell("SELECT magazyn FROM towar WHERE nazwa = ?1", {name});
    }
    std::string stockDate(const std::string& name) {
        return db->firstCell("SELECT magzmiana FROM towar WHERE nazwa = ?1", {name});
    }
    int count(const char* table) {
        return std::stoi(one(std::string("SELECT COUNT(*) FROM ") + table));
    }

    std::vector<std::string> texts(const std::vector<CorrectionFinding>& findings) {
        std::vector<std::string> out;
        for (const CorrectionFinding& f : findings) {
            out.push_back(f.text);
        }
        return out;
    }

    FixedClock clock{2027, 3, 15};
};

bool contains(const std::vector<std::string>& all, const std::string& one) {
    for (const std::string& s : all) {
        if (s == one) {
            return true;
        }
    }
    return false;
}

// Two corrections of one invoice: the second starts from what the first left, the stock moves
// by each one's quantity differences once, and the differences are after minus before.
TEST_F(Corrections, TheNextCorrectionStartsFromThePreviousOneAndStockMovesByTheDifferences) {
    const int id = invoice(
        "FV 1/03/2027", "2027-03-01",
        {{"Lodówka", "5.00", "1626.01", "0.00", k23}, {"Montaż", "1.00", "100.00", "0.00", k23}});
    ASSERT_EQ(stock("Lodówka"), "5");

    std::string error;
    Correction first = startCorrection(*db, id, "2027-03-15", &error);
    ASSERT_EQ(first.invoice.id, id) << error;
    EXPECT_EQ(first.numer, "KOR/1/03/2027");
    EXPECT_EQ(first.invoice.numer, "FV 1/03/2027");
    EXPECT_EQ(first.miejsce_wystawienia, "Łódź");
    EXPECT_EQ(first.wystawil, "Józef Żak");
    ASSERT_EQ(first.before.size(), 2u);
    ASSERT_EQ(first.after.size(), 2u);
    first.przyczyna = "zwrot dwóch lodówek";
    first.after[0].line.ilosc = "3.00";
    computeCorrection(*db, first);
    ASSERT_EQ(first.diff.lines.size(), 1u);
    EXPECT_EQ(first.diff.lines[0].ilosc, "-2.00");
    EXPECT_EQ(first.diff.lines[0].wnetto, "-3252.02");
    EXPECT_EQ(first.diff.lines[0].wvat, "-747.96");
    EXPECT_EQ(first.diff.lines[0].wbrutto, "-3999.98");
    EXPECT_EQ(first.diff.brutto, "-3999.98");
    ASSERT_EQ(storeCorrection(*db, first, &error), SQLITE_OK) << error;
    EXPECT_GE(first.id, 1);
    EXPECT_EQ(stock("Lodówka"), "7");
    EXPECT_EQ(stockDate("Lodówka"), "2027-03-15");

    // The second sees 3 fridges and cuts the mounting's price; no stock moves.
    db->run("UPDATE towar SET magzmiana = '2027-03-10' WHERE nazwa = 'Lodówka'");
    Correction second = startCorrection(*db, id, "2027-03-20", &error);
    EXPECT_EQ(second.numer, "KOR/2/03/2027");
    ASSERT_EQ(second.before.size(), 2u);
    EXPECT_EQ(second.before[0].ilosc, "3.00");
    EXPECT_EQ(second.before[0].wbrutto, "5999.98");
    second.przyczyna = "obniżka ceny montażu";
    second.typ = CorrectionType::CorrectionPeriod;
    second.after[1].line.netto = "80.00";
    ASSERT_EQ(storeCorrection(*db, second, &error), SQLITE_OK) << error;
    EXPECT_EQ(second.diff.brutto, "-24.60");
    EXPECT_EQ(stock("Lodówka"), "7");
    EXPECT_EQ(stockDate("Lodówka"), "2027-03-10") << "an unchanged quantity is no stock change";

    // After both: the invoice's gross plus the two differences.
    EXPECT_EQ(db->firstCell("SELECT (" + grossAfterCorrectionsSql("?1") + ")", {id}), "6098.38");
    const std::vector<CorrectionSummary> all = correctionsOf(*db, id);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].numer, "KOR/1/03/2027");
    EXPECT_EQ(all[1].brutto, "-24.60");

    // A third starts from the second's lines, and a return of more than was sold is refused.
    Correction third = startCorrection(*db, id, "2027-03-21", &error);
    EXPECT_EQ(third.before[1].netto, "80.00");
    third.przyczyna = "zwrot";
    third.after[0].line.ilosc = "-1";
    EXPECT_TRUE(contains(texts(checkCorrection(*db, third)), kCorrectionNegativeText));
}

// Lines added and taken off, a rate changed: the differences per line and per rate, and a
// return through a line taken off gives the stock back.
TEST_F(Corrections, AddedRemovedAndRateChangedLinesGiveTheirDifferencesPerRate) {
    const int id = invoice(
        "FV 2/03/2027", "2027-03-02",
        {{"Lodówka", "1.00", "1000.00", "0.00", k23}, {"Kabel", "4.00", "10.00", "0.00", k8}});
    ASSERT_EQ(stock("Kabel"), "46");
    Correction c = startCorrection(*db, id, "2027-03-15");
    c.przyczyna = "błędna stawka, kabel zwrócony, dopisany montaż";
    c.after[0].line.vatid = k8; // 23 % -> 8 %
    c.after[1].removed = true;  // taken off: its quantity after is 0 whatever it was
    CorrectionLine added;
    added.line.nazwa = "Montaż";
    added.line.ilosc = "1.00";
    added.line.jm = "usł.";
    added.line.netto = "50.00";
    added.line.rabat = "0.00";
    added.line.vatid = k23;
    c.after.push_back(added);
    computeCorrection(*db, c);

    ASSERT_EQ(c.diff.lines.size(), 3u);
    EXPECT_EQ(c.diff.lines[0].wnetto, "0.00");
    EXPECT_EQ(c.diff.lines[0].wvat, "-150.00");
    EXPECT_EQ(c.diff.lines[1].ilosc, "-4.00");
    EXPECT_EQ(c.diff.lines[1].wbrutto, "-43.20");
    EXPECT_EQ(c.diff.lines[2].before, 0);
    EXPECT_EQ(c.diff.lines[2].wbrutto, "61.50");
    // 8 %: +1000 net +80 VAT for the fridge, -40 net -3.20 VAT for the cable;
    // 23 %: -1000 net -230 VAT for the fridge, +50 net +11.50 VAT for the mounting.
    ASSERT_EQ(c.diff.rates.size(), 2u);
    EXPECT_EQ(c.diff.rates[0].vatnazwa, "8%");
    EXPECT_EQ(c.diff.rates[0].netto, "960.00");
    EXPECT_EQ(c.diff.rates[0].vat, "76.80");
    EXPECT_EQ(c.diff.rates[1].vatnazwa, "23%");
    EXPECT_EQ(c.diff.rates[1].netto, "-950.00");
    EXPECT_EQ(c.diff.rates[1].vat, "-218.50");
    EXPECT_EQ(c.diff.netto, "10.00");
    EXPECT_EQ(c.diff.vat, "-141.70");
    EXPECT_EQ(c.diff.brutto, "-131.70");
    ASSERT_EQ(storeCorrection(*db, c), SQLITE_OK);
    EXPECT_EQ(stock("Kabel"), "50");
    EXPECT_EQ(stock("Lodówka"), "9");
}

// A line after is computed as the same line stored on an invoice: discount, a price that
// rounds to nothing, an exempt rate, a rate that does not exist.
TEST_F(Corrections, ALineAfterHasTheValuesOfTheSameLineOnAnInvoice) {
    const std::vector<LineCase> lines = {{"Kabel", "3.00", "100.00", "10.00", k22},
                                         {"Lodówka", "7.00", "0.004", "0.00", k23},
                                         {"Montaż", "2.50", "33.33", "0.00", kZw},
                                         {"Usługa", "1.00", "10.00", "0.00", 99}};
    const int id = invoice("FV 3/03/2027", "2027-03-03", lines);
    pozfaklist stored(db.get());
    stored.fetch(id);
    Correction c;
    c.invoice.id = id;
    for (const LineCase& s : lines) {
        CorrectionLine l;
        l.line.nazwa = s.nazwa;
        l.line.ilosc = s.ilosc;
        l.line.netto = s.netto;
        l.line.rabat = s.rabat;
        l.line.vatid = s.vatid;
        c.after.push_back(l);
    }
    computeCorrection(*db, c);
    int n = 1;
    for (const CorrectionLine& l : c.after) {
        const pozfakdata& s = *stored.itemat(n++);
        SCOPED_TRACE(s.nazwa);
        EXPECT_EQ(l.line.cnetto, s.cnetto);
        EXPECT_EQ(l.line.wnetto, s.wnetto);
        EXPECT_EQ(l.line.wvat, s.wvat);
        EXPECT_EQ(l.line.wbrutto, s.wbrutto);
        EXPECT_EQ(l.line.vatnazwa, s.vatnazwa);
    }
}

// Each refusal, and that a refused store writes nothing and moves no stock.
TEST_F(Corrections, RefusedCorrectionsAreNotStoredAndMoveNoStock) {
    const int id =
        invoice("FV 4/03/2027", "2027-03-04", {{"Lodówka", "2.00", "100.00", "0.00", k23}});
    struct Case {
        const char* name;
        void (*spoil)(Correction&);
        const char* text;
    };
    const Case cases[] = {
        {"not stored", [](Correction& c) { c.invoice.id = 0; }, kCorrectionNotStoredText},
        {"gone", [](Correction& c) { c.invoice.id = 777; }, kCorrectionNotStoredText},
        {"nothing changes", [](Correction& c) { c.after[0].line.ilosc = "2"; },
         kCorrectionNothingText},
        {"empty reason", [](Correction& c) { c.przyczyna = " \t "; }, kCorrectionReasonText},
        {"below zero", [](Correction& c) { c.after[0].line.ilosc = "-0.01"; },
         kCorrectionNegativeText},
        {"no number", [](Correction& c) { c.numer = ""; }, "Nie wpisano numeru korekty!"},
        {"number of the invoice", [](Correction& c) { c.numer = "FV 4/03/2027"; },
         "Numer korekty nie jest unikalny!"},
        {"buyer's NIP",
         [](Correction& c) {
             c.buyerCorrected = true;
             c.buyerAfter.nip = "526-000-12-46";
         },
         kCorrectionNipText},
        {"before the invoice", [](Correction& c) { c.data_wystawienia = "2027-03-03"; },
         "Data wystawienia korekty jest wcześniejsza niż data faktury korygowanej!"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Correction c = startCorrection(*db, id, "2027-03-15");
        c.przyczyna = "zwrot";
        c.after[0].line.ilosc = "1.00";
        k.spoil(c);
        computeCorrection(*db, c);
        const std::vector<std::string> found = texts(checkCorrection(*db, c));
        EXPECT_TRUE(contains(found, k.text)) << (found.empty() ? "none" : found[0]);
        std::string error;
        EXPECT_NE(storeCorrection(*db, c, &error), SQLITE_OK);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(c.id, -1);
        EXPECT_EQ(count("korekta"), 0);
        EXPECT_EQ(count("pozycjakor"), 0);
        EXPECT_EQ(count("nabywcakor"), 0);
        EXPECT_EQ(stock("Lodówka"), "8");
    }
    // The same correction unspoilt passes every check.
    Correction good = startCorrection(*db, id, "2027-03-15");
    good.przyczyna = "zwrot";
    good.after[0].line.ilosc = "1.00";
    computeCorrection(*db, good);
    EXPECT_TRUE(checkCorrection(*db, good).empty());

    // An invoice never stored cannot be corrected at all.
    std::string error;
    const Correction none = startCorrection(*db, 555, "2027-03-15", &error);
    EXPECT_EQ(none.invoice.id, 0);
    EXPECT_EQ(error, kCorrectionNotStoredText);
}

// The store is one transaction: a stock change the engine refuses leaves no correction, and
// a correction written but not committed moves no stock.
TEST_F(Corrections, AStoreTheEngineRefusesLeavesNothing) {
    const int id =
        invoice("FV 5/03/2027", "2027-03-05", {{"Lodówka", "2.00", "100.00", "0.00", k23}});
    db->exec("CREATE TRIGGER nostock BEFORE UPDATE OF magazyn ON towar "
             "BEGIN SELECT RAISE(ABORT, 'magazyn zablokowany'); END");
    Correction c = startCorrection(*db, id, "2027-03-15");
    c.przyczyna = "zwrot";
    c.after[0].line.ilosc = "0.00";
    std::string error;
    EXPECT_NE(storeCorrection(*db, c, &error), SQLITE_OK);
    EXPECT_NE(error.find("magazyn zablokowany"), std::string::npos) << error;
    EXPECT_EQ(c.id, -1);
    EXPECT_EQ(count("korekta"), 0);
    EXPECT_EQ(count("pozycjakor"), 0);
    EXPECT_EQ(count("nabywcakor"), 0);
    db->exec("DROP TRIGGER nostock");
    // The same correction stores once the stock can be written, and moves it once.
    ASSERT_EQ(storeCorrection(*db, c, &error), SQLITE_OK) << error;
    EXPECT_EQ(stock("Lodówka"), "10");
    EXPECT_NE(storeCorrection(*db, c, &error), SQLITE_OK) << "a stored correction stays as it is";
    EXPECT_EQ(stock("Lodówka"), "10");
    EXPECT_EQ(count("korekta"), 1);
}

// Two corrections started from the same state: the one stored second would correct lines that
// are no longer the invoice's, and is refused.
TEST_F(Corrections, ACorrectionStartedBeforeAnotherWasStoredIsRefused) {
    const int id = invoice("FV 6/03/2027", "2027-03-06", {{"Kabel", "5.00", "10.00", "0.00", k23}});
    Correction a = startCorrection(*db, id, "2027-03-15");
    Correction b = startCorrection(*db, id, "2027-03-15");
    a.przyczyna = b.przyczyna = "zwrot";
    a.after[0].line.ilosc = "4.00";
    b.after[0].line.ilosc = "3.00";
    b.numer = "KOR/2/03/2027";
    ASSERT_EQ(storeCorrection(*db, a), SQLITE_OK);
    std::string error;
    EXPECT_NE(storeCorrection(*db, b, &error), SQLITE_OK);
    EXPECT_EQ(error,
              "Faktura została w międzyczasie skorygowana.\nProszę wystawić korektę od nowa.");
    EXPECT_EQ(stock("Kabel"), "46");
}

// The buyer's data alone: stored with the buyer before, and the next correction starts from the
// corrected buyer.
TEST_F(Corrections, ACorrectedBuyerIsTheNextCorrectionsBuyerBefore) {
    const int id = invoice("FV 7/03/2027", "2027-03-07", {{"Kabel", "1.00", "10.00", "0.00", k23}});
    Correction c = startCorrection(*db, id, "2027-03-15");
    c.przyczyna = "błędna nazwa nabywcy";
    c.buyerCorrected = true;
    computeCorrection(*db, c);
    EXPECT_TRUE(contains(texts(checkCorrection(*db, c)), kCorrectionNothingText))
        << "the same buyer typed again changes nothing";
    c.buyerAfter.nazwa = "CeDeE s.c.";
    ASSERT_EQ(storeCorrection(*db, c), SQLITE_OK);
    EXPECT_EQ(c.diff.brutto, "0.00");
    const Correction next = startCorrection(*db, id, "2027-03-16");
    EXPECT_EQ(next.buyerBefore.nazwa, "CeDeE s.c.");
    EXPECT_EQ(next.buyerBefore.adres, "ul. Sadowa 1 lok. 3");

    const CorrectionDocument doc = gatherCorrection(*db, c.id);
    ASSERT_EQ(doc.error, "");
    EXPECT_TRUE(doc.correction.buyerCorrected);
    EXPECT_EQ(doc.correction.buyerBefore.nazwa, "CDE sp. j.");
    EXPECT_EQ(doc.correction.buyerAfter.nazwa, "CeDeE s.c.");
}

// A stored correction gathered back is what was stored, with the corrected invoice as it was
// named then, and its own KSeF data.
TEST_F(Corrections, AStoredCorrectionIsGatheredAsItWasStored) {
    const int id = invoice(
        "FV 8/03/2027", "2027-03-08",
        {{"Lodówka", "2.00", "1626.01", "0.00", k23}, {"Montaż", "1.00", "100.00", "0.00", k23}});
    ksefKeepFile(*db, id, "<Faktura/>");
    ksefSetNumber(*db, id, "1111111111-20270308-0123456789AB-CD");
    // The fridge's line is marked as goods of annex 15.
    ASSERT_EQ(db->run("INSERT INTO pozycjafakt_zalacznik15 (pozycjaid) SELECT id FROM pozycjafakt"
                      " WHERE fakturaid = ?1 AND nazwa = 'Lodówka'",
                      {id}),
              SQLITE_OK);
    Correction c = startCorrection(*db, id, "2027-03-15");
    ASSERT_TRUE(c.before[0].zal15);
    EXPECT_EQ(c.invoice.ksefNumer, "1111111111-20270308-0123456789AB-CD");
    correctToZero(c);
    c.przyczyna = "faktura wystawiona omyłkowo";
    c.typ = CorrectionType::Other;
    ASSERT_EQ(storeCorrection(*db, c), SQLITE_OK);
    EXPECT_EQ(c.diff.brutto, "-4122.98");
    EXPECT_EQ(db->firstCell("SELECT (" + grossAfterCorrectionsSql("?1") + ")", {id}), "0.00");

    db->run("UPDATE faktura SET nazwa = 'FV renamed' WHERE id = ?1", {id});
    ASSERT_EQ(ksefCorrectionKeepFile(*db, c.id, "<Faktura>kor</Faktura>"), SQLITE_OK);
    ASSERT_EQ(ksefCorrectionSetNumber(*db, c.id, "7781402569-20270315-0123456789AB-CD"), SQLITE_OK);
    EXPECT_EQ(ksefCorrectionSetNumber(*db, 999, "7781402569-20270315-0123456789AB-CD"),
              SQLITE_NOTFOUND);

    const CorrectionDocument doc = gatherCorrection(*db, c.id);
    ASSERT_EQ(doc.error, "");
    const Correction& g = doc.correction;
    EXPECT_EQ(g.numer, "KOR/1/03/2027");
    EXPECT_EQ(g.przyczyna, "faktura wystawiona omyłkowo");
    EXPECT_EQ(g.typ, CorrectionType::Other);
    EXPECT_EQ(g.invoice.numer, "FV 8/03/2027");
    EXPECT_EQ(g.invoice.ksefNumer, "1111111111-20270308-0123456789AB-CD");
    ASSERT_EQ(g.before.size(), 2u);
    ASSERT_EQ(g.after.size(), 2u);
    EXPECT_TRUE(g.after[0].removed);
    EXPECT_TRUE(g.before[0].zal15);
    EXPECT_TRUE(g.after[0].line.zal15);
    EXPECT_FALSE(g.after[1].line.zal15);
    EXPECT_EQ(g.after[0].line.wbrutto, "0.00");
    EXPECT_EQ(g.before[0].wbrutto, "3999.98");
    EXPECT_EQ(g.diff.brutto, "-4122.98");
    EXPECT_EQ(doc.amountInWords, "cztery tys. sto dwadzieścia dwa zł dziewięćdziesiąt osiem gr");
    EXPECT_EQ(doc.invoice.seller.nazwa, "Żółw");
    EXPECT_EQ(doc.ksef.numer, "7781402569-20270315-0123456789AB-CD");
    EXPECT_EQ(doc.ksef.link.rfind("https://qr.ksef.mf.gov.pl/invoice/7781402569/15-03-2027/", 0),
              0u)
        << doc.ksef.link;
    EXPECT_NE(gatherCorrection(*db, 4242).error, "");
}

// An invoice that has corrections cannot be deleted: they would name an invoice that is gone.
TEST_F(Corrections, ACorrectedInvoiceCannotBeDeleted) {
    const int id = invoice("FV 9/03/2027", "2027-03-09", {{"Kabel", "1.00", "10.00", "0.00", k23}});
    Correction c = startCorrection(*db, id, "2027-03-15");
    c.przyczyna = "zwrot";
    c.after[0].line.ilosc = "0";
    ASSERT_EQ(storeCorrection(*db, c), SQLITE_OK);
    fakturadat f(db.get());
    f.id = id;
    f.fetch();
    EXPECT_NE(f.del(), SQLITE_OK);
    EXPECT_EQ(one("SELECT COUNT(*) FROM faktura"), "1");
    EXPECT_EQ(one("SELECT COUNT(*) FROM pozycjafakt"), "1");
}

// A corrected invoice keeps what its corrections were made from: a store changing its lines or
// header is refused whole, one changing only the payment and the notes is stored.
TEST_F(Corrections, ACorrectedInvoiceStoresOnlyItsPaymentAndNotes) {
    const int id =
        invoice("FV 12/03/2027", "2027-03-12", {{"Kabel", "2.00", "10.00", "0.00", k23}});
    Correction c = startCorrection(*db, id, "2027-03-15");
    c.przyczyna = "zwrot";
    c.after[0].line.ilosc = "1.00";
    ASSERT_EQ(storeCorrection(*db, c), SQLITE_OK);
    ASSERT_EQ(stock("Kabel"), "49");

    struct Case {
        const char* name;
        void (*change)(fakturadat&, pozfaklist&);
        bool stored;
    };
    const Case cases[] = {
        {"quantity", [](fakturadat&, pozfaklist& l) { l.itemat(1)->ilosc = "3.00"; }, false},
        {"line added",
         [](fakturadat&, pozfaklist& l) {
             auto* d = new pozfakdata(*l.itemat(1));
             d->nazwa = "Lodówka";
             l.addlast(d);
             l.setlp();
         },
         false},
        {"buyer", [](fakturadat& f, pozfaklist&) { f.onazwa = "Inny"; }, false},
        {"payment and notes",
         [](fakturadat& f, pozfaklist&) {
             f.zapl_kwota = "12.30";
             f.zapl_dnia = "2027-03-20";
             f.uwagi = "zapłacono po korekcie";
         },
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fakturadat f(db.get());
        f.id = id;
        ASSERT_EQ(f.fetch(), SQLITE_OK);
        pozfaklist lines(db.get());
        lines.fetch(id);
        k.change(f, lines);
        std::string error;
        const int rc = storeInvoice(f, lines, &error);
        if (k.stored) {
            EXPECT_EQ(rc, SQLITE_OK) << error;
            EXPECT_EQ(db->firstCell("SELECT zapl_kwota FROM faktura WHERE id = ?1", {id}), "12.30");
        } else {
            EXPECT_EQ(rc, SQLITE_CONSTRAINT);
            EXPECT_EQ(error, kCorrectedChangeText);
            EXPECT_EQ(db->firstCell("SELECT ilosc FROM pozycjafakt WHERE fakturaid = ?1", {id}),
                      "2.00");
            EXPECT_EQ(one("SELECT COUNT(*) FROM pozycjafakt"), "1");
            EXPECT_EQ(db->firstCell("SELECT onazwa FROM faktura WHERE id = ?1", {id}),
                      "CDE sp. j.");
        }
        EXPECT_EQ(stock("Kabel"), "49");
    }
}

// Random invoices, each corrected a few times at random: the gross the receivables count is the
// gross of the invoice as its last correction leaves it, and the stock is what was there less
// what the invoices sell as finally corrected.
TEST_F(Corrections, RandomChainsAddUpToTheirLastStateInGrossAndStock) {
    std::mt19937 random(20270315);
    auto pick = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    auto amount = [&](int maxWhole) {
        return std::to_string(pick(0, maxWhole)) + "." + std::to_string(pick(10, 99));
    };
    const std::vector<std::string> names = {"Lodówka", "Kabel", "Montaż"};
    const int rates[] = {k22, kZw, k23, k8};
    const double start[] = {10, 50, 0};
    std::vector<int> invoices;
    for (int n = 0; n < 12; ++n) {
        std::vector<LineCase> lines;
        for (int l = 0; l < pick(1, 3); ++l) {
            lines.push_back({names[static_cast<std::size_t>(l)], std::to_string(pick(1, 4)) + ".00",
                             amount(2000), std::to_string(pick(0, 30)), rates[pick(0, 3)]});
        }
        invoices.push_back(
            invoice("FV " + std::to_string(n + 1) + "/03/2027", "2027-03-01", lines));
    }
    int day = 2;
    for (const int id : invoices) {
        for (int k = 0; k < pick(1, 4); ++k) {
            Correction c = startCorrection(*db, id, "2027-03-" + std::to_string(10 + day++ % 18));
            c.przyczyna = "korekta";
            for (CorrectionLine& l : c.after) {
                switch (pick(0, 4)) {
                case 0:
                    l.line.ilosc = std::to_string(pick(0, 5)) + ".00";
                    break;
                case 1:
                    l.line.netto = amount(2000);
                    break;
                case 2:
                    l.line.rabat = std::to_string(pick(0, 50));
                    break;
                case 3:
                    l.line.vatid = rates[pick(0, 3)];
                    break;
                default:
                    l.removed = pick(0, 3) == 0;
                }
            }
            computeCorrection(*db, c);
            if (c.diff.lines.empty()) {
                c.after[0].line.ilosc = c.before[0].ilosc == "9.00" ? "8.00" : "9.00";
            }
            std::string error;
            ASSERT_EQ(storeCorrection(*db, c, &error), SQLITE_OK) << error;
        }
    }
    EXPECT_GT(count("korekta"), 24);
    double sold[3] = {0, 0, 0};
    for (const int id : invoices) {
        SCOPED_TRACE(id);
        const Correction last = startCorrection(*db, id, "2027-03-31");
        EXPECT_EQ(db->firstCell("SELECT (" + grossAfterCorrectionsSql("?1") + ")", {id}),
                  vatSummary(last.before, last.rates).totals[3]);
        for (const pozfakdata& l : last.before) {
            for (std::size_t g = 0; g < names.size(); ++g) {
                if (l.nazwa == names[g]) {
                    sold[g] += std::stod(l.ilosc);
                }
            }
        }
    }
    for (std::size_t g = 0; g < 2; ++g) {
        EXPECT_DOUBLE_EQ(std::stod(stock(names[g])), start[g] - sold[g]) << names[g];
    }
    EXPECT_EQ(stock("Montaż"), "0") << "a service moves no stock";
}

// The correction series: per month, or per year with the simplified numbering; counted over
// the corrections only, a number typed ahead counting too.
TEST_F(Corrections, TheSeriesCountsCorrectionsPerMonthOrPerYear) {
    const int id =
        invoice("FV 10/01/2027", "2027-01-10", {{"Kabel", "9.00", "10.00", "0.00", k23}});
    auto store = [&](const std::string& date, const std::string& number) {
        Correction c = startCorrection(*db, id, date);
        c.numer = number.empty() ? c.numer : number;
        c.przyczyna = "zwrot";
        c.after[0].line.ilosc = std::to_string(std::stoi(c.before[0].ilosc) - 1);
        std::string error;
        EXPECT_EQ(storeCorrection(*db, c, &error), SQLITE_OK) << error;
        return c.numer;
    };
    EXPECT_EQ(nextCorrectionNumber(*db, "2027-02-01"), "KOR/1/02/2027");
    EXPECT_EQ(store("2027-02-03", ""), "KOR/1/02/2027");
    EXPECT_EQ(store("2027-02-04", ""), "KOR/2/02/2027");
    EXPECT_EQ(store("2027-02-05", "KOR/9/02/2027"), "KOR/9/02/2027");
    EXPECT_EQ(nextCorrectionNumber(*db, "2027-02-28"), "KOR/10/02/2027");
    EXPECT_EQ(nextCorrectionNumber(*db, "2027-03-01"), "KOR/1/03/2027");
    // Invoices do not count in the series.
    invoice("7/02/2027", "2027-02-10", {{"Montaż", "1.00", "1.00", "0.00", k23}});
    EXPECT_EQ(nextCorrectionNumber(*db, "2027-02-28"), "KOR/10/02/2027");
    db->exec("UPDATE konfiguracja SET f_numprosta = 1");
    EXPECT_EQ(nextCorrectionNumber(*db, "2027-03-01"), "KOR/10/2027");
    EXPECT_EQ(nextCorrectionNumber(*db, "2028-01-01"), "KOR/1/2028");
}

// The stock question of a correction that sells more: only beyond the stock, never for a
// service, and not when the sale is dated before the product's last stock change.
TEST_F(Corrections, SellingMoreAsksOnlyBeyondTheStockAndNotBeforeItsLastChange) {
    const int id = invoice(
        "FV 11/03/2027", "2027-03-11",
        {{"Lodówka", "4.00", "10.00", "0.00", k23}, {"Montaż", "1.00", "10.00", "0.00", k23}});
    ASSERT_EQ(stock("Lodówka"), "6");
    Correction c = startCorrection(*db, id, "2027-03-15");
    c.after[1].line.ilosc = "100.00";
    c.after[0].line.ilosc = "10.00"; // six more: the stock holds them
    EXPECT_TRUE(checkCorrectionStock(*db, c).empty());
    c.after[0].line.ilosc = "10.01";
    const std::vector<CorrectionFinding> asked = checkCorrectionStock(*db, c);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].verdict, Verdict::Ask);
    EXPECT_EQ(asked[0].line, 1);
    EXPECT_EQ(asked[0].text, "Sprzedawana ilość jest większa od tej w magazynie.\nKontynuować?");
    db->run("UPDATE towar SET magzmiana = '2027-03-16' WHERE nazwa = 'Lodówka'");
    EXPECT_TRUE(checkCorrectionStock(*db, c).empty());
}

} // namespace
