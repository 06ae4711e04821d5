#pragma once

// The invoice as an HTML file made from the user's template: placeholders @NAME@ replaced by
// the invoice's data, HTML-escaped, and two generated blocks of table rows. The parts every
// HTML output shares (the filling, the escaping, the rows of lines, the seller's and buyer's
// placeholders, reading a template, the sample templates) serve the correction's too.

#include <string>
#include <utility>
#include <vector>

#include "platform/support.h"
#include "print/kwitoPrint.h"

// Text for a page or an attribute: besides &, <, > and " the apostrophe, so that a template's
// value='@NNAZWA@' holds "O'Brien" too.
std::string htmlText(const std::string& text);

// A template being filled: pieces of the template that may still hold placeholders, and
// pieces already inserted, which are final, so a value is never searched for placeholders.
class TemplateFill {
public:
    explicit TemplateFill(std::string templateText);
    // Every occurrence of placeholder becomes html as it is (rows the program made).
    void insert(const std::string& placeholder, const std::string& html);
    // Every occurrence of placeholder becomes the text, escaped.
    void text(const std::string& placeholder, const std::string& value) {
        insert(placeholder, htmlText(value));
    }
    std::string result() const;

private:
    struct Piece {
        std::string text;
        bool inserted;
    };
    std::vector<Piece> pieces_;
};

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
    std::string lineRows() const { return rowsOf(doc.lines); }
    std::string summaryRowsHtml() const;

protected:
    using Values = std::vector<std::pair<std::string, std::string>>;
    // The rows of a table of lines, numbered from 1.
    static std::string rowsOf(const std::vector<pozfakdata>& lines);
    // The seller's placeholders (@S…@) and the buyer's (@N…@), tax numbers with their labels.
    Values sellerValues() const;
    Values buyerValues() const;
    // A template file, up to its first zero byte.
    static kw::status_t readTemplate(const std::string& path, std::string* text);
    static void stopAlert(const std::string& text);
};

// A sample template shipped with the program (installed beside it, or in the source tree of a
// build): the invoice's "faktura.html" or the correction's "korekta.html"; "" when it cannot
// be found.
std::string sampleTemplatePath(const std::string& name = "faktura.html");
