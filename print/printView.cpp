/*
 * Lays out an invoice with measured fonts and sends it page by page to a print job, or draws one
 * chosen page as a view. Go opens the job and printInto spools the pages, each drawn by drawPage.
 * drawPage first calls paginate, which divides the lines among pages by their height. Both walk
 * down the page in the same steps, so a spacing changed in one must change in the other. The
 * column edges in tabl_ and the current font are shared state: computeColumns must run before
 * cells or words are placed, and text is measured in the font set last.
 */
#include "print/printView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "invoice/annotations.h"

namespace {

// The table: first and second heading line and the width sample of each column.
const char* const tabhline1[11] = {"Lp.",    "Nazwa towaru/usługi",
                                   "PKWiU",  "Ilość",
                                   "J.m.",   "Rabat",
                                   "Cena",   "Wartość",
                                   "VAT",    "Wartość",
                                   "Wartość"};
const char* const tabhline2[11] = {"",          "",      "", "",    "",      "(%)",
                                   "z rabatem", "netto", "", "VAT", "brutto"};
// Measured in computeColumns, not printed. The three arrays share one column index, so a new
// column needs an entry in each of them, one more edge in tabl_ and wider loops wherever 11
// columns are walked.
const char* const tabhline3[11] = {
    "88",       "MMMMMMMMMMMMMMMMMM", "MM.MM.MM.MM", "88888.88",  "MMMMM",    "88.88",
    "88888.88", "888888.88",          "88.88%",      "888888.88", "888888.88"};

// Counts both in the heights that paginate adds up and in the rows that drawPage draws; the two
// must agree or rows run past the page's end.
constexpr float kRow = 13;          // line advance of the table rows
constexpr float kLine = 15;         // line advance of regular 10 text
constexpr float kFooterRoom = 20;   // kept free at the bottom of a page that continues
constexpr float kSignatures = 70;   // the signatures' baseline above the page bottom
// Also the least width left for the seller's lines when the place and date of issue are long.
constexpr float kMinNameWidth = 60; // the name column when the table is narrowed

// Empty when both numbers are empty, and callers then leave the line out. The comma appears just
// between two numbers: "REGON: 1, NIP: 2", but "NIP: 2" alone.
std::string taxIds(const std::string& regon, const std::string& nip) {
    std::string ids;
    if (!regon.empty()) {
        ids += "REGON: " + regon;
    }
    if (!nip.empty()) {
        if (!ids.empty()) {
            ids += ", ";
        }
        ids += "NIP: " + nip;
    }
    return ids;
}

} // namespace

std::string printFailedText(const kw::Message* settings) {
    std::string text = "Nie udało się wydrukować faktury.";
    std::string file;
    // Without settings, or with no file name in them, the text stays at its first sentence.
    if (settings != nullptr && settings->FindString("output_file", &file) == kw::B_OK &&
        !file.empty()) {
        text += "\nNie można zapisać pliku:\n" + file;
    }
    return text;
}

printView::printView(invoice::Document document, Database* db, int copyNo,
                     const kw::Message* settings, std::optional<int> kind)
    : kwitoPrint(std::move(document), db, copyNo, kind), kw::View(kw::Rect(0, 0, 100, 100),
                                                                  "printView",
                                                                  kw::B_FOLLOW_ALL_SIDES,
                                                                  kw::B_WILL_DRAW) {
    // A copy, so the caller's message need not outlive the view. With null, settings_ stays empty
    // and Go sets no page setup on the job.
    if (settings != nullptr) {
        settings_ = std::make_unique<kw::Message>(*settings);
    }
    // "Arial" as the layout was measured for; fontconfig gives its metric twin where Arial
    // itself is not installed.
    regularFont_.SetFamilyAndStyle("Arial", "Regular");
    boldFont_.SetFamilyAndStyle("Arial", "Bold");
}

printView::~printView() = default;

// Besides choosing the font to draw with, this decides what StringWidth returns, so it has to come
// before the text is measured, not just before it is drawn.
void printView::regular(float size) {
    regularFont_.SetSize(size);
    SetFont(regularFont_);
}

void printView::bold(float size) {
    boldFont_.SetSize(size);
    SetFont(boldFont_);
}

void printView::DrawStr(const std::string& s) {
    // While paginate measures, the pen still moves by the text's width, so code that goes on from
    // the pen position takes the same path as in real drawing.
    if (measuring_) {
        MovePenBy(StringWidth(s.c_str()), 0);
    } else {
        DrawString(s.c_str());
    }
}

// Like the right and centred variants, this takes x from its arguments and keeps the pen's y, so
// the caller must first move the pen to the right baseline.
void printView::DrawStrLeft(const std::string& s, float x) {
    MovePenTo(x + 2, PenLocation().y);
    DrawStr(s);
}

void printView::DrawStrRight(const std::string& s, float x) {
    MovePenTo(x - StringWidth(s.c_str()) - 2, PenLocation().y);
    DrawStr(s);
}

void printView::DrawStrCenter(const std::string& s, float x1, float x2) {
    // Starts half the text's width left of the middle: between 100 and 200, a text 40 wide starts
    // at 130. Text wider than the space sticks out equally on both sides.
    MovePenTo(x1 + (x2 - x1) / 2 - StringWidth(s.c_str()) / 2, PenLocation().y);
    DrawStr(s);
}

std::vector<std::string> printView::wrap(const std::string& text, float width) {
    std::vector<std::string> out;
    std::string current;
    auto fits = [&](const std::string& t) { return StringWidth(t.c_str()) <= width; };
    std::size_t from = 0;
    // The "<=" gives empty text one pass with an empty word, so the result is one empty line
    // instead of none; callers that count lines rely on getting at least one.
    while (from <= text.size()) {
        std::size_t space = text.find(' ', from);
        if (space == std::string::npos) {
            space = text.size();
        }
        std::string word = text.substr(from, space - from);
        from = space + 1;
        const std::string joined = current.empty() ? word : current + " " + word;
        if (fits(joined)) {
            current = joined;
            continue;
        }
        // The word does not fit behind the current line, so that line is finished and the word
        // starts a new one.
        if (!current.empty()) {
            out.push_back(current);
            current.clear();
        }
        // A word wider than the line: as many whole characters as fit on each line.
        while (!fits(word)) {
            std::size_t cut = 0;
            for (std::size_t i = 1; i <= word.size(); ++i) {
                // In UTF-8 the bytes after a character's first have the form 10xxxxxx. A cut is
                // allowed only before a byte of another form or at the end, so a letter such as
                // "ł", two bytes long, is not split.
                const bool boundary =
                    i == word.size() || (static_cast<unsigned char>(word[i]) & 0xc0) != 0x80;
                if (!boundary) {
                    continue;
                }
                // Adding characters only widens the piece, so the search stops at the first one
                // that is too wide, and cut keeps the last length that fitted.
                if (!fits(word.substr(0, i))) {
                    break;
                }
                cut = i;
            }
            if (cut == 0) {
                // Not even one character fits: one per line rather than none.
                cut = 1;
                // Takes in the rest of a character of several bytes: for "ą" cut goes from 1 to 2.
                // Since cut is at least 1, the word gets shorter on each pass.
                while (cut < word.size() &&
                       (static_cast<unsigned char>(word[cut]) & 0xc0) == 0x80) {
                    ++cut;
                }
            }
            out.push_back(word.substr(0, cut));
            word.erase(0, cut);
        }
        // What is left of a split word becomes the current line, so the next words can still join
        // it.
        current = word;
    }
    out.push_back(current);
    return out;
}

// Sets regular 8, the rows' font, and leaves it set. The width is the name column less 2 points at
// each side, matching the inset of DrawStrLeft. It needs the edges from computeColumns. paginate
// takes row heights from the number of lines returned, and drawPage prints the same lines.
std::vector<std::string> printView::nameLines(const pozfakdata& line) {
    regular(8);
    return wrap(line.nazwa, tabl_[2] - tabl_[1] - 4);
}

std::vector<std::string> printView::tailLines(kw::Rect r) {
    std::vector<std::string> out;
    // These two lines are added only for a part payment, and unlike the annotations they are not
    // wrapped.
    if (const std::optional<invoice::PartPayment> part = invoice::partPayment(doc)) {
        out.push_back("Zapłacono zł: " + part->paid);
        out.push_back("Pozostało do zapłaty zł: " + part->remaining);
    }
    // The annotations must be measured in the font they are printed in, which drawPage sets again
    // before drawing them.
    regular(10);
    for (const std::string& a : invoice::annotations(doc)) {
        for (const std::string& l : wrap(a, r.right - r.left - 4)) {
            out.push_back(l);
        }
    }
    return out;
}

void printView::SetPageRect(kw::Rect r) {
    pageRect_ = r;
    havePageRect_ = true;
}

void printView::Draw(kw::Rect r) {
    // A rectangle set by SetPageRect wins over the one passed in, so the layout follows the
    // printable page and not the area being redrawn.
    drawPage(page_, havePageRect_ ? pageRect_ : r);
}

float printView::drawHeader(kw::Rect r) {
    const invoice::Header& f = doc.header;
    const float W = r.right - r.left;
    // Ends the text exactly at x, without the 2 points DrawStrRight keeps free. The pen is left at
    // x, so a DrawStr right after it prints the value directly behind its label.
    auto endingAt = [this](const std::string& s, float x, float y) {
        MovePenTo(x - StringWidth(s.c_str()), y);
        DrawStr(s);
    };

    float y = drawSeller(r, f.miejsce_wystawienia + ", " + f.data_wystawienia);

    // The title starts below the verification code.
    y = std::max(y, drawKsefCode(r) - 24);
    // Together with the 24 taken off above, the title's baseline lies at least 22 points below the
    // code: a code ending at 130 gives y = 106 and a title at 152. With no code drawKsefCode
    // returns r.top, and the seller's block decides.
    y += 18 + 18 + 10;
    bold(18);
    MovePenTo(r.left, y);
    DrawStrCenter("Faktura VAT nr " + f.nazwa, r.left, r.right);
    y += 18 + 5;
    bold(16);
    MovePenTo(r.left, y);
    DrawStrCenter(copyLabel, r.left, r.right);

    const float xb = r.left + W / 3;
    const float buyerRoom = r.right - 10 - xb;
    y += 16 + 16;
    regular(10);
    endingAt("Nabywca: ", xb, y);
    bold(10);
    // Long names and addresses go on under themselves.
    auto wrapped = [&](const std::string& text) {
        // Changes y of the enclosing method: the first line stays on the current baseline and each
        // further one moves y down by kLine. Everything below shifts with it, including the table,
        // since the final y is returned.
        const std::vector<std::string> lines = wrap(text, buyerRoom);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                y += kLine;
            }
            MovePenTo(xb, y);
            DrawStr(lines[i]);
        }
    };
    wrapped(doc.buyer.nazwa);
    regular(10);
    y += kLine;
    endingAt("Adres: ", xb, y);
    wrapped(doc.buyer.adres + ", " + doc.buyer.kod + " " + doc.buyer.miejscowosc);
    y += kLine;
    MovePenTo(xb, y);
    DrawStr("tel. " + doc.buyer.telefon + ", " + doc.buyer.email);
    const std::string buyerIds = taxIds(doc.buyer.regon, doc.buyer.nip);
    if (!buyerIds.empty()) {
        y += kLine;
        MovePenTo(xb, y);
        DrawStr(buyerIds);
    }

    y += 2 * kLine;
    endingAt("Sposób zapłaty: ", r.left + W / 4, y);
    DrawStr(f.sposob_zaplaty);
    endingAt("Termin zapłaty: ", r.left + 3 * W / 4, y);
    bold(10);
    DrawStr(f.termin_zaplaty);
    // Back from the bold due date before the next label is measured, otherwise the labels below
    // would be placed by the wrong width.
    regular(10);
    y += kLine;
    endingAt("Data sprzedaży: ", r.left + W / 4, y);
    DrawStr(f.data_sprzedazy);
    if (!f.srodek_transportu.empty()) {
        endingAt("Środek transportu: ", r.left + 3 * W / 4, y);
        DrawStr(f.srodek_transportu);
    }
    // The baseline of the last line, from which both paginate and drawPage count down to the
    // table.
    return y;
}

float printView::drawSeller(kw::Rect r, const std::string& placeAndDate) {
    regular(10);
    float y = r.top + 10 + 10;
    MovePenTo(r.right - 10 - StringWidth(placeAndDate.c_str()), y);
    DrawStr(placeAndDate);
    // The seller's lines wrap before the place and date of issue.
    const float room = std::max(kMinNameWidth, r.right - 10 - StringWidth(placeAndDate.c_str()) -
                                                   10 - (r.left + 10));
    bold(10);
    // The first line of the name shares its baseline with the place and date, so only the lines
    // after it move y down.
    bool first = true;
    for (const std::string& line : wrap(doc.seller.nazwa, room)) {
        if (!first) {
            y += kLine;
        }
        first = false;
        MovePenTo(r.left + 10, y);
        DrawStr(line);
    }
    regular(10);
    for (const std::string& s :
         {doc.seller.kod + " " + doc.seller.miejscowosc + ", " + doc.seller.adres,
          "tel. " + doc.seller.telefon + ", " + doc.seller.email,
          doc.seller.bank + " " + doc.seller.konto, taxIds(doc.seller.regon, doc.seller.nip)}) {
        // Only the tax numbers can be empty here, as the other strings contain fixed separators;
        // skipping them avoids a blank line.
        if (s.empty()) {
            continue;
        }
        for (const std::string& line : wrap(s, room)) {
            y += kLine;
            MovePenTo(r.left + 10, y);
            DrawStr(line);
        }
    }
    return y;
}

// Fills tabl_ with 12 edges: column i lies between tabl_[i] and tabl_[i + 1]. Widths are measured
// at regular 10 although the rows print at 8 and the head at bold 7, which leaves the cells some
// air. The font stays at regular 10 afterwards.
void printView::computeColumns(kw::Rect r) {
    regular(10);
    tabl_[0] = 0;
    for (int i = 0; i < 11; ++i) {
        const float w = std::max(
            {StringWidth(tabhline1[i]), StringWidth(tabhline2[i]), StringWidth(tabhline3[i])});
        tabl_[i + 1] = tabl_[i] + w;
    }
    float slack = (r.right - r.left) - tabl_[11];
    if (slack < 0) {
        // Too wide for the page: the name column gives up room (names wrap in it), so that
        // no amount falls off the paper's edge.
        const float spare = std::max(0.0f, tabl_[2] - tabl_[1] - kMinNameWidth);
        // Takes no more than is missing and no more than the name column can spare. With 30 points
        // missing and a name column of 100, spare is 40 and shrink is 30, so slack ends at 0.
        const float shrink = std::min(-slack, spare);
        // Edge 2 is the right side of the name column; moving it and all later edges by the same
        // amount narrows that column and keeps the widths of the others.
        for (int i = 2; i < 12; ++i) {
            tabl_[i] -= shrink;
        }
        slack += shrink;
    }
    for (float& x : tabl_) {
        // Room left over is split evenly, which centres the table: 40 spare points move each edge
        // 20 to the right. The left margin is added last, making the edges page coordinates.
        if (slack > 0) {
            x += slack / 2;
        }
        x += r.left;
    }
}

void printView::drawTableHead(float y1, int from, int to) {
    bold(7);
    for (int i = from; i < to; ++i) {
        const float w = tabl_[i + 1] - tabl_[i];
        // Copies, because TruncateString shortens the string it is given.
        std::string h1 = tabhline1[i];
        std::string h2 = tabhline2[i];
        GetFont().TruncateString(&h1, kw::B_TRUNCATE_END, w);
        GetFont().TruncateString(&h2, kw::B_TRUNCATE_END, w);
        MovePenTo(tabl_[i], y1);
        DrawStrCenter(h1, tabl_[i], tabl_[i + 1]);
        MovePenTo(tabl_[i], y1 + 8);
        DrawStrCenter(h2, tabl_[i], tabl_[i + 1]);
        StrokeRect(kw::Rect(tabl_[i], y1 - 11, tabl_[i + 1], y1 + 11));
    }
}

void printView::drawCells(const std::array<std::string, 11>& cells, float baseline) {
    for (int c = 0; c < 11; ++c) {
        std::string s = cells[static_cast<std::size_t>(c)];
        // Cut in the current font, so the caller sets the rows' font first. The 2 points match the
        // inset of the alignment calls that follow.
        GetFont().TruncateString(&s, kw::B_TRUNCATE_END, tabl_[c + 1] - tabl_[c] - 2);
        MovePenTo(tabl_[c], baseline);
        // The number and the name start at the left edge of their columns; the other columns end
        // at the right edge, so that figures line up.
        if (c < 2) {
            DrawStrLeft(s, tabl_[c]);
        } else {
            DrawStrRight(s, tabl_[c + 1]);
        }
    }
}

void printView::drawSummaryCells(const std::array<std::string, 4>& v, float baseline) {
    for (int c = 0; c < 4; ++c) {
        std::string s = v[static_cast<std::size_t>(c)];
        // Value c belongs to table column c + 7: the first lies between edges 7 and 8, the last
        // between 10 and 11.
        GetFont().TruncateString(&s, kw::B_TRUNCATE_END, tabl_[c + 8] - tabl_[c + 7] - 2);
        MovePenTo(tabl_[c + 7], baseline);
        DrawStrRight(s, tabl_[c + 8]);
    }
}

float printView::wordsX() const {
    // "Słownie: " ends 2 points before the middle of the name column; the words follow.
    return tabl_[1] + (tabl_[2] - tabl_[1]) / 2 - 2;
}

std::vector<std::string> printView::wordLines(kw::Rect r) {
    regular(10);
    const std::string words = doc.amountInWords;
    const float room = r.right - wordsX();
    std::vector<std::string> out;
    std::string current;
    std::size_t from = 0;
    while (from < words.size()) {
        std::size_t space = words.find(' ', from);
        // Each word keeps the blank behind it, so joining words needs no separator; that blank
        // counts in the measured width too.
        const std::string word =
            words.substr(from, space == std::string::npos ? std::string::npos : space - from + 1);
        from = space == std::string::npos ? words.size() : space + 1;
        // A single word wider than the room is not split: it gets a line of its own.
        if (!current.empty() && StringWidth((current + word).c_str()) > room) {
            out.push_back(current);
            current.clear();
        }
        current += word;
    }
    // Runs even for an empty amount, so there is at least one line and the text under it keeps its
    // place.
    out.push_back(current);
    return out;
}

std::vector<printView::PageLines> printView::paginate(kw::Rect r) {
    // Must come first: the name heights and the room for the words below are measured against
    // these edges.
    computeColumns(r);
    // The header is laid out, not drawn, to learn where the table starts.
    measuring_ = true;
    const float firstHeader = drawHeader(r);
    measuring_ = false;
    const float words = static_cast<float>(wordLines(r).size() + tailLines(r).size());
    const int total = static_cast<int>(doc.lines.size());
    // The height of each line in rows: a long name wraps in its column.
    std::vector<float> heights;
    for (const pozfakdata& d : doc.lines) {
        heights.push_back(kRow * static_cast<float>(nameLines(d).size()));
    }
    // How many lines from start fit in room, at least one.
    auto fitting = [&](int start, float room) {
        // Adds whole lines, wrapped names included, until the next would pass room. n is 0 when
        // the line at start is already too tall; the minimum of one is applied below, where take
        // is set.
        int n = 0;
        float used = 0;
        while (start + n < total && used + heights[static_cast<std::size_t>(start + n)] <= room) {
            used += heights[static_cast<std::size_t>(start + n)];
            ++n;
        }
        return n;
    };
    std::vector<PageLines> pages;
    int start = 0;
    // Each pass settles one page. Its first row lies 51 points under the last header line, 30 to
    // the head's first line and 21 more to the row, as in drawPage: a header ending at 250 puts it
    // at 301. On later pages the line at r.top + 20 stands in for the header.
    for (int page = 0;; ++page) {
        // Baseline of the page's first row: under the header and the table head.
        const float top = (page == 0 ? firstHeader : r.top + 20) + 15 + 15 + 21;
        const int remaining = total - start;
        // The last page also holds the summary, the amount in words and the signatures.
        const float tail = kRow * static_cast<float>(doc.summary.rows.size()) + kLine * words + 5;
        // With bottom 800, top 300, two summary rows and three text lines, tail is 26 + 45 + 5 =
        // 76 and lastRoom 800 - 70 - 12 - 76 - 300 = 342, enough for 26 single rows.
        const float lastRoom = r.bottom - kSignatures - 12 - tail - top;
        // An invoice without lines ends here at once with one page of count 0, so its header and
        // summary are still printed.
        if (remaining <= 0 || fitting(start, lastRoom) >= remaining) {
            pages.push_back({start, std::max(0, remaining)});
            break;
        }
        // The rows' frame closes 10 points above the next baseline, hence the + 10. With bottom
        // 800 and top 300 the room is 490: 37 single rows take 481, and the frame closes at 771,
        // above the footer room that starts at 780.
        const float fullRoom = r.bottom - kFooterRoom + 10 - top;
        int take = fitting(start, fullRoom);
        if (take == remaining) {
            // Everything would fit but not the summary: the last line goes on with it.
            --take;
        }
        // Guarantees progress, so the loop ends even if a line is taller than the page. If the one
        // remaining line fits only without the summary, it stays here and the last page has count
        // 0.
        take = std::max(take, 1);
        pages.push_back({start, take});
        start += take;
    }
    return pages;
}

void printView::drawPage(int page, kw::Rect r) {
    // The page division is worked out anew on each call, so it fits whatever rectangle is passed;
    // a page number outside it draws nothing.
    const std::vector<PageLines> pages = paginate(r);
    if (page < 0 || page >= static_cast<int>(pages.size())) {
        return;
    }
    const bool last = page + 1 == static_cast<int>(pages.size());
    SetHighColor(0, 0, 0);
    SetPenSize(1);

    float y;
    if (page == 0) {
        y = drawHeader(r);
    } else {
        // A continuation page says whose lines it holds.
        y = r.top + 10 + 10;
        bold(10);
        MovePenTo(r.left + 10, y);
        DrawStr("Faktura VAT nr " + doc.header.nazwa);
        regular(10);
        const std::string label = copyLabel + " (ciąg dalszy)";
        MovePenTo(r.right - 10 - StringWidth(label.c_str()), y);
        DrawStr(label);
    }
    computeColumns(r);

    // Table head.
    const float y0 = y + 15;
    const float y1 = y0 + 15;
    drawTableHead(y1, 0, 11);

    // Rows.
    regular(8);
    // The same 21 points below the head's first line that paginate counts in top.
    float row = y1 + 8 + 8 + 5;
    const PageLines& range = pages[static_cast<std::size_t>(page)];
    for (int n = 0; n < range.count; ++n) {
        const auto at = static_cast<std::size_t>(range.first + n);
        if (at >= doc.lines.size()) {
            break;
        }
        const pozfakdata& d = doc.lines[at];
        // Numbering runs on over the pages: a page whose first index is 12 starts with number 13.
        const std::array<std::string, 11> cells = lineCells(range.first + n + 1, d);
        const std::vector<std::string> name = nameLines(d);
        for (int c = 0; c < 11; ++c) {
            if (c == 1) {
                // The whole name, wrapped inside its column.
                for (std::size_t l = 0; l < name.size(); ++l) {
                    MovePenTo(tabl_[1], row + kRow * static_cast<float>(l));
                    DrawStrLeft(name[l], tabl_[1]);
                }
                continue;
            }
            std::string s = cells[c];
            // Only the name wraps; the other cells are cut to one line and sit on the baseline of
            // the name's first line.
            GetFont().TruncateString(&s, kw::B_TRUNCATE_END, tabl_[c + 1] - tabl_[c] - 2);
            MovePenTo(tabl_[c], row);
            if (c < 2) {
                DrawStrLeft(s, tabl_[c]);
            } else {
                DrawStrRight(s, tabl_[c + 1]);
            }
        }
        // Advances by the wrapped height, at least one row, exactly as paginate counted it.
        row += kRow * static_cast<float>(name.size());
    }
    float yr = row;
    // The frame closes 10 points above the baseline after the last row. The summary's frame starts
    // at this same height, so the two join.
    const float rowsBottom = yr - 8 - 2;
    StrokeRect(kw::Rect(tabl_[0], y1 + 11, tabl_[11], rowsBottom));
    // Only the inner edges; the frame has already drawn edges 0 and 11.
    for (int i = 1; i <= 10; ++i) {
        StrokeLine(kw::Point(tabl_[i], y1 + 11), kw::Point(tabl_[i], rowsBottom));
    }

    const int count = static_cast<int>(pages.size());
    if (count > 1) {
        // The same size as the rows, so the summary cells that follow on the last page are still
        // measured and drawn at 8.
        regular(8);
        const std::string footer =
            "Strona " + std::to_string(page + 1) + " z " + std::to_string(count);
        MovePenTo(r.left, r.bottom - 4);
        DrawStrCenter(footer, r.left, r.right);
    }
    if (!last) {
        return;
    }

    // The VAT summary under the last four columns.
    auto valueCells = [this](const std::array<std::string, 4>& v, float baseline) {
        drawSummaryCells(v, baseline);
    };
    for (const auto& s : doc.summary.rows) {
        valueCells(s, yr);
        yr += kRow;
    }
    // yr is now the baseline of the totals, and the rule 10 points above it separates them from
    // the rows.
    StrokeLine(kw::Point(tabl_[7], yr - 10), kw::Point(tabl_[11], yr - 10));
    valueCells(doc.summary.totals, yr);
    MovePenTo(tabl_[0], yr);
    DrawStrRight("RAZEM:", tabl_[7]);
    StrokeRect(kw::Rect(tabl_[7], rowsBottom, tabl_[11], yr + 2));
    for (int i = 7; i <= 10; ++i) {
        StrokeLine(kw::Point(tabl_[i], rowsBottom), kw::Point(tabl_[i], yr + 2));
    }

    // The amount due, in figures and in words (wrapped where it would leave the page).
    const std::vector<std::string> words = wordLines(r);
    regular(10);
    const float xm = tabl_[1] + (tabl_[2] - tabl_[1]) / 2;
    // yr has not moved since the totals, so the amount due stands on the same baseline, to their
    // left.
    MovePenTo(r.left, yr);
    DrawStrRight("Do zapłaty zł: ", xm);
    DrawStr(amountDue());
    yr += kLine;
    MovePenTo(r.left, yr);
    DrawStrRight("Słownie: ", xm);
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Starts where the label ended, and further lines begin at that same x, under the first
        // word.
        MovePenTo(wordsX(), yr + kLine * static_cast<float>(i));
        DrawStr(words[i]);
    }
    // What was paid of a part-paid invoice, then the annotations across the page.
    const std::vector<std::string> tail = tailLines(r);
    regular(10);
    // Starts below the last line of words. paginate counted these lines at the same kLine advance
    // when it reserved the tail.
    float yt = yr + kLine * static_cast<float>(words.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        MovePenTo(r.left, yt);
        DrawStrLeft(tail[i], r.left);
        yt += kLine;
    }

    drawSignatures(r);
}

void printView::drawSignatures(kw::Rect r) {
    // Signatures at the bottom of the page.
    const float W = r.right - r.left;
    // Measured from the bottom, so the fields keep their place however short the table is;
    // paginate keeps the rows and the summary above them.
    const float yb = r.bottom - kSignatures;
    const float xl = r.left + W / 8;
    // Each signature line is a quarter of the width: on a page 480 wide they run from 60 to 180
    // and from 300 to 420, with the labels ending where the lines begin.
    const float xr = r.left + 5 * W / 8;
    regular(10);
    MovePenTo(xl - StringWidth("wystawił: "), yb);
    DrawStr("wystawił: ");
    regular(12);
    DrawStr(doc.header.wystawil);
    StrokeLine(kw::Point(xl, yb + 5), kw::Point(xl + W / 4, yb + 5));
    regular(5);
    MovePenTo(xl, yb + 12 + 5);
    DrawStrCenter("podpis osoby upow.", xl, xl + W / 4);
    regular(10);
    MovePenTo(xr - StringWidth("odebrał: "), yb);
    DrawStr("odebrał: ");
    StrokeLine(kw::Point(xr, yb + 5), kw::Point(xr + W / 4, yb + 5));
    regular(5);
    MovePenTo(xr, yb + 15);
    DrawStrCenter("podpis osoby upow.", xr, xr + W / 4);
}

bool printView::printInto(kw::PrintJob* job) {
    const kw::Rect p = job->PrintableRect();
    // Must precede drawing, so that Draw lays the pages out in the same rectangle they are counted
    // for.
    SetPageRect(p);
    const kw::int32 pages = CountPages(p);
    // Checked before each page, so a job that fails midway gets no more pages. The page chosen
    // last stays current afterwards.
    for (kw::int32 i = 0; i < pages && job->CanContinue(); ++i) {
        SetPage(i);
        job->DrawView(this, p, kw::Point(0, 0));
        job->SpoolPage();
    }
    return job->CanContinue();
}

OutputResult printView::Go() {
    kw::PrintJob job(doc.header.nazwa.c_str());
    job.SetFileName(("faktura-" + makeName()).c_str());
    if (settings_) {
        // The job gets a message of its own, and settings_ remains for the failure text.
        job.SetSettings(new kw::Message(*settings_));
    }
    // Declining the output file ends here, before the job has begun, so there is nothing to cancel
    // and no alert.
    if (!job.ConfirmOutputFile()) {
        return OutputResult::Cancelled;
    }
    job.FirstPage();
    job.LastPage();
    job.BeginJob();
    // Covers a job that could not begin as well as one that failed while spooling; both are
    // cancelled and reported with the same alert.
    if (!job.CanContinue() || !printInto(&job)) {
        job.CancelJob();
        (new kw::Alert("Kwitomat", printFailedText(settings_.get()).c_str(), "OK", nullptr, nullptr,
                       kw::B_WIDTH_AS_USUAL, kw::B_STOP_ALERT))
            ->Go();
        return OutputResult::Failed;
    }
    // Reached only when the job could still continue after the last page.
    job.CommitJob();
    return OutputResult::Done;
}
