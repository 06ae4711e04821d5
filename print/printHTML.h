#pragma once

// The invoice as an HTML file made from the user's template: placeholders @NAME@ replaced by
// the invoice's data, HTML-escaped, and two generated blocks of table rows.

#include <string>

#include "print/kwitoPrint.h"

class printHTML : public kwitoPrint {
public:
    printHTML(invoice::Document document, Database* db, int copyNumber,
              std::optional<int> copyKind = std::nullopt);

    // Reads the template (asking for another one when it is missing), fills it and saves it
    // as "faktura-" + makeName() + ".html".
    OutputResult Go() override;
    // The filled template. Every placeholder is replaced in the fixed order; an inserted
    // value is never searched for placeholders again.
    std::string fill(const std::string& templateText) const;
    // The rows of the lines ("@TABELA@") and of the VAT summary ("@TABSUMA@").
    std::string lineRows() const;
    std::string summaryRowsHtml() const;
};

// The sample template shipped with the program (installed beside it, or in the source tree
// of a build), or "" when it cannot be found.
std::string sampleTemplatePath();
