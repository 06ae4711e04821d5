// A series of outputs: originals and copies, each file through its own save panel; what a
// cancelled panel and a refused write leave behind.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "fixed_clock.h"
#include "invoice_fixture.h"
#include "platform/kit.h"
#include "platform/testing.h"
#include "print/invoicePrinter.h"
#include "print/printHTML.h"

namespace {

using kwitotest::InvoiceTest;
namespace seam = kw::seam;
namespace fs = std::filesystem;

// Prints a stored invoice through invoicePrinter::printCurrent while the seam namespace plays the
// user, then checks the proposed names, the copy labels, the alerts and the database. SetUp stores
// one invoice and selects text output into an empty folder. A test first queues its answers,
// because a panel that opens takes the next one waiting, and then prints and reads back what the
// seam recorded. Settings in konfiguracja steer the series: p_typ picks the kinds, p_lkopii the
// number of copies, p_mode the output. The last test needs no invoice and calls writeFileReplacing
// directly.
class Copies : public InvoiceTest {
protected:
    // The base SetUp comes first because storing the invoice and the settings needs its database.
    void SetUp() override {
        InvoiceTest::SetUp();
        fakturadat f = sampleHeader();
        id = store(f, {{"Mleko", "", "2.00", "szt.", "10.00", "0.00", 4}});
        setConfig("p_mode", 1);
        // The trailing slash is the form a successful save stores, so tests can compare the
        // setting with a folder's path plus "/".
        setConfig("p_writepath", out.path() + "/");
    }
    // Scripts one save panel per name, in the output folder.
    void answer(std::initializer_list<const char*> names) {
        // Answers are used up in the order queued, so the names must stand in the order in which
        // the series opens its panels.
        for (const char* n : names) {
            seam::answer_file_panel(out.file(n));
        }
    }
    // Reads the panels in the order they opened. A cancelled panel is recorded too, so the count
    // shows how far a series got.
    std::vector<std::string> proposedNames() {
        std::vector<std::string> names;
        for (const auto& p : seam::file_panels()) {
            names.push_back(p.name);
        }
        return names;
    }
    // The copy label of a text invoice: its line under the title.
    std::string label(const char* name) {
        // Finds the title, takes the line after it and strips the leading blanks that centre the
        // label. The text must hold the title with a non-blank line below it: on a blank line
        // find_first_not_of gives npos and substr throws.
        const std::string t = kwitotest::readFile(out.file(name));
        const std::size_t title = t.find("Faktura VAT nr ");
        const std::size_t from = t.find('\n', title) + 1;
        const std::string line = t.substr(from, t.find('\n', from) - from);
        return line.substr(line.find_first_not_of(' '));
    }
    // Starts empty, so a test can count the entries to prove that no temporary file stayed behind.
    kwitotest::TempDir out;
    int id = 0;
};

// Kind 1 gives copies without an original. The copy's number appears in the proposed file name,
// while the label inside the document is plain "Kopia".
TEST_F(Copies, CopyKindWithThreeCopiesMakesThreeNumberedCopies) {
    setConfig("p_typ", 1);
    setConfig("p_lkopii", 3);
    // Started after the settings are written, so that the test's own write of p_typ is not
    // counted.
    watchCopyKind();
    answer({"k1.txt", "k2.txt", "k3.txt"});
    invoicePrinter(db.get()).printCurrent(id, "FV 7/12/2026");
    EXPECT_EQ(proposedNames(), (std::vector<std::string>{"faktura-FV7-12-2026-Kopia-1.txt",
                                                         "faktura-FV7-12-2026-Kopia-2.txt",
                                                         "faktura-FV7-12-2026-Kopia-3.txt"}));
    for (const char* n : {"k1.txt", "k2.txt", "k3.txt"}) {
        EXPECT_EQ(label(n), "Kopia") << n;
    }
    // The final value alone would not reveal a kind that was switched during the series and then
    // put back; the log of changes does.
    EXPECT_EQ(copyKindChanges(), 0);
    EXPECT_EQ(config("p_typ"), "1");
}

// Kind 3 puts the original first, under a name without a suffix, and numbers the copies after it
// from 1. With p_lkopii at 2 that makes three files, so p_lkopii does not count the original.
TEST_F(Copies, OriginalPlusTwoCopiesNeverChangesTheStoredKind) {
    setConfig("p_typ", 3);
    setConfig("p_lkopii", 2);
    watchCopyKind();
    answer({"o.txt", "k1.txt", "k2.txt"});
    invoicePrinter(db.get()).printCurrent(id, "FV 7/12/2026");
    EXPECT_EQ(proposedNames(), (std::vector<std::string>{"faktura-FV7-12-2026.txt",
                                                         "faktura-FV7-12-2026-Kopia-1.txt",
                                                         "faktura-FV7-12-2026-Kopia-2.txt"}));
    EXPECT_EQ(label("o.txt"), "Oryginał");
    EXPECT_EQ(label("k1.txt"), "Kopia");
    EXPECT_EQ(label("k2.txt"), "Kopia");
    EXPECT_EQ(copyKindChanges(), 0);
    EXPECT_EQ(config("p_typ"), "3");
}

// The invoice is gathered once for a whole series: a change stored while the series is being
// written (here by a trigger on the folder each saved file records) reaches none of its files.
TEST_F(Copies, AnOriginalAndThreeCopiesShowTheInvoiceAsGatheredBeforeTheFirst) {
    setConfig("p_typ", 3);
    setConfig("p_lkopii", 3);
    setConfig("p_htmltemplate", sampleTemplatePath());
    // Kept from before the first pass: these are both the values expected in the files and the
    // ones to put back before the second pass.
    const std::string number = one("SELECT nazwa FROM faktura");
    const std::string buyer = one("SELECT onazwa FROM faktura");
    const std::string seller = one("SELECT nazwa FROM konfiguracja");
    struct Mode {
        int mode;
        const char* ext;
    };
    for (const Mode m : {Mode{1, ".txt"}, Mode{2, ".html"}}) {
        SCOPED_TRACE(m.ext);
        // Undoes what the trigger wrote in the previous pass. It has to run before the trigger is
        // created again and before the invoice is printed.
        db->run("UPDATE faktura SET onazwa = ?1, nazwa = ?2", {buyer, number});
        db->run("UPDATE pozycjafakt SET ilosc = '2.00', nazwa = 'Mleko'");
        db->run("UPDATE konfiguracja SET nazwa = ?1", {seller});
        // SQLite fires this whenever an UPDATE names p_writepath, even if the value stays the
        // same, so saving into the configured folder is enough. The trigger's own update of
        // konfiguracja names another column and does not fire it again. Being temporary, it
        // belongs to this connection, which the printer shares.
        ASSERT_EQ(db->exec("CREATE TEMPORARY TRIGGER changes AFTER UPDATE OF p_writepath ON "
                           "konfiguracja BEGIN "
                           "UPDATE faktura SET onazwa = 'Inny Nabywca', nazwa = 'FV 9/9/2099'; "
                           "UPDATE pozycjafakt SET ilosc = '99', nazwa = 'Inna pozycja'; "
                           "UPDATE konfiguracja SET nazwa = 'Inna Firma'; END"),
                  SQLITE_OK);
        setConfig("p_mode", m.mode);
        std::vector<std::string> files;
        for (const char* n : {"o", "k1", "k2", "k3"}) {
            files.push_back(std::string(n) + m.ext);
            seam::answer_file_panel(out.file(files.back()));
        }
        invoicePrinter(db.get()).printCurrent(id, "FV 7/12/2026");
        // Dropped here so that the next pass can restore the rows and create a trigger of the same
        // name.
        db->exec("DROP TRIGGER changes");
        // The change did happen, after the first file.
        ASSERT_EQ(one("SELECT onazwa FROM faktura"), "Inny Nabywca");
        std::string first;
        for (const std::string& f : files) {
            std::string text = kwitotest::readFile(out.file(f));
            for (const std::string& part : {number, buyer, seller, std::string("Mleko")}) {
                EXPECT_NE(text.find(part), std::string::npos) << f << ": " << part;
            }
            for (const char* later : {"Inny Nabywca", "Inna pozycja", "Inna Firma", "FV 9/9"}) {
                EXPECT_EQ(text.find(later), std::string::npos) << f << ": " << later;
            }
            // Apart from the label (and the blanks that centre it) the files are the same.
            for (const std::string label : {"Oryginał", "Kopia"}) {
                // The search starts over after each removal, since erasing shifts the text that
                // follows.
                for (std::size_t at = text.find(label); at != std::string::npos;
                     at = text.find(label)) {
                    text.erase(at, label.size());
                }
            }
            // "Oryginał" has eight letters and "Kopia" five, so centring puts a different number
            // of blanks before them. Without this step the text files would differ although their
            // content is the same.
            text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
            // The first file, the original, becomes the reference for the three copies.
            if (first.empty()) {
                first = text;
            }
            EXPECT_EQ(text, first) << f;
        }
    }
}

TEST_F(Copies, SingleKindsAndNoCopies) {
    struct Case {
        int kind, copies;
        std::vector<std::string> names;
    };
    // Kinds 0 and 2 give one file whatever the number of copies, here 5. Kind 1 with 0 or -3
    // copies opens no panel, and kind 3 with 0 still gives its original.
    const std::vector<Case> cases = {
        {0, 5, {"faktura-FV7-12-2026.txt"}},
        {2, 5, {"faktura-FV7-12-2026-Duplikat.txt"}},
        {1, 0, {}},
        {1, -3, {}},
        {3, 0, {"faktura-FV7-12-2026.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.copies));
        // Forgets the panels of the previous case, as proposedNames would otherwise return their
        // names as well.
        seam::reset();
        setConfig("p_typ", c.kind);
        setConfig("p_lkopii", c.copies);
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            seam::answer_file_panel(out.file("x" + std::to_string(i) + ".txt"));
        }
        // The names expected above still carry FV7-12-2026 although "FV" is passed here: the file
        // name comes from the stored invoice, not from this argument.
        invoicePrinter(db.get()).printCurrent(id, "FV");
        EXPECT_EQ(proposedNames(), c.names);
        EXPECT_EQ(config("p_typ"), std::to_string(c.kind));
    }
}

TEST_F(Copies, ADuplicateSaysTheDayItIsMadeInEveryOutput) {
    // Issued on 22 December 2026, the duplicate made on 15 March 2027.
    const kwitotest::FixedClock day(2027, 3, 15);
    setConfig("p_typ", 2);
    const std::string pdf = out.file("duplikat.pdf");
    seam::set_print_output(pdf);
    { std::ofstream(out.file("szablon.html")) << "<p>@FTYP@</p>"; }
    // A template holding just the label placeholder leaves the date of the duplicate as the one
    // date in the HTML file.
    setConfig("p_htmltemplate", out.file("szablon.html"));
    struct Case {
        int mode;
        const char* file;
    };
    for (const Case& c : {Case{1, "d.txt"}, Case{2, "d.html"}, Case{0, nullptr}}) {
        SCOPED_TRACE(c.mode);
        // The reset comes before the print output and the answers are set, so that each mode
        // starts with its own script and its own record of panels.
        seam::reset();
        seam::set_print_output(pdf);
        setConfig("p_mode", c.mode);
        if (c.file != nullptr) {
            seam::answer_file_panel(out.file(c.file));
        } else {
            // Mode 0 prints instead of saving: it asks for the page setup, and its result lands in
            // the PDF file given to the seam.
            seam::answer_page_setup(true);
        }
        invoicePrinter(db.get()).printCurrent(id, "FV 7/12/2026");
        if (c.file != nullptr) {
            // The file keeps its name; the document says when it was made.
            EXPECT_EQ(proposedNames(), (std::vector<std::string>{std::string("faktura-FV7-12-2026-"
                                                                             "Duplikat.") +
                                                                 (c.mode == 1 ? "txt" : "html")}));
        }
        const std::string text =
            c.file != nullptr ? kwitotest::readFile(out.file(c.file)) : kwitotest::pdfText(pdf);
        EXPECT_NE(text.find("Duplikat z dnia 2027-03-15"), std::string::npos) << text;
        EXPECT_EQ(text.find("Duplikat z dnia 2026"), std::string::npos)
            << "the day of the duplicate, not of the invoice";
    }
    // The text file of the first pass is still there. Comparing the whole label line also rules
    // out extra words around the date.
    EXPECT_EQ(label("d.txt"), "Duplikat z dnia 2027-03-15");
}

TEST_F(Copies, CancellingOnePanelEndsTheSeriesAndStoresNothing) {
    setConfig("p_typ", 3);
    // The largest int. The original on top of it would not fit an int, yet the series must still
    // reach its second panel, where the cancel ends it.
    setConfig("p_lkopii", 2147483647);
    const std::string writePath = config("p_writepath");
    watchCopyKind();
    answer({"o.txt"});
    seam::cancel_file_panel();
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_EQ(seam::file_panels().size(), 2u);
    // Both queued answers were used, the file name for the original and the cancel for the first
    // copy.
    EXPECT_EQ(seam::pending_file_panel_answers(), 0);
    EXPECT_TRUE(fs::exists(out.file("o.txt")));
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(copyKindChanges(), 0);
    EXPECT_EQ(config("p_typ"), "3");
    EXPECT_EQ(config("p_writepath"), writePath);
}

TEST_F(Copies, CancelledFirstPanelWritesAndStoresNothing) {
    setConfig("p_typ", 0);
    // Taken after the settings are written, so a difference later can come from the printing
    // alone.
    const std::string before = kwitotest::dumpDatabase(*db);
    seam::cancel_file_panel();
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_EQ(seam::file_panels().size(), 1u);
    EXPECT_EQ(seam::file_panels()[0].directory, out.path());
    EXPECT_TRUE(fs::is_empty(out.path()));
    EXPECT_EQ(kwitotest::dumpDatabase(*db), before);
}

TEST_F(Copies, SuccessfulSaveRemembersTheFolderAndLeavesNoTemporaryFile) {
    kwitotest::TempDir other;
    const std::string target = other.file("faktura ąę.txt");
    // The target exists beforehand, under a name with a blank and Polish letters, so the save has
    // to replace it.
    std::ofstream(target) << "stara treść";
    seam::answer_file_panel(target);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    EXPECT_EQ(config("p_writepath"), other.path() + "/");
    EXPECT_NE(kwitotest::readFile(target).find("Faktura VAT nr FV 7/12/2026"), std::string::npos);
    // One entry means the old file was replaced under its own name and nothing was left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(other.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(seam::alerts().empty());
}

TEST_F(Copies, RefusedWriteIsReportedAndChangesNothing) {
    // Tests run as root, who may write anywhere: a parent that is a regular file refuses.
    const std::string notAFolder = out.file("plik");
    std::ofstream(notAFolder) << "x";
    const std::string target = notAFolder + "/faktura.txt";
    setConfig("p_typ", 1);
    setConfig("p_lkopii", 3);
    // The snapshot includes the settings for three copies, so the comparison at the end covers the
    // folder and the copy kind alike.
    const std::string configured = kwitotest::dumpDatabase(*db);
    seam::answer_file_panel(target);
    seam::answer_alert("OK");
    invoicePrinter(db.get()).printCurrent(id, "FV");
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_EQ(seam::alerts()[0].title, "Kwitomat");
    EXPECT_EQ(seam::alerts()[0].type, kw::B_STOP_ALERT);
    EXPECT_EQ(seam::alerts()[0].text,
              "Nie udało się zapisać pliku:\n" + target + "\n(część ścieżki nie jest folderem)");
    // The failure ends the series: no second panel for the next copy.
    EXPECT_EQ(seam::file_panels().size(), 1u);
    EXPECT_EQ(kwitotest::dumpDatabase(*db), configured);
    EXPECT_EQ(kwitotest::readFile(notAFolder), "x");
}

TEST_F(Copies, AFolderUnderTheChosenNameIsRefusedAndKept) {
    const std::string target = out.file("folder");
    fs::create_directory(target);
    seam::answer_file_panel(target);
    seam::answer_alert("OK");
    invoicePrinter(db.get()).printCurrent(id, "FV");
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_EQ(seam::alerts()[0].text,
              "Nie udało się zapisać pliku:\n" + target + "\n(pod tą nazwą jest folder)");
    EXPECT_TRUE(fs::is_directory(target));
    // The refused folder is the sole entry, so the attempt left no temporary file next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

TEST_F(Copies, NoStoredInvoiceMakesNoOutput) {
    // Neither -1 nor 0 is the id of a stored invoice. No answer is queued, because the printer
    // must return before it opens a panel.
    invoicePrinter(db.get()).printCurrent(-1, "FV");
    invoicePrinter(db.get()).printCurrent(0, "FV");
    EXPECT_TRUE(seam::file_panels().empty());
}

TEST_F(Copies, AFolderTheEngineRefusesToKeepIsReportedAfterTheFileIsWritten) {
    const std::string target = out.file("faktura.txt");
    // With query_only set, SQLite refuses writes on this connection but still reads. The invoice
    // can therefore be gathered and its file written, and the first thing to fail is storing the
    // folder.
    db->exec("PRAGMA query_only = 1");
    seam::answer_file_panel(target);
    seam::answer_alert("OK");
    invoicePrinter(db.get()).printCurrent(id, "FV");
    db->exec("PRAGMA query_only = 0");
    EXPECT_TRUE(fs::exists(target));
    ASSERT_EQ(seam::alerts().size(), 1u);
    // rfind from position 0 returns 0 just when the text begins with this line; the rest of the
    // message is left open.
    EXPECT_EQ(seam::alerts()[0].text.rfind("Nie zapisano danych.\n", 0), 0u)
        << seam::alerts()[0].text;
    EXPECT_EQ(config("p_writepath"), out.path() + "/");
}

// A write that fails part-way (here: the size limit a full disk would give) leaves the file
// that was there before whole, and no temporary file beside it.
TEST(WriteFileReplacing, AFailedWriteKeepsTheOldFile) {
    kwitotest::TempDir dir;
    const std::string target = dir.file("faktura.txt");
    std::ofstream(target) << "stara faktura";
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write return an error that the code can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Lowers the soft limit and keeps the hard one, so the old value can be set again. The 100000
    // bytes below pass 4096, so the write fails part-way.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    const bool written = writeFileReplacing(target, std::string(100000, 'x'), &reason);
    // The limit and the handler are put back before the checks, so that nothing the test writes
    // afterwards is cut short.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_EQ(reason, "plik przekracza dozwolony rozmiar");
    EXPECT_EQ(kwitotest::readFile(target), "stara faktura");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // The same write without the limit replaces it whole.
    EXPECT_TRUE(writeFileReplacing(target, std::string(100000, 'x'), &reason));
    EXPECT_EQ(kwitotest::readFile(target), std::string(100000, 'x'));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

} // namespace
