// The KSeF FA(3) file: every kind of invoice the program stores validates against the shared
// schema (offline), its sums are the printed summary's, the refusals write nothing, the
// questions come when they should, and the verification code of a printed invoice decodes to
// the link of the file written.

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

#include "command.h"
#include "data/invoicefacts.h"
#include "data/ksef.h"
#include "data/sha256.h"
#include "dialogs/dialText.h"
#include "fixed_clock.h"
#include "invoice/document.h"
#include "invoice_fixture.h"
#include "ksef_schema.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "print/invoicePrinter.h"
#include "print/printHTML.h"
#include "print/printKsef.h"

namespace {

using kwitotest::FixedClock;
using kwitotest::InvoiceTest;
using kwitotest::LineSpec;
namespace seam = kw::seam;
namespace fs = std::filesystem;

// The seeded rates are 1 0%, 2 3%, 3 7%, 4 22%, 5 zwolnione; today's are added.
constexpr int k0 = 1, k3 = 2, k7 = 3, k22 = 4, kZw = 5, k23 = 6, k8 = 7, k5 = 8, k12 = 9;

// Gives the text between the first plain `<name>` tag at or after `from` and the next closing tag
// of that name. A missing element gives "(none)" while an empty one gives "", so a test can tell
// the two apart. The bracket is part of what is searched, so asking for P_13_1 does not stop at a
// longer name that begins the same way.
std::string element(const std::string& xml, const std::string& name, std::size_t from = 0) {
    const std::string open = "<" + name + ">";
    const std::size_t a = xml.find(open, from);
    if (a == std::string::npos) {
        return "(none)";
    }
    const std::size_t b = xml.find("</" + name + ">", a);
    // The length is the gap between the two tags less the opening tag: in "<P_15>0.00</P_15>" a is
    // 0, the opening tag takes 6 and b is 10, which leaves the 4 characters "0.00".
    return xml.substr(a + open.size(), b - a - open.size());
}

// Plain substring search on the raw file. The expected parts must therefore be written as escaped
// in the XML (&amp;, &lt;), and a part may leave out its closing tag when what follows does not
// matter.
bool has(const std::string& xml, const std::string& part) {
    return xml.find(part) != std::string::npos;
}

using kwitotest::run;

// Fixture with a complete seller, the newer VAT rates and a fixed today. Tests that go through
// printCurrent exercise the questions, the alerts and the file panel, while xmlOf builds the file
// directly and meets none of them.
class Ksef : public InvoiceTest {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        // The seller's NIP is stored with hyphens on purpose: the file has to carry the bare ten
        // digits, which the first test checks as 7781402569.
        setCompany("Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o.", "123456785", "778-140-25-69");
        // The ids must agree with the constants k23, k8, k5 and k12, because the lines refer to
        // rates by id. OR IGNORE lets the insert pass over a rate that the database already has.
        db->exec("INSERT OR IGNORE INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES "
                 "(6, '23%', 23, 1), (7, '8%', 8, 1), (8, '5%', 5, 1), (9, '12%', 12, 1)");
        // With p_mode 3 printCurrent ends in the KSeF file and its file panel. The test of the
        // printed code sets the mode to 0 to get a print instead.
        setConfig("p_mode", 3);
    }
    // The file of a stored invoice, as the export would write it now.
    KsefResult xmlOf(int id, const std::string& basis = "art. 43 ust. 1 ustawy o VAT") {
        // Gathers the invoice afresh from the database on each call, so a change made by SQL after
        // storing it shows in the file.
        printKsef out(invoice::gather(*db, id), db.get());
        KsefExtras e = out.extras();
        // The basis is put in by hand so that an exempt line needs no dialog. It is set for
        // invoices without an exempt line too.
        e.exemptBasis = basis;
        return ksefXml(out.doc, e);
    }
    // A member, so it is in place before SetUp runs and lasts for the whole test. The creation
    // date in the file and the comparison of the issue date with today both depend on it.
    FixedClock clock{2026, 12, 22};
};

// One invoice and the fragments its file must contain. The buyer's NIP and the form of payment are
// given as a user might type them, so the table also covers how they are normalised.
struct Case {
    const char* name;
    std::vector<LineSpec> lines;
    std::string buyerNip;
    std::string form;
    std::string paid; // "" none, "all", or an amount
    std::vector<std::string> expected;
};

TEST_F(Ksef, EveryKindOfInvoiceValidatesAndCarriesTheSummarysSums) {
    // An empty folder name means there is no schema here. The other checks still run, and the test
    // is marked as skipped at its end.
    const bool validate = !kwitotest::ksefDir().empty();
    // The discount case shows how the amounts follow: 25.00 less 10 % is 22.50 (P_9A), three of
    // them are 67.50 (P_11), and 8 % of that is 5.40 (P_11Vat). The NIP is written as
    // "526-000-12-46", "PL 526 000 12 46" and plain digits. "kompensata & potrącenie" matches no
    // known form of payment, so it goes out as a description beside PlatnoscInna.
    const std::vector<Case> cases = {
        {"NIP buyer, 22 % and 7 %",
         {{"Mąka żytnia", "10.61.21", "2.00", "kg", "4.50", "0.00", k7},
          {"Usługa pakowania", "", "1.00", "usł.", "20.00", "0.00", k22}},
         "526-000-12-46",
         "przelewem",
         "",
         {"<NIP>5260001246</NIP>", "<P_12>22</P_12>", "<P_12>7</P_12>", "<FormaPlatnosci>6",
          "<NrRB>12105000000000000000000001</NrRB>", "<Termin>2027-01-05</Termin>",
          "<PKWiU>10.61.21</PKWiU>"}},
        {"buyer without NIP",
         {{"Kabel USB-C 1 m", "", "1.00", "szt.", "19.99", "0.00", k23}},
         "",
         "gotówką",
         "",
         {"<BrakID>1</BrakID>", "<FormaPlatnosci>1</FormaPlatnosci>", "<P_12>23</P_12>"}},
        {"exempt line",
         {{"Szkolenie zawodowe", "", "1.00", "usł.", "200.00", "0.00", kZw},
          {"Podręcznik", "", "1.00", "szt.", "40.00", "0.00", k5}},
         "5260001246",
         "kartą płatniczą",
         "",
         {"<P_12>zw</P_12>", "<P_13_7>200.00</P_13_7>", "<P_19>1</P_19>",
          "<P_19A>art. 43 ust. 1 ustawy o VAT</P_19A>", "<FormaPlatnosci>2</FormaPlatnosci>"}},
        {"discount",
         {{"Farba biała", "", "3.00", "l", "25.00", "10.00", k8}},
         "5260001246",
         "czekiem",
         "",
         {"<P_9A>22.50</P_9A>", "<P_11>67.50</P_11>", "<P_11Vat>5.40</P_11Vat>",
          "<FormaPlatnosci>4</FormaPlatnosci>"}},
        {"Polish letters, & and <",
         {{"Śruby & nakrętki <M8> „żółte”", "", "100.00", "szt.", "0.35", "0.00", k23}},
         "PL 526 000 12 46",
         "kompensata & potrącenie",
         "",
         {"<P_7>Śruby &amp; nakrętki &lt;M8&gt; „żółte”</P_7>", "<PlatnoscInna>1</PlatnoscInna>",
          "<OpisPlatnosci>kompensata &amp; potrącenie</OpisPlatnosci>"}},
        {"0 % line",
         {{"Eksport usługi", "", "1.00", "usł.", "1000.00", "0.00", k0},
          {"Towar", "", "2.00", "szt.", "10.00", "0.00", k23}},
         "5260001246",
         "przelewem",
         "",
         {"<P_12>0 KR</P_12>", "<P_13_6_1>1000.00</P_13_6_1>"}},
        {"paid",
         {{"Towar", "", "1.00", "szt.", "100.00", "0.00", k23}},
         "5260001246",
         "gotówką",
         "all",
         {"<Zaplacono>1</Zaplacono>", "<DataZaplaty>2026-12-22</DataZaplaty>"}},
        {"partly paid",
         {{"Towar", "", "1.00", "szt.", "100.00", "0.00", k23}},
         "5260001246",
         "przelewem",
         "50.00",
         {"<ZnacznikZaplatyCzesciowej>1</ZnacznikZaplatyCzesciowej>",
          "<KwotaZaplatyCzesciowej>50.00</KwotaZaplatyCzesciowej>",
          "<DataZaplatyCzesciowej>2026-12-22</DataZaplatyCzesciowej>"}},
        {"3 % and 4 %, both the fourth pair",
         {{"Przejazd", "", "1.00", "kurs", "10.00", "0.00", k3}},
         "5260001246",
         "gotówką",
         "",
         {"<P_12>3</P_12>", "<P_13_4>10.00</P_13_4>", "<P_14_4>0.30</P_14_4>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakturadat f = sampleHeader();
        // The cases share one database, so each invoice gets its own number, which also tells the
        // cases apart there.
        f.nazwa = std::string("FV ") + c.name;
        f.onazwa = "Spółdzielnia „Łąka” & Synowie <Gżegżółki>";
        f.onip = c.buyerNip;
        f.sposob_zaplaty = c.form;
        const int id = store(f, c.lines);
        if (!c.paid.empty()) {
            // The amount due is read back from the stored invoice, so that "all" pays exactly what
            // the program computes: 100.00 at 23 % makes 123.00. The 50.00 of the next case is
            // less than that and must come out as a part payment.
            const std::string due = printKsef(invoice::gather(*db, id), db.get()).amountDue();
            db->run("UPDATE faktura SET zapl_kwota = ?1, zapl_dnia = '2026-12-22' WHERE id = ?2",
                    {c.paid == "all" ? due : c.paid, id});
        }
        // Built after the payment is written, since xmlOf reads the invoice from the database
        // again.
        const KsefResult r = xmlOf(id);
        // A refusal ends the whole test and not just this case, as the checks below need a file to
        // look at.
        ASSERT_EQ(r.refusal, KsefRefusal::None);
        if (validate) {
            EXPECT_EQ(kwitotest::ksefSchemaErrors(r.xml), "") << r.xml;
        }
        for (const std::string& part : c.expected) {
            EXPECT_TRUE(has(r.xml, part)) << part << "\n" << r.xml;
        }
        EXPECT_TRUE(has(r.xml, "<NIP>7781402569</NIP>"));
        EXPECT_TRUE(has(r.xml, "<Nazwa>Spółdzielnia „Łąka” &amp; Synowie &lt;Gżegżółki&gt;"));
        // Just the date is compared, which comes from the fixed clock; the time after the T is
        // left open.
        EXPECT_TRUE(has(r.xml, "<DataWytworzeniaFa>2026-12-22T"));
        EXPECT_TRUE(has(r.xml, "<SystemInfo>Kwitomat "));
        // Searching backwards from position 0 can match at the very start alone, so a single byte
        // before the declaration makes this fail.
        EXPECT_NE(r.xml.rfind("<?xml", 0), std::string::npos) << "no byte-order mark";

        // The sums are the printed summary's rows, added per field, and the amount due.
        const invoice::Document gathered = invoice::gather(*db, id);
        // A summary row carries the rate's name but not its percentage, and ksefRateOf needs both,
        // so the percentages are looked up by name.
        std::map<std::string, std::string> pct;
        for (const auto& [vatid, rate] : gathered.rates) {
            pct[rate.nazwa] = rate.stawka;
        }
        // In a row, [0] is the net sum, [1] the rate's name and [2] the VAT. Comparing one row
        // with one field works because no case here uses two rates of the same group. A case that
        // did would have to add up its rows first.
        for (const auto& row : gathered.summary.rows) {
            const KsefRate rate = ksefRateOf(row[1], pct[row[1]]);
            // A negative group means a rate without a KSeF code; the test stops before using it to
            // look up field names.
            ASSERT_GE(rate.group, 0) << row[1];
            EXPECT_EQ(element(r.xml, ksefNetField(rate.group)), row[0]) << row[1];
            // Some groups, such as exempt sales, have a net field but no VAT field. Their VAT
            // field name is empty, and there is nothing to compare.
            if (*ksefVatField(rate.group) != '\0') {
                EXPECT_EQ(element(r.xml, ksefVatField(rate.group)), row[2]) << row[1];
            }
        }
        EXPECT_EQ(element(r.xml, "P_15"), gathered.amountDue);
    }
    if (!validate) {
        GTEST_SKIP() << "The FA(3) schema folder (KWITO_KSEF_DIR, by default ../shared/ksef "
                        "beside the sources) is absent: the files were checked but not validated.";
    }
}

TEST_F(Ksef, TheExportWritesTheFileKeepsItsHashAndRewritesTheSentFileUnchanged) {
    fakturadat f = sampleHeader();
    f.nazwa = "FV 7/12/2026";
    const int id = store(f, {{"Towar", "", "1.00", "szt.", "100.00", "0.00", k23}});
    const std::string out = dir.file("wynik.xml");
    // Answers are queued before the call that needs them, because the panel is opened and answered
    // inside printCurrent.
    seam::answer_file_panel(out);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    ASSERT_EQ(seam::file_panels().size(), 1u);
    // The suggested name is made from the invoice number: the space of "FV 7/12/2026" goes and the
    // slashes, which a file name cannot hold, become hyphens.
    EXPECT_EQ(seam::file_panels()[0].name, "faktura-FV7-12-2026.xml");
    const std::string written = kwitotest::readFile(out);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.substr(0, 5), "<?xml");
    const KsefRecord kept = ksefRecord(*db, id);
    // The hash is taken over the exact bytes on disk. It ends up in the verification link, so a
    // difference of one byte between the kept and the written file would make the link wrong.
    EXPECT_EQ(kept.skrot, sha256Base64url(written));
    EXPECT_EQ(kept.plik, written);
    if (!kwitotest::ksefDir().empty()) {
        EXPECT_EQ(kwitotest::ksefSchemaErrors(written), "");
        // The check is live: FA(2)'s plain "0" and a missing JST are refused.
        std::string wrong = written;
        // 15 is the length of "<P_12>23</P_12>", and the 12 below that of "<JST>2</JST>". Each
        // damaged copy starts again from the good file, so that one fault at a time is tested.
        wrong.replace(wrong.find("<P_12>23</P_12>"), 15, "<P_12>0</P_12>");
        EXPECT_NE(kwitotest::ksefSchemaErrors(wrong), "");
        wrong = written;
        wrong.erase(wrong.find("<JST>2</JST>"), 12);
        EXPECT_NE(kwitotest::ksefSchemaErrors(wrong), "");
        const std::string copy = dir.file("copy.xml");
        std::FILE* fp = std::fopen(copy.c_str(), "wb");
        std::fwrite(written.data(), 1, written.size(), fp);
        // Closing the file writes out what is still buffered, which has to happen before xmllint
        // opens it.
        std::fclose(fp);
        // And xmllint, as a person would check it.
        EXPECT_EQ(run("XML_CATALOG_FILES='" + kwitotest::ksefDir() + "/catalog.xml' xmllint " +
                      "--nonet --noout --schema '" + kwitotest::ksefDir() + "/schemat.xsd' '" +
                      copy + "' 2>&1; echo $?"),
                  copy + " validates\n0\n");
    }

    // Sent: the number is kept, and a later export gives the very same bytes, a minute on.
    ASSERT_EQ(ksefSetNumber(*db, id, "7781402569-20261222-0A0B0C0D0E0F-3C"), SQLITE_OK);
    // Today is now a day later, so a file built anew would have another creation date. Equal bytes
    // therefore show that the kept file was written out again.
    FixedClock later(2026, 12, 23);
    const std::string again = dir.file("znowu.xml");
    seam::answer_file_panel(again);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_EQ(kwitotest::readFile(again), written);
    // Covers both exports, as nothing is reset between them. The second one asks nothing even
    // though the invoice is by then dated before today, since it already has its number.
    EXPECT_TRUE(seam::alerts().empty());
    if (kwitotest::ksefDir().empty()) {
        GTEST_SKIP() << "The FA(3) schema folder (KWITO_KSEF_DIR, by default ../shared/ksef "
                        "beside the sources) is absent: the file was not validated by libxml2 "
                        "and xmllint.";
    }
}

// Each case has one thing that stops the file. There must be a single alert naming the field to
// correct, no file panel, and no KSeF record left for the invoice.
TEST_F(Ksef, EachRefusalNamesTheFieldAndWritesNothing) {
    struct Refusal {
        const char* name;
        std::vector<LineSpec> lines;
        std::string sellerNip;
        const char* says;
    };
    // The wrong NIP differs from the right one in its check digit. The weights 6, 5, 7, 2, 3, 4,
    // 5, 6, 7 over 778140256 add up to 229, and 229 modulo 11 is 9, so the last digit must be 9
    // and 8 is refused. Where a line is at fault, the alert gives its position counted from 1.
    const std::vector<Refusal> refusals = {
        {"no lines", {}, "7781402569", "„Pozycje [F11]”"},
        {"no seller NIP", {{"Towar", "", "1.00", "szt.", "1.00", "0.00", k23}}, "", "„NIP”"},
        {"seller NIP wrong",
         {{"Towar", "", "1.00", "szt.", "1.00", "0.00", k23}},
         "778-140-25-68",
         "„NIP” w „Opcje” → „Dane firmy”"},
        {"no unit",
         {{"Towar", "", "1.00", "szt.", "1.00", "0.00", k23},
          {"Bez jednostki", "", "1.00", "", "1.00", "0.00", k23}},
         "7781402569",
         "Pozycja 2 nie ma jednostki miary.\nProszę ją wpisać w polu „jm”."},
        {"an amount beyond the structure",
         {{"Towar", "", "1.00", "szt.", "12345678901234567.00", "0.00", k23}},
         "7781402569",
         "w pozycji 1 nie jest liczbą, którą przyjmuje KSeF"},
        {"rate without a code",
         {{"Towar", "", "1.00", "szt.", "1.00", "0.00", k12}},
         "7781402569",
         "Stawka VAT „12%” w pozycji 1 nie ma odpowiednika w KSeF"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        // Alerts and panels pile up in the seam. Without a reset the count of one alert below
        // would hold for the first case alone.
        seam::reset();
        // Set for every case, also for those with a good NIP, since the case before may have left
        // an empty or wrong one behind.
        db->run("UPDATE konfiguracja SET nip = ?1", {c.sellerNip});
        fakturadat f = sampleHeader();
        f.nazwa = std::string("FV ") + c.name;
        const int id = store(f, c.lines);
        seam::answer_alert("OK");
        invoicePrinter(db.get()).printCurrent(id, "FV");
        ASSERT_EQ(seam::alerts().size(), 1u);
        EXPECT_NE(seam::alerts()[0].text.find(c.says), std::string::npos) << seam::alerts()[0].text;
        EXPECT_NE(seam::alerts()[0].text.find("Plik KSeF (XML) nie został zapisany."),
                  std::string::npos);
        // The refusal comes before a place for the file is asked for, so the user does not choose
        // a name in vain.
        EXPECT_TRUE(seam::file_panels().empty());
        EXPECT_FALSE(ksefRecord(*db, id).found);
    }
}

TEST_F(Ksef, RatesOfBefore2011OnALaterInvoiceAreConfirmedFirst) {
    fakturadat f = sampleHeader();
    // The old rate is on the second line, so the alert has to find it by looking beyond the first
    // line and has to say "pozycji 2".
    const int id = store(f, {{"Towar", "", "1.00", "szt.", "10.00", "0.00", k23},
                             {"Stary towar", "", "1.00", "szt.", "10.00", "0.00", k22}});
    seam::answer_alert("Nie");
    invoicePrinter(db.get()).printCurrent(id, "FV");
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_EQ(seam::alerts()[0].text,
              "Stawka VAT „22%” w pozycji 2 obowiązywała do końca 2010 roku.\n"
              "Dzisiejsze stawki dodaje się w „Opcje” → „Stawki VAT”.\nKontynuować?");
    EXPECT_EQ(seam::alerts()[0].buttons, (std::vector<std::string>{"Tak", "Nie"}));
    // "Nie" ends the export before the file panel; "Tak" below lets the same invoice through.
    EXPECT_TRUE(seam::file_panels().empty());

    seam::reset();
    seam::answer_alert("Tak");
    seam::answer_file_panel(dir.file("stara.xml"));
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_TRUE(fs::exists(dir.file("stara.xml")));

    // An invoice of 2010 asks nothing about its rates, only whether one issued before today
    // is to be sent.
    seam::reset();
    fakturadat old = sampleHeader();
    old.nazwa = "FV 1/2010";
    // The last day on which 22 % was in force, so the limit itself is tested: the rate must raise
    // no question here.
    old.data_wystawienia = "2010-12-31";
    const int oldId = store(old, {{"Towar", "", "1.00", "szt.", "10.00", "0.00", k22}});
    seam::answer_alert("Tak");
    seam::answer_file_panel(dir.file("2010.xml"));
    invoicePrinter(db.get()).printCurrent(oldId, "FV");
    // One alert in all. A question about the rate would make it two, and the check of its opening
    // words shows that the one asked is about the date.
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_EQ(seam::alerts()[0].text.rfind("Data wystawienia faktury (2010-12-31) jest "
                                           "wcześniejsza niż dzisiejsza.",
                                           0),
              0u);
    EXPECT_TRUE(fs::exists(dir.file("2010.xml")));
}

TEST_F(Ksef, TheBasisOfExemptionIsAskedOnceAndKept) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Szkolenie", "", "1.00", "usł.", "100.00", "0.00", kZw}});
    bool asked = false;
    // printCurrent does not return while the dialog is open, so the dialog is worked from a timer
    // that fires inside its event loop. The timer has to be set before the call.
    QTimer::singleShot(50, [&] {
        for (kw::Window* w : kwt::Windows()) {
            // The dialog is recognised by its "textField" child; windows without one are passed
            // over.
            auto* field = kwt::Find<kw::TextControl>(w, "textField");
            if (field == nullptr) {
                continue;
            }
            asked = true;
            EXPECT_TRUE(kwt::Grab(w, kwt::ShotPath("dialText_basis.png")));
            EXPECT_TRUE(kwt::UnnamedInputs(w).empty());
            EXPECT_EQ(kwt::AccessibleName(field), "Podstawa prawna zwolnienia z VAT");
            EXPECT_EQ(std::string(field->Text()), "");
            auto* hint = kwt::Find<kw::StringView>(w, "textHint");
            ASSERT_NE(hint, nullptr);
            EXPECT_EQ(std::string(hint->Text()), "Na przykład: art. 43 ust. 1 ustawy o VAT");
            kwt::Type(field, "art. 43 ust. 1 pkt 29 lit. c ustawy o VAT");
            kwt::Click(kwt::Find<kw::Button>(w, "textButok"));
        }
    });
    seam::answer_file_panel(dir.file("zw.xml"));
    invoicePrinter(db.get()).printCurrent(id, "FV");
    // The checks on the dialog sit in the timer's function and do not run if no dialog is found.
    // This flag keeps the test from passing in that case.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(has(kwitotest::readFile(dir.file("zw.xml")),
                    "<P_19A>art. 43 ust. 1 pkt 29 lit. c ustawy o VAT</P_19A>"));
    // Kept with the exempt rate, as if typed in "Stawki VAT".
    EXPECT_EQ(rateBasis(*db, kZw), "art. 43 ust. 1 pkt 29 lit. c ustawy o VAT");

    // The next export uses it without asking.
    seam::answer_file_panel(dir.file("zw2.xml"));
    // No timer is set this time, so nothing would answer a second prompt.
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_TRUE(has(kwitotest::readFile(dir.file("zw2.xml")), "pkt 29 lit. c"));
}

TEST_F(Ksef, ThePromptFitsABiggerFontAndAnulujWritesNothing) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Szkolenie", "", "1.00", "usł.", "100.00", "0.00", kZw}});
    // Set before the dialog is built, so that its layout is worked out with the bigger font.
    kwt::BiggerFont bigger(3);
    bool checked = false;
    QTimer::singleShot(50, [&] {
        for (kw::Window* w : kwt::Windows()) {
            auto* field = kwt::Find<kw::TextControl>(w, "textField");
            if (field == nullptr) {
                continue;
            }
            checked = true;
            // The window is locked while its views are measured and unlocked before the picture is
            // taken and the button clicked.
            ASSERT_TRUE(w->Lock());
            const kw::Font font = field->GetFont();
            // The divider is where the label ends and the input begins. The label has to fit to
            // its left, and a good part of a typical basis to its right.
            EXPECT_GE(field->Divider(), font.StringWidth(field->Label()));
            EXPECT_GE(field->Bounds().Width() - field->Divider(),
                      font.StringWidth("art. 43 ust. 1 ustawy"));
            const kw::View* background = w->ChildAt(0);
            for (kw::int32 i = 0; i < background->CountChildren(); ++i) {
                const kw::Rect c = background->ChildAt(i)->Frame();
                const kw::Rect b = background->Bounds();
                // Each child must lie within the background, or it would be cut off. Half a unit
                // is allowed at the right and bottom for rounding.
                EXPECT_TRUE(c.left >= b.left && c.right <= b.right + 0.5f && c.top >= b.top &&
                            c.bottom <= b.bottom + 0.5f)
                    << background->ChildAt(i)->Name();
            }
            auto* hint = kwt::Find<kw::StringView>(w, "textHint");
            EXPECT_GE(hint->Bounds().Width() + 4, font.StringWidth(hint->Text()));
            w->Unlock();
            EXPECT_TRUE(kwt::Grab(w, kwt::ShotPath("dialText_bigfont.png")));
            kwt::Click(kwt::Find<kw::Button>(w, "textButcancel"));
        }
    });
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_TRUE(checked);
    // No answer for a file panel was queued: cancelling the prompt must end the export before one
    // opens, and without an alert.
    EXPECT_TRUE(seam::file_panels().empty());
    EXPECT_TRUE(seam::alerts().empty());
    EXPECT_EQ(ksefSetting(*db, "podstawa_zwolnienia"), "");
}

TEST_F(Ksef, TheCodeOfAPrintedInvoiceDecodesToTheLinkOfTheFileWritten) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Towar", "", "1.00", "szt.", "100.00", "0.00", k23}});
    // The file is exported first because the code on the print holds the hash of the kept file.
    seam::answer_file_panel(dir.file("wyslana.xml"));
    invoicePrinter(db.get()).printCurrent(id, "FV");
    const std::string file = kwitotest::readFile(dir.file("wyslana.xml"));
    ASSERT_FALSE(file.empty());
    const std::string numer = "7781402569-20261222-0A0B0C0D0E0F-3C";
    const std::string pdf = dir.file("wydruk.pdf");
    seam::set_print_output(pdf);
    setConfig("p_mode", 0);

    // Before the number is pasted there is no code.
    seam::answer_page_setup(true);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_EQ(kwitotest::pdfText(pdf).find("0A0B0C0D0E0F"), std::string::npos);
    // The first print is removed so that the file found after the second one can only come from
    // the second.
    fs::remove(pdf);

    ASSERT_EQ(ksefSetNumber(*db, id, numer), SQLITE_OK);
    seam::answer_page_setup(true);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_NE(kwitotest::pdfText(pdf).find(numer), std::string::npos) << kwitotest::pdfText(pdf);
    const std::string png = dir.file("strona");
    run("pdftoppm -r 200 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
    ASSERT_TRUE(fs::exists(png + ".png"));
    fs::copy_file(png + ".png", kwt::ShotPath("ksef_printed.png"),
                  fs::copy_options::overwrite_existing);
    // With --raw zbarimg prints the bare content of the code and a line break, hence the "\n" at
    // the end of the expected link. The link is made of the seller's NIP, the issue date as
    // day-month-year and the hash of the exported file.
    const std::string decoded = run("zbarimg --raw -q '" + png + ".png' 2>/dev/null");
    EXPECT_EQ(decoded, "https://qr.ksef.mf.gov.pl/invoice/7781402569/22-12-2026/" +
                           sha256Base64url(file) + "\n");
    // The preview draws the same code.
    invoicePrinter printer(db.get());
    auto* window = printer.preview(id);
    ASSERT_NE(window, nullptr);
    // Lets the window draw itself before its picture is taken.
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::Grab(window, kwt::ShotPath("ksef_preview.png")));
    kwt::CloseWindow(window);
}

TEST_F(Ksef, TheHtmlOutputHasTheCodeAsAnInlineImageOnlyWithANumber) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Towar", "", "1.00", "szt.", "100.00", "0.00", k23}});
    // Without a KSeF number the placeholder is replaced by nothing, leaving just the brackets put
    // around it here.
    EXPECT_EQ(printHTML(invoice::gather(*db, id), db.get(), 0).fill("[@KSEFQR@]"), "[]");
    // The kept file is a stub, as the link needs nothing but its hash; the alt text below is
    // compared with the hash of this same string.
    ASSERT_EQ(ksefKeepFile(*db, id, "<Faktura/>"), SQLITE_OK);
    ASSERT_EQ(ksefSetNumber(*db, id, "7781402569-20261222-0A0B0C0D0E0F-3C"), SQLITE_OK);
    const std::string html = printHTML(invoice::gather(*db, id), db.get(), 0).fill("[@KSEFQR@]");
    EXPECT_TRUE(has(html, "<img src=\"data:image/svg+xml;base64,")) << html;
    EXPECT_TRUE(has(html, "alt=\"https://qr.ksef.mf.gov.pl/invoice/7781402569/22-12-2026/" +
                              sha256Base64url("<Faktura/>") + "\""));
    EXPECT_TRUE(has(html, "<br>7781402569-20261222-0A0B0C0D0E0F-3C</div>"));
}

TEST(KsefQr, SvgHasOneRectanglePerRunOfDarkModules) {
    const QrMatrix qr = qrEncode("https://qr.ksef.mf.gov.pl/invoice/1111111111/01-02-2026/"
                                 "UtQp9Gpc51y-u3xApZjIjgkpZ01js-J8KflSPW8WzIE");
    // The smallest QR code has 21 modules a side. If encoding failed and gave an empty matrix,
    // both counts below would be 0 and agree, so that is ruled out first.
    ASSERT_GT(qr.size, 20);
    int runs = 0;
    for (int y = 0; y < qr.size; ++y) {
        for (int x = 0; x < qr.size; ++x) {
            // A run starts at a dark module that is first in its row or has a light one to its
            // left: dark, dark, light, dark counts as two.
            runs += qr.at(x, y) && (x == 0 || !qr.at(x - 1, y)) ? 1 : 0;
        }
    }
    // Each module is drawn 4 units wide. The quiet zone of four modules puts the first rectangle
    // at 16, and the top edge of the finder pattern, seven modules long, is 28 wide and 4 high.
    const std::string svg = qrSvg(qr, 4);
    int rects = 0;
    for (std::size_t at = svg.find("<rect x="); at != std::string::npos;
         at = svg.find("<rect x=", at + 1)) {
        ++rects;
    }
    EXPECT_EQ(rects, runs);
    // The finder pattern's top-left corner sits inside the quiet zone of four modules.
    EXPECT_TRUE(has(svg, "<rect x=\"16\" y=\"16\" width=\"28\" height=\"4\"/>"));
}

} // namespace
