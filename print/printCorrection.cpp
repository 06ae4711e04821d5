/*
 * Makes the outputs of a correction invoice: printed pages, text, HTML and the KSeF XML file. Each
 * output class hands correctionShell() to its base, so that the base's invoice code works on the
 * correction's data, and keeps the full correction in korekta for the parts an invoice lacks. The
 * printed page goes through layout(), which places items on pages, and drawPage(), which draws
 * them. The text and HTML classes build one string and pass it to saveToFile(). The KSeF class may
 * first ask for an exemption basis, and it stores the file it generates.
 */
#include "print/printCorrection.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "dialogs/dialFile.h"
#include "platform/kit.h"
#include "print/printKsef.h"
#include "tabbase/notstored.h"

#ifndef KWITO_VERSION
#define KWITO_VERSION ""
#endif

namespace fs = std::filesystem;

namespace {

// Heights on the page: a table row, a line of text, the strip at the bottom that items leave free
// for the page number, and the room for the signatures on the last page.
constexpr float kRow = 13;
constexpr float kLine = 15;
constexpr float kFooterRoom = 20;
constexpr float kSignatures = 70;

using invoice::SummaryRow;

// The cells follow the order of SummaryRow: net, rate name, VAT, gross. Code that picks cells by
// index, such as rateRows(), depends on it.
std::vector<SummaryRow> rateRowsOf(const invoice::Correction& c) {
    std::vector<SummaryRow> rows;
    for (const invoice::RateDifference& r : c.diff.rates) {
        rows.push_back({r.netto, r.vatnazwa, r.vat, r.brutto});
    }
    return rows;
}

SummaryRow rateTotalsOf(const invoice::Correction& c) {
    return {c.diff.netto, "", c.diff.vat, c.diff.brutto};
}

std::vector<pozfakdata> afterLinesOf(const invoice::Correction& c) {
    std::vector<pozfakdata> out;
    for (const invoice::CorrectionLine& l : c.after) {
        out.push_back(l.line);
    }
    return out;
}

std::string partyLine(const invoice::Party& p) {
    std::string s = p.nazwa;
    const std::string address = p.adres + ", " + p.kod + " " + p.miejscowosc;
    s += ", " + address;
    if (!p.nip.empty()) {
        s += ", NIP: " + p.nip;
    }
    return s;
}

} // namespace

// Dresses the correction up as an invoice. It starts from a copy of the corrected invoice, which
// supplies whatever is not replaced here, such as the settings. The header is emptied first, so
// that a field not set below stays blank instead of showing the invoice's value. The lines, the
// summary and the buyer are those after the correction, but amountDue is the gross difference and
// can be negative.
invoice::Document correctionShell(const invoice::CorrectionDocument& doc) {
    const invoice::Correction& c = doc.correction;
    invoice::Document d = doc.invoice;
    d.id = c.id;
    d.header = invoice::Header{};
    d.header.nazwa = c.numer;
    d.header.data_wystawienia = c.data_wystawienia;
    d.header.data_sprzedazy = c.invoice.data_sprzedazy;
    d.header.miejsce_wystawienia = c.miejsce_wystawienia;
    d.header.wystawil = c.wystawil;
    d.header.sposob_zaplaty = doc.invoice.header.sposob_zaplaty;
    d.header.termin_zaplaty = doc.invoice.header.termin_zaplaty;
    d.buyer = c.buyerCorrected ? c.buyerAfter : c.buyerBefore;
    d.lines = afterLinesOf(c);
    d.summary = c.diff.after;
    d.amountDue = c.diff.brutto;
    d.amountInWords = doc.amountInWords;
    d.ksef = doc.ksef;
    return d;
}

// The sign of the gross difference chooses the wording, and correctionDueAmount() drops that sign:
// "-123.00" is shown as "Do zwrotu" with "123.00". A zero or empty difference counts as "Do
// zapłaty". The two functions test the same condition and have to change together.
const char* correctionDueLabel(const invoice::CorrectionDocument& doc) {
    const std::string& g = doc.correction.diff.brutto;
    return !g.empty() && g[0] == '-' ? "Do zwrotu" : "Do zapłaty";
}

std::string correctionDueAmount(const invoice::CorrectionDocument& doc) {
    const std::string& g = doc.correction.diff.brutto;
    return !g.empty() && g[0] == '-' ? g.substr(1) : g;
}

const char* correctionTypeText(invoice::CorrectionType type) {
    switch (type) {
    case invoice::CorrectionType::CorrectionPeriod:
        return "w okresie korekty";
    case invoice::CorrectionType::Other:
        return "inny";
    case invoice::CorrectionType::InvoicePeriod:
        // Leaves the switch for the return below, which also serves a value outside the
        // enumeration.
        break;
    }
    return "w okresie faktury korygowanej";
}

// ---- the printed page

correctionView::correctionView(invoice::CorrectionDocument document, Database* db, int copyNo,
                               const kw::Message* settings, std::optional<int> kind)
    : printView(correctionShell(document), db, copyNo, settings, kind),
      korekta(std::move(document)) {}

// Returns the y where the next item may start. heightOf() runs the same code with measuring_ set,
// so the measured height follows the optional lines (KSeF number, NIP, former buyer) without being
// worked out separately.
float correctionView::drawCorrectionHeader(kw::Rect r) {
    const invoice::Correction& c = korekta.correction;
    float y = drawSeller(r, c.miejsce_wystawienia + ", " + c.data_wystawienia);
    // The title goes below whichever reaches lower, the seller or the KSeF code. With the 46 units
    // added next, its baseline lies at least 46 - 24 = 22 under the code.
    y = std::max(y, drawKsefCode(r) - 24);

    y += 18 + 18 + 10;
    bold(16);
    MovePenTo(r.left, y);
    DrawStrCenter("FAKTURA KORYGUJĄCA nr " + c.numer, r.left, r.right);
    y += 16 + 4;
    bold(13);
    MovePenTo(r.left, y);
    DrawStrCenter(copyLabel, r.left, r.right);
    y += kLine + 2;
    regular(10);
    MovePenTo(r.left, y);
    DrawStrCenter("do faktury nr " + c.invoice.numer + " z dnia " + c.invoice.data_wystawienia,
                  r.left, r.right);
    if (!c.invoice.ksefNumer.empty()) {
        y += kLine;
        MovePenTo(r.left, y);
        DrawStrCenter("Nr KSeF faktury korygowanej: " + c.invoice.ksefNumer, r.left, r.right);
    }

    const float W = r.right - r.left;
    const float xb = r.left + W / 4;
    // Puts one label and value on a new line. The label ends at xb, a quarter of the width, and
    // the value starts there. With r from 40 to 540, xb is 165 and a value may take 540 - 10 - 165
    // = 365 units before it is cut.
    auto labelled = [&](const std::string& label, const std::string& value, bool strong) {
        y += kLine;
        regular(10);
        MovePenTo(xb - StringWidth(label.c_str()), y);
        DrawStr(label);
        if (strong) {
            bold(10);
        }
        // Long texts (a reason) are cut at the page's edge rather than drawn beyond it.
        std::string v = value;
        GetFont().TruncateString(&v, kw::B_TRUNCATE_END, r.right - 10 - xb);
        DrawStr(v);
        regular(10);
    };
    y += 8;
    const invoice::Party& buyer = c.buyerCorrected ? c.buyerAfter : c.buyerBefore;
    labelled("Nabywca: ", buyer.nazwa, true);
    labelled("Adres: ", buyer.adres + ", " + buyer.kod + " " + buyer.miejscowosc, false);
    if (!buyer.nip.empty()) {
        labelled("NIP: ", buyer.nip, false);
    }
    // The former buyer is named just when the correction changed the buyer; otherwise both states
    // are the same party.
    if (c.buyerCorrected) {
        labelled("Nabywca przed korektą: ", partyLine(c.buyerBefore), false);
    }
    y += 4;
    labelled("Data sprzedaży: ", c.invoice.data_sprzedazy, false);
    labelled("Przyczyna korekty: ", c.przyczyna, true);
    labelled("Typ korekty: ", correctionTypeText(c.typ), false);
    return y + 4;
}

// The height layout() reserves for an item. These numbers have to agree with what drawItem() draws
// from item.y downwards, otherwise items overlap or leave gaps.
float correctionView::heightOf(const Item& item, kw::Rect r) {
    switch (item.kind) {
    case Kind::Header: {
        measuring_ = true;
        const float bottom = drawCorrectionHeader(r);
        measuring_ = false;
        return bottom - r.top;
    }
    case Kind::Caption:
        return 22;
    case Kind::Head:
    case Kind::RateHead:
        return 22;
    case Kind::Row:
    case Kind::RateRow:
        return kRow;
    case Kind::RateTotal:
        // The four extra units are a gap under the total; its frame is still kRow high.
        return kRow + 4;
    case Kind::Due:
        return kLine + 8;
    case Kind::Words:
        return kLine;
    }
    return 0;
}

// Builds the whole document as one flow of items and then cuts it into pages, giving each item its
// y. It also fills the column borders tabl_ and the lines words_, which drawItem() reads, so it
// has to run before any item is drawn.
std::vector<std::vector<correctionView::Item>> correctionView::layout(kw::Rect r) {
    computeColumns(r);
    words_ = wordLines(r);
    const invoice::Correction& c = korekta.correction;
    std::vector<Item> flow;
    flow.push_back({Kind::Header});
    // item.table is 0 for the state before, 1 for the state after and 2 for the differences by
    // rate; drawItem() uses it as the index of the caption.
    for (int table = 0; table < 2; ++table) {
        flow.push_back({Kind::Caption, table});
        flow.push_back({Kind::Head, table});
        const std::size_t n = table == 0 ? c.before.size() : c.after.size();
        for (std::size_t i = 0; i < n; ++i) {
            flow.push_back({Kind::Row, table, static_cast<int>(i)});
        }
    }
    flow.push_back({Kind::Caption, 2});
    flow.push_back({Kind::RateHead, 2});
    for (std::size_t i = 0; i < c.diff.rates.size(); ++i) {
        flow.push_back({Kind::RateRow, 2, static_cast<int>(i)});
    }
    flow.push_back({Kind::RateTotal, 2});
    flow.push_back({Kind::Due});
    // Each wrapped line of the amount in words is its own item, so a page break may fall between
    // two of them.
    for (std::size_t i = 0; i < words_.size(); ++i) {
        flow.push_back({Kind::Words, 0, static_cast<int>(i)});
    }

    std::vector<std::vector<Item>> pages(1);
    // Pages after the first start 30 units lower, which leaves room for the continuation heading
    // that drawPage() writes at r.top + 20.
    const float top = r.top + 30;
    float y = r.top;
    for (std::size_t i = 0; i < flow.size(); ++i) {
        Item item = flow[i];
        const float h = heightOf(item, r);
        // A caption and a head stay with the first row under them.
        float keep = h;
        // A caption asks for itself, the head and one row, 22 + 22 + 13 = 57 units; a head asks
        // for 22 + 13 = 35. The rate head needs no case of its own, because its caption has
        // already kept the room.
        if (item.kind == Kind::Caption || item.kind == Kind::Head) {
            keep += (item.kind == Kind::Caption ? 22 : 0) + kRow;
        }
        // An item too tall for any page stays on a page that is still empty; breaking there would
        // just leave a blank page before it.
        if (y + keep > r.bottom - kFooterRoom && !pages.back().empty()) {
            pages.emplace_back();
            y = top;
            // A table that goes on gets its head again.
            if (item.kind == Kind::Row || item.kind == Kind::RateRow ||
                item.kind == Kind::RateTotal) {
                // The repeated head is put on the page here and is not part of flow. With r.top at
                // 0 it stands at 30 and the row that caused the break at 30 + 22 = 52.
                Item head{item.kind == Kind::Row ? Kind::Head : Kind::RateHead, item.table};
                head.y = y;
                pages.back().push_back(head);
                y += heightOf(head, r);
            }
        }
        item.y = y;
        pages.back().push_back(item);
        y += h;
    }
    // The signatures need the bottom of the last page.
    if (y > r.bottom - kSignatures - 14) {
        // This page gets no items. It still counts, so drawPage() gives it the heading, the page
        // number and the signatures. With r.bottom at 800 it is added once y passes 800 - 70 - 14
        // = 716.
        pages.emplace_back();
    }
    return pages;
}

// Counts with the same layout() that drawPage() uses, so both agree on the number of pages for the
// same rectangle.
kw::int32 correctionView::CountPages(kw::Rect r) {
    return static_cast<kw::int32>(layout(r).size());
}

void correctionView::drawItem(const Item& item, kw::Rect r) {
    const invoice::Correction& c = korekta.correction;
    const float y = item.y;
    switch (item.kind) {
    case Kind::Header:
        // Drawn from r.top and not from item.y; the two are equal, since the header is the first
        // item of the first page.
        drawCorrectionHeader(r);
        break;
    case Kind::Caption: {
        static const char* const captions[3] = {"Przed korektą", "Po korekcie",
                                                "Różnice według stawek VAT"};
        bold(10);
        MovePenTo(tabl_[0] + 2, y + 16);
        DrawStr(captions[item.table]);
        break;
    }
    case Kind::Head:
        drawTableHead(y + 11, 0, 11);
        break;
    case Kind::RateHead:
        // Only columns 7 to 10 (net, rate, VAT, gross), so the differences stand under the same
        // columns as in the line tables.
        drawTableHead(y + 11, 7, 11);
        break;
    case Kind::Row: {
        regular(8);
        const pozfakdata& d = item.table == 0 ? c.before[static_cast<std::size_t>(item.index)]
                                              : c.after[static_cast<std::size_t>(item.index)].line;
        drawCells(lineCells(item.index + 1, d), y + 10);
        StrokeRect(kw::Rect(tabl_[0], y, tabl_[11], y + kRow));
        // The frame supplies the outer borders tabl_[0] and tabl_[11]; the ten lines between them
        // part the eleven cells.
        for (int i = 1; i <= 10; ++i) {
            StrokeLine(kw::Point(tabl_[i], y), kw::Point(tabl_[i], y + kRow));
        }
        break;
    }
    case Kind::RateRow:
    case Kind::RateTotal: {
        regular(8);
        const bool total = item.kind == Kind::RateTotal;
        // The total comes from the correction's own sums and is not added up from the rows above
        // it.
        const SummaryRow row =
            total ? rateTotalsOf(c) : rateRowsOf(c)[static_cast<std::size_t>(item.index)];
        drawSummaryCells(row, y + 10);
        if (total) {
            MovePenTo(tabl_[0], y + 10);
            DrawStrRight("RAZEM:", tabl_[7]);
        }
        StrokeRect(kw::Rect(tabl_[7], y, tabl_[11], y + kRow));
        for (int i = 8; i <= 10; ++i) {
            StrokeLine(kw::Point(tabl_[i], y), kw::Point(tabl_[i], y + kRow));
        }
        break;
    }
    case Kind::Due: {
        bold(10);
        // The label ends at the middle of the second column. The "Słownie: " case computes the
        // same xm, so the two labels line up.
        const float xm = tabl_[1] + (tabl_[2] - tabl_[1]) / 2;
        MovePenTo(r.left, y + kLine + 4);
        DrawStrRight(std::string(correctionDueLabel(korekta)) + " zł: ", xm);
        DrawStr(correctionDueAmount(korekta));
        regular(10);
        break;
    }
    case Kind::Words: {
        regular(10);
        const float xm = tabl_[1] + (tabl_[2] - tabl_[1]) / 2;
        // The label stands beside the first line only; the lines after it carry just their text at
        // wordsX().
        if (item.index == 0) {
            MovePenTo(r.left, y + 11);
            DrawStrRight("Słownie: ", xm);
        }
        MovePenTo(wordsX(), y + 11);
        DrawStr(words_[static_cast<std::size_t>(item.index)]);
        break;
    }
    }
}

void correctionView::drawPage(int page, kw::Rect r) {
    // Laid out anew for each page, so drawing does not depend on CountPages() having run or on the
    // order in which pages are asked for.
    const std::vector<std::vector<Item>> pages = layout(r);
    if (page < 0 || page >= static_cast<int>(pages.size())) {
        return;
    }
    SetHighColor(0, 0, 0);
    SetPenSize(1);
    // The first page has the full title in its header item; later pages repeat the number and the
    // copy label in one line.
    if (page > 0) {
        const float y = r.top + 10 + 10;
        bold(10);
        MovePenTo(r.left + 10, y);
        DrawStr("Faktura korygująca nr " + korekta.correction.numer);
        regular(10);
        const std::string label = copyLabel + " (ciąg dalszy)";
        MovePenTo(r.right - 10 - StringWidth(label.c_str()), y);
        DrawStr(label);
    }
    for (const Item& item : pages[static_cast<std::size_t>(page)]) {
        drawItem(item, r);
    }
    const int count = static_cast<int>(pages.size());
    if (count > 1) {
        regular(8);
        MovePenTo(r.left, r.bottom - 4);
        DrawStrCenter("Strona " + std::to_string(page + 1) + " z " + std::to_string(count), r.left,
                      r.right);
    }
    // This is the page on which layout() kept the bottom free.
    if (page + 1 == count) {
        drawSignatures(r);
    }
}

// ---- text

correctionText::correctionText(invoice::CorrectionDocument document, Database* db, int copyNo,
                               std::optional<int> kind)
    : printText(correctionShell(document), db, copyNo, kind), korekta(std::move(document)) {}

// Puts the text together from top to bottom. The seller's lines are assigned to out.text and not
// appended, so they have to come first; the tables and signatures arrive as finished blocks and
// are appended between single lines.
std::string correctionText::makeText() const {
    const invoice::Correction& c = korekta.correction;
    TextLines out(eol);
    out.text = sellerLines(c.miejsce_wystawienia + ", " + c.data_wystawienia);
    out.empty(2);
    out.line(centerAlign("FAKTURA KORYGUJĄCA nr " + c.numer));
    out.line(centerAlign(copyLabel));
    out.line(
        centerAlign("do faktury nr " + c.invoice.numer + " z dnia " + c.invoice.data_wystawienia));
    if (!c.invoice.ksefNumer.empty()) {
        out.line(centerAlign("Nr KSeF faktury korygowanej: " + c.invoice.ksefNumer));
    }
    out.empty(1);
    // doc is the shell, so this is already the buyer after the correction.
    const invoice::Party& b = doc.buyer;
    out.line("Nabywca: " + b.nazwa);
    out.line("  Adres: " + b.adres + ", " + b.kod + " " + b.miejscowosc);
    if (!b.nip.empty()) {
        out.line("         NIP: " + b.nip);
    }
    if (c.buyerCorrected) {
        out.line("Nabywca przed korektą: " + partyLine(c.buyerBefore));
    }
    out.empty(1);
    out.line("Data sprzedaży: " + c.invoice.data_sprzedazy);
    out.line("Przyczyna korekty: " + c.przyczyna);
    out.line("Typ korekty: " + std::string(correctionTypeText(c.typ)));
    out.empty(1);
    out.line("Przed korektą:");
    out.text += lineTable(c.before);
    out.text += summaryTable(c.diff.before.rows, c.diff.before.totals, "RAZEM: |");
    out.empty(1);
    out.line("Po korekcie:");
    out.text += lineTable(afterLinesOf(c));
    out.text += summaryTable(c.diff.after.rows, c.diff.after.totals, "RAZEM: |");
    out.empty(1);
    out.line("Różnice według stawek VAT:");
    // Takes the same rows and totals as the printed difference table, so both outputs show the
    // same figures.
    out.text += summaryTable(rateRowsOf(c), rateTotalsOf(c), "RÓŻNICA: |");
    out.empty(1);
    out.line(" " + std::string(correctionDueLabel(korekta)) +
             " zł: " + correctionDueAmount(korekta));
    out.line("       Słownie: " + korekta.amountInWords);
    out.text += signatureLines(c.wystawil);
    return out.text;
}

OutputResult correctionText::Go() {
    return saveToFile("korekta-" + makeName() + ".txt", makeText());
}

// ---- HTML

std::string sampleCorrectionTemplatePath() {
    return sampleTemplatePath("korekta.html");
}

correctionHTML::correctionHTML(invoice::CorrectionDocument document, Database* db, int copyNo,
                               std::optional<int> kind)
    : printHTML(correctionShell(document), db, copyNo, kind), korekta(std::move(document)) {}

std::string correctionHTML::stateRows(int state) const {
    const invoice::Correction& c = korekta.correction;
    return rowsOf(state == 0 ? c.before : afterLinesOf(c));
}

// The rate name, cell 1, goes first as the row's label, followed by net, VAT and gross from cells
// 0, 2 and 3. Values pass through htmlText() here because fill() inserts the finished rows as
// HTML.
std::string correctionHTML::rateRows() const {
    const invoice::Correction& c = korekta.correction;
    std::string rows;
    for (const SummaryRow& r : rateRowsOf(c)) {
        rows += "<tr><td>" + htmlText(r[1]) + "</td>";
        for (const std::string* v : {&r[0], &r[2], &r[3]}) {
            rows += "<td align=\"right\">" + htmlText(*v) + "</td>";
        }
        rows += "</tr>\n";
    }
    rows += "<tr><th>RAZEM</th>";
    for (const std::string* v : {&c.diff.netto, &c.diff.vat, &c.diff.brutto}) {
        rows += "<th align=\"right\">" + htmlText(*v) + "</th>";
    }
    rows += "</tr>\n";
    return rows;
}

// Plain values go in through text(), while the tables and the QR code are ready-made HTML and go
// in through insert(). A new placeholder has to use the one that suits its value.
std::string correctionHTML::fill(const std::string& templateText) const {
    const invoice::Correction& c = korekta.correction;
    TemplateFill t(templateText);
    for (const auto& [placeholder, value] : sellerValues()) {
        t.text(placeholder, value);
    }
    const std::pair<const char*, std::string> correctionValues[] = {
        {"@KNUMER@", c.numer},
        {"@FTYP@", copyLabel},
        {"@KMIEJSCEW@", c.miejsce_wystawienia},
        {"@KWYSTAWIL@", c.wystawil},
        {"@KDATAW@", c.data_wystawienia},
        {"@KPRZYCZYNA@", c.przyczyna},
        {"@KTYP@", correctionTypeText(c.typ)},
        {"@FNUMER@", c.invoice.numer},
        {"@FDATAW@", c.invoice.data_wystawienia},
        {"@FDATAS@", c.invoice.data_sprzedazy},
        {"@FKSEF@", c.invoice.ksefNumer},
    };
    for (const auto& [placeholder, value] : correctionValues) {
        t.text(placeholder, value);
    }
    for (const auto& [placeholder, value] : buyerValues()) {
        t.text(placeholder, value);
    }
    // @KBRUTTO@ keeps the sign of the difference, while @KKWOTA@ has none and needs @KKIERUNEK@
    // beside it to be understood. @NPRZED@ becomes empty when the buyer was not corrected.
    const std::pair<const char*, std::string> differences[] = {
        {"@NPRZED@", c.buyerCorrected ? partyLine(c.buyerBefore) : std::string()},
        {"@KNETTO@", c.diff.netto},
        {"@KVAT@", c.diff.vat},
        {"@KBRUTTO@", c.diff.brutto},
        {"@KKIERUNEK@", correctionDueLabel(korekta)},
        {"@KKWOTA@", correctionDueAmount(korekta)},
        {"@SLOWNIE@", korekta.amountInWords},
    };
    for (const auto& [placeholder, value] : differences) {
        t.text(placeholder, value);
    }
    t.insert("@TABPRZED@", stateRows(0));
    t.insert("@TABPO@", stateRows(1));
    t.insert("@TABROZNICE@", rateRows());
    t.insert("@KSEFQR@", ksefQrHtml(ksefCode));
    return t.result();
}

OutputResult correctionHTML::Go() {
    // The correction's template lies beside the invoice's; without one the sample serves.
    const std::string invoiceTemplate = doc.settings.htmlTemplate;
    std::vector<std::string> candidates;
    if (!invoiceTemplate.empty()) {
        // With "/home/a/faktura.html" as the invoice's template, "/home/a/korekta.html" is tried
        // first.
        candidates.push_back(
            (fs::path(kw::translate_path(invoiceTemplate.c_str())).parent_path() / "korekta.html")
                .string());
    }
    candidates.push_back(sampleCorrectionTemplatePath());
    std::string text;
    bool read = false;
    // The first file that can be read wins, so a user's own template takes precedence over the
    // sample.
    for (const std::string& path : candidates) {
        if (!path.empty() && readTemplate(path, &text) == kw::B_OK) {
            read = true;
            break;
        }
    }
    if (!read) {
        stopAlert("Nie znaleziono szablonu korekty „korekta.html” obok szablonu faktury.\n"
                  "Proszę wskazać plik z szablonem korekty.");
        const std::string chosen = dialFile::OpenDialog("Wybierz plik z szablonem korekty",
                                                        invoiceTemplate.c_str(), kw::B_FILE_NODE);
        // Giving up in the panel is Cancelled; an unreadable choice is Failed, since the alert has
        // told the user by then.
        if (chosen.empty()) {
            return OutputResult::Cancelled;
        }
        if (readTemplate(chosen, &text) != kw::B_OK) {
            stopAlert("Błąd przy czytaniu pliku szablonu: " + chosen);
            return OutputResult::Failed;
        }
    }
    return saveToFile("korekta-" + makeName() + ".html", fill(text));
}

// ---- KSeF

correctionKsef::correctionKsef(invoice::CorrectionDocument document, Database* db)
    : kwitoPrint(correctionShell(document), db, 0, 0), korekta(std::move(document)) {}

// Saves the KSeF file of a stored correction. One that has its KSeF number and file is saved as it
// was kept; otherwise the XML is generated, saved and then stored in the database.
OutputResult correctionKsef::Go() {
    const int id = korekta.correction.id;
    if (id <= 0 || dbData == nullptr) {
        return OutputResult::Cancelled;
    }
    // makeName() adds no copy suffix here, since the constructor fixes the copy kind at 0.
    const std::string name = "korekta-" + makeName() + ".xml";
    if (!korekta.ksef.numer.empty() && !korekta.ksef.plik.empty()) {
        // Sent already: the file KSeF holds, byte for byte.
        return saveToFile(name, korekta.ksef.plik);
    }
    KsefExtras e;
    e.generatedAt = kwClock::now();
    e.systemInfo = std::string("Kwitomat ") + KWITO_VERSION;
    e.exemptBasis = doc.settings.exemptBasis;
    KsefResult r = invoice::ksefCorrectionXml(korekta, e);
    // The one refusal the user can clear on the spot: a basis is asked for and the XML is made a
    // second time with it.
    if (r.refusal == KsefRefusal::ExemptBasis) {
        const std::optional<std::string> typed = askExemptBasis();
        if (!typed) {
            return OutputResult::Cancelled;
        }
        e.exemptBasis = *typed;
        r = invoice::ksefCorrectionXml(korekta, e);
        // The typed basis is stored once the XML has been accepted with it, so a refused attempt
        // leaves the setting alone. Failing to store it is told to the user but does not stop the
        // output.
        if (r.refusal == KsefRefusal::None) {
            if (const int rc = ksefSetSetting(*dbData, "podstawa_zwolnienia", *typed, &dbErrMsg);
                rc != SQLITE_OK) {
                alertNotStored(rc, dbErrMsg);
            }
        }
    }
    // Catches a refusal of the first attempt as well as one that remains after the basis was
    // typed.
    if (r.refusal != KsefRefusal::None) {
        (new kw::Alert("Kwitomat", ksefRefusalText(r, doc).c_str(), "OK", nullptr, nullptr,
                       kw::B_WIDTH_AS_USUAL, kw::B_WARNING_ALERT))
            ->Go();
        return OutputResult::Failed;
    }
    const OutputResult written = saveToFile(name, r.xml);
    // When nothing was written, nothing is stored either, and the caller learns whether the user
    // gave up or saw an error.
    if (written != OutputResult::Done) {
        return written;
    }
    // Keeps the same XML that was just saved. If that fails the user is told, but the result stays
    // Done, because the chosen file exists.
    if (const int rc = invoice::ksefCorrectionKeepFile(*dbData, id, r.xml, &dbErrMsg);
        rc != SQLITE_OK) {
        alertNotStored(rc, dbErrMsg);
    }
    return OutputResult::Done;
}
