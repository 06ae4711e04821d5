// The gathered invoice: one read of the database gives the header, the buyer, the company as
// seller, the lines with their values, the summary, the amount due in figures and words, and
// the KSeF data kept with it.

#include <gtest/gtest.h>

#include "data/database.h"
#include "data/fakturastore.h"
#include "data/ksef.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "data/sha256.h"
#include "db_fixture.h"
#include "invoice/contentchange.h"
#include "invoice/document.h"

namespace {

// Each test starts with one three-line invoice already stored. The header and lines stay in memory
// as the form's records, so a test can compare them with what gather reads back.
class Gather : public kwitotest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // There is no WHERE, so the settings apply to whatever row the table holds. The last three
        // columns come back as copyKind, textCols and textEol. A failed ASSERT here ends SetUp,
        // and gtest then skips the test body.
        ASSERT_EQ(db->run("UPDATE konfiguracja SET nazwa = ?1, adres = 'ul. Źródlana 5', kod = "
                          "'00-950', miejscowosc = 'Łódź', nip = '778-140-25-69', konto = '12 "
                          "1050', p_typ = 1, p_textcols = 136, p_texteol = 1",
                          {std::string("Przedsiębiorstwo „Żółw”")}),
                  SQLITE_OK);
        // OR REPLACE makes this work whether or not rate 6 already exists. The second line depends
        // on it for its 23%.
        ASSERT_EQ(db->exec("INSERT OR REPLACE INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES "
                           "(6, '23%', 23, 1)"),
                  SQLITE_OK);
        header = std::make_unique<fakturadat>(db.get());
        header->nazwa = "FV 7/12/2026";
        header->data_wystawienia = "2026-12-22";
        header->onazwa = "Spółdzielnia „Łąka”";
        header->onip = "526-000-12-46";
        header->uwagi = "Dziękujemy";
        lines = std::make_unique<pozfaklist>(db.get());
        // 2.00 at 4.50 gives 9.00 net; the expected 7% adds 0.63, so the gross is 9.63.
        addLine("Mąka", "2.00", "4.50", "0.00", 3);
        // The fourth argument is a percentage: 20.00 less 10% is 18.00 net, 23% of that is 4.14,
        // and the gross is 22.14.
        addLine("Usługa", "1.00", "20.00", "10.00", 6);
        // Rate 42 is expected to match no rate, so this line's 5.00 must stay out of the summary
        // and the amount due.
        addLine("Bez stawki", "1.00", "5.00", "0.00", 42);
        // addLine leaves the position unset, so numbering comes after the last line is added and
        // before the invoice is stored.
        lines->setlp();
        std::string why;
        // The fixture never assigns header->id itself, yet the tests look the invoice up by it, so
        // they can only run after this call.
        ASSERT_EQ(storeInvoice(*header, *lines, &why), SQLITE_OK) << why;
    }
    void addLine(const char* nazwa, const char* ilosc, const char* netto, const char* rabat,
                 int vatid) {
        auto* d = new pozfakdata;
        d->nazwa = nazwa;
        d->ilosc = ilosc;
        d->jm = "szt.";
        d->netto = netto;
        d->rabat = rabat;
        d->vatid = vatid;
        lines->addlast(d);
    }
    // Both records are built on the raw db pointer, so SetUp creates them once the base fixture
    // has run.
    std::unique_ptr<fakturadat> header;
    std::unique_ptr<pozfaklist> lines;
};

TEST_F(Gather, TheDocumentHoldsTheWholeInvoice) {
    ASSERT_EQ(ksefKeepFile(*db, header->id, "<Faktura/>"), SQLITE_OK);
    ASSERT_EQ(ksefSetNumber(*db, header->id, "7781402569-20261222-0123456789AB-01"), SQLITE_OK);

    const invoice::Document doc = invoice::gather(*db, header->id);
    EXPECT_EQ(doc.error, "");
    EXPECT_EQ(doc.id, header->id);
    EXPECT_EQ(doc.header.nazwa, "FV 7/12/2026");
    EXPECT_EQ(doc.header.uwagi, "Dziękujemy");
    EXPECT_EQ(doc.buyer.nazwa, "Spółdzielnia „Łąka”");
    EXPECT_EQ(doc.buyer.nip, "526-000-12-46");
    EXPECT_EQ(doc.seller.nazwa, "Przedsiębiorstwo „Żółw”");
    EXPECT_EQ(doc.seller.miejscowosc, "Łódź");
    EXPECT_EQ(doc.seller.nip, "778-140-25-69");
    EXPECT_EQ(doc.seller.konto, "12 1050");
    EXPECT_EQ(doc.settings.copyKind, 1);
    EXPECT_EQ(doc.settings.textCols, 136);
    EXPECT_EQ(doc.settings.textEol, 1);

    // The lines in order, numbered from 1, with their values; the one without a rate has none.
    ASSERT_EQ(doc.lines.size(), 3u);
    // The size check above is an ASSERT because indexing a shorter vector here would be undefined
    // behaviour.
    EXPECT_EQ(doc.lines[0].lp, "1");
    EXPECT_EQ(doc.lines[2].lp, "3");
    EXPECT_EQ(doc.lines[0].wnetto, "9.00");
    EXPECT_EQ(doc.lines[0].vatnazwa, "7%");
    EXPECT_EQ(doc.lines[0].wbrutto, "9.63");
    // This is the unit price after the rebate, 18.00 and not the 20.00 entered.
    EXPECT_EQ(doc.lines[1].cnetto, "18.00");
    EXPECT_EQ(doc.lines[1].wvat, "4.14");
    // A line without a rate has an empty value, which is distinct from "0.00".
    EXPECT_EQ(doc.lines[2].wnetto, "");

    // There is one row for each rate in use, and none for the line without a rate.
    const std::vector<invoice::SummaryRow> rows = {{"9.00", "7%", "0.63", "9.63"},
                                                   {"18.00", "23%", "4.14", "22.14"}};
    EXPECT_EQ(doc.summary.rows, rows);
    // The totals add up the rows: 9.00 + 18.00 = 27.00 and 0.63 + 4.14 = 4.77, together 31.77. The
    // rate cell stays empty because the totals span several rates.
    EXPECT_EQ(doc.summary.totals, (invoice::SummaryRow{"27.00", "", "4.77", "31.77"}));
    EXPECT_EQ(doc.amountDue, "31.77");
    EXPECT_EQ(doc.amountInWords, "trzydzieści jeden zł siedemdziesiąt siedem gr");
    // The kept gross total of the lists agrees with the document's.
    EXPECT_EQ(db->firstCell("SELECT brutto FROM faktura_brutto WHERE fakturaid = ?1", {header->id}),
              doc.amountDue);

    EXPECT_TRUE(doc.ksef.found);
    EXPECT_EQ(doc.ksef.numer, "7781402569-20261222-0123456789AB-01");
    EXPECT_EQ(doc.ksef.plik, "<Faktura/>");
    // The digest covers the exact text kept, so any change to the stored file, even in whitespace,
    // gives another digest and another link.
    EXPECT_EQ(doc.ksef.skrot, sha256Base64url("<Faktura/>"));
    // The link takes the seller's NIP as bare digits, although the settings hold it with hyphens.
    EXPECT_EQ(doc.ksef.link, ksefVerifyLink("7781402569", "2026-12-22", doc.ksef.skrot));
}

TEST_F(Gather, NoNumberNoLinkAndNoInvoiceNoContent) {
    ASSERT_EQ(ksefKeepFile(*db, header->id, "<Faktura/>"), SQLITE_OK);
    const invoice::Document kept = invoice::gather(*db, header->id);
    EXPECT_TRUE(kept.ksef.found);
    EXPECT_EQ(kept.ksef.numer, "");
    EXPECT_EQ(kept.ksef.link, "");

    // No invoice has id 0. The result is an empty document rather than an error: the amount due is
    // "0.00", and the seller is still filled in because it comes from the settings.
    const invoice::Document none = invoice::gather(*db, 0);
    EXPECT_EQ(none.id, 0);
    EXPECT_TRUE(none.lines.empty());
    EXPECT_EQ(none.header.nazwa, "");
    EXPECT_FALSE(none.ksef.found);
    EXPECT_EQ(none.amountDue, "0.00");
    EXPECT_EQ(none.seller.nazwa, "Przedsiębiorstwo „Żółw”");
}

// The form's records and the stored invoice they were stored as are the same content; a line
// edited in the form is a change.
TEST_F(Gather, TheFormsRecordsAreTheStoredContent) {
    const invoice::Document stored = invoice::gather(*db, header->id);
    EXPECT_FALSE(invoice::contentChanged(stored, invoice::fromRecords(*header, *lines)));
    // The edit touches only the record in memory, not the database. The second and third lines
    // both have a quantity of 1.00, so 2.00 is a real change; the first line already has 2.00.
    lines->itemat(2)->ilosc = "2.00";
    EXPECT_TRUE(invoice::contentChanged(stored, invoice::fromRecords(*header, *lines)));
}

} // namespace
