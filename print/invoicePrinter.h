#pragma once

// Makes the outputs of a stored invoice as the settings say: the document kind (p_typ: an
// original, copies, a duplicate, or an original followed by copies), the number of copies
// (p_lkopii) and the output kind (p_mode: printer, text file, HTML file). Keeps the page setup
// for as long as it lives. The invoice tab owns one.

#include <functional>
#include <memory>
#include <string>

#include "invoice/document.h"
#include "platform/kit.h"
#include "print/kwitoPrint.h"

class Database;
class printView;

class invoicePrinter {
public:
    explicit invoicePrinter(Database* db);
    ~invoicePrinter();
    invoicePrinter(const invoicePrinter&) = delete;
    invoicePrinter& operator=(const invoicePrinter&) = delete;

    // Every output of the invoice (nothing for an id below 1). The kinds of a series are
    // handed to each output; the stored p_typ is never changed. A cancelled panel or page
    // setup, or a failure already told to the user, ends the series. All printed copies go
    // into one print job. jobName names the print job and the page setup.
    void printCurrent(int invoiceId, const std::string& jobName);
    // One file output (p_mode 1 or 2) of the given document kind and copy number.
    OutputResult printAPage(int invoiceId, int copyNumber, int copyKind);
    // The same of an invoice gathered already.
    OutputResult printAPage(const invoice::Document& doc, int copyNumber, int copyKind);

    // The page setup dialog; the confirmed settings are kept for the following printouts.
    // B_OK when confirmed, otherwise the kit's code, and the old settings stay. fileName is
    // the name offered for a PDF file (the job's name when empty).
    kw::status_t PageSetup(const char* jobName, const std::string& fileName = {});
    const kw::Message* printSettings() const { return printSettings_.get(); }

    // Opens "Podgląd wydruku": the first output of a print of the invoice, on screen, drawn as
    // it will be printed. Null for an id below 1.
    kw::Window* preview(int invoiceId);

    // The same for a stored correction invoice: every output the settings ask for, with the
    // copies and duplicates of an invoice, and the KSeF file for the output kind 3.
    void printCorrection(int correctionId, const std::string& jobName);
    kw::Window* previewCorrection(int correctionId);

private:
    // One document's outputs: a file output of a kind, a printed page of a kind.
    struct Outputs {
        std::string prefix = "faktura-"; // of the files, before makeName()
        std::function<std::unique_ptr<kwitoPrint>(int mode, int copyNumber, int copyKind)> file;
        std::function<std::unique_ptr<printView>(int copyNumber, int copyKind)> page;
    };
    void printSeries(const Outputs& outputs, const std::string& jobName);
    void printOnPrinter(const Outputs& outputs, const std::string& jobName, int firstKind,
                        int copies);

    Database* db_;
    std::unique_ptr<kw::Message> printSettings_;
};
