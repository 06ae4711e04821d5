// The HTML invoice: the generated blocks, the placeholders, escaping, and the template prompt.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

#include "data/invoicefacts.h"
#include "invoice/document.h"
#include "invoice_fixture.h"
#include "platform/kit.h"
#include "platform/testing.h"
#include "print/printHTML.h"

namespace {

using kwitotest::InvoiceTest;
using kwitotest::LineSpec;
namespace seam = kw::seam;

// Checks the markup that printHTML puts in place of a template's placeholders, and how its Go
// method finds, reads and saves a template. The HtmlInvoice tests store an invoice and compare the
// filled text directly, without panels or files. The HtmlTemplatePrompt tests call Go with
// scripted alerts and panels and look at its result, the stored template path and the saved file.
// Expected strings are exact, so a change of a blank or an attribute in the generated rows fails
// here. The last field of a sample line is a rate id: 4 stands for 22%, 3 for 7%.
const LineSpec milk{"Mleko", "10.51", "2.00", "szt.", "10.00", "0.00", 4};
const LineSpec bread{"Chleb", "", "1.00", "szt.", "3.00", "0.00", 3};

// Two pieces at 10.00 give 20.00 net, 4.40 VAT at 22% and 24.40 gross. The leading 1 is the
// position of the line on the invoice.
const std::string milkRow =
    "<tr><td>1</td><td>Mleko</td><td>10.51</td><td align=\"right\">2.00</td>"
    "<td align=\"right\">szt.</td><td align=\"right\">0.00</td><td align=\"right\">10.00</td>"
    "<td align=\"right\">20.00</td><td align=\"right\">22%</td><td align=\"right\">4.40</td>"
    "<td align=\"right\">24.40</td></tr>\n";

class HtmlInvoice : public InvoiceTest {
protected:
    // Gathers the invoice anew on each call, so a test can change the database between two calls
    // and see the effect in the second.
    std::string fill(int id, const std::string& tpl) {
        printHTML out(invoice::gather(*db, id), db.get(), 0);
        return out.fill(tpl);
    }
};

TEST_F(HtmlInvoice, BlocksWithOneRate) {
    fakturadat f = sampleHeader();
    const int id = store(f, {milk});
    // The bars between the placeholders show where one generated block ends and the next begins.
    EXPECT_EQ(fill(id, "@TABELA@|@TABSUMA@|@DOZAPLATY@|@SLOWNIE@"),
              milkRow + "|<tr><td rowspan=\"1\" colspan=\"7\"></td><td align=\"right\">20.00</td>"
                        "<td align=\"right\">22%</td><td align=\"right\">4.40</td>"
                        "<td align=\"right\">24.40</td></tr>\n"
                        "<tr><th colspan=\"7\" align=\"right\">RAZEM:</th><th align=\"right\">20.00"
                        "</th><th align=\"right\"></th><th align=\"right\">4.40&nbsp;</th>"
                        "<th align=\"right\">24.40</th></tr>\n"
                        "|24.40|dwadzieścia cztery zł czterdzieści gr");
}

TEST_F(HtmlInvoice, BlocksWithTwoRatesOrderedByPercentage) {
    fakturadat f = sampleHeader();
    const int id = store(f, {milk, bread});
    // The bread is the second line but its 7% comes before 22%, so the order follows the rate and
    // not the lines. The totals add up over both rates: 3.00 + 20.00 = 23.00, 0.21 + 4.40 = 4.61
    // and 27.61 gross.
    EXPECT_EQ(fill(id, "@TABSUMA@"),
              "<tr><td rowspan=\"2\" colspan=\"7\"></td>"
              "<td align=\"right\">3.00</td><td align=\"right\">7%</td>"
              "<td align=\"right\">0.21</td><td align=\"right\">3.21</td></tr>\n"
              "<td align=\"right\">20.00</td><td align=\"right\">22%</td>"
              "<td align=\"right\">4.40</td><td align=\"right\">24.40</td></tr>\n"
              "<tr><th colspan=\"7\" align=\"right\">RAZEM:</th><th align=\"right\">23.00"
              "</th><th align=\"right\"></th><th align=\"right\">4.61&nbsp;</th>"
              "<th align=\"right\">27.61</th></tr>\n");
}

TEST_F(HtmlInvoice, NoLines) {
    fakturadat f = sampleHeader();
    const int id = store(f, {});
    // Without lines the table is empty, but the summary still has its total row of zeros. The
    // amount in words ends with a blank after "zł", which the exact comparison includes.
    EXPECT_EQ(fill(id, "[@TABELA@]@TABSUMA@@SLOWNIE@"),
              "[]<tr><td rowspan=\"0\" colspan=\"7\"></td>"
              "<tr><th colspan=\"7\" align=\"right\">RAZEM:</th><th align=\"right\">0.00</th>"
              "<th align=\"right\"></th><th align=\"right\">0.00&nbsp;</th>"
              "<th align=\"right\">0.00</th></tr>\nzero zł ");
}

TEST_F(HtmlInvoice, EveryOccurrenceIsReplacedAndAPlaceholderlessTemplateStays) {
    fakturadat f = sampleHeader();
    const int id = store(f, {milk});
    EXPECT_EQ(fill(id, "@TABELA@@TABELA@"), milkRow + milkRow);
    EXPECT_EQ(fill(id, "@FNUMER@ / @FNUMER@ @FTYP@"), "FV 7/12/2026 / FV 7/12/2026 Oryginał");
    // A single @, a pair with nothing between and an unknown name are not placeholders and must
    // come through unchanged.
    const std::string plain = "<html><body>Bez pól @ @@ @NIEZNANE@</body></html>";
    EXPECT_EQ(fill(id, plain), plain);
}

TEST_F(HtmlInvoice, ValuesAreEscapedAndNeverSubstitutedAgain) {
    fakturadat f = sampleHeader();
    f.onazwa = "A & B <Sp. z o.o.> \"Nowa\"";
    // Buyer fields and a line's second field hold placeholder names on purpose. Replacing one
    // placeholder after another over the growing text would expand them; the expected output keeps
    // them as plain text.
    f.oadres = "@SLOWNIE@";
    f.omiejscowosc = "@TABELA@ @NNAZWA@";
    const int id =
        store(f, {{"<b>Śruba</b> & nakrętka", "@FNUMER@", "1.00", "szt.", "1.00", "0.00", 4}});
    EXPECT_EQ(fill(id, "@NNAZWA@|@NADRES@|@NMIEJSCE@"),
              "A &amp; B &lt;Sp. z o.o.&gt; &quot;Nowa&quot;|@SLOWNIE@|@TABELA@ @NNAZWA@");
    const std::string rows = fill(id, "@TABELA@");
    EXPECT_NE(rows.find("<td>&lt;b&gt;Śruba&lt;/b&gt; &amp; nakrętka</td><td>@FNUMER@</td>"),
              std::string::npos)
        << rows;
}

TEST_F(HtmlInvoice, TaxIdsCarryTheirLabelOrVanish) {
    fakturadat f = sampleHeader();
    const int id = store(f, {});
    // The label is part of the inserted value, so an empty number leaves no lone "NIP:" behind.
    // The sample seller has just a REGON and the buyer just a NIP, which covers both outcomes for
    // each kind of number.
    EXPECT_EQ(fill(id, "[@SREGON@][@SNIP@][@NREGON@][@NNIP@]"),
              "[REGON: 123456785][][][NIP: 526-000-12-46]");
    setCompany("Firma", "", "");
    EXPECT_EQ(fill(id, "[@SREGON@@SNIP@]"), "[]");
}

TEST_F(HtmlInvoice, TheSampleTemplateUsesEveryPlaceholder) {
    const std::string sample = sampleTemplatePath();
    ASSERT_FALSE(sample.empty());
    const std::string tpl = kwitotest::readFile(sample);
    // Ties the sample to the program: a placeholder dropped from the sample fails here, and one
    // that the program does not fill fails the search further down.
    for (const char* p :
         {"@SNAZWA@",    "@SADRES@",    "@SKOD@",   "@SMIEJSCE@", "@STEL@",     "@SEMAIL@",
          "@SBANK@",     "@SKONTO@",    "@SREGON@", "@SNIP@",     "@FNUMER@",   "@FTYP@",
          "@FMIEJSCEW@", "@FWYSTAWIL@", "@FDATAW@", "@FDATAS@",   "@FSRODEKT@", "@FSPOSOBZ@",
          "@FTERMINZ@",  "@NNAZWA@",    "@NADRES@", "@NKOD@",     "@NMIEJSCE@", "@NTEL@",
          "@NEMAIL@",    "@NREGON@",    "@NNIP@",   "@TABELA@",   "@TABSUMA@",  "@DOZAPLATY@",
          "@SLOWNIE@",   "@KSEFQR@"}) {
        EXPECT_NE(tpl.find(p), std::string::npos) << p;
    }
    fakturadat f = sampleHeader();
    const int id = store(f, {milk, bread});
    const std::string filled = fill(id, tpl);
    EXPECT_FALSE(std::regex_search(filled, std::regex("@[A-Z]+@"))) << "a placeholder is left";
    // The typographic quotation marks in the name stay as they are, unlike the plain double quote,
    // which becomes &quot;.
    EXPECT_NE(filled.find("Spółdzielnia Mleczarska „Łąka” w Gżegżółkach"), std::string::npos);
}

// Sets up HTML output with a template path that does not exist, so that Go has to ask for one
// unless a test stores another path first.
class HtmlTemplatePrompt : public InvoiceTest {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        fakturadat f = sampleHeader();
        id = store(f, {milk});
        setConfig("p_mode", 2);
        setConfig("p_writepath", dir.path() + "/");
        // The folder "brak" is never created, so the path leads nowhere.
        missing = dir.file("brak/szablon.html");
        setConfig("p_htmltemplate", missing);
    }
    int id = 0;
    std::string missing;
};

TEST_F(HtmlTemplatePrompt, MissingTemplateAsksStartingBesideTheSampleAndCancelStoresNothing) {
    // Taken with the missing path already stored, so the comparison at the end also shows that a
    // cancel keeps that path.
    const std::string before = kwitotest::dumpDatabase(*db);
    seam::answer_alert("OK");
    seam::cancel_file_panel();
    printHTML out(invoice::gather(*db, id), db.get(), 0);
    // A cancel has a result of its own, apart from the failure reported for a template that cannot
    // be read.
    EXPECT_EQ(out.Go(), OutputResult::Cancelled);
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_EQ(seam::alerts()[0].title, "Kwitomat");
    EXPECT_EQ(seam::alerts()[0].text, "Nie znaleziono pliku szablonu:\n" + missing +
                                          "\nProszę wskazać plik z szablonem eksportu do HTML.");
    EXPECT_EQ(seam::alerts()[0].type, kw::B_STOP_ALERT);
    EXPECT_EQ(seam::alerts()[0].buttons, std::vector<std::string>{"OK"});
    ASSERT_EQ(seam::file_panels().size(), 1u);
    EXPECT_EQ(seam::file_panels()[0].mode, kw::B_OPEN_PANEL);
    EXPECT_EQ(seam::file_panels()[0].title, "Wybierz plik z szablonem HTML");
    // Compared as paths rather than as strings. The panel starts beside the sample and not in the
    // missing folder.
    EXPECT_EQ(std::filesystem::path(seam::file_panels()[0].directory),
              std::filesystem::path(sampleTemplatePath()).parent_path());
    EXPECT_EQ(kwitotest::dumpDatabase(*db), before);
}

TEST_F(HtmlTemplatePrompt, ChosenTemplateIsStoredFilledAndSaved) {
    const std::string tpl = dir.file("mój szablon.html");
    std::ofstream(tpl) << "<p>@NNAZWA@ – @DOZAPLATY@ zł</p>";
    const std::string target = dir.file("wynik.html");
    seam::answer_alert("OK");
    // The first answer goes to the panel that opens the template, the second to the one that saves
    // the output. Swapped, the target would be taken for the template.
    seam::answer_file_panel(tpl);
    seam::answer_file_panel(target);
    printHTML out(invoice::gather(*db, id), db.get(), 0);
    EXPECT_EQ(out.Go(), OutputResult::Done);
    // The chosen path replaces the missing one in the settings, so the next output need not ask
    // again.
    EXPECT_EQ(config("p_htmltemplate"), tpl);
    ASSERT_EQ(seam::file_panels().size(), 2u);
    EXPECT_EQ(seam::file_panels()[1].mode, kw::B_SAVE_PANEL);
    EXPECT_EQ(seam::file_panels()[1].title, "Zapisz wydruk do pliku");
    EXPECT_EQ(seam::file_panels()[1].name, "faktura-FV7-12-2026.html");
    EXPECT_EQ(kwitotest::readFile(target),
              "<p>Spółdzielnia Mleczarska „Łąka” w Gżegżółkach – 24.40 zł</p>");
}

TEST_F(HtmlTemplatePrompt, UnreadableChoiceIsReportedAndNothingSaved) {
    // A folder opens as nothing readable; the choice is stored all the same.
    const std::string folder = dir.file("folder.html");
    std::filesystem::create_directory(folder);
    seam::answer_alert("OK");
    seam::answer_file_panel(folder);
    // A second alert is answered, since the read error is reported after the one about the missing
    // template.
    seam::answer_alert("OK");
    printHTML out(invoice::gather(*db, id), db.get(), 0);
    EXPECT_EQ(out.Go(), OutputResult::Failed);
    ASSERT_EQ(seam::alerts().size(), 2u);
    EXPECT_EQ(seam::alerts()[1].text, "Błąd przy czytaniu pliku szablonu: " + folder);
    // The one panel is the choice of the template; with nothing to fill, no save panel follows.
    EXPECT_EQ(seam::file_panels().size(), 1u);
    EXPECT_EQ(config("p_htmltemplate"), folder);
}

TEST_F(HtmlTemplatePrompt, TemplateEndsAtItsFirstZeroByte) {
    const std::string tpl = dir.file("zero.html");
    const char raw[] = "<p>@FNUMER@</p>\0@NNAZWA@";
    // The length is given because a string built from the bare pointer would stop at the zero
    // byte. Taking one off sizeof drops the terminator that the literal adds and keeps the zero in
    // the middle.
    std::ofstream(tpl, std::ios::binary) << std::string(raw, sizeof raw - 1);
    setConfig("p_htmltemplate", tpl);
    const std::string target = dir.file("zero-wynik.html");
    // The template exists this time, so the one panel to answer is for saving.
    seam::answer_file_panel(target);
    printHTML out(invoice::gather(*db, id), db.get(), 0);
    EXPECT_EQ(out.Go(), OutputResult::Done);
    EXPECT_EQ(kwitotest::readFile(target), "<p>FV 7/12/2026</p>");
}

} // namespace

namespace {

// What was paid and what remains, the annotations, and a value inside an attribute quoted
// with apostrophes.
TEST_F(HtmlInvoice, PaymentAnnotationsAndApostrophes) {
    fakturadat f = sampleHeader();
    f.onazwa = "Pub O'Brien";
    // The milk comes to 24.40 gross, so a payment of 10.00 leaves 14.40 to pay.
    f.zapl_kwota = "10.00";
    const int id = store(f, {milk});
    const std::string tpl = "<input value='@NNAZWA@'>|@ZAPLACONO@|@POZOSTALO@|[@ADNOTACJE@]";
    EXPECT_EQ(fill(id, tpl), "<input value='Pub O&#39;Brien'>|10.00|14.40|[]");
    ASSERT_EQ(setCashMethod(*db, true), SQLITE_OK);
    // 30.00 is more than the invoice comes to, whether at 22% (24.40) or at the 0 rate set below
    // (20.00). The remainder must then read 0.00 and not turn negative.
    db->run("UPDATE faktura SET zapl_kwota = '30.00' WHERE id = ?1", {id});
    // The rate has to exist before its kind and legal basis are set and before the line refers to
    // it.
    db->run("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (20, 'zw. lek.', 0, 1)");
    ASSERT_EQ(setRateKind(*db, 20, "zw", "art. 43 ust. 1 pkt 19 ustawy <o VAT>"), SQLITE_OK);
    db->run("UPDATE pozycjafakt SET vatid = 20 WHERE fakturaid = ?1", {id});
    // The two annotations are joined by a br tag that the program adds as markup, while the angle
    // brackets inside the legal basis are escaped as data.
    EXPECT_EQ(fill(id, "@ZAPLACONO@|@POZOSTALO@|@ADNOTACJE@"),
              "30.00|0.00|metoda kasowa<br>Podstawa zwolnienia z VAT: art. 43 ust. 1 pkt 19 "
              "ustawy &lt;o VAT&gt;");
}

} // namespace
