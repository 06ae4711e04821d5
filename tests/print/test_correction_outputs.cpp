// The file outputs of a correction: the text layouts of 80 and 136 columns stay within their
// width and carry both states and the differences, the HTML sample template leaves no
// placeholder and escapes what it inserts, and a series gives an original and its copies.

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

#include "fixed_clock.h"
#include "invoice/correction.h"
#include "invoice/text.h"
#include "invoice_fixture.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "print/invoicePrinter.h"
#include "print/printCorrection.h"

namespace {

using kwitotest::FixedClock;
using kwitotest::InvoiceTest;
using namespace invoice;
namespace seam = kw::seam;

// Checks the text, HTML and printed outputs of a stored correction against amounts worked out by
// hand. SetUp stores an invoice and a correction of it; the tests gather that correction into
// correctionText or correctionHTML, or send it through invoicePrinter with scripted panels. The
// last test builds a longer invoice of its own to force page breaks. The two constants are ids of
// VAT rates, 23% and 8%, as the line records expect them, not percentages.
constexpr int k23 = 6, k8 = 7;

// The search goes on one character after each hit, so overlapping occurrences count separately:
// "aa" occurs twice in "aaa".
int occurrencesOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Splits at line feeds and drops them. A line feed at the very end adds no empty last line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        out.push_back(l);
    }
    return out;
}

// Each test starts with an invoice of two lines and one correction that changes both. The company
// name and the reason contain markup characters for the escaping checks.
class CorrectionOutputs : public InvoiceTest {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        setCompany("Sklep <Ala & Ola>", "", "778-140-25-69");
        fakturadat f = sampleHeader();
        f.nazwa = "FV 7/2026";
        f.data_wystawienia = "2026-07-01";
        f.data_sprzedazy = "2026-07-01";
        invoiceId = store(f, {{"Kabel USB-C o bardzo długiej nazwie, której nie zmieści kolumna",
                               "", "10.00", "szt.", "19.99", "0.00", k23},
                              {"Montaż", "", "1.00", "usł.", "100.00", "0.00", k8}});
        // The correction starts with the invoice's lines in its after state. The changes below
        // return three of ten cables and move the mounting from 8% to 23%, which gives one rate a
        // gain and the other a loss.
        Correction c = startCorrection(*db, invoiceId, "2026-07-15");
        c.przyczyna = "zwrot <trzech> kabli & rabat";
        c.after[0].line.ilosc = "7.00";
        c.after[1].line.vatid = k23;
        std::string error;
        ASSERT_EQ(storeCorrection(*db, c, &error), SQLITE_OK) << error;
        // Read after storing, because storeCorrection puts the new id into the correction it is
        // given.
        correctionId = c.id;
    }
    int invoiceId = 0;
    int correctionId = 0;
    // As a member it is constructed before SetUp runs, so both storing and printing see 15 July
    // 2026.
    FixedClock clock{2026, 7, 15};
};

TEST_F(CorrectionOutputs, TheTextLayoutsKeepTheirWidthAndCarryBothStatesAndTheDifferences) {
    for (int cols : {80, 136}) {
        SCOPED_TRACE(cols);
        // Set before the output object is built, so that the layout is made for this width.
        db->run("UPDATE konfiguracja SET p_textcols = ?1", {cols});
        const correctionText out(gatherCorrection(*db, correctionId), db.get(), 0, 0);
        const std::string text = out.makeText();
        std::ofstream(kwt::ShotPath("korekta_" + std::to_string(cols) + ".txt")) << text;
        // The width is counted in characters. A Polish letter takes two bytes in UTF-8, so
        // comparing byte lengths would reject lines that fit.
        for (const std::string& l : linesOf(text)) {
            EXPECT_LE(utf8Length(l), static_cast<std::size_t>(cols)) << l;
        }
        const std::size_t before = text.find("Przed korektą:");
        const std::size_t after = text.find("Po korekcie:");
        const std::size_t rates = text.find("Różnice według stawek VAT:");
        // The headings cut the text into the state before, the state after and the differences.
        // Their order is asserted first, because the substr lengths below are differences of these
        // positions.
        ASSERT_NE(before, std::string::npos) << text;
        ASSERT_LT(before, after);
        ASSERT_LT(after, rates);
        EXPECT_NE(text.find("FAKTURA KORYGUJĄCA nr KOR/1/07/2026"), std::string::npos);
        EXPECT_NE(text.find("do faktury nr FV 7/2026 z dnia 2026-07-01"), std::string::npos);
        // Before: ten cables 199.90 net; after seven, 139.93; the mounting at 23% instead of 8%.
        EXPECT_NE(text.substr(before, after - before).find("199.90"), std::string::npos);
        EXPECT_NE(text.substr(after, rates - after).find("139.93"), std::string::npos);
        const std::string diff = text.substr(rates);
        // 23%: -59.97 of cables, +100.00 of mounting; 8%: -100.00.
        EXPECT_NE(diff.find("40.03"), std::string::npos) << diff;
        EXPECT_NE(diff.find("-100.00"), std::string::npos) << diff;
        EXPECT_NE(diff.find("RÓŻNICA:"), std::string::npos) << diff;
        // Gross: 23% +49.23, 8% -108.00; the buyer gets 58.77 back.
        EXPECT_EQ(out.korekta.correction.diff.brutto, "-58.77");
        // The VAT at 23% goes from 45.98 to 55.18, a difference of 9.20; 23% of the net 40.03
        // would round to 9.21. Hence 49.23 gross, and 49.23 - 108.00 = -58.77. The text shows the
        // refund without its sign.
        EXPECT_NE(text.find(" Do zwrotu zł: 58.77"), std::string::npos);
    }
}

TEST_F(CorrectionOutputs, TheSampleTemplateLeavesNoPlaceholderAndEscapesValues) {
    const std::string sample = sampleCorrectionTemplatePath();
    ASSERT_FALSE(sample.empty());
    std::ifstream in(sample);
    std::ostringstream s;
    s << in.rdbuf();
    const correctionHTML out(gatherCorrection(*db, correctionId), db.get(), 0, 0);
    const std::string html = out.fill(s.str());
    // Every @NAME@ of the sample is one the program fills.
    std::smatch left;
    // The pattern matches capital letters between two @ signs, so an address such as the company's
    // e-mail does not count as a placeholder.
    EXPECT_FALSE(std::regex_search(html, left, std::regex("@[A-Z]+@"))) << left.str(0);
    EXPECT_NE(html.find("zwrot &lt;trzech&gt; kabli &amp; rabat"), std::string::npos);
    EXPECT_NE(html.find("Sklep &lt;Ala &amp; Ola&gt;"), std::string::npos);
    EXPECT_NE(html.find("FAKTURA KORYGUJĄCA nr KOR/1/07/2026"), std::string::npos);
    EXPECT_NE(html.find("Do zwrotu: <span class=\"kwota\">58.77 zł</span>"), std::string::npos);
    // Two rows before, two after, and the rates with their total.
    const std::size_t before = html.find("<h2>Przed korektą</h2>");
    const std::size_t after = html.find("<h2>Po korekcie</h2>");
    ASSERT_LT(before, after);
    int rows = 0;
    // Data rows open with a td cell, which leaves the heading rows out of the count. When nothing
    // more is found, npos is larger than after and ends the loop.
    for (std::size_t at = html.find("<tr><td>", before); at < after;
         at = html.find("<tr><td>", at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 2);
    EXPECT_NE(html.find("<tr><th>RAZEM</th>"), std::string::npos);
}

// A value inside an attribute quoted with apostrophes, as in an invoice's template.
TEST_F(CorrectionOutputs, AnApostropheInAValueIsEscapedAsInAnInvoice) {
    db->run("UPDATE korekta SET przyczyna = ?2 WHERE id = ?1", {correctionId, "dla O'Briena"});
    db->run("UPDATE pozycjakor SET nazwa = ?2 WHERE korektaid = ?1", {correctionId, "Kabel 'C'"});
    const correctionHTML out(gatherCorrection(*db, correctionId), db.get(), 0, 0);
    EXPECT_EQ(out.fill("<input value='@KPRZYCZYNA@'>"), "<input value='dla O&#39;Briena'>");
    const std::string rows = out.fill("@TABPRZED@@TABPO@");
    // Both lines were renamed in both states, so two rows in each of the two tables make four.
    EXPECT_EQ(occurrencesOf(rows, "<td>Kabel &#39;C&#39;</td>"), 4) << rows;
}

TEST_F(CorrectionOutputs, AnOriginalAndACopyAreWrittenLikeAnInvoices) {
    db->run("UPDATE konfiguracja SET p_mode = 1, p_typ = 3, p_lkopii = 1");
    seam::answer_file_panel(dir.file("k.txt"));
    seam::answer_file_panel(dir.file("k-kopia.txt"));
    // One printer serves both calls below. The copy kind changes between them, and the second call
    // has to follow the new setting.
    invoicePrinter printer(db.get());
    printer.printCorrection(correctionId, "KOR/1/07/2026");
    ASSERT_EQ(seam::file_panels().size(), 2u);
    EXPECT_EQ(seam::file_panels()[0].name, "korekta-KOR-1-07-2026.txt");
    // A single copy is numbered as well.
    EXPECT_EQ(seam::file_panels()[1].name, "korekta-KOR-1-07-2026-Kopia-1.txt");
    auto read = [](const std::string& p) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_NE(read(dir.file("k.txt")).find("Oryginał"), std::string::npos);
    EXPECT_NE(read(dir.file("k-kopia.txt")).find("Kopia"), std::string::npos);
    // A duplicate is one output labelled so.
    db->run("UPDATE konfiguracja SET p_typ = 2");
    seam::answer_file_panel(dir.file("k-dup.txt"));
    printer.printCorrection(correctionId, "KOR/1/07/2026");
    EXPECT_NE(read(dir.file("k-dup.txt")).find("Duplikat"), std::string::npos);
}

} // namespace

namespace {

// A correction of many lines goes on over pages: each page that continues a table repeats its
// head, every line stands once before and once after, and the pages are counted.
TEST_F(CorrectionOutputs, AManyLinedCorrectionContinuesOnFurtherPagesWithTheTableHeads) {
    std::vector<kwitotest::LineSpec> lines;
    for (int i = 1; i <= 45; ++i) {
        // The blank at the end of the name keeps "Towar nr 1 " from matching inside "Towar nr 10 "
        // when the lines are counted.
        lines.push_back(
            {"Towar nr " + std::to_string(i) + " ", "", "2.00", "szt.", "10.00", "0.00", k23});
    }
    fakturadat f = sampleHeader();
    f.nazwa = "FV 8/2026";
    f.data_wystawienia = "2026-07-02";
    f.data_sprzedazy = "2026-07-02";
    const int id = store(f, lines);
    Correction c = startCorrection(*db, id, "2026-07-15");
    c.przyczyna = "zwrot";
    // Halves each quantity from 2.00 to 1.00, so each of the 45 lines loses 10.00 net.
    for (CorrectionLine& l : c.after) {
        l.line.ilosc = "1.00";
    }
    std::string error;
    ASSERT_EQ(storeCorrection(*db, c, &error), SQLITE_OK) << error;

    const std::string pdf = dir.file("korekta.pdf");
    seam::set_print_output(pdf);
    // This output is printed, so the answer is for the page setup and no save panel is scripted.
    seam::answer_page_setup(true);
    invoicePrinter printer(db.get());
    printer.printCorrection(c.id, c.numer);
    const int pages = kwitotest::pdfPages(pdf);
    ASSERT_GE(pages, 2);
    const std::string text = kwitotest::pdfText(pdf);
    // The footer of the last page, such as "Strona 3 z 3", shows that the total was known when the
    // pages were drawn.
    EXPECT_NE(text.find("Strona " + std::to_string(pages) + " z " + std::to_string(pages)),
              std::string::npos)
        << text;
    // Each table head once per page it stands on, at least one of them repeated.
    EXPECT_GT(occurrencesOf(text, "Nazwa towaru/usługi"), 2) << text;
    for (int i = 1; i <= 45; ++i) {
        EXPECT_EQ(occurrencesOf(text, "Towar nr " + std::to_string(i) + " "), 2) << i;
    }
    // 45 lines of 10.00 make 450.00 net, and 23% VAT adds 103.50, which gives 553.50.
    EXPECT_NE(text.find("Do zwrotu zł: 553.50"), std::string::npos) << text;
}

} // namespace
