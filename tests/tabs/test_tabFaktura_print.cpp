// The invoice tab's outputs: F9 and "Drukuj [F9]" after the save, the page setup command and
// the print preview, with the answers to panels scripted.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "faktura_fixture.h"
#include "messages/messages.h"
#include "platform/testing.h"
#include "print/invoicePrinter.h"

namespace {

using kwitotest::FakturaTest;
namespace seam = kw::seam;
namespace fs = std::filesystem;

// Runs the invoice tab's print, page setup and preview commands and judges them by what the
// platform seam recorded (file panels, page setups, printed pages), by the files written and by
// the open windows. Panel and alert answers are queued before the command that uses them, since it
// takes them while it runs. Commands posted to the host take effect only once ProcessMessages has
// run, so each check follows that call. The p_mode column steers the output here: 1 gives a text
// file, 2 fills the HTML template.
class InvoicePrint : public FakturaTest {
protected:
    // Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string,
    // so a missing printout shows up as a failed comparison.
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(InvoicePrint, F9WritesTheStoredInvoiceAsTextWithItsCopies) {
    storeSimple("2");
    // One copy is asked for besides the original, so two file panels appear and two answers are
    // queued.
    sql("UPDATE konfiguracja SET p_mode = 1, p_typ = 3, p_lkopii = 1");
    seam::answer_file_panel(dir.file("oryginal.txt"));
    seam::answer_file_panel(dir.file("kopia.txt"));
    press(9);
    ASSERT_EQ(seam::file_panels().size(), 2u);
    // The slashes of 1/03/2006 become hyphens, as a slash would split the name into directories.
    EXPECT_EQ(seam::file_panels()[0].name, "faktura-1-03-2006.txt");
    EXPECT_EQ(seam::file_panels()[1].name, "faktura-1-03-2006-Kopia-1.txt");
    const std::string text = read(dir.file("oryginal.txt"));
    EXPECT_NE(text.find("Faktura VAT nr 1/03/2006"), std::string::npos) << text;
    EXPECT_NE(text.find("Nabywca: Alfa Sp. z o.o."), std::string::npos);
    // Klej: 100.00 less 10% is 90.00, two of them 180.00, with 22% 219.60.
    EXPECT_NE(text.find(" Do zapłaty zł: 219.60"), std::string::npos);
    EXPECT_NE(read(dir.file("kopia.txt")).find("Kopia"), std::string::npos);
    // Printing an original and a copy must leave the configured type as it was set above.
    EXPECT_EQ(one("SELECT p_typ FROM konfiguracja"), "3");
}

TEST_F(InvoicePrint, TheButtonPrintsAsF9Does) {
    storeSimple();
    sql("UPDATE konfiguracja SET p_mode = 2");
    const std::string tpl = dir.file("szablon.html");
    // The temporary stream closes at the end of this statement, so the template is complete on
    // disk before printing reads it.
    std::ofstream(tpl) << "<p>@FNUMER@ @NNAZWA@ @DOZAPLATY@</p>";
    sql("UPDATE konfiguracja SET p_htmltemplate = '" + tpl + "'");
    seam::answer_file_panel(dir.file("f.html"));
    click(tab->but_print);
    EXPECT_EQ(read(dir.file("f.html")), "<p>1/03/2006 Alfa Sp. z o.o. 219.60</p>");
}

TEST_F(InvoicePrint, ARefusedSavePrintsNothing) {
    // A stored invoice edited so that the checks refuse it: neither the form nor the older
    // stored version is printed.
    storeSimple();
    page(0);
    // An empty buyer name is what makes the checks refuse the save.
    typeInto(buyer(tabFaktura::ONAZWA), "");
    sql("UPDATE konfiguracja SET p_mode = 1");
    answer({"OK"});
    press(9);
    EXPECT_EQ(alertTexts().size(), 1u);
    EXPECT_TRUE(tab->dirty);
    EXPECT_TRUE(seam::file_panels().empty());
    EXPECT_EQ(seam::page_setups_shown(), 0);
}

TEST_F(InvoicePrint, PageSetupIsAskedOnceAndKeptForThePrintouts) {
    storeSimple();
    seam::set_print_output(dir.file("wydruk.pdf"));
    seam::record_printed_pages();
    seam::answer_page_setup(true);
    host->PostMessage(msg::common::kPageSetup);
    kwt::ProcessMessages();
    EXPECT_EQ(seam::page_setups_shown(), 1);
    ASSERT_NE(tab->printer()->printSettings(), nullptr);
    press(9);
    // Still one: F9 uses the settings kept from the command and does not ask again.
    EXPECT_EQ(seam::page_setups_shown(), 1);
    ASSERT_EQ(seam::printed_pages().size(), 1u);
    EXPECT_EQ(seam::printed_pages()[0].job, "1/03/2006");
    EXPECT_TRUE(fs::exists(dir.file("wydruk.pdf")));
    // A cancelled page setup keeps the settings there were.
    seam::answer_page_setup(false);
    host->PostMessage(msg::common::kPageSetup);
    kwt::ProcessMessages();
    EXPECT_NE(tab->printer()->printSettings(), nullptr);
}

TEST_F(InvoicePrint, PreviewShowsTheStoredInvoice) {
    storeSimple();
    // Counted before the command, so that the preview must be exactly one window more.
    const std::size_t before = kwt::Windows().size();
    host->PostMessage(msg::common::kPreview);
    kwt::ProcessMessages();
    kw::Window* preview = nullptr;
    for (kw::Window* w : kwt::Windows()) {
        if (std::string(w->Title()) == "Podgląd wydruku") {
            preview = w;
        }
    }
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(kwt::Windows().size(), before + 1);
    EXPECT_TRUE(kwt::Grab(preview, kwt::ShotPath("faktura-podglad.png")));
    kwt::CloseWindow(preview);
}

TEST_F(InvoicePrint, PreviewStoresChangesFirstAndANewBlankInvoiceShowsNothing) {
    auto previews = [] {
        int n = 0;
        for (kw::Window* w : kwt::Windows()) {
            n += std::string(w->Title()) == "Podgląd wydruku" ? 1 : 0;
        }
        return n;
    };
    // Nothing typed and nothing stored: no question, no window.
    host->PostMessage(msg::common::kPreview);
    kwt::ProcessMessages();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(previews(), 0);

    storeSimple();
    page(0);
    // Leaves a stored invoice with an unsaved change. No answer is scripted, so the preview has to
    // store it without a question.
    typeInto(general(tabFaktura::MIEJSCE), "Kraków");
    host->PostMessage(msg::common::kPreview);
    kwt::ProcessMessages();
    EXPECT_EQ(one("SELECT miejsce_wystawienia FROM faktura"), "Kraków");
    EXPECT_FALSE(tab->dirty);
    EXPECT_EQ(previews(), 1);
}

} // namespace
