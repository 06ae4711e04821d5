#pragma once

// The invoice printed through the kit's print job, laid out in points with measured fonts:
// the header block, the table of lines, the VAT summary, the amount due in figures and words,
// and two signature fields at the bottom of the page. Lines that do not fit continue on the
// next page under a repeated table head; the summary, the amount and the signatures follow the
// last line. The same drawing serves the on-screen preview.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit.h"
#include "print/kwitoPrint.h"

// The alert text of a print job that could not go on, naming the PDF file when the page setup
// chose one.
std::string printFailedText(const kw::Message* settings);

class printView : public kwitoPrint, public kw::View {
public:
    // settings: the page setup to print with (copied), or null for the kit's default page.
    printView(invoice::Document document, Database* db, int copyNumber, const kw::Message* settings,
              std::optional<int> copyKind = std::nullopt);
    ~printView() override;

    // Prints this output as a job of its own, named after the invoice number.
    OutputResult Go() override;
    // Spools this output's pages into a job that has begun; false when the job failed.
    bool printInto(kw::PrintJob* job);

    // Draws the current page into the page's printable rectangle (set by printInto or by
    // SetPageRect), else into r.
    void Draw(kw::Rect r) override;

    // Which lines each page holds, for a printable rectangle.
    struct PageLines {
        int first; // index of the first line on the page
        int count;
    };
    std::vector<PageLines> paginate(kw::Rect r);
    virtual kw::int32 CountPages(kw::Rect r) { return static_cast<kw::int32>(paginate(r).size()); }
    void SetPage(kw::int32 page) { page_ = page; }
    kw::int32 Page() const { return page_; }
    void SetPageRect(kw::Rect r);
    // Draws one page (0-based) of the invoice into the printable rectangle r.
    virtual void drawPage(int page, kw::Rect r);

    // Text at the pen's baseline: as written, from x + 2, ending at x - 2, centred.
    void DrawStr(const std::string& s);
    void DrawStrLeft(const std::string& s, float x);
    void DrawStrRight(const std::string& s, float x);
    void DrawStrCenter(const std::string& s, float x1, float x2);

protected:
    void regular(float size);
    void bold(float size);
    // The header of the first page; returns the baseline of its last line.
    float drawHeader(kw::Rect r);
    // The KSeF verification code with the KSeF number (or "OFFLINE") under it at the top right
    // of the first page, and for an invoice issued offline the certificate code left of it
    // (printViewKsef.cpp); returns their bottom, r.top when the invoice has none.
    float drawKsefCode(kw::Rect r);
    // A code of 80 points a side (no quiet zone) with its top left corner there.
    void drawQr(const std::string& text, float left, float top);
    void computeColumns(kw::Rect r);
    // Text split at blanks into lines no wider than width in the current font; a word wider
    // than that is split between characters. At least one line.
    std::vector<std::string> wrap(const std::string& text, float width);
    // The lines of a goods name in its column, in the rows' font.
    std::vector<std::string> nameLines(const pozfakdata& line);
    // The lines under the amount in words: paid and remaining, then the annotations.
    std::vector<std::string> tailLines(kw::Rect r);
    // The amount in words split into lines that fit from x to the right edge.
    std::vector<std::string> wordLines(kw::Rect r);
    float wordsX() const;

    // The place and date of issue at the top right, and left of them the seller's block
    // (name, address, telephone, bank, tax numbers), wrapped before them; the baseline of its
    // last line.
    float drawSeller(kw::Rect r, const std::string& placeAndDate);
    // Two signature fields at the bottom of the page.
    void drawSignatures(kw::Rect r);
    // The table head over the columns from .. to - 1, its first line's baseline at y1 (the
    // boxes reach 11 points above and below it).
    void drawTableHead(float y1, int from, int to);
    // One row of the lines table, and four cells under the last four columns (a summary row).
    void drawCells(const std::array<std::string, 11>& cells, float baseline);
    void drawSummaryCells(const std::array<std::string, 4>& v, float baseline);

    std::unique_ptr<kw::Message> settings_;
    kw::Font regularFont_;
    kw::Font boldFont_;
    kw::int32 page_ = 0;
    kw::Rect pageRect_;
    bool havePageRect_ = false;
    bool measuring_ = false; // text moves the pen but is not drawn
    float tabl_[12] = {};
};
