#pragma once

// Invoices for the output tests, stored through the program's store on a fresh database.

#include <string>
#include <vector>

#include "data/records.h"
#include "db_fixture.h"
#include "invoice_builder.h"

namespace kwitotest {

class InvoiceTest : public DbTest {
protected:
    void SetUp() override;

    // The own company in konfiguracja.
    void setCompany(const std::string& nazwa, const std::string& regon, const std::string& nip);
    void setConfig(const std::string& column, int value);
    void setConfig(const std::string& column, const std::string& value);
    // Stores an invoice header (fields as given, the rest as filled by SetUp's sample) and its
    // lines; returns its id.
    int store(fakturadat& header, const std::vector<LineSpec>& lines) {
        return storeTestInvoice(*db, header, lines);
    }
    // A header with every field filled, Polish letters included.
    fakturadat sampleHeader();
    std::string config(const std::string& column) {
        return one("SELECT " + column + " FROM konfiguracja");
    }
    // Counts every change of the stored p_typ from now on.
    void watchCopyKind();
    int copyKindChanges() { return std::stoi(one("SELECT COUNT(*) FROM typlog")); }
};

std::string readFile(const std::string& path);
// The text of a PDF file by pdftotext (layout order kept), and its page count by pdfinfo.
std::string pdfText(const std::string& pdf);
int pdfPages(const std::string& pdf);
// The names of the fonts a PDF file uses (pdffonts).
std::string pdfFonts(const std::string& pdf);

} // namespace kwitotest
