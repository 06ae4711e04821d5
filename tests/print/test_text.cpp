// The text invoice: both layouts byte for byte against the expected files, its cells and
// alignment counted in characters, and its line ends.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "data/invoicefacts.h"
#include "invoice/document.h"
#include "invoice_fixture.h"
#include "print/printText.h"

namespace {

using kwitotest::InvoiceTest;
using kwitotest::LineSpec;

// Polish letters everywhere, names longer than their cells, three rates whose text order
// differs from their order by percentage, a value longer than the narrow cell.
const std::vector<LineSpec> sampleLines = {
    {"Mleko spożywcze 3,2% UHT karton 1 l, zgrzewka 12 szt.", "10.51.11.0", "24.00", "szt.", "2.89",
     "5.00", 3},
    {"Usługa transportowa — dowóz do klienta", "49.41.19", "1.00", "usł.", "150.00", "0.00", 4},
    {"Książka „Żółta łódź”", "58.11.1", "3.00", "egz.", "39.90", "10.00", 5},
    {"Śruby ocynkowane M8×40", "", "12500.00", "kg", "12.34", "0.00", 4},
};

class TextInvoice : public InvoiceTest {
protected:
    std::string text(int id, int cols, int eol) {
        setConfig("p_textcols", cols);
        setConfig("p_texteol", eol);
        printText out(invoice::gather(*db, id), db.get(), 0);
        return out.makeText();
    }
    void expectFile(const std::string& name, const std::string& actual) {
        const std::string expected =
            kwitotest::readFile(std::string(KWITO_EXPECTED_DIR) + "/" + name);
        EXPECT_FALSE(expected.empty()) << name;
        if (actual != expected) {
            // Left beside the test program for a diff.
            std::ofstream(name + ".actual", std::ios::binary) << actual;
        }
        EXPECT_TRUE(actual == expected) << name << " differs; see " << name << ".actual";
    }
};

TEST_F(TextInvoice, BothLayoutsMatchTheExpectedFiles) {
    fakturadat f = sampleHeader();
    const int id = store(f, sampleLines);
    expectFile("faktura-80.txt", text(id, 80, 0));
    expectFile("faktura-136.txt", text(id, 136, 0));
}

TEST_F(TextInvoice, ReverseTaxIdsAndNoLinesWithCrLf) {
    // The seller with a NIP only, the buyer with a REGON only.
    setCompany("Jan Kowalski Usługi Remontowe", "", "725-18-01-126");
    fakturadat f = sampleHeader();
    f.nazwa = "12/2026";
    f.onip = "";
    f.oregon = "472836141";
    f.srodek_transportu = "";
    const int id = store(f, {});
    expectFile("bez-pozycji-80-crlf.txt", text(id, 80, 1));
    expectFile("bez-pozycji-136-crlf.txt", text(id, 136, 1));
}

TEST_F(TextInvoice, EveryLineEndsAsConfiguredAndTableLinesKeepTheirWidth) {
    fakturadat f = sampleHeader();
    const int id = store(f, sampleLines);
    struct Case {
        int cols, eol;
        std::string end;
        std::size_t table;
    };
    for (const Case& c : {Case{80, 0, "\n", 80}, Case{80, 1, "\r\n", 80}, Case{136, 2, "\r", 135},
                          Case{136, 7, "\n", 135}}) {
        SCOPED_TRACE(std::to_string(c.cols) + "/" + std::to_string(c.eol));
        const std::string doc = text(id, c.cols, c.eol);
        ASSERT_GE(doc.size(), 2 * c.end.size());
        // The file ends with two line ends.
        EXPECT_EQ(doc.substr(doc.size() - 2 * c.end.size()), c.end + c.end);
        std::size_t from = 0;
        int tableLines = 0;
        while (from < doc.size()) {
            const std::size_t at = doc.find(c.end, from);
            ASSERT_NE(at, std::string::npos) << "text after the last line end";
            const std::string line = doc.substr(from, at - from);
            // No other line end inside a line.
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
            if (!line.empty() && (line[0] == '|' || line[0] == '+')) {
                EXPECT_EQ(utf8Length(line), c.table) << line;
                ++tableLines;
            }
            from = at + c.end.size();
        }
        // Head (5), four lines, the closing separator.
        EXPECT_EQ(tableLines, 10);
    }
}

TEST(TextCells, FitInCharactersNeverSplittingOne) {
    EXPECT_EQ(printText::fitAlignR("1234567.89", 8, false), "1234567.");
    EXPECT_EQ(printText::fitAlignR("9.00", 8, false), "    9.00");
    EXPECT_EQ(printText::fitAlignR("9.00", 8, true), "   9.00 ");
    EXPECT_EQ(printText::fitAlignR("zwolnione", 3, false), "zwo");
    EXPECT_EQ(printText::fitAlignR("łżą", 5, false), "  łżą");
    EXPECT_EQ(printText::fitAlignL("Żółć", 7, false), "Żółć   ");
    EXPECT_EQ(printText::fitAlignL("Żółć gęślą", 7, true), " Żółć g");
    EXPECT_EQ(printText::fitAlignL("ąęćżźńół", 4, false), "ąęćż");
    EXPECT_EQ(printText::leftFill("|", 3), "   |");
}

TEST_F(TextInvoice, HeaderLinesAlignOnTheWidthInCharacters) {
    setConfig("p_textcols", 80);
    printText out(invoice::gather(*db, -1), db.get(), 0);
    out.textCols = 80;
    // Polish letters count once each: the line is 80 characters, not 80 bytes.
    const std::string line = out.rightAlign("Łódź", "Żółć, 2026-01-01");
    EXPECT_EQ(utf8Length(line), 80u);
    EXPECT_EQ(line.substr(line.size() - std::string("Żółć, 2026-01-01").size()),
              "Żółć, 2026-01-01");
    // Too long: the right part follows directly.
    EXPECT_EQ(out.rightAlign(std::string(78, 'x'), "abc"), std::string(78, 'x') + "abc");
    EXPECT_EQ(out.centerAlign("Ąą"), std::string(39, ' ') + "Ąą");
    EXPECT_EQ(out.halfAlign("Ś", "x"), "Ś" + std::string(39, ' ') + "x");
    EXPECT_EQ(out.halfAlign(std::string(45, 'y'), "x"), std::string(45, 'y') + "x");
}

} // namespace

namespace {

// The annotations follow the amount in words, one a line after an empty one; an invoice
// without them keeps its layout (the expected files above).
TEST_F(TextInvoice, AnnotationsFollowTheAmountInWords) {
    ASSERT_EQ(setCashMethod(*db, true), SQLITE_OK);
    db->run("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (20, 'oo', 0, 1)");
    ASSERT_EQ(setRateKind(*db, 20, "oo", ""), SQLITE_OK);
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Złom", "", "1.00", "t", "700.00", "0.00", 20}});
    const std::string t = text(id, 80, 0);
    const std::size_t words = t.find("       Słownie: siedemset zł");
    ASSERT_NE(words, std::string::npos) << t;
    EXPECT_EQ(t.find("\n\n metoda kasowa\n odwrotne obciążenie\n\n\n\n    wystawił: "),
              t.find('\n', words))
        << t;
}

} // namespace
