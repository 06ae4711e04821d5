#pragma once

// The outputs of a stored correction invoice, made from its gathered document as an invoice's
// are from its own: the printed page (and the preview), the text layouts of 80 and 136
// columns, the HTML file from a template of its own, and the KSeF FA(3) file. Copies and
// duplicates are labelled as an invoice's.

#include <optional>
#include <string>

#include "invoice/correction.h"
#include "print/printHTML.h"
#include "print/printText.h"
#include "print/printView.h"

// The correction as a document the invoice outputs' base understands: the seller, settings and
// rates of the corrected invoice, the correction's number, place, date and issuer, the buyer as
// corrected, the lines after, the gross difference as the amount and the correction's own KSeF
// data (so its verification code prints).
invoice::Document correctionShell(const invoice::CorrectionDocument& doc);

// "Do zapłaty" for a difference the buyer pays, "Do zwrotu" for one he gets back.
const char* correctionDueLabel(const invoice::CorrectionDocument& doc);
// The gross difference without its sign.
std::string correctionDueAmount(const invoice::CorrectionDocument& doc);
// The type of a correction as the documents write it.
const char* correctionTypeText(invoice::CorrectionType type);

class correctionView : public printView {
public:
    correctionView(invoice::CorrectionDocument document, Database* db, int copyNumber,
                   const kw::Message* settings, std::optional<int> copyKind = std::nullopt);

    kw::int32 CountPages(kw::Rect r) override;
    void drawPage(int page, kw::Rect r) override;

    const invoice::CorrectionDocument korekta;

private:
    // What flows down the pages, in order; each kind has its height.
    enum class Kind { Header, Caption, Head, Row, RateHead, RateRow, RateTotal, Due, Words };
    struct Item {
        Kind kind;
        int table = 0; // 0 the lines before, 1 after, 2 the rates
        int index = 0; // the row, the caption's text or the line of words
        float y = 0;   // the item's top on its page
    };
    std::vector<std::vector<Item>> layout(kw::Rect r);
    float heightOf(const Item& item, kw::Rect r);
    // The header of the first page (seller, title, corrected invoice, buyer, reason); returns
    // its bottom.
    float drawCorrectionHeader(kw::Rect r);
    void drawItem(const Item& item, kw::Rect r);
    std::vector<std::string> words_;
};

class correctionText : public printText {
public:
    correctionText(invoice::CorrectionDocument document, Database* db, int copyNumber,
                   std::optional<int> copyKind = std::nullopt);
    // Saves the text as "korekta-" + makeName() + ".txt".
    OutputResult Go() override;
    std::string makeText() const;

    const invoice::CorrectionDocument korekta;
};

class correctionHTML : public printHTML {
public:
    correctionHTML(invoice::CorrectionDocument document, Database* db, int copyNumber,
                   std::optional<int> copyKind = std::nullopt);
    // Reads the correction template ("korekta.html" beside the invoice template, else the
    // sample), fills it and saves it as "korekta-" + makeName() + ".html".
    OutputResult Go() override;
    // The invoice's placeholders (seller, buyer as corrected, copy label) and the correction's.
    std::string fill(const std::string& templateText) const;
    // The rows of a state's lines (0 before, 1 after) and of the differences by rate.
    std::string stateRows(int state) const;
    std::string rateRows() const;

    const invoice::CorrectionDocument korekta;
};

// The sample template of a correction (beside the invoice's), or "" when it cannot be found.
std::string sampleCorrectionTemplatePath();

class correctionKsef : public kwitoPrint {
public:
    correctionKsef(invoice::CorrectionDocument document, Database* db);
    // "korekta-" + makeName() + ".xml" through the save panel; the file is kept with its hash.
    // A correction with a KSeF number gets the very file that was sent again.
    OutputResult Go() override;

    const invoice::CorrectionDocument korekta;
};
