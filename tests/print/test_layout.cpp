// The printed page's geometry in points, read from the kit's recorder of printed pages.

#include <gtest/gtest.h>

#include "invoice/document.h"
#include "invoice_fixture.h"
#include "platform/kit.h"
#include "platform/testing.h"
#include "print/invoicePrinter.h"
#include "print/printView.h"

namespace {

using kwitotest::InvoiceTest;
using kwitotest::LineSpec;
namespace seam = kw::seam;

// The tests store an invoice, print it through printView into a PDF in the test's folder, and then
// read the recorded texts and shapes instead of the PDF. Positions are compared with r, the
// printable part of the page, so they don't depend on the size of the paper's margins.
class Layout : public InvoiceTest {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        seam::set_print_output(dir.file("wydruk.pdf"));
        // Has to be switched on before anything is printed, as the tests read their pages from
        // this record.
        seam::record_printed_pages();
        kw::PrintJob job("x");
        r = job.PrintableRect();
    }
    // Prints the invoice as its original and returns the recorded pages.
    const std::vector<seam::PrintedPage>& print(int id) {
        // No page settings are passed, just as the job that gave r in SetUp() had none, so the
        // page and r have the same margins. A test with margins of its own has to build printView
        // itself.
        printView out(invoice::gather(*db, id), db.get(), 0, nullptr, 0);
        EXPECT_EQ(out.Go(), OutputResult::Done);
        return seam::printed_pages();
    }
    // Compares the whole text, so the space at the end of "Nabywca: " counts. The first match on
    // the page is returned, and nullptr if there is none, which some tests use to show that a text
    // is absent.
    static const seam::PrintedText* find(const seam::PrintedPage& page, const std::string& text) {
        for (const auto& t : page.texts) {
            if (t.text == text) {
                return &t;
            }
        }
        return nullptr;
    }
    kw::Rect r;
};

TEST_F(Layout, HeaderBlockSitsWhereThePageGeometrySaysWithRealFonts) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Mąka żytnia", "", "2.00", "kg", "4.50", "0.00", 3}});
    const auto& pages = print(id);
    ASSERT_EQ(pages.size(), 1u);
    const seam::PrintedPage& p = pages[0];
    struct Case {
        std::string text;
        float x; // < 0: not checked
        float y;
        float size;
        bool bold;
    };
    // The expected heights build on one another from here. The title comes at r.top + 20 + 60 + 46
    // = r.top + 126, the buyer 55 lower at r.top + 181, the payment line at r.top + 256 and the
    // table's heading at r.top + 301. A changed step near the top therefore moves all the rows
    // below it except the signatures, which are measured from the bottom.
    const float top = r.top + 20;
    // The seller: name, three lines and the REGON line; then the title 46 below that.
    const float title = top + 4 * 15 + 46;
    const float buyer = title + 23 + 32;
    const float payment = buyer + 3 * 15 + 30;
    const std::vector<Case> cases = {
        {"Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o.", r.left + 10, top, 10, true},
        {"00-950 Łódź, ul. Źródlana 5", r.left + 10, top + 15, 10, false},
        {"REGON: 123456785", r.left + 10, top + 60, 10, false},
        {"Faktura VAT nr FV 7/12/2026", -1, title, 18, true},
        {"Oryginał", -1, title + 23, 16, true},
        {"Nabywca: ", -1, buyer, 10, false},
        {"Spółdzielnia Mleczarska „Łąka” w Gżegżółkach", -1, buyer, 10, true},
        {"NIP: 526-000-12-46", r.left + (r.right - r.left) / 3, buyer + 45, 10, false},
        {"Sposób zapłaty: ", -1, payment, 10, false},
        {"2027-01-05", -1, payment, 10, true},
        // Every letter as written, "ż" included.
        {"Data sprzedaży: ", -1, payment + 15, 10, false},
        {"Środek transportu: ", -1, payment + 15, 10, false},
        {"Nazwa towaru/usługi", -1, payment + 15 + 30, 7, true},
        {"Mąka żytnia", -1, payment + 15 + 30 + 21, 8, false},
        {"wystawił: ", -1, r.bottom - 70, 10, false},
        {"Józef Żak", -1, r.bottom - 70, 12, false},
        {"odebrał: ", -1, r.bottom - 70, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const seam::PrintedText* t = find(p, c.text);
        ASSERT_NE(t, nullptr);
        if (c.x >= 0) {
            EXPECT_NEAR(t->x, c.x, 0.01);
        }
        EXPECT_NEAR(t->y, c.y, 0.01);
        EXPECT_EQ(t->size, c.size);
        EXPECT_EQ(t->bold, c.bold);
        // Liberation Sans is made to the same widths as Arial, so the measured positions hold with
        // either font.
        EXPECT_TRUE(t->family == "Liberation Sans" || t->family == "Arial") << t->family;
    }
    // Place and date end 10 points before the right edge; the title is centred.
    const seam::PrintedText* place = find(p, "Łódź, 2026-12-22");
    ASSERT_NE(place, nullptr);
    kw::Font font;
    font.SetFamilyAndStyle("Arial", "Regular");
    font.SetSize(10);
    // The recorder gives the left end of a text, so its width is added to find the right end. The
    // font has to be the one the text was printed in, regular and 10 points.
    EXPECT_NEAR(place->x + font.StringWidth("Łódź, 2026-12-22"), r.right - 10, 0.01);
    // Nothing is drawn outside the printable part.
    for (const auto& t : p.texts) {
        EXPECT_GE(t.x, r.left) << t.text;
        EXPECT_LE(t.y, r.bottom) << t.text;
    }
    for (const auto& s : p.shapes) {
        EXPECT_GE(s.left, r.left - 0.01);
        EXPECT_LE(s.right, r.right + 0.01);
    }
}

// The seller loses one line of 15 and the buyer another. The title comes at r.top + 111 instead of
// r.top + 126, and the payment line at r.top + 226 instead of r.top + 256. The invoice has no
// lines either and still gives one page.
TEST_F(Layout, WithoutTaxIdsTheFollowingLinesMoveUp) {
    setCompany("Firma", "", "");
    fakturadat f = sampleHeader();
    f.onip = "";
    f.srodek_transportu = "";
    const int id = store(f, {});
    const auto& pages = print(id);
    ASSERT_EQ(pages.size(), 1u);
    const float top = r.top + 20;
    const float title = top + 3 * 15 + 46;
    const seam::PrintedText* t = find(pages[0], "Faktura VAT nr FV 7/12/2026");
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->y, title, 0.01);
    const float payment = title + 23 + 32 + 2 * 15 + 30;
    const seam::PrintedText* pay = find(pages[0], "Sposób zapłaty: ");
    ASSERT_NE(pay, nullptr);
    EXPECT_NEAR(pay->y, payment, 0.01);
    // No means of transport: the right half of the sale-date line stays empty.
    EXPECT_EQ(find(pages[0], "Środek transportu: "), nullptr);
}

TEST_F(Layout, LinesSplitOverPagesInOrderAndNoRowCrossesTheSignatures) {
    std::vector<LineSpec> lines;
    for (int i = 1; i <= 120; ++i) {
        lines.push_back({"Poz " + std::to_string(i), "", "1.00", "szt.", "1.00", "0.00", 4});
    }
    fakturadat f = sampleHeader();
    const int id = store(f, lines);
    const auto& pages = print(id);
    // With three pages there is at least one in the middle, which has neither the document's
    // header nor its end.
    ASSERT_GE(pages.size(), 3u);
    // Runs on across the pages, so a line that is lost, printed twice or out of order breaks the
    // comparison. After 120 lines it stands at 121.
    int next = 1;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        int onPage = 0;
        for (const auto& t : pages[p].texts) {
            if (t.text.rfind("Poz ", 0) == 0) {
                EXPECT_EQ(t.text, "Poz " + std::to_string(next));
                ++next;
                ++onPage;
                EXPECT_LT(t.y, r.bottom - 20);
            }
        }
        EXPECT_GT(onPage, 0);
        EXPECT_NE(find(pages[p], "Nazwa towaru/usługi"), nullptr);
        const bool last = p + 1 == pages.size();
        // Compares two truths, so it asks for the total on the last page and for its absence on
        // the others. The signatures are checked in the same way.
        EXPECT_EQ(find(pages[p], "RAZEM:") != nullptr, last);
        EXPECT_EQ(find(pages[p], "wystawił: ") != nullptr, last);
        EXPECT_NE(find(pages[p],
                       "Strona " + std::to_string(p + 1) + " z " + std::to_string(pages.size())),
                  nullptr);
    }
    EXPECT_EQ(next, 121);
    // On the last page the words of the amount end above the signatures.
    const seam::PrintedText* words = find(pages.back(), "Słownie: ");
    ASSERT_NE(words, nullptr);
    // The signatures stand at r.bottom - 70. One line of 15 below the start of the words there
    // have to be 10 points left above them.
    EXPECT_LT(words->y + 15, r.bottom - 70 - 10);
}

TEST_F(Layout, AmountInWordsLongerThanTheRoomWrapsInsteadOfLeavingThePaper) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Maszyna", "", "1.00", "szt.", "777777777.77", "0.00", 5}});
    const auto& pages = print(id);
    ASSERT_EQ(pages.size(), 1u);
    const seam::PrintedText* label = find(pages[0], "Słownie: ");
    ASSERT_NE(label, nullptr);
    std::string words;
    kw::Font font;
    font.SetFamilyAndStyle("Arial", "Regular");
    font.SetSize(10);
    int lineCount = 0;
    for (const auto& t : pages[0].texts) {
        // Picks the pieces of the amount by place: from the label's height down to above the
        // signatures, right of the label and in its size.
        if (t.y >= label->y && t.y < r.bottom - 80 && t.x > label->x + 1 && t.size == 10 &&
            t.text != "Słownie: ") {
            // The pieces are joined with nothing between them and must equal the whole text of
            // slownie(), so a break may neither drop nor add a character, the space between two
            // words included.
            words += t.text;
            ++lineCount;
            EXPECT_LE(t.x + font.StringWidth(t.text), r.right + 0.5) << t.text;
        }
    }
    EXPECT_EQ(words, slownie("777777777.77"));
    EXPECT_GT(lineCount, 1);
}

TEST_F(Layout, APageTooSmallForTheHeaderStillPrintsEveryLineAndEnds) {
    std::vector<LineSpec> lines;
    for (int i = 1; i <= 7; ++i) {
        lines.push_back({"Poz " + std::to_string(i), "", "1.00", "szt.", "1.00", "0.00", 4});
    }
    fakturadat f = sampleHeader();
    const int id = store(f, lines);
    // Margins that leave a strip of about 120 points.
    kw::Message settings(kw::code("PSET"));
    // The side margins narrow the page as well, so the header has too little room in both
    // directions.
    settings.AddFloat("margin_left", 200);
    settings.AddFloat("margin_top", 360);
    settings.AddFloat("margin_right", 200);
    settings.AddFloat("margin_bottom", 360);
    printView out(invoice::gather(*db, id), db.get(), 0, &settings, 0);
    EXPECT_EQ(out.Go(), OutputResult::Done);
    int found = 0;
    for (const auto& page : seam::printed_pages()) {
        for (const auto& t : page.texts) {
            found += t.text.rfind("Poz ", 0) == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(found, 7);
    // One page for each of the 7 lines and two more. The limit catches a layout that keeps opening
    // pages without placing a line.
    EXPECT_LE(seam::printed_pages().size(), 9u);
}

} // namespace
