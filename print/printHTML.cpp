/*
 * Fills an HTML template with an invoice's data and saves the resulting page. Go() takes the
 * template's path from the configuration, asks for another file when that one is missing, and
 * passes the text to fill(), which feeds one TemplateFill with a placeholder at a time. Plain
 * values are escaped on the way in, while table rows, notes and QR blocks arrive as ready markup
 * whose own values were escaped when they were built. The row and value builders read only the
 * document, so another output can reuse them with its own template.
 */
#include "print/printHTML.h"

#include <filesystem>
#include <utility>
#include <vector>

#include "data/database.h"
#include "dialogs/dialFile.h"
#include "invoice/annotations.h"
#include "platform/kit.h"
#include "tabbase/notstored.h"

namespace fs = std::filesystem;

// The apostrophe is replaced after htmlEscape has run, since the ampersand of "&#39;" would
// otherwise be escaped itself and show up as text on the page.
std::string htmlText(const std::string& text) {
    const std::string e = htmlEscape(text);
    std::string out;
    for (const char c : e) {
        if (c == '\'') {
            out += "&#39;";
        } else {
            out += c;
        }
    }
    return out;
}

TemplateFill::TemplateFill(std::string templateText) {
    pieces_.push_back({std::move(templateText), false});
}

// Rebuilds the list of pieces: an open piece is cut at each occurrence, the template text around
// it stays open for later calls, and the html put between is closed. Filling @X@ with 1 in "a@X@b"
// gives a, 1 and b, of which only a and b are searched again. The placeholder must not be empty,
// as the search would then find the same position without end.
void TemplateFill::insert(const std::string& placeholder, const std::string& html) {
    std::vector<Piece> out;
    for (Piece& p : pieces_) {
        if (p.inserted) {
            out.push_back(std::move(p));
            continue;
        }
        std::size_t from = 0;
        for (std::size_t at = p.text.find(placeholder); at != std::string::npos;
             at = p.text.find(placeholder, from)) {
            if (at > from) {
                out.push_back({p.text.substr(from, at - from), false});
            }
            out.push_back({html, true});
            from = at + placeholder.size();
        }
        if (from < p.text.size()) {
            out.push_back({p.text.substr(from), false});
        }
    }
    pieces_ = std::move(out);
}

std::string TemplateFill::result() const {
    std::string out;
    for (const Piece& p : pieces_) {
        out += p.text;
    }
    return out;
}

namespace {

// An empty value gives an empty string rather than a bare label, so a seller without a REGON
// leaves no "REGON: " on the page.
std::string labelled(const char* label, const std::string& value) {
    return value.empty() ? std::string() : label + value;
}

} // namespace

std::string sampleTemplatePath(const std::string& name) {
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two levels up from the program: for /usr/bin/x the candidate is /usr/share/kwitomat/
        // plus the name. It comes first, so an installed template wins over the one in the source
        // tree.
        candidates.push_back(exe.parent_path().parent_path() / "share" / "kwitomat" / name);
    }
#ifdef KWITO_TEMPLATE_SOURCE_DIR
    candidates.push_back(fs::path(KWITO_TEMPLATE_SOURCE_DIR) / name);
#endif
    for (const fs::path& p : candidates) {
        if (fs::is_regular_file(p, ec)) {
            return p.lexically_normal().string();
        }
    }
    return {};
}

void printHTML::stopAlert(const std::string& text) {
    (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                   kw::B_STOP_ALERT))
        ->Go();
}

kw::status_t printHTML::readTemplate(const std::string& path, std::string* text) {
    const kw::status_t rc = kw::read_file(path.c_str(), text);
    // The template ends at its first zero byte, if it has one.
    const std::size_t zero = text->find('\0');
    if (zero != std::string::npos) {
        text->resize(zero);
    }
    return rc;
}

printHTML::printHTML(invoice::Document document, Database* db, int copyNo, std::optional<int> kind)
    : kwitoPrint(std::move(document), db, copyNo, kind) {}

std::string printHTML::rowsOf(const std::vector<pozfakdata>& lines) {
    std::string rows;
    int position = 0;
    for (const pozfakdata& d : lines) {
        rows += "<tr><td>" + std::to_string(++position) + "</td>";
        rows += "<td>" + htmlText(d.nazwa) + "</td>";
        rows += "<td>" + htmlText(d.pkwiu) + "</td>";
        // These eight cells follow the number, name and pkwiu, making eleven columns. The summary
        // rows count on that grid with 7 spanned columns and 4 of their own, so a column added
        // here must be matched there.
        for (const std::string* v :
             {&d.ilosc, &d.jm, &d.rabat, &d.cnetto, &d.wnetto, &d.vatnazwa, &d.wvat, &d.wbrutto}) {
            rows += "<td align=\"right\">" + htmlText(*v) + "</td>";
        }
        rows += "</tr>\n";
    }
    return rows;
}

printHTML::Values printHTML::sellerValues() const {
    return {
        {"@SNAZWA@", doc.seller.nazwa},
        {"@SADRES@", doc.seller.adres},
        {"@SKOD@", doc.seller.kod},
        {"@SMIEJSCE@", doc.seller.miejscowosc},
        {"@STEL@", doc.seller.telefon},
        {"@SEMAIL@", doc.seller.email},
        {"@SBANK@", doc.seller.bank},
        {"@SKONTO@", doc.seller.konto},
        {"@SREGON@", labelled("REGON: ", doc.seller.regon)},
        {"@SNIP@", labelled("NIP: ", doc.seller.nip)},
    };
}

printHTML::Values printHTML::buyerValues() const {
    return {
        {"@NNAZWA@", doc.buyer.nazwa},
        {"@NADRES@", doc.buyer.adres},
        {"@NKOD@", doc.buyer.kod},
        {"@NMIEJSCE@", doc.buyer.miejscowosc},
        {"@NTEL@", doc.buyer.telefon},
        {"@NEMAIL@", doc.buyer.email},
        {"@NREGON@", labelled("REGON: ", doc.buyer.regon)},
        {"@NNIP@", labelled("NIP: ", doc.buyer.nip)},
    };
}

std::string printHTML::summaryRowsHtml() const {
    std::string out =
        "<tr><td rowspan=\"" + std::to_string(doc.summary.rows.size()) + "\" colspan=\"7\"></td>";
    for (const auto& row : doc.summary.rows) {
        for (const std::string& v : row) {
            out += "<td align=\"right\">" + htmlText(v) + "</td>";
        }
        out += "</tr>\n";
    }
    out += "<tr><th colspan=\"7\" align=\"right\">RAZEM:</th>";
    out += "<th align=\"right\">" + htmlText(doc.summary.totals[0]) + "</th>";
    // The second total is not printed, but its cell has to stay or the two after it would move one
    // column to the left.
    out += "<th align=\"right\"></th>";
    out += "<th align=\"right\">" + htmlText(doc.summary.totals[2]) + "&nbsp;</th>";
    out += "<th align=\"right\">" + htmlText(doc.summary.totals[3]) + "</th>";
    out += "</tr>\n";
    return out;
}

std::string printHTML::fill(const std::string& templateText) const {
    const invoice::Header& f = doc.header;
    // Values go in through text() and generated markup through insert(); swapping them would
    // either show tags as text or let a name break the page. A buyer called "@TABELA@" stays as
    // typed, although that placeholder is filled later.
    TemplateFill t(templateText);
    for (const auto& [placeholder, value] : sellerValues()) {
        t.text(placeholder, value);
    }
    const std::pair<const char*, std::string> invoiceValues[] = {
        {"@FNUMER@", f.nazwa},
        {"@FTYP@", copyLabel},
        {"@FMIEJSCEW@", f.miejsce_wystawienia},
        {"@FWYSTAWIL@", f.wystawil},
        {"@FDATAW@", f.data_wystawienia},
        {"@FDATAS@", f.data_sprzedazy},
        {"@FSRODEKT@", f.srodek_transportu},
        {"@FSPOSOBZ@", f.sposob_zaplaty},
        {"@FTERMINZ@", f.termin_zaplaty},
    };
    for (const auto& [placeholder, value] : invoiceValues) {
        t.text(placeholder, value);
    }
    for (const auto& [placeholder, value] : buyerValues()) {
        t.text(placeholder, value);
    }
    t.insert("@TABELA@", lineRows());
    t.insert("@TABSUMA@", summaryRowsHtml());
    t.text("@DOZAPLATY@", amountDue());
    t.text("@SLOWNIE@", doc.amountInWords);
    // Each note is escaped by itself before joining, so the line breaks between them survive as
    // markup. Without notes the placeholder simply disappears.
    std::string notes;
    for (const std::string& a : invoice::annotations(doc)) {
        notes += (notes.empty() ? "" : "<br>") + htmlText(a);
    }
    t.insert("@ADNOTACJE@", notes);
    const invoice::PartPayment paid = invoice::paidAndRemaining(doc);
    t.text("@ZAPLACONO@", paid.paid);
    t.text("@POZOSTALO@", paid.remaining);
    t.insert("@KSEFQR@", ksefQrHtml(ksefCode));
    t.insert("@KSEFCERTQR@", ksefCertQrHtml(ksefCode));
    return t.result();
}

OutputResult printHTML::Go() {
    std::string path =
        dbData->firstCell("SELECT p_htmltemplate FROM konfiguracja WHERE zrobiona = 1", &dbErrMsg);
    std::string text;
    kw::status_t rc = readTemplate(path, &text);
    // Only these two results lead to the question; another read error goes straight to the message
    // below. The file chosen is read once, and if that fails too the export ends as Failed.
    if (rc == kw::B_ENTRY_NOT_FOUND || rc == kw::B_BAD_VALUE) {
        stopAlert("Nie znaleziono pliku szablonu:\n" + kw::translate_path(path.c_str()) +
                  "\nProszę wskazać plik z szablonem eksportu do HTML.");
        // The prompt opens where the sample template is, so the user finds one at once.
        const std::string sample = sampleTemplatePath();
        // The trailing slash makes the start path name the directory itself rather than an entry
        // in it.
        const std::string start =
            sample.empty() ? path : fs::path(sample).parent_path().string() + "/";
        const std::string chosen =
            dialFile::OpenDialog("Wybierz plik z szablonem HTML", start.c_str(), kw::B_FILE_NODE);
        if (chosen.empty()) {
            return OutputResult::Cancelled;
        }
        path = chosen;
        // The choice is stored before the file is read. Failing to store it only warns: this
        // export goes on with the chosen file, but the next one starts from the old path.
        const int stored = dbData->run(
            "UPDATE konfiguracja SET p_htmltemplate = ?1 WHERE zrobiona = 1", {path}, &dbErrMsg);
        if (stored != SQLITE_OK) {
            alertNotStored(stored, dbErrMsg);
        }
        rc = readTemplate(path, &text);
    }
    if (rc != kw::B_OK) {
        stopAlert("Błąd przy czytaniu pliku szablonu: " + path);
        return OutputResult::Failed;
    }
    const std::string filled = fill(text);
    return saveToFile("faktura-" + makeName() + ".html", filled);
}
