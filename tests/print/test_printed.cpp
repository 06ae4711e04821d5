// The printed invoice, rendered into a PDF file by the kit's print job and read back with
// pdftotext: the fields in their order, every letter as written, pages that continue.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPrinterInfo>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

#include "invoice_fixture.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "print/invoicePrinter.h"
#include "print/printPreview.h"
#include "print/printView.h"

namespace {

using kwitotest::InvoiceTest;
using kwitotest::LineSpec;
namespace seam = kw::seam;
namespace fs = std::filesystem;

// Each text found after the one before it.
::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const std::string& p : parts) {
        const std::size_t found = text.find(p, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure()
                   << "\"" << p << "\" not found after position " << at << " in:\n"
                   << text;
        }
        // The search goes on behind the whole match, so a text listed twice must stand in the page
        // twice: {"Kopia", "Kopia"} fails on a page with a single "Kopia". An empty list succeeds.
        at = found + p.size();
    }
    return ::testing::AssertionSuccess();
}

// Counts matches that don't overlap, as each search starts behind the last match. The part must
// not be empty: an empty one is found again at the same place and the loop would not end.
int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

// Fixture for tests that print to a PDF: pdf is the path the print seam writes to, so whether that
// file exists tells a test whether a job really ran.
class Printed : public InvoiceTest {
protected:
    void SetUp() override {
        // The base goes first, since the lines below build on what it prepares: the folder for the
        // path and the configuration that p_mode is written to.
        InvoiceTest::SetUp();
        pdf = dir.file("wydruk.pdf");
        seam::set_print_output(pdf);
        setConfig("p_mode", 0);
    }
    std::string pdf;
};

TEST_F(Printed, PageCarriesTheFieldsInOrderWithPolishLetters) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Mąka żytnia", "10.61.21", "2.00", "kg", "4.50", "0.00", 3},
                             {"Usługa pakowania", "", "1.00", "usł.", "20.00", "10.00", 4}});
    seam::answer_page_setup(true);
    invoicePrinter printer(db.get());
    printer.printCurrent(id, "FV 7/12/2026");
    EXPECT_EQ(seam::page_setups_shown(), 1);
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(kwitotest::pdfPages(pdf), 1);
    const std::string text = kwitotest::pdfText(pdf);
    // The sums of a line appear twice in the list, first in its table row and then in the summary
    // by rate. Because the search never goes back, the second group has to be matched by text
    // printed after the rows.
    EXPECT_TRUE(inOrder(text, {"Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o.", "Łódź, 2026-12-22",
                               "00-950 Łódź, ul. Źródlana 5", "tel. 42 123 45 67, biuro@zolw.pl",
                               "Bank Śląski 12 1050 0000 0000 0000 0000 0001", "REGON: 123456785",
                               "Faktura VAT nr FV 7/12/2026", "Oryginał",
                               "Nabywca:", "Spółdzielnia Mleczarska „Łąka” w Gżegżółkach",
                               "Adres:", "ul. Długa 12/3, 05-077 Warszawa-Wesoła",
                               "tel. 22 765 43 21, zamowienia@laka.pl", "NIP: 526-000-12-46",
                               "Sposób zapłaty:", "przelew", "Termin zapłaty:", "2027-01-05",
                               "Data sprzedaży:", "2026-12-21", "Środek transportu:", "własny",
                               "Nazwa towaru/usługi", "Wartość", "1", "Mąka żytnia", "10.61.21",
                               "2.00", "kg", "0.00", "4.50", "9.00", "7%", "0.63", "9.63", "2",
                               "Usługa pakowania", "18.00", "22%", "3.96", "21.96", "9.00", "7%",
                               "0.63", "9.63", "18.00", "22%", "3.96", "21.96",
                               // The amount due shares the line of the totals, to their left.
                               "Do zapłaty zł:", "31.59", "RAZEM:", "27.00", "4.59", "31.59",
                               "Słownie:", "trzydzieści jeden zł pięćdziesiąt dziewięć gr",
                               "wystawił:", "Józef Żak", "odebrał:", "podpis osoby upow."}));
    // "Arial", or where it is not installed its metric twin, never a fallback of other widths.
    const std::string fonts = kwitotest::pdfFonts(pdf);
    EXPECT_TRUE(fonts.find("LiberationSans") != std::string::npos ||
                fonts.find("Arial") != std::string::npos)
        << fonts;
    // One page: no page numbers.
    EXPECT_EQ(text.find("Strona"), std::string::npos);
    // The page setup is kept: the next print asks nothing.
    ASSERT_NE(printer.printSettings(), nullptr);
    // With the first file gone, the check below can only pass if the second print wrote a new one.
    // The count of page setups stays at 1 because the same printer object still holds its
    // settings.
    fs::remove(pdf);
    printer.printCurrent(id, "FV 7/12/2026");
    EXPECT_EQ(seam::page_setups_shown(), 1);
    EXPECT_TRUE(fs::exists(pdf));
}

TEST_F(Printed, SixtyLinesContinueOnMorePagesWithEveryLineAndTheHeadRepeated) {
    std::vector<LineSpec> lines;
    for (int i = 1; i <= 60; ++i) {
        // Numbers 101 to 160 all have three digits, so no name is the beginning of another. With
        // plain 1 to 60, a search for "nr 1" would also match "nr 10".
        lines.push_back({"Towar żółty nr " + std::to_string(100 + i), "", "1.00", "szt.",
                         std::to_string(i) + ".00", "0.00", 4});
    }
    fakturadat f = sampleHeader();
    const int id = store(f, lines);
    seam::answer_page_setup(true);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    const int pages = kwitotest::pdfPages(pdf);
    EXPECT_GT(pages, 1);
    const std::string text = kwitotest::pdfText(pdf);
    std::vector<std::string> order;
    for (int i = 1; i <= 60; ++i) {
        order.push_back("Towar żółty nr " + std::to_string(100 + i));
    }
    // 1 + 2 + ... + 60 = 1830.00 net; the summary and the signatures after the last line.
    for (const char* tail : {"RAZEM:", "1830.00", "2232.60", "Słownie:", "wystawił:", "odebrał:"}) {
        order.push_back(tail);
    }
    EXPECT_TRUE(inOrder(text, order));
    // The order check alone would miss a line printed twice, at a page break for example; the
    // exact count of 60 rules that out.
    EXPECT_EQ(occurrences(text, "Towar żółty nr "), 60);
    // The column head must appear once for each page, while the sums and the signatures below must
    // appear once in the whole document.
    EXPECT_EQ(occurrences(text, "Nazwa towaru/usługi"), pages);
    EXPECT_EQ(occurrences(text, "RAZEM:"), 1);
    EXPECT_EQ(occurrences(text, "wystawił:"), 1);
    EXPECT_TRUE(inOrder(text, {"Strona 1 z " + std::to_string(pages),
                               "Strona " + std::to_string(pages) + " z " + std::to_string(pages)}));
}

TEST_F(Printed, CopiesGoIntoOneJobAndACancelledPageSetupEndsTheSeries) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Mąka", "", "1.00", "kg", "4.50", "0.00", 3}});
    setConfig("p_typ", 3);
    // The largest 32-bit int as the number of copies: counting the original on top of it in an int
    // would overflow. Refusing the page setup must also end the whole series, so the question is
    // shown once and not again for each copy.
    setConfig("p_lkopii", 2147483647);
    seam::answer_page_setup(false);
    invoicePrinter printer(db.get());
    printer.printCurrent(id, "FV");
    EXPECT_EQ(seam::page_setups_shown(), 1);
    EXPECT_FALSE(fs::exists(pdf));
    // A cancelled setup leaves no settings behind, so the next print with this same printer has to
    // ask again, and gets its answer below.
    EXPECT_EQ(printer.printSettings(), nullptr);

    setConfig("p_lkopii", 2);
    seam::answer_page_setup(true);
    printer.printCurrent(id, "FV");
    // One original and two copies give three pages in the one file. Separate jobs writing to the
    // same path would not add up to three.
    EXPECT_EQ(kwitotest::pdfPages(pdf), 3);
    EXPECT_TRUE(inOrder(kwitotest::pdfText(pdf), {"Oryginał", "Kopia", "Kopia"}));
    // Going from original to copies must not alter the stored kind of print.
    EXPECT_EQ(config("p_typ"), "3");
}

TEST_F(Printed, PreviewShowsThePagesOfThePrint) {
    std::vector<LineSpec> lines;
    for (int i = 1; i <= 60; ++i) {
        lines.push_back({"Towar " + std::to_string(i), "", "1.00", "szt.", "1.00", "0.00", 4});
    }
    fakturadat f = sampleHeader();
    const int id = store(f, lines);
    invoicePrinter printer(db.get());
    // The cast gives null both for a missing window and for one of another type, so the assertion
    // below covers both.
    auto* window = dynamic_cast<printPreview*>(printer.preview(id));
    ASSERT_NE(window, nullptr);
    kwt::ProcessMessages();
    EXPECT_STREQ(window->Title(), "Podgląd wydruku");
    EXPECT_GT(window->CountPages(), 1);
    // The whole page on the screen, the paper's proportions kept.
    const kw::Rect screen = kw::Screen().Frame();
    EXPECT_LE(window->Frame().Height(), screen.Height());
    const kw::Rect page = window->Page()->Bounds();
    // Bounds are in screen units; divided by the scale they give the paper in points, which for A4
    // is 595.3 x 841.9.
    EXPECT_NEAR(page.Width() / window->Page()->Scale(), 595.3, 1);
    EXPECT_NEAR(page.Height() / window->Page()->Scale(), 841.9, 1.5);
    EXPECT_TRUE(kwt::Grab(window, kwt::ShotPath("podglad-strona-1.png")));
    kwt::Click(kwt::Find<kw::Button>(window, "pv_next"));
    kwt::ProcessMessages();
    // Page numbers count from zero here, so 1 is the second page, reached by one click.
    EXPECT_EQ(window->Page()->Page(), 1);
    EXPECT_TRUE(kwt::Grab(window, kwt::ShotPath("podglad-strona-2.png")));
    kwt::CloseWindow(window);
}

TEST(PageSettings, KeepAChosenPdfFileAndThePaper) {
    kw::Message chosen(kw::code("PSET"));
    chosen.AddBool("pdf", true);
    chosen.AddString("output_file", "/tmp/faktura.pdf");
    kw::PrintJob job("FV");
    // The job is handed a heap copy of its own, and chosen stays with the test.
    job.SetSettings(new kw::Message(chosen));
    EXPECT_EQ(job.OutputFile(), "/tmp/faktura.pdf");
    // Settings() gives back a message that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<kw::Message> kept(job.Settings());
    std::string file;
    ASSERT_EQ(kept->FindString("output_file", &file), kw::B_OK);
    EXPECT_EQ(file, "/tmp/faktura.pdf");
    // A4 in points, the kit's paper unless the user chose another.
    EXPECT_NEAR(job.PaperRect().Width(), 595.3, 0.5);
    EXPECT_NEAR(job.PaperRect().Height(), 841.9, 0.5);
}

TEST(PageSettings, APdfFileKeptAtTheOfferedNameFollowsEachInvoice) {
    const std::string home = kw::home_directory();
    // The settings ask for a PDF but name no file, so the job must make up the name from its
    // title.
    kw::Message pdf(kw::code("PSET"));
    pdf.AddBool("pdf", true);
    kw::PrintJob first("1/03/2006");
    first.SetSettings(new kw::Message(pdf));
    // The slashes of the title become dashes, as a slash in a file name would be read as a folder.
    EXPECT_EQ(first.OutputFile(), home + "/1-03-2006.pdf");
    std::unique_ptr<kw::Message> kept(first.Settings());
    std::string file;
    // The made-up name must stay out of the kept settings. If it were stored as output_file, it
    // would look like the user's choice and the second job would write to 1-03-2006.pdf again.
    EXPECT_NE(kept->FindString("output_file", &file), kw::B_OK) << file;
    // The next invoice gets a file of its own, not the first one's.
    kw::PrintJob second("2/03/2006");
    second.SetSettings(new kw::Message(*kept));
    EXPECT_EQ(second.OutputFile(), home + "/2-03-2006.pdf");
    // A printer is no file.
    kw::Message printer(kw::code("PSET"));
    printer.AddBool("pdf", false);
    kw::PrintJob third("3/03/2006");
    third.SetSettings(new kw::Message(printer));
    EXPECT_EQ(third.OutputFile(), "");
}

// Draw changes fonts many times; the preview must still draw only when something changed.
TEST_F(Printed, PreviewDoesNotRepaintForEver) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Mąka", "", "1.00", "kg", "4.50", "0.00", 3}});
    invoicePrinter printer(db.get());
    kw::Window* window = printer.preview(id);
    ASSERT_NE(window, nullptr);
    kwt::ProcessMessages();
    // Counts paint events and returns false, so that each event still reaches its widget.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            paints += e->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    // A filter on the application object sees the events of all widgets. It goes in after the
    // messages above are processed, so the first drawing of the window is not counted.
    qApp->installEventFilter(&counter);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300) {
        QApplication::processEvents();
    }
    qApp->removeEventFilter(&counter);
    // A couple of late paints are allowed. A view whose drawing asks for another drawing would go
    // far beyond that within 300 ms.
    EXPECT_LE(counter.paints, 2);
    kwt::CloseWindow(window);
}

TEST_F(Printed, AJobThatCannotWriteIsReported) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Mąka", "", "1.00", "kg", "4.50", "0.00", 3}});
    const std::string notAFolder = dir.file("plik");
    // An ordinary file stands where the path below needs a folder, so opening the output must
    // fail.
    std::ofstream(notAFolder) << "x";
    seam::set_print_output(notAFolder + "/wydruk.pdf");
    setConfig("p_typ", 1);
    setConfig("p_lkopii", 3);
    seam::answer_page_setup(true);
    seam::answer_alert("OK");
    invoicePrinter(db.get()).printCurrent(id, "FV");
    // Three copies are asked for, yet the failure is reported once for the whole series.
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_EQ(seam::alerts()[0].text, "Nie udało się wydrukować faktury.");
    EXPECT_EQ(seam::alerts()[0].type, kw::B_STOP_ALERT);

    kw::Message chosen(kw::code("PSET"));
    chosen.AddString("output_file", "/nie/ma/faktura.pdf");
    // When the settings name an output file, the message adds its path on lines of its own; the
    // alert above has the first sentence only.
    EXPECT_EQ(printFailedText(&chosen),
              "Nie udało się wydrukować faktury.\nNie można zapisać pliku:\n/nie/ma/faktura.pdf");
}

TEST_F(Printed, PreviewButtonsFitTheirTextAndEachOtherUnderABigFont) {
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Mąka", "", "1.00", "kg", "4.50", "0.00", 3}});
    // Must exist before the preview is made, so that the window is laid out with the bigger font.
    kwt::BiggerFont big(8);
    invoicePrinter printer(db.get());
    kw::Window* window = printer.preview(id);
    ASSERT_NE(window, nullptr);
    kwt::ProcessMessages();
    std::vector<kw::Rect> frames;
    for (const char* name : {"pv_prev", "pv_next", "pv_page", "pv_close"}) {
        kw::View* v = kwt::FindAny(window, name);
        ASSERT_NE(v, nullptr) << name;
        float w = 0;
        float h = 0;
        v->GetPreferredSize(&w, &h);
        // The preferred size is the room the text needs; half a unit is allowed for rounding.
        EXPECT_GE(v->Frame().Width() + 0.5f, w) << name;
        EXPECT_LE(v->Frame().right, window->Bounds().right) << name;
        frames.push_back(v->Frame());
    }
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // Relies on the names above being listed from left to right: each control must end before
        // the next begins.
        EXPECT_LT(frames[i - 1].right, frames[i].left);
    }
    const kw::Rect page = kwt::FindAny(window, "printView")->Frame();
    for (const kw::Rect& r : frames) {
        EXPECT_LT(r.bottom, page.top);
    }
    EXPECT_TRUE(kwt::Grab(window, kwt::ShotPath("podglad-duza-czcionka.png")));
    kwt::CloseWindow(window);
}

} // namespace

namespace {

// Adds nothing to the fixture; it gives the test below a suite name of its own.
class PdfFile : public Printed {};

} // namespace

TEST_F(PdfFile, IsNamedAsTheOtherOutputsAndAnExistingOneIsReplacedOnlyWhenSaidSo) {
    if (!QPrinterInfo::availablePrinters().isEmpty()) {
        GTEST_SKIP() << "a printer is set up here: the job goes to it, not to a file";
    }
    fakturadat f = sampleHeader();
    const int id = store(f, {{"Mąka", "", "1.00", "kg", "4.50", "0.00", 3}});
    // HOME must be set, since a std::string cannot be built from a null pointer.
    const std::string home = std::getenv("HOME");
    struct Case {
        int kind, copies;
        const char* name;
    };
    // In "FV 7/12/2026" the blank is dropped and the slashes become dashes. A duplicate and a copy
    // get a suffix; a series that starts with the original does not. For two copies, the name of
    // the first is the one asked about.
    for (const Case& c :
         {Case{0, 0, "faktura-FV7-12-2026.pdf"}, Case{2, 0, "faktura-FV7-12-2026-Duplikat.pdf"},
          Case{3, 2, "faktura-FV7-12-2026.pdf"}, Case{1, 2, "faktura-FV7-12-2026-Kopia-1.pdf"}}) {
        SCOPED_TRACE(c.name);
        setConfig("p_typ", c.kind);
        setConfig("p_lkopii", c.copies);
        // The question concerns this file in the home folder, while the seam sends the output to
        // pdf. So the old file shows what was asked about, and pdf shows whether the job ran.
        const std::string existing = home + "/" + c.name;
        { std::ofstream(existing) << "stary"; }
        // Kept: nothing is printed and the old file stays.
        seam::reset();
        seam::set_print_output(pdf);
        fs::remove(pdf);
        seam::answer_page_setup(true);
        seam::answer_alert("Anuluj");
        invoicePrinter(db.get()).printCurrent(id, "FV 7/12/2026");
        // The reset above clears the alerts of the previous case, so the counts start from zero in
        // each round.
        ASSERT_EQ(seam::alerts().size(), 1u);
        EXPECT_NE(seam::alerts()[0].text.find(existing), std::string::npos)
            << seam::alerts()[0].text;
        EXPECT_EQ(seam::alerts()[0].buttons, (std::vector<std::string>{"Zastąp", "Anuluj"}));
        EXPECT_FALSE(fs::exists(pdf));
        EXPECT_EQ(kwitotest::readFile(existing), "stary");
        // Replaced: the job prints.
        seam::answer_page_setup(true);
        seam::answer_alert("Zastąp");
        invoicePrinter(db.get()).printCurrent(id, "FV 7/12/2026");
        EXPECT_TRUE(fs::exists(pdf));
        // No file of that name: no question.
        fs::remove(existing);
        // Left over from the replacing run; without removing it, the check below would pass even
        // if nothing were printed.
        fs::remove(pdf);
        seam::answer_page_setup(true);
        invoicePrinter(db.get()).printCurrent(id, "FV 7/12/2026");
        EXPECT_TRUE(fs::exists(pdf));
        // One question for the refused run, one for the replacing run and none for the third.
        EXPECT_EQ(seam::alerts().size(), 2u);
    }
}
