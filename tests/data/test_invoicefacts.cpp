// The facts an invoice states beyond the first tables: the KSeF kind of a rate and its basis,
// private and foreign buyers, annex 15 and split payment, the cash method; and the rates of a
// new file.

#include "db_fixture.h"

#include <gtest/gtest.h>

#include "data/invoicefacts.h"
#include "data/lifecycle.h"
#include "data/pozfak.h"
#include "data/records.h"

using kwitotest::DbTest;

// Runs tables of typed text through the rules for rate kinds, exemption bases, buyer ids and split
// payment, then stores rates, contractor cards, goods and invoice lines in a database and reads
// them back. Results are checked twice, through the data functions and with plain SQL by one(), so
// a wrong row shows even when the reading function hides it. The suites aliased to DbTest share
// its members db and dbPath. Files made by earlier programs are imitated by deleting rows,
// inserting bare ones or dropping a table.
TEST(RateKinds, InferredAsTheExportHasAlwaysReadTheRates) {
    const struct {
        const char* name;
        const char* percentage;
        // The empty string means that neither name nor percentage leads to a kind, as for 19% and
        // 10%. A name beginning with "zw" outranks the number: "Zwolniona 23" with 23 is still
        // "zw". Case, a leading space and trailing zeros make no difference.
        const char* kind;
    } cases[] = {
        {"23%", "23", "23/22"},     {"22%", "22", "23/22"}, {"VAT", "23.00", "23/22"},
        {"8%", "8", "8/7"},         {"7%", "7.00", "8/7"},  {"5%", "5", "5"},
        {"4%", "4", "4/3"},         {"3%", "3", "4/3"},     {"0%", "0", "0 KR"},
        {"0% WDT", "0.00", "0 KR"}, // chosen, never guessed
        {"zwolnione", "0", "zw"},   {" ZW.", "0", "zw"},    {"Zwolniona 23", "23", "zw"},
        {"19%", "19", ""},          {"10%", "10.00", ""},   {"pusta", "", ""},
        {"zła", "abc", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inferredRateKind(c.name, c.percentage), c.kind) << c.name << " " << c.percentage;
    }
}

TEST(RateKinds, TheCodeOfALineFollowsKindAndPercentage) {
    const struct {
        const char* kind;
        const char* percentage;
        const char* code; // "" = does not fit
    } cases[] = {
        {"23/22", "23.00", "23"}, {"23/22", "22", "22"},      {"23/22", "8", ""},
        {"8/7", "7", "7"},        {"5", "5.00", "5"},         {"4/3", "3", "3"},
        {"0 KR", "0", "0 KR"},    {"0 WDT", "0.00", "0 WDT"}, {"0 EX", "0", "0 EX"},
        {"0 WDT", "23", ""},      {"zw", "0", "zw"},          {"np I", "0", "np I"},
        {"np II", "0", "np II"},  {"oo", "0", "oo"},          {"oo", "23", ""},
        {"xx", "0", ""},          {"23/22", "abc", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ksefRateCode(c.kind, c.percentage), c.code) << c.kind << " " << c.percentage;
        // Both functions must agree: a kind fits exactly when it yields a code. "23/22" with 8
        // gives "" and false, while "0 WDT" with 0.00 gives its own code and true.
        EXPECT_EQ(rateKindFits(c.kind, c.percentage), *c.code != '\0');
    }
    // The menu offers every kind with a name of its own.
    EXPECT_EQ(rateKinds().size(), 11u);
    // The eleven kinds are those of the table above without "xx". A kind added to the menu needs a
    // new count here and a label, or this test fails.
    for (const RateKindDef& k : rateKinds()) {
        EXPECT_FALSE(rateKindLabel(k.code).empty()) << k.code;
    }
}

// The first two texts both begin with "art.", so that word alone cannot choose between P_19A and
// P_19B. A text that cites neither act nor directive ends in P_19C.
TEST(RateKinds, TheBasisGoesToTheElementItNames) {
    EXPECT_EQ(exemptBasisElement("art. 43 ust. 1 pkt 37 ustawy o VAT"), "P_19A");
    EXPECT_EQ(exemptBasisElement("Art. 132 ust. 1 lit. i Dyrektywy 2006/112/WE"), "P_19B");
    EXPECT_EQ(exemptBasisElement("zwolnienie podmiotowe, obrót poniżej limitu"), "P_19C");
}

using FreshRates = DbTest;

TEST_F(FreshRates, EachRateHasTheInferredKindUntilOneIsChosen) {
    // No kind is kept until one is chosen; each rate has the inferred one.
    EXPECT_EQ(one("SELECT COUNT(*) FROM stawka_vat_ksef"), "0");
    EXPECT_EQ(rateKind(*db, 6), "23/22");
    // Rate 4 is the 22% one, as the listing in the next test shows, so the former and the present
    // basic rate share one kind.
    EXPECT_EQ(rateKind(*db, 4), "23/22");
    EXPECT_EQ(rateKind(*db, 5), "zw");
    EXPECT_EQ(rateKind(*db, 1), "0 KR");
    // A rate id without a row gives an empty kind, not an error.
    EXPECT_EQ(rateKind(*db, 99), "");
}

TEST_F(FreshRates, AFileOfBeforeKeepsItsRatesWhenOpened) {
    // A file made with the first rates only: opening it adds none and withdraws none.
    db->exec("DELETE FROM stawka_vat WHERE id > 5; UPDATE stawka_vat SET aktywne = 1");
    // The connection is closed before the same path is opened again, so that openDatabase() works
    // on the file as it was left.
    db.reset();
    OpenedDatabase again = openDatabase(dbPath);
    ASSERT_TRUE(again.db);
    db = std::move(again.db);
    // Each rate is written as name:active in id order. A sixth entry would mean that opening added
    // a rate, and a ":0" that it withdrew one.
    EXPECT_EQ(one("SELECT group_concat(nazwa || ':' || aktywne, ' ') FROM "
                  "(SELECT nazwa, aktywne FROM stawka_vat ORDER BY id)"),
              "0%:1 3%:1 7%:1 22%:1 zwolnione:1");
}

TEST_F(FreshRates, AChosenKindAndAnExemptRatesOwnBasisAreKept) {
    // The basis kept for all exempt rates before is what an exempt rate starts with.
    db->run("INSERT INTO ksef_ustawienia (klucz, wartosc) VALUES ('podstawa_zwolnienia', ?1)",
            {"art. 43 ust. 1 pkt 37 ustawy o VAT"});
    // Rate 5 has no row of its own yet, so its basis comes from the common setting.
    EXPECT_EQ(rateBasis(*db, 5), "art. 43 ust. 1 pkt 37 ustawy o VAT");
    db->exec(
        "INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (9, 'zw. lekarskie', 0, 1)");
    // The spaces around the basis are there to be trimmed; the comparison below expects the text
    // without them.
    ASSERT_EQ(setRateKind(*db, 9, "zw", " art. 43 ust. 1 pkt 19 ustawy o VAT "), SQLITE_OK);
    // A basis belongs to exempt rates only: given with "0 WDT" it is dropped, and the row's
    // podstawa is stored empty.
    ASSERT_EQ(setRateKind(*db, 1, "0 WDT", "ignored"), SQLITE_OK);
    EXPECT_EQ(rateKind(*db, 1), "0 WDT");
    EXPECT_EQ(rateBasis(*db, 9), "art. 43 ust. 1 pkt 19 ustawy o VAT");
    // Rate 9 got a basis of its own, and that must not disturb the common one that rate 5 still
    // falls back on.
    EXPECT_EQ(rateBasis(*db, 5), "art. 43 ust. 1 pkt 37 ustawy o VAT");
    EXPECT_EQ(one("SELECT podstawa FROM stawka_vat_ksef WHERE vatid = 1"), "");
    // Changed again, the row is replaced.
    ASSERT_EQ(setRateKind(*db, 1, "0 EX", ""), SQLITE_OK);
    EXPECT_EQ(rateKind(*db, 1), "0 EX");
    // Three calls leave two rows, for rates 9 and 1. Rate 5 was only read, and reading a kind or
    // basis stores nothing.
    EXPECT_EQ(one("SELECT COUNT(*) FROM stawka_vat_ksef"), "2");
}

TEST(BuyerTaxIds, PolishEuAndOtherIdsAsTheFileWritesThem) {
    const struct {
        const char* typed;
        const char* country;
        // A private buyer gets None whatever was typed, even a correct NIP.
        bool prywatna;
        BuyerIdKind kind;
        const char* code;
        const char* number;
    } cases[] = {
        {"778-140-25-69", "PL", false, BuyerIdKind::Nip, "", "7781402569"},
        {"PL 7781402569", "", false, BuyerIdKind::Nip, "", "7781402569"},
        {"PL7781402569", "DE", false, BuyerIdKind::Nip, "", "7781402569"},
        {"DE 123 456 789", "DE", false, BuyerIdKind::EuVat, "DE", "123456789"},
        {"ATU12345678", "AT", false, BuyerIdKind::EuVat, "AT", "U12345678"},
        {"de123456789", "PL", false, BuyerIdKind::EuVat, "DE", "123456789"},
        {"EL094259216", "GR", false, BuyerIdKind::EuVat, "EL", "094259216"},
        {"123456789", "DE", false, BuyerIdKind::EuVat, "DE", "123456789"},
        {"094259216", "gr", false, BuyerIdKind::EuVat, "EL", "094259216"},
        {"CHE-123.456.789", "CH", false, BuyerIdKind::Other, "CH", "CHE-123.456.789"},
        {"12-3456789", "US", false, BuyerIdKind::Other, "US", "12-3456789"},
        {"7781402569", "UA", false, BuyerIdKind::Other, "UA", "7781402569"},
        {"", "DE", false, BuyerIdKind::None, "", ""},
        {"  ", "PL", false, BuyerIdKind::None, "", ""},
        {"7781402569", "PL", true, BuyerIdKind::None, "", ""},
        {"DE123456789", "DE", true, BuyerIdKind::None, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " / " + c.country);
        // A prefix in the number outranks the country field: "PL7781402569" with DE is a NIP, and
        // "de123456789" with PL is a German number. Without a prefix the country decides, so
        // "7781402569" with UA is Other although its digits would pass as a NIP. EU numbers and
        // NIPs lose spaces and hyphens; Other ids keep their punctuation.
        const BuyerTaxId id = buyerTaxId(c.typed, c.country, c.prywatna);
        EXPECT_EQ(id.kind, c.kind);
        EXPECT_EQ(id.code, c.code);
        EXPECT_EQ(id.number, c.number);
    }
    EXPECT_EQ(countryCode(" de "), "DE");
    EXPECT_EQ(countryCode("DEU"), "");
    EXPECT_EQ(countryCode("D1"), "");
    // Greece counts under its country code GR, although its VAT numbers carry the prefix EL in the
    // table above.
    EXPECT_TRUE(euCountry("gr"));
    // Poland is left out of the EU countries here, because Polish numbers are handled as NIPs.
    EXPECT_FALSE(euCountry("PL"));
    EXPECT_FALSE(euCountry("CH"));
}

using Buyers = DbTest;

TEST_F(Buyers, AContractorsKindAndCountryTravelWithItsCard) {
    firmadat f(db.get());
    f.nazwa = "Jan Kowalski";
    f.symbol = "JK";
    f.prywatna = true;
    ASSERT_EQ(f.commit(), SQLITE_OK);
    firmadat g(db.get());
    g.nazwa = "Müller GmbH";
    g.symbol = "MG";
    g.nip = "DE123456789";
    // Typed in small letters on purpose: the card read back must hold "DE".
    g.kraj = "de";
    ASSERT_EQ(g.commit(), SQLITE_OK);

    firmadat read(db.get());
    read.id = g.id;
    ASSERT_EQ(read.fetch(), SQLITE_OK);
    EXPECT_FALSE(read.prywatna);
    EXPECT_EQ(read.kraj, "DE");
    EXPECT_TRUE(buyerIsPrivate(*db, f.id));
    // No country was set on this card, so PL is the default.
    EXPECT_EQ(buyerCountry(*db, f.id), "PL");
    EXPECT_EQ(buyerFactsByName(*db, "Müller GmbH").kraj, "DE");
    // A contractor of a file of before has no row: a Polish company.
    db->exec("INSERT INTO firma (id, nazwa, symbol) VALUES (50, 'Stara', 'ST')");
    // The card was inserted with plain SQL, so no firma_nabywca row came with it. The defaults are
    // filled in while found stays false, which lets a caller tell a default from a stored fact.
    const BuyerFacts old = buyerFacts(*db, 50);
    EXPECT_FALSE(old.found);
    EXPECT_FALSE(old.prywatna);
    EXPECT_EQ(old.kraj, "PL");
    EXPECT_FALSE(buyerFactsByName(*db, "Nikt").found);

    // Deleting the card takes its row along; a failed write of the row stores nothing.
    const int gone = f.id;
    ASSERT_EQ(f.del(), SQLITE_OK);
    EXPECT_EQ(one("SELECT COUNT(*) FROM firma_nabywca WHERE firmaid = " + std::to_string(gone)),
              "0");
    // The trigger lets the firma row be written but refuses the one that belongs to it, so
    // commit() fails halfway.
    db->exec("CREATE TRIGGER refuse BEFORE INSERT ON firma_nabywca "
             "BEGIN SELECT RAISE(ABORT, 'brak miejsca'); END");
    firmadat h(db.get());
    h.nazwa = "Nowa";
    h.symbol = "NW";
    EXPECT_NE(h.commit(), SQLITE_OK);
    // The id stays -1 after the failure, so the object does not pass for a stored card, and the
    // firma row is gone as well: both rows are written or neither.
    EXPECT_EQ(h.id, -1);
    EXPECT_EQ(one("SELECT COUNT(*) FROM firma WHERE nazwa = 'Nowa'"), "0");
}

TEST(SplitPayment, DueFromFifteenThousandForABuyerWithANipAndAMarkedLine) {
    const BuyerTaxId nip = buyerTaxId("7781402569", "PL", false);
    const BuyerTaxId eu = buyerTaxId("DE123456789", "DE", false);
    // The same digits as the first buyer, but private, so there is no NIP to count.
    const BuyerTaxId none = buyerTaxId("7781402569", "PL", true);
    const struct {
        const char* gross;
        const BuyerTaxId* buyer;
        bool marked;
        bool due;
    } cases[] = {
        {"15000.00", &nip, true, true},
        {"14999.99", &nip, true, false},
        {"49200.00", &nip, true, true},
        {"15000", &nip, true, true},
        {"15000,01", &nip, true, true},
        {"1500.00", &nip, true, false},
        {"49200.00", &nip, false, false},
        {"49200.00", &eu, true, false},
        {"49200.00", &none, true, false},
        {"-20000.00", &nip, true, false},
        {"", &nip, true, false},
        {"abc", &nip, true, false},
        {"999999999999999999", &nip, true, false},
        {"15000.001", &nip, true, false},
    };
    for (const auto& c : cases) {
        // All three conditions must hold: a gross of at least 15000.00, a buyer with a Polish NIP
        // and a marked line. 14999.99 is one grosz short. A comma is accepted as the decimal sign,
        // but three decimals, text, an empty amount and the eighteen nines give false.
        EXPECT_EQ(splitPaymentApplies(c.gross, *c.buyer, c.marked), c.due) << c.gross;
    }
}

using Annex15 = DbTest;

TEST_F(Annex15, ALineCopiesTheMarkAndKeepsItWhenTheGoodsChangeLater) {
    towardat goods(db.get());
    goods.nazwa = "Laptop";
    goods.symbol = "LP";
    goods.vatid = 6;
    goods.zal15 = true;
    ASSERT_EQ(goods.commit(), SQLITE_OK);
    towardat read(db.get());
    read.id = goods.id;
    read.fetch();
    EXPECT_TRUE(read.zal15);
    EXPECT_TRUE(productAnnex15ByName(*db, "Laptop"));
    EXPECT_FALSE(productAnnex15ByName(*db, "Mysz"));

    db->exec("INSERT INTO faktura (id, nazwa) VALUES (1, '1/2027')");
    pozfaklist lines(db.get());
    for (const char* name : {"Laptop", "Mysz"}) {
        auto* d = new pozfakdata;
        d->nazwa = name;
        d->ilosc = "1";
        d->netto = "100.00";
        d->vatid = 6;
        // The mark is looked up once, when the line is made. From then on it belongs to the line,
        // not to the goods.
        d->zal15 = productAnnex15ByName(*db, name);
        lines.addlast(d);
    }
    lines.setlp();
    ASSERT_EQ(lines.commit(1), SQLITE_OK);
    // Stored again (every store rewrites the lines), the marks stay with their lines.
    ASSERT_EQ(lines.commit(1), SQLITE_OK);
    // Only the marked line has a row, and the second commit neither lost nor doubled it.
    EXPECT_EQ(one("SELECT COUNT(*) FROM pozycjafakt_zalacznik15"), "1");

    // The goods lose the mark later: the invoice still says what it sold.
    read.zal15 = false;
    ASSERT_EQ(read.commit(), SQLITE_OK);
    EXPECT_FALSE(productAnnex15(*db, goods.id));
    pozfaklist again(db.get());
    ASSERT_EQ(again.fetch(1), SQLITE_OK);
    ASSERT_EQ(again.count(), 2);
    // Items are counted from 1, in the order they were added: Laptop, then Mysz.
    EXPECT_TRUE(again.itemat(1)->zal15);
    EXPECT_FALSE(again.itemat(2)->zal15);
    EXPECT_TRUE(anyAnnex15Line(again));
    // Deleting the invoice's lines takes their marks along.
    db->exec("DELETE FROM pozycjafakt WHERE fakturaid = 1");
    // The lines were deleted with plain SQL, so the database itself has to remove the marks,
    // without help from the list class.
    EXPECT_EQ(one("SELECT COUNT(*) FROM pozycjafakt_zalacznik15"), "0");
}

using CashMethod = DbTest;

TEST_F(CashMethod, ASettingOfTheCompanyOffUntilSet) {
    EXPECT_FALSE(cashMethod(*db));
    ASSERT_EQ(setCashMethod(*db, true), SQLITE_OK);
    EXPECT_TRUE(cashMethod(*db));
    ASSERT_EQ(setCashMethod(*db, false), SQLITE_OK);
    // Switched off again, the setting reads the same as one never set.
    EXPECT_FALSE(cashMethod(*db));
}

TEST_F(Annex15, LinesOfAFileWithoutTheMarksTableAreReadUnmarked) {
    // A file of before opened only for reading has no table of marks: its lines still read.
    db->exec("DROP TABLE pozycjafakt_zalacznik15");
    db->exec("INSERT INTO faktura (id, nazwa) VALUES (1, '1/2027');"
             "INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, nazwa, vatid, netto, rabat)"
             " VALUES (1, 1, 1, '2', 'Klej', 6, '10.00', '0')");
    pozfaklist lines(db.get());
    // The absent table must count as "no marks" and not turn the whole fetch into an error.
    EXPECT_EQ(lines.fetch(1), SQLITE_OK);
    ASSERT_EQ(lines.count(), 1);
    // 2 × 10.00 is 20.00 net, and 23% of it is 4.60, which makes 24.60.
    EXPECT_EQ(lines.itemat(1)->wbrutto, "24.60");
    EXPECT_FALSE(lines.itemat(1)->zal15);
}
