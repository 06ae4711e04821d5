// What the FA(3) file states beyond the sums: the code and field of each kind of rate, the
// basis of an exemption in the element it belongs to, reverse charge, the buyer's id by its
// kind and country, goods of annex 15 and split payment, the cash method, contact data and the
// footer; every file validated against the schema. And what the export refuses or asks before
// a file is written, and the kept file written again while the invoice is the same.

#include <QTimer>
#include <filesystem>
#include <gtest/gtest.h>

#include "data/invoicefacts.h"
#include "data/ksef.h"
#include "fixed_clock.h"
#include "invoice/document.h"
#include "invoice_fixture.h"
#include "ksef_schema.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "print/invoicePrinter.h"
#include "print/printKsef.h"

namespace {

using kwitotest::FixedClock;
using kwitotest::InvoiceTest;
using kwitotest::LineSpec;
namespace seam = kw::seam;
namespace fs = std::filesystem;

// A plain substring search that knows nothing of XML. A fragment matches wherever it stands, so
// the tests put the tags into the fragments, as in "<P_12>8</P_12>", to keep an 8 from matching
// inside another number.
bool has(const std::string& xml, const std::string& part) {
    return xml.find(part) != std::string::npos;
}

// The file without the line breaks and indents between elements, for asking about nesting.
std::string flat(const std::string& xml) {
    // A line break goes, with the spaces after it, when a space or "<" follows: "<a>\n  <b>"
    // becomes "<a><b>". A break before any other character stays, so a text of two lines keeps its
    // shape unless its second line begins with a space or "<".
    std::string out;
    for (std::size_t i = 0; i < xml.size(); ++i) {
        if (xml[i] == '\n' && i + 1 < xml.size() && (xml[i + 1] == ' ' || xml[i + 1] == '<')) {
            while (i + 1 < xml.size() && xml[i + 1] == ' ') {
                // This stops on the last space of the indent; the loop's own step then moves to
                // the first character after it, which is copied or tested as usual.
                ++i;
            }
            continue;
        }
        out += xml[i];
    }
    return out;
}

// Two ways lead from here to the XML. xmlOf() builds it straight from the stored invoice, for
// tests of what the file says. The tests of questions, refusals and the kept file go through
// invoicePrinter::printCurrent(), with the answers to its alerts and file panel queued in the seam
// beforehand.
class KsefTruth : public InvoiceTest {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        // The second argument comes back as REGON in the footer, where a later test looks for
        // exactly this number. A change here has to be made there too.
        setCompany("Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o.", "123456785", "778-140-25-69");
        setConfig("p_mode", 3);
    }
    // A rate of this percentage and kind (and basis, for an exempt one); returns its id.
    int rate(const std::string& name, const std::string& percentage, const std::string& kind,
             const std::string& basis = "") {
        // The first rate made here gets id 21, which keeps the new ids away from the small one, 6,
        // that other tests of this fixture pass to store() directly.
        const int id = ++lastRate_;
        db->run("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (?1, ?2, ?3, 1)",
                {id, name, percentage});
        // EXPECT and not ASSERT, because a GoogleTest ASSERT returns without a value and so can't
        // stand in a function that returns int. A failure is recorded and the id is still
        // returned.
        EXPECT_EQ(setRateKind(*db, id, kind, basis), SQLITE_OK);
        return id;
    }
    // The buyer of the sample header as a contractor with its facts.
    void buyer(const std::string& name, const std::string& nip, bool prywatna,
               const std::string& kraj) {
        firmadat f(db.get());
        f.nazwa = name;
        f.nip = nip;
        f.prywatna = prywatna;
        f.kraj = kraj;
        f.odbiorca = true;
        // A failed ASSERT leaves this helper and not the test that called it. The test goes on
        // without the contractor, so look at this failure first when later ones follow it.
        ASSERT_EQ(f.commit(), SQLITE_OK) << f.dbErrMsg;
    }
    // Marks lines that are already stored, so it has to run after store() and before the invoice
    // is gathered for the file. If two lines of the invoice share the name, both are marked.
    void markAnnex15(int invoiceId, const std::string& lineName) {
        sql("INSERT INTO pozycjafakt_zalacznik15 (pozycjaid) SELECT id FROM pozycjafakt WHERE "
            "fakturaid = " +
            std::to_string(invoiceId) + " AND nazwa = '" + lineName + "'");
    }
    // Reads the invoice from the database anew at each call, so a change made by SQL after store()
    // reaches the file. The XML comes back in the result together with the refusal, and no file
    // panel has to be answered.
    KsefResult xmlOf(int id) {
        printKsef out(invoice::gather(*db, id), db.get());
        return ksefXml(out.doc, out.extras());
    }
    // Today for the tests here, and the day the sample header is issued, so an invoice left as it
    // is raises neither the question about an earlier date nor the refusal of a later one. As a
    // member it is set before SetUp() runs.
    FixedClock clock{2026, 12, 22};
    int lastRate_ = 20;
};

// One row of the table: a rate, a buyer and the two switches go in, and fragments of the flattened
// file come out. Each invoice has a single line with a quantity of 1.00 and no discount, so the
// price is also the net sum expected in the P_13 field.
struct KindCase {
    const char* name;
    const char* percentage;
    const char* kind;
    const char* basis;
    const char* price; // net of the one line
    std::string buyerNip;
    bool prywatna;
    const char* kraj;
    bool annex15;
    bool cash;
    // Both lists are searched in the text made by flat(), so a fragment may run over neighbouring
    // elements and so check their nesting and order, as "<Adres><KodKraju>DE</KodKraju>" does.
    std::vector<std::string> expected;
    // An unfinished tag works as a prefix: "<P_14_" rules out the tax field of any rate, and
    // "<P_13_6" all three fields of the 0 % kinds.
    std::vector<std::string> absent;
};

TEST_F(KsefTruth, EachKindOfRateBuyerAndAnnotationHasItsElementsAndValidates) {
    // Without the schema folder the fragments are still compared; just the validation is left out,
    // and the test reports itself as skipped at its end.
    const bool validate = !kwitotest::ksefDir().empty();
    const std::string nip = "526-000-12-46";
    // The annex 15 rows meet at the limit of 15 000,00 gross. 12195.12 net gives 2804.88 of tax at
    // 23 %, so 15000.00 and P_18A 1; 12195.11 also gives 2804.88, so 14999.99 and P_18A 2. A
    // private buyer gets 2 at any rate of the sum, here 24600.00 gross. The mark on the line,
    // P_12_Zal_15, stays in all three rows with annex goods.
    const std::vector<KindCase> cases = {
        {"23 %",
         "23",
         "23/22",
         "",
         "100.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>23</P_12>", "<P_13_1>100.00</P_13_1>", "<P_14_1>23.00</P_14_1>"},
         {}},
        {"22 %",
         "22.00",
         "23/22",
         "",
         "100.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>22</P_12>", "<P_13_1>100.00</P_13_1>", "<P_14_1>22.00</P_14_1>"},
         {}},
        {"8 %",
         "8",
         "8/7",
         "",
         "100.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>8</P_12>", "<P_13_2>100.00</P_13_2>", "<P_14_2>8.00</P_14_2>"},
         {}},
        {"7 %",
         "7",
         "8/7",
         "",
         "100.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>7</P_12>", "<P_13_2>100.00</P_13_2>", "<P_14_2>7.00</P_14_2>"},
         {}},
        {"5 %",
         "5",
         "5",
         "",
         "100.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>5</P_12>", "<P_13_3>100.00</P_13_3>", "<P_14_3>5.00</P_14_3>"},
         {}},
        {"4 %",
         "4",
         "4/3",
         "",
         "100.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>4</P_12>", "<P_13_4>100.00</P_13_4>", "<P_14_4>4.00</P_14_4>"},
         {}},
        {"3 %",
         "3",
         "4/3",
         "",
         "100.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>3</P_12>", "<P_13_4>100.00</P_13_4>", "<P_14_4>3.00</P_14_4>"},
         {}},
        {"0 % in the country",
         "0",
         "0 KR",
         "",
         "100.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>0 KR</P_12>", "<P_13_6_1>100.00</P_13_6_1>"},
         {"<P_14_"}},
        {"0 % WDT to a German VAT number",
         "0",
         "0 WDT",
         "",
         "4000.00",
         "DE 123 456 789",
         false,
         "DE",
         false,
         false,
         {"<P_12>0 WDT</P_12>", "<P_13_6_2>4000.00</P_13_6_2>", "<KodUE>DE</KodUE>",
          "<NrVatUE>123456789</NrVatUE>", "<Adres><KodKraju>DE</KodKraju>"},
         {"<BrakID>", "<P_13_6_1>", "<NIP>1234"}},
        {"0 % export to an American id",
         "0",
         "0 EX",
         "",
         "8000.00",
         "12-3456789",
         false,
         "US",
         false,
         false,
         {"<P_12>0 EX</P_12>", "<P_13_6_3>8000.00</P_13_6_3>",
          "<DaneIdentyfikacyjne><KodKraju>US</KodKraju><NrID>12-3456789</NrID>",
          "<Adres><KodKraju>US</KodKraju>"},
         {"<BrakID>", "<KodUE>"}},
        {"exempt by the act",
         "0",
         "zw",
         "art. 43 ust. 1 pkt 37 ustawy VAT",
         "300.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>zw</P_12>", "<P_13_7>300.00</P_13_7>", "<P_19>1</P_19>",
          "<P_19A>art. 43 ust. 1 pkt 37 ustawy VAT</P_19A>"},
         {"<P_19N>"}},
        {"exempt by the directive",
         "0",
         "zw",
         "art. 132 ust. 1 lit. i Dyrektywy 2006/112/WE",
         "300.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_19>1</P_19>", "<P_19B>art. 132 ust. 1 lit. i Dyrektywy 2006/112/WE</P_19B>"},
         {"<P_19A>"}},
        {"exempt on another basis",
         "0",
         "zw",
         "zwolnienie podmiotowe",
         "300.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_19>1</P_19>", "<P_19C>zwolnienie podmiotowe</P_19C>"},
         {"<P_19A>"}},
        {"not taxed here, np I",
         "0",
         "np I",
         "",
         "500.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>np I</P_12>", "<P_13_8>500.00</P_13_8>", "<P_18>2</P_18>"},
         {"<P_13_6"}},
        {"not taxed here, np II",
         "0",
         "np II",
         "",
         "500.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>np II</P_12>", "<P_13_9>500.00</P_13_9>"},
         {}},
        {"reverse charge",
         "0",
         "oo",
         "",
         "700.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_12>oo</P_12>", "<P_13_10>700.00</P_13_10>", "<P_18>1</P_18>"},
         {"<P_14_"}},
        {"a private person with a number typed",
         "23",
         "23/22",
         "",
         "100.00",
         "526-000-12-46",
         true,
         "PL",
         false,
         false,
         {"<BrakID>1</BrakID>"},
         {"<NIP>5260001246</NIP>"}},
        {"annex 15 from 15 000,00 zł gross",
         "23",
         "23/22",
         "",
         "12195.12",
         nip,
         false,
         "PL",
         true,
         false,
         {"<P_15>15000.00</P_15>", "<P_18A>1</P_18A>", "<P_12_Zal_15>1</P_12_Zal_15>"},
         {}},
        {"annex 15 a grosz below",
         "23",
         "23/22",
         "",
         "12195.11",
         nip,
         false,
         "PL",
         true,
         false,
         {"<P_15>14999.99</P_15>", "<P_18A>2</P_18A>", "<P_12_Zal_15>1</P_12_Zal_15>"},
         {}},
        {"annex 15 to a private person",
         "23",
         "23/22",
         "",
         "20000.00",
         nip,
         true,
         "PL",
         true,
         false,
         {"<P_18A>2</P_18A>", "<P_12_Zal_15>1</P_12_Zal_15>"},
         {}},
        {"large without annex 15",
         "23",
         "23/22",
         "",
         "20000.00",
         nip,
         false,
         "PL",
         false,
         false,
         {"<P_18A>2</P_18A>"},
         {"<P_12_Zal_15>"}},
        {"cash method",
         "23",
         "23/22",
         "",
         "100.00",
         nip,
         false,
         "PL",
         false,
         true,
         {"<P_16>1</P_16>"},
         {}},
    };
    // The cases share one database, so the rate, the invoice number and the buyer take the case's
    // name to stay distinct. An ASSERT that fails here ends the whole test, and the cases after it
    // aren't run.
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Written in each pass, also when it is false, because the setting isn't part of the
        // invoice and would otherwise carry over from one case to the next.
        ASSERT_EQ(setCashMethod(*db, c.cash), SQLITE_OK);
        const int vatid = rate(std::string("r ") + c.name, c.percentage, c.kind, c.basis);
        fakturadat f = sampleHeader();
        f.nazwa = std::string("FV ") + c.name;
        f.onazwa = std::string("Odbiorca ") + c.name;
        f.onip = c.buyerNip;
        // The number is given twice, in the invoice header and in the contractor, but the private
        // mark and the country are given just through the contractor, stored under the same name
        // as the invoice's buyer.
        buyer(f.onazwa, c.buyerNip, c.prywatna, c.kraj);
        const int id = store(f, {{"Towar", "", "1.00", "szt.", c.price, "0.00", vatid}});
        if (c.annex15) {
            markAnnex15(id, "Towar");
        }
        const KsefResult r = xmlOf(id);
        ASSERT_EQ(r.refusal, KsefRefusal::None);
        if (validate) {
            EXPECT_EQ(kwitotest::ksefSchemaErrors(r.xml), "") << r.xml;
        }
        for (const std::string& part : c.expected) {
            EXPECT_TRUE(has(flat(r.xml), part)) << part << "\n" << r.xml;
        }
        for (const std::string& part : c.absent) {
            EXPECT_FALSE(has(flat(r.xml), part)) << part << "\n" << r.xml;
        }
        // Asked in every case and not just in the cash one: the other rows have to be without this
        // value, which their own lists don't say.
        EXPECT_EQ(has(r.xml, "<P_16>1</P_16>"), c.cash);
    }
    if (!validate) {
        // Comes last so that the comparisons above have run. GoogleTest still reports the test as
        // failed if one of them failed before the skip.
        GTEST_SKIP() << "The FA(3) schema folder (KWITO_KSEF_DIR) is absent: the files were "
                        "checked but not validated.";
    }
}

// Two lines with different exempt rates fall into one sum, 100.00 + 50.00 = 150.00, while the file
// has one element for the basis. The two texts are therefore joined by "; ", with point 29 before
// point 19 as in the lines, not sorted.
TEST_F(KsefTruth, TwoExemptRatesGiveOneBasisAndTheFooterCarriesNotesRegonAndContacts) {
    const int zwA = rate("zw. szkolenia", "0", "zw", "art. 43 ust. 1 pkt 29 ustawy o VAT");
    const int zwB = rate("zw. lekarskie", "0", "zw", "art. 43 ust. 1 pkt 19 ustawy o VAT");
    fakturadat f = sampleHeader();
    f.uwagi = "Dziękujemy za zakupy.\nTowar odebrano osobiście & bez uwag.";
    const int id = store(f, {{"Szkolenie", "", "1.00", "usł.", "100.00", "0.00", zwA},
                             {"Badanie", "", "1.00", "usł.", "50.00", "0.00", zwB}});
    const KsefResult r = xmlOf(id);
    ASSERT_EQ(r.refusal, KsefRefusal::None);
    if (!kwitotest::ksefDir().empty()) {
        EXPECT_EQ(kwitotest::ksefSchemaErrors(r.xml), "") << r.xml;
    }
    EXPECT_TRUE(has(r.xml, "<P_13_7>150.00</P_13_7>"));
    EXPECT_TRUE(has(r.xml, "<P_19A>art. 43 ust. 1 pkt 29 ustawy o VAT; art. 43 ust. 1 pkt 19 "
                           "ustawy o VAT</P_19A>"))
        << r.xml;
    // Searched in the file as written, since the line break inside the notes is part of what is
    // checked. The "&" of the notes has to come out as "&amp;" for the XML to stay well formed.
    EXPECT_TRUE(has(r.xml, "<StopkaFaktury>Dziękujemy za zakupy.\nTowar odebrano osobiście "
                           "&amp; bez uwag.</StopkaFaktury>"))
        << r.xml;
    const std::string f1 = flat(r.xml);
    // The closing tags belong to the check: the registers have to be the last thing in the footer,
    // after the notes.
    EXPECT_TRUE(has(f1, "<Rejestry><REGON>123456785</REGON></Rejestry></Stopka>")) << r.xml;
    // The seller's contacts have to stand right after the address and end Podmiot1; the buyer's,
    // below, have to come directly before JST. The values are those of the fixture's company and
    // buyer.
    EXPECT_TRUE(has(f1, "</Adres><DaneKontaktowe><Email>biuro@zolw.pl</Email><Telefon>42 123 45 "
                        "67</Telefon></DaneKontaktowe></Podmiot1>"))
        << r.xml;
    EXPECT_TRUE(has(f1, "<DaneKontaktowe><Email>zamowienia@laka.pl</Email><Telefon>22 765 43 "
                        "21</Telefon></DaneKontaktowe><JST>"))
        << r.xml;
}

// What KSeF would refuse is refused before anything is written, naming the field.
TEST_F(KsefTruth, ABlankNumberOrAFutureIssueDateIsRefusedBeforeTheFile) {
    // A number made of blanks counts as none. The second row is one day after the fixture's clock,
    // the nearest date that is refused; the 22nd itself is accepted in other tests.
    const struct {
        const char* name;
        const char* number;
        const char* issued;
        const char* says;
    } cases[] = {
        {"number of blanks", "   ", "2026-12-22", "Proszę go wpisać w polu „Nr faktury”."},
        {"tomorrow", "FV 1", "2026-12-23", "Data wystawienia 2026-12-23 jest późniejsza"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left in the seam, so that the single alert counted below
        // belongs to this one.
        seam::reset();
        fakturadat f = sampleHeader();
        f.nazwa = c.number;
        f.data_wystawienia = c.issued;
        const int id = store(f, {{"Towar", "", "1.00", "szt.", "1.00", "0.00", 6}});
        seam::answer_alert("OK");
        invoicePrinter(db.get()).printCurrent(id, "FV");
        ASSERT_EQ(seam::alerts().size(), 1u);
        EXPECT_NE(seam::alerts()[0].text.find(c.says), std::string::npos) << seam::alerts()[0].text;
        // The refusal has to come before the user is asked where to save: no panel opened, and no
        // record of a KSeF file is left for the invoice.
        EXPECT_TRUE(seam::file_panels().empty());
        EXPECT_FALSE(ksefRecord(*db, id).found);
    }
}

// The questions before the file: "Nie" writes nothing, "Tak" writes it.
TEST_F(KsefTruth, AnEarlierIssueDateAndACutTextAskFirst) {
    // Each row gives cause for exactly one question. The first is a day old with a short name; the
    // second is issued today, and its 520 letters are 8 over the limit. With both causes in one
    // row the count of one alert below wouldn't hold.
    const struct {
        const char* name;
        const char* issued;
        std::string buyerName;
        const char* asks;
    } cases[] = {
        {"issued yesterday", "2026-12-21", "Jan",
         "KSeF uzna ją za fakturę wystawioną w trybie "
         "offline"},
        {"a buyer's name beyond 512 characters", "2026-12-22", std::string(520, 'x'),
         "Tekst pola\n„Nazwa” odbiorcy\njest dłuższy, niż przyjmuje KSeF"},
    };
    for (const auto& c : cases) {
        for (const char* answer : {"Nie", "Tak"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + answer);
            seam::reset();
            fakturadat f = sampleHeader();
            // Four invoices are stored, two cases with two answers each, so the number takes in
            // both the case and the answer.
            f.nazwa = std::string("FV ") + c.name + answer;
            f.data_wystawienia = c.issued;
            f.onazwa = c.buyerName;
            const int id = store(f, {{"Towar", "", "1.00", "szt.", "1.00", "0.00", 6}});
            seam::answer_alert(answer);
            const std::string out = dir.file(std::string("q") + answer + c.issued + ".xml");
            // The file panel gets an answer just for "Tak". After "Nie" the export has to end at
            // the alert, which the missing record confirms further down.
            if (std::string(answer) == "Tak") {
                seam::answer_file_panel(out);
            }
            invoicePrinter(db.get()).printCurrent(id, "FV");
            ASSERT_EQ(seam::alerts().size(), 1u);
            EXPECT_NE(seam::alerts()[0].text.find(c.asks), std::string::npos)
                << seam::alerts()[0].text;
            EXPECT_EQ(seam::alerts()[0].buttons, (std::vector<std::string>{"Tak", "Nie"}));
            EXPECT_EQ(ksefRecord(*db, id).found, std::string(answer) == "Tak");
            // The text is cut to its first 512 characters, and the closing tag right behind them
            // shows that nothing of the other 8 is left. The letters are plain ASCII, so size()
            // counts characters here.
            if (std::string(answer) == "Tak" && c.buyerName.size() > 512) {
                EXPECT_TRUE(
                    has(kwitotest::readFile(out), "<Nazwa>" + std::string(512, 'x') + "</Nazwa>"));
            }
        }
    }
}

// 50.00 is less than the gross of the line, so the invoice is paid in part, and the file needs the
// day of that payment. An empty zapl_dnia makes the export ask for it in a dialog.
TEST_F(KsefTruth, APartPaidWithoutADateAsksForItAndKeepsIt) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Towar", "", "1.00", "szt.", "100.00", "0.00", 6}});
    db->run("UPDATE faktura SET zapl_kwota = '50.00', zapl_dnia = '' WHERE id = ?1", {id});
    bool asked = false;
    // Has to be set up before printCurrent(), which doesn't return until the dialog is answered.
    // The timer fires while it waits, and the function then plays the user.
    QTimer::singleShot(50, [&] {
        for (kw::Window* w : kwt::Windows()) {
            auto* field = kwt::Find<kw::TextControl>(w, "textField");
            if (field == nullptr) {
                continue;
            }
            // Set just when the field is found. If no dialog opens, asked stays false and the test
            // fails below, instead of passing without a question.
            asked = true;
            EXPECT_EQ(kwt::AccessibleName(field), "Zapłacono dnia");
            EXPECT_TRUE(kwt::Grab(w, kwt::ShotPath("dialText_paid_date.png")));
            // Emptied first, so that the typed date doesn't mix with a text the field may already
            // hold. The date is typed as 20.12.2026 and expected as 2026-12-20 both in the file
            // and in the database.
            field->SetText("");
            kwt::Type(field, "20.12.2026");
            kwt::Click(kwt::Find<kw::Button>(w, "textButok"));
        }
    });
    seam::answer_file_panel(dir.file("part.xml"));
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_TRUE(asked);
    const std::string xml = kwitotest::readFile(dir.file("part.xml"));
    EXPECT_TRUE(has(flat(xml), "<KwotaZaplatyCzesciowej>50.00</KwotaZaplatyCzesciowej>"
                               "<DataZaplatyCzesciowej>2026-12-20</DataZaplatyCzesciowej>"))
        << xml;
    // The answer has to be stored with the invoice and not just used for this one file.
    EXPECT_EQ(one("SELECT zapl_dnia FROM faktura WHERE id = " + std::to_string(id)), "2026-12-20");
}

TEST_F(KsefTruth, ACashInvoicePaidInFullHasNoAccount) {
    // The account is left out when both things hold, cash and paid. Cash still owed keeps it, and
    // so does a transfer already made, so neither condition is enough alone.
    const struct {
        const char* form;
        bool paid;
        bool account;
    } cases[] = {{"gotówką", true, false}, {"gotówką", false, true}, {"przelewem", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.form) + (c.paid ? " paid" : " not paid"));
        fakturadat f = sampleHeader();
        f.nazwa = std::string("FV ") + c.form + (c.paid ? "1" : "0");
        f.sposob_zaplaty = c.form;
        const int id = store(f, {{"Towar", "", "1.00", "szt.", "100.00", "0.00", 6}});
        if (c.paid) {
            // 123.00 covers the line of 100.00 net with its 23.00 of tax, so this is payment in
            // full, written as Zaplacono and not as a part payment.
            db->run("UPDATE faktura SET zapl_kwota = '123.00', zapl_dnia = '2026-12-22' "
                    "WHERE id = ?1",
                    {id});
        }
        const KsefResult r = xmlOf(id);
        ASSERT_EQ(r.refusal, KsefRefusal::None);
        EXPECT_EQ(has(r.xml, "<NrRB>"), c.account) << r.xml;
        EXPECT_EQ(has(r.xml, "<Zaplacono>1</Zaplacono>"), c.paid);
    }
}

// Exported again before it is sent, an unchanged invoice gives the kept file byte for byte,
// days later too; a change of what it says gives a new file made now.
TEST_F(KsefTruth, AnUnchangedInvoiceIsExportedAsTheKeptFile) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Towar", "", "1.00", "szt.", "100.00", "0.00", 6}});
    seam::answer_file_panel(dir.file("first.xml"));
    invoicePrinter(db.get()).printCurrent(id, "FV");
    const std::string first = kwitotest::readFile(dir.file("first.xml"));
    ASSERT_FALSE(first.empty());
    // Fixes the day of making in the first file. The comparisons that follow rest on it, as a file
    // made anew on the next day would differ at least here.
    ASSERT_TRUE(has(first, "<DataWytworzeniaFa>2026-12-22T"));

    // Moves today to the 23rd for the rest of the test, over the fixture's clock.
    FixedClock later(2026, 12, 23);
    // No answer to an alert is set up for this export, though the invoice is now a day old. The
    // third one, which makes a new file, needs it.
    seam::answer_file_panel(dir.file("second.xml"));
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_EQ(kwitotest::readFile(dir.file("second.xml")), first);
    EXPECT_EQ(ksefRecord(*db, id).plik, first);

    // A changed price changes what the file says: a new file, made now.
    sql("UPDATE pozycjafakt SET netto = '120.00' WHERE fakturaid = " + std::to_string(id));
    seam::answer_file_panel(dir.file("third.xml"));
    seam::answer_alert("Tak"); // issued before today
    invoicePrinter(db.get()).printCurrent(id, "FV");
    const std::string third = kwitotest::readFile(dir.file("third.xml"));
    EXPECT_NE(third, first);
    EXPECT_TRUE(has(third, "<DataWytworzeniaFa>2026-12-23T")) << third;
    // The record now holds the new file, so the next unchanged export would have this one to
    // repeat and not the first.
    EXPECT_EQ(ksefRecord(*db, id).plik, third);
    EXPECT_TRUE(fs::exists(dir.file("third.xml")));
}

} // namespace
