/*
 * Prints and previews invoices and corrections in the form chosen in the stored configuration:
 * text, HTML, an e-invoice file or pages on a printer. printCurrent and printCorrection gather the
 * document once and wrap it in two factories, one for file outputs and one for pages; printSeries
 * then decides which originals and copies to make. Files are produced one after another, while
 * printer pages all go into a single job. The page settings in printSettings_ are shared by all of
 * this: PageSetup fills them, and printing asks for them only when there are none yet.
 */
#include "print/invoicePrinter.h"

#include <algorithm>

#include "data/convert.h"
#include "data/database.h"
#include "invoice/document.h"
#include "print/printCorrection.h"
#include "print/printHTML.h"
#include "print/printKsef.h"
#include "print/printPreview.h"
#include "print/printText.h"
#include "print/printView.h"

namespace {

// The outputs of a series: an original first when p_typ is 3, then the copies 1 .. n, or a
// single output of the stored kind.
struct Series {
    bool original = false; // an "Oryginał" before the copies
    int copies = 0;        // copies labelled "Kopia" 1 .. copies
    int single = -1;       // the one output's kind when there are no copies
};

// Kind 3 with 2 copies gives the original and copies 1 and 2; kind 1 with 2 copies gives just the
// copies. A negative count becomes 0, so kind 3 still yields its original, while kind 1 then
// yields nothing. Any other kind becomes the single output and the count is ignored.
Series seriesFor(int kind, int copies) {
    Series s;
    if (kind == 3 || kind == 1) {
        s.original = kind == 3;
        s.copies = std::max(0, copies);
    } else {
        s.single = kind;
    }
    return s;
}

// The column name is pasted into the SQL as it stands, so pass only literal column names. Nothing
// is cached: a changed setting applies from the next call.
int setting(Database* db, const char* column) {
    return toint(
        db->firstCell(std::string("SELECT ") + column + " FROM konfiguracja WHERE zrobiona = 1"));
}

void stopAlert(const char* text) {
    (new kw::Alert("Kwitomat", text, "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                   kw::B_STOP_ALERT))
        ->Go();
}

} // namespace

invoicePrinter::invoicePrinter(Database* db) : db_(db) {}

invoicePrinter::~invoicePrinter() = default;

kw::status_t invoicePrinter::PageSetup(const char* jobName, const std::string& fileName) {
    kw::PrintJob job(jobName);
    job.SetFileName(fileName.c_str());
    if (printSettings_) {
        // The job gets a copy, because printSettings_ keeps owning its own message.
        job.SetSettings(new kw::Message(*printSettings_));
    }
    const kw::status_t rc = job.ConfigPage();
    if (rc != kw::B_OK) {
        // Returning before the reset leaves the earlier settings in force when the setup does not
        // end with B_OK.
        return rc;
    }
    printSettings_.reset(job.Settings());
    return kw::B_OK;
}

OutputResult invoicePrinter::printAPage(int invoiceId, int copyNumber, int copyKind) {
    if (invoiceId <= 0) {
        return OutputResult::Cancelled;
    }
    return printAPage(invoice::gather(*db_, invoiceId), copyNumber, copyKind);
}

// Makes exactly one output, whatever p_typ says. Mode 3 takes neither copy number nor kind, and
// every mode other than 1, 2 and 3 goes to the printer view.
OutputResult invoicePrinter::printAPage(const invoice::Document& doc, int copyNumber,
                                        int copyKind) {
    const int mode = setting(db_, "p_mode");
    std::unique_ptr<kwitoPrint> out;
    if (mode == 1) {
        out = std::make_unique<printText>(doc, db_, copyNumber, copyKind);
    } else if (mode == 2) {
        out = std::make_unique<printHTML>(doc, db_, copyNumber, copyKind);
    } else if (mode == 3) {
        out = std::make_unique<printKsef>(doc, db_);
    } else {
        out = std::make_unique<printView>(doc, db_, copyNumber, printSettings_.get(), copyKind);
    }
    return out->Go();
}

void invoicePrinter::printCurrent(int invoiceId, const std::string& jobName) {
    if (invoiceId <= 0) {
        return;
    }
    if (setting(db_, "p_mode") == 3) {
        // One e-invoice file: copies and duplicates do not apply to it.
        printKsef(invoice::gather(*db_, invoiceId), db_).Go();
        return;
    }
    // Gathered once: every output of the series shows the same invoice.
    const invoice::Document doc = invoice::gather(*db_, invoiceId);
    Outputs outputs;
    // The factories capture doc by reference, so they must not outlive this call; printSeries uses
    // them up before it returns. It calls this one with mode 1 or 2 only, hence the plain
    // fall-through to HTML.
    outputs.file = [&](int mode, int copyNumber, int copyKind) -> std::unique_ptr<kwitoPrint> {
        if (mode == 1) {
            return std::make_unique<printText>(doc, db_, copyNumber, copyKind);
        }
        return std::make_unique<printHTML>(doc, db_, copyNumber, copyKind);
    };
    outputs.page = [&](int copyNumber, int copyKind) {
        return std::make_unique<printView>(doc, db_, copyNumber, printSettings_.get(), copyKind);
    };
    printSeries(outputs, jobName);
}

void invoicePrinter::printCorrection(int correctionId, const std::string& jobName) {
    if (correctionId <= 0) {
        return;
    }
    const invoice::CorrectionDocument doc = invoice::gatherCorrection(*db_, correctionId);
    // A correction that could not be read has no positive id; stopping here keeps an empty
    // document from being printed.
    if (doc.correction.id <= 0) {
        stopAlert(("Nie można odczytać korekty.\n" + doc.error).c_str());
        return;
    }
    if (setting(db_, "p_mode") == 3) {
        correctionKsef(doc, db_).Go();
        return;
    }
    Outputs outputs;
    outputs.prefix = "korekta-";
    outputs.file = [&](int mode, int copyNumber, int copyKind) -> std::unique_ptr<kwitoPrint> {
        if (mode == 1) {
            return std::make_unique<correctionText>(doc, db_, copyNumber, copyKind);
        }
        return std::make_unique<correctionHTML>(doc, db_, copyNumber, copyKind);
    };
    outputs.page = [&](int copyNumber, int copyKind) -> std::unique_ptr<printView> {
        return std::make_unique<correctionView>(doc, db_, copyNumber, printSettings_.get(),
                                                copyKind);
    };
    printSeries(outputs, jobName);
}

// Expects e-invoice mode to have been handled by the caller: here any mode but 1 and 2 means the
// printer.
void invoicePrinter::printSeries(const Outputs& outputs, const std::string& jobName) {
    const int kind = setting(db_, "p_typ");
    const Series s = seriesFor(kind, kind == 1 || kind == 3 ? setting(db_, "p_lkopii") : 0);
    // Reached, for example, by kind 1 with no copies: there is nothing to print, so no job is
    // started.
    if (!s.original && s.copies == 0 && s.single < 0) {
        return;
    }
    const int mode = setting(db_, "p_mode");
    if (mode != 1 && mode != 2) {
        // For a copies-only series s.single is still -1, which tells printOnPrinter to skip the
        // first output.
        printOnPrinter(outputs, jobName, s.original ? 0 : s.single, s.copies);
        return;
    }
    auto one = [&](int copyNumber, int copyKind) {
        return outputs.file(mode, copyNumber, copyKind)->Go();
    };
    if (s.single >= 0) {
        one(0, s.single);
        return;
    }
    // An output that is cancelled or fails ends the series, so no copies follow an original that
    // was not made. With two copies the calls are (0, 0), (1, 1), (2, 1).
    if (s.original && one(0, 0) != OutputResult::Done) {
        return;
    }
    for (int i = 1; i <= s.copies; ++i) {
        if (one(i, 1) != OutputResult::Done) {
            return;
        }
    }
}

void invoicePrinter::printOnPrinter(const Outputs& outputs, const std::string& jobName,
                                    int firstKind, int copies) {
    // A PDF file is named as the other outputs are, after the first document of the job.
    const bool copiesOnly = firstKind < 0;
    // This page is built only to ask for its name. It may predate the settings; the printed pages
    // are created after PageSetup and so get the current ones.
    const std::string fileName =
        outputs.prefix + outputs.page(copiesOnly ? 1 : 0, copiesOnly ? 1 : firstKind)->makeName();
    if (!printSettings_ && PageSetup(jobName.c_str(), fileName) != kw::B_OK) {
        return;
    }
    kw::PrintJob job(jobName.c_str());
    job.SetFileName(fileName.c_str());
    job.SetSettings(new kw::Message(*printSettings_));
    if (!job.ConfirmOutputFile()) {
        return;
    }
    job.FirstPage();
    job.LastPage();
    job.BeginJob();
    bool ok = job.CanContinue();
    // firstKind is the original (or the single output), -1 when the series is copies only.
    if (ok && firstKind >= 0) {
        ok = outputs.page(0, firstKind)->printInto(&job);
    }
    // Copies join the same job, and the first failure ends the loop. The job is committed only if
    // every output succeeded; otherwise it is cancelled as a whole.
    for (int i = 1; ok && i <= copies; ++i) {
        ok = outputs.page(i, 1)->printInto(&job);
    }
    if (!ok) {
        job.CancelJob();
        stopAlert(printFailedText(printSettings_.get()).c_str());
        return;
    }
    job.CommitJob();
}

// Shows the page view whatever p_mode is. The window is deleted by its own Quit, so the caller
// must not delete the returned pointer; it is null for an id that is not positive.
kw::Window* invoicePrinter::preview(int invoiceId) {
    if (invoiceId <= 0) {
        return nullptr;
    }
    const int kind = setting(db_, "p_typ");
    // The first output of a print: the original of a series, the first copy of copies.
    const int shown = kind == 3 ? 0 : kind;
    auto* window = new printPreview(invoice::gather(*db_, invoiceId), db_, shown == 1 ? 1 : 0,
                                    shown, printSettings_.get());
    window->Show();
    return window;
}

kw::Window* invoicePrinter::previewCorrection(int correctionId) {
    if (correctionId <= 0) {
        return nullptr;
    }
    const int kind = setting(db_, "p_typ");
    // Same choice as in preview: kind 3 shows the original (0), kind 1 shows copy number 1, other
    // kinds show themselves with number 0.
    const int shown = kind == 3 ? 0 : kind;
    auto* window =
        new printPreview(new correctionView(invoice::gatherCorrection(*db_, correctionId), db_,
                                            shown == 1 ? 1 : 0, printSettings_.get(), shown),
                         printSettings_.get());
    window->Show();
    return window;
}
