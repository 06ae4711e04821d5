/*
 * Writes an invoice as plain text in columns of characters, for a set number of characters per
 * line. The constructor picks the wide or narrow table and the line ending; makeText then joins
 * the seller, the buyer, the tables, the amount, the annotations and the signatures, and Go saves
 * the result. The sections come from helpers that return whole lines, with the padding counted in
 * UTF-8 characters, not bytes, so that Polish letters do not shift the columns.
 */
#include "print/printText.h"

#include <utility>
#include <vector>

#include "invoice/annotations.h"

namespace {

// The fixed lines of both table layouts.
struct Layout {
    const char* separator;
    const char* empty;
    const char* heading1;
    const char* heading2;
    const char* summarySeparator;
    // Each width equals the run of dashes between two "+" of the separator, so the drawn lines and
    // the widths must be changed together.
    int widths[11];
    // Where true, one character of the width is kept as a space beside the text.
    bool spaces[11];
    // The sum of the first seven widths and their seven bars: 90 + 7 = 97 in the wide layout, 41 +
    // 7 = 48 in the narrow one.
    int indent; // characters before the net-value column's left "|"
    int summaryWidths[4];
    bool summarySpaces[4];
};

const Layout wideLayout = {
    "+----+-----------------------------------------+-------------+---------+------+-------+-------"
    "---+----------+---+----------+----------+",
    "|    |                                         |             |         |      |       |       "
    "   |          |   |          |          |",
    "| Lp | Nazwa towaru/uslugi                     |    PKWiU    |  Ilosc  |  Jm  | Rabat |  Cena "
    "z  |  Wartosc |VAT|  Wartosc |  Wartosc |",
    "|    |                                         |             |         |      |  (%)  |  "
    "rabatem |    netto |   |    VAT   |   brutto |",
    "+----------+---+----------+----------+",
    {4, 41, 13, 9, 6, 7, 10, 10, 3, 10, 10},
    {true, true, true, true, true, true, true, true, false, true, true},
    97,
    {10, 3, 10, 10},
    {true, false, true, true},
};

// A row here is 68 characters of cells and 12 bars, 80 in all, which is why the constructor still
// takes this layout at exactly 80 columns.
const Layout narrowLayout = {
    "+--+-------+--------+-------+----+-----+--------+--------+---+--------+--------+",
    "|  |       |        |       |    |     |        |        |   |        |        |",
    "|Lp| Nazwa | PKWiU  | Ilosc | Jm | Rab.| Cena z | Wartosc|VAT| Wartosc| Wartosc|",
    "|  |       |        |       |    | (%) |  rab.  |  netto |   |   VAT  | brutto |",
    "+--------+---+--------+--------+",
    {2, 7, 8, 7, 4, 5, 8, 8, 3, 8, 8},
    {false, false, false, false, false, false, false, false, false, false, false},
    48,
    {8, 3, 8, 8},
    {false, false, false, false},
};

} // namespace

printText::printText(invoice::Document document, Database* db, int copyNo, std::optional<int> kind)
    : kwitoPrint(std::move(document), db, copyNo, kind) {
    wide = textCols > 80;
    // 1 gives CR LF, 2 gives CR, and every other value LF.
    eol = textEol == 1 ? "\r\n" : textEol == 2 ? "\r" : "\n";
}

// With 80 columns, 30 characters on the left and 20 on the right get 30 spaces between them. The
// lengths are made signed first, as an unsigned difference would turn huge when the texts are too
// long; then the gap is 0 and nothing is cut.
std::string printText::rightAlign(const std::string& left, const std::string& right) const {
    const long gap = static_cast<long>(textCols) - static_cast<long>(utf8Length(left)) -
                     static_cast<long>(utf8Length(right));
    return left + std::string(gap > 0 ? static_cast<std::size_t>(gap) : 0, ' ') + right;
}

// 80 columns and a text of 21 characters: 40 - 10 = 30 spaces before it.
std::string printText::centerAlign(const std::string& s) const {
    const long gap = textCols / 2 - static_cast<long>(utf8Length(s)) / 2;
    return std::string(gap > 0 ? static_cast<std::size_t>(gap) : 0, ' ') + s;
}

// The right text starts in the middle of the line, or straight after the left one when that is
// longer than half.
std::string printText::halfAlign(const std::string& left, const std::string& right) const {
    const long gap = textCols / 2 - static_cast<long>(utf8Length(left));
    return left + std::string(gap > 0 ? static_cast<std::size_t>(gap) : 0, ' ') + right;
}

// Gives exactly n characters: "12.50" in 10 with a space after it is 4 spaces, the text and 1
// space. A longer text loses its end.
std::string printText::fitAlignR(const std::string& s, int n, bool spaceAfter) {
    const int w = spaceAfter ? n - 1 : n;
    // No room for text: a width of 1 with the space gives just the space.
    if (w <= 0) {
        return spaceAfter && n > 0 ? " " : "";
    }
    const std::string cut = utf8Left(s, static_cast<std::size_t>(w));
    std::string out(static_cast<std::size_t>(w) - utf8Length(cut), ' ');
    out += cut;
    if (spaceAfter) {
        out += ' ';
    }
    return out;
}

std::string printText::fitAlignL(const std::string& s, int n, bool spaceBefore) {
    if (n <= 0) {
        return {};
    }
    // The space is put in before the cut, so it counts in n: "abcdef" in 5 gives " abcd".
    std::string out = utf8Left(spaceBefore ? " " + s : s, static_cast<std::size_t>(n));
    out += std::string(static_cast<std::size_t>(n) - utf8Length(out), ' ');
    return out;
}

std::string printText::leftFill(const std::string& s, int k) {
    return std::string(k > 0 ? static_cast<std::size_t>(k) : 0, ' ') + s;
}

std::string printText::lineTable(const std::vector<pozfakdata>& lines) const {
    const Layout& L = wide ? wideLayout : narrowLayout;
    TextLines out(eol);
    out.line(L.separator);
    out.line(L.empty);
    out.line(L.heading1);
    out.line(L.heading2);
    out.line(L.separator);
    int position = 0;
    for (const pozfakdata& d : lines) {
        const std::array<std::string, 11> cells = lineCells(++position, d);
        std::string row = "|";
        for (int c = 0; c < 11; ++c) {
            // Only the name, column 1, stands at the left; the others are pushed to the right.
            row += c == 1 ? fitAlignL(cells[c], L.widths[c], L.spaces[c])
                          : fitAlignR(cells[c], L.widths[c], L.spaces[c]);
            row += "|";
        }
        out.line(row);
    }
    out.line(L.separator);
    return out.text;
}

std::string printText::summaryTable(const std::vector<std::array<std::string, 4>>& rows,
                                    const std::array<std::string, 4>& totals,
                                    const std::string& totalsLabel) const {
    const Layout& L = wide ? wideLayout : narrowLayout;
    TextLines out(eol);
    auto summaryCells = [&](const std::array<std::string, 4>& v) {
        std::string cells;
        for (int c = 0; c < 4; ++c) {
            cells +=
                fitAlignR(v[static_cast<std::size_t>(c)], L.summaryWidths[c], L.summarySpaces[c]);
            cells += "|";
        }
        return cells;
    };
    for (const auto& row : rows) {
        // The bar lands under the left edge of the net-value column, so the four cells continue
        // the last four columns of the line table.
        out.line(leftFill("|", L.indent) + summaryCells(row));
    }
    out.line(leftFill(L.summarySeparator, L.indent));
    // The label brings its own bar, which must fall in the same place as in the rows: "RAZEM: |"
    // has 8 characters, so an indent of 48 puts 48 + 1 - 8 = 41 spaces before it.
    out.line(leftFill(totalsLabel, L.indent + 1 - static_cast<int>(utf8Length(totalsLabel))) +
             summaryCells(totals));
    out.line(leftFill(L.summarySeparator, L.indent));
    return out.text;
}

std::string printText::sellerLines(const std::string& placeAndDate) const {
    TextLines out(eol);
    out.line(rightAlign(doc.seller.nazwa, placeAndDate));
    out.line(doc.seller.kod + " " + doc.seller.miejscowosc + ", " + doc.seller.adres);
    out.line("tel. " + doc.seller.telefon + ", " + doc.seller.email);
    out.line(doc.seller.bank + " " + doc.seller.konto);
    std::string ids;
    if (!doc.seller.regon.empty()) {
        ids += "REGON: " + doc.seller.regon;
    }
    if (!doc.seller.nip.empty()) {
        if (!ids.empty()) {
            ids += ", ";
        }
        ids += "NIP: " + doc.seller.nip;
    }
    // With neither number there is no line at all; the comma stands only between two.
    if (!ids.empty()) {
        out.line(ids);
    }
    return out.text;
}

// On all three lines the right part starts at half the width, so the signature places line up as
// long as the issuer's name does not reach that far.
std::string printText::signatureLines(const std::string& issuer) const {
    TextLines out(eol);
    out.empty(3);
    out.line(halfAlign("    wystawił: " + issuer, "odebrał: "));
    out.line(halfAlign("              ----------------------", "         ----------------------"));
    out.line(halfAlign("                podpis osoby upow.", "           podpis osoby upow."));
    out.empty(1);
    return out.text;
}

std::string printText::makeText() const {
    const invoice::Header& f = doc.header;
    TextLines out(eol);
    out.text = sellerLines(f.miejsce_wystawienia + ", " + f.data_wystawienia);
    out.empty(2);
    out.line(centerAlign("Faktura VAT nr " + f.nazwa));
    out.line(centerAlign(copyLabel));
    out.empty(1);
    out.line("Nabywca: " + doc.buyer.nazwa);
    out.line("  Adres: " + doc.buyer.adres + ", " + doc.buyer.kod + " " + doc.buyer.miejscowosc);
    out.line("         tel. " + doc.buyer.telefon + ", " + doc.buyer.email);
    if (!doc.buyer.regon.empty() || !doc.buyer.nip.empty()) {
        // Nine spaces, the length of "  Adres: ", put the numbers under the address.
        std::string buyer = "         ";
        if (!doc.buyer.regon.empty()) {
            buyer += "REGON: " + doc.buyer.regon;
        }
        if (!doc.buyer.nip.empty()) {
            if (!doc.buyer.regon.empty()) {
                buyer += ",  ";
            }
            buyer += "NIP: " + doc.buyer.nip;
        }
        out.line(buyer);
    }
    out.empty(1);
    out.line(
        halfAlign("Sposób zapłaty: " + f.sposob_zaplaty, "Termin zapłaty: " + f.termin_zaplaty));
    out.line(
        halfAlign("Data sprzedaży: " + f.data_sprzedazy, "Środek transp.: " + f.srodek_transportu));
    out.empty(1);
    // Added straight to the text, since the tables come as whole lines with the same line ending.
    out.text += lineTable(doc.lines);
    out.text += summaryTable(doc.summary.rows, doc.summary.totals, "RAZEM: |");
    out.empty(1);
    // The spaces in front make the colons of these two lines stand one under the other.
    out.line(" Do zapłaty zł: " + amountDue());
    out.line("       Słownie: " + doc.amountInWords);
    // The annotations an invoice must carry, after the amount; none, no lines.
    const std::vector<std::string> notes = invoice::annotations(doc);
    if (!notes.empty()) {
        out.empty(1);
        for (const std::string& a : notes) {
            out.line(" " + a);
        }
    }
    out.text += signatureLines(f.wystawil);
    return out.text;
}

// The text is complete before saving starts, and the outcome of saveToFile is passed on unchanged.
OutputResult printText::Go() {
    const std::string text = makeText();
    return saveToFile("faktura-" + makeName() + ".txt", text);
}
