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

namespace {

// Text for a page or an attribute: besides &, <, > and " the apostrophe, so that a template's
// value='@NNAZWA@' holds "O'Brien" too.
std::string esc(const std::string& text) {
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

// The text being filled: pieces of the template that may still hold placeholders, and pieces
// already inserted, which are final.
struct Piece {
    std::string text;
    bool inserted;
};

void replaceAll(std::vector<Piece>* pieces, const std::string& placeholder,
                const std::string& value) {
    std::vector<Piece> out;
    for (Piece& p : *pieces) {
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
            out.push_back({value, true});
            from = at + placeholder.size();
        }
        if (from < p.text.size()) {
            out.push_back({p.text.substr(from), false});
        }
    }
    *pieces = std::move(out);
}

std::string labelled(const char* label, const std::string& value) {
    return value.empty() ? std::string() : label + value;
}

void stopAlert(const std::string& text) {
    (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                   kw::B_STOP_ALERT))
        ->Go();
}

} // namespace

std::string sampleTemplatePath() {
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(exe.parent_path().parent_path() / "share" / "kwitomat" /
                             "faktura.html");
    }
#ifdef KWITO_TEMPLATE_SOURCE_DIR
    candidates.push_back(fs::path(KWITO_TEMPLATE_SOURCE_DIR) / "faktura.html");
#endif
    for (const fs::path& p : candidates) {
        if (fs::is_regular_file(p, ec)) {
            return p.lexically_normal().string();
        }
    }
    return {};
}

printHTML::printHTML(invoice::Document document, Database* db, int copyNo, std::optional<int> kind)
    : kwitoPrint(std::move(document), db, copyNo, kind) {}

std::string printHTML::lineRows() const {
    std::string rows;
    int position = 0;
    for (const pozfakdata& d : doc.lines) {
        rows += "<tr><td>" + std::to_string(++position) + "</td>";
        rows += "<td>" + esc(d.nazwa) + "</td>";
        rows += "<td>" + esc(d.pkwiu) + "</td>";
        for (const std::string* v :
             {&d.ilosc, &d.jm, &d.rabat, &d.cnetto, &d.wnetto, &d.vatnazwa, &d.wvat, &d.wbrutto}) {
            rows += "<td align=\"right\">" + esc(*v) + "</td>";
        }
        rows += "</tr>\n";
    }
    return rows;
}

std::string printHTML::summaryRowsHtml() const {
    std::string out =
        "<tr><td rowspan=\"" + std::to_string(doc.summary.rows.size()) + "\" colspan=\"7\"></td>";
    for (const auto& row : doc.summary.rows) {
        for (const std::string& v : row) {
            out += "<td align=\"right\">" + esc(v) + "</td>";
        }
        out += "</tr>\n";
    }
    out += "<tr><th colspan=\"7\" align=\"right\">RAZEM:</th>";
    out += "<th align=\"right\">" + esc(doc.summary.totals[0]) + "</th>";
    out += "<th align=\"right\"></th>";
    out += "<th align=\"right\">" + esc(doc.summary.totals[2]) + "&nbsp;</th>";
    out += "<th align=\"right\">" + esc(doc.summary.totals[3]) + "</th>";
    out += "</tr>\n";
    return out;
}

std::string printHTML::fill(const std::string& templateText) const {
    const invoice::Header& f = doc.header;
    const std::pair<const char*, std::string> values[] = {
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
        {"@FNUMER@", f.nazwa},
        {"@FTYP@", copyLabel},
        {"@FMIEJSCEW@", f.miejsce_wystawienia},
        {"@FWYSTAWIL@", f.wystawil},
        {"@FDATAW@", f.data_wystawienia},
        {"@FDATAS@", f.data_sprzedazy},
        {"@FSRODEKT@", f.srodek_transportu},
        {"@FSPOSOBZ@", f.sposob_zaplaty},
        {"@FTERMINZ@", f.termin_zaplaty},
        {"@NNAZWA@", doc.buyer.nazwa},
        {"@NADRES@", doc.buyer.adres},
        {"@NKOD@", doc.buyer.kod},
        {"@NMIEJSCE@", doc.buyer.miejscowosc},
        {"@NTEL@", doc.buyer.telefon},
        {"@NEMAIL@", doc.buyer.email},
        {"@NREGON@", labelled("REGON: ", doc.buyer.regon)},
        {"@NNIP@", labelled("NIP: ", doc.buyer.nip)},
    };
    std::vector<Piece> pieces{{templateText, false}};
    for (const auto& [placeholder, value] : values) {
        replaceAll(&pieces, placeholder, esc(value));
    }
    replaceAll(&pieces, "@TABELA@", lineRows());
    replaceAll(&pieces, "@TABSUMA@", summaryRowsHtml());
    replaceAll(&pieces, "@DOZAPLATY@", esc(amountDue()));
    replaceAll(&pieces, "@SLOWNIE@", esc(doc.amountInWords));
    std::string notes;
    for (const std::string& a : invoice::annotations(doc)) {
        notes += (notes.empty() ? "" : "<br>") + esc(a);
    }
    replaceAll(&pieces, "@ADNOTACJE@", notes);
    const invoice::PartPayment paid = invoice::paidAndRemaining(doc);
    replaceAll(&pieces, "@ZAPLACONO@", esc(paid.paid));
    replaceAll(&pieces, "@POZOSTALO@", esc(paid.remaining));
    replaceAll(&pieces, "@KSEFQR@", ksefQrHtml(ksefCode));
    std::string out;
    for (const Piece& p : pieces) {
        out += p.text;
    }
    return out;
}

OutputResult printHTML::Go() {
    std::string path =
        dbData->firstCell("SELECT p_htmltemplate FROM konfiguracja WHERE zrobiona = 1", &dbErrMsg);
    std::string text;
    kw::status_t rc = kw::read_file(path.c_str(), &text);
    if (rc == kw::B_ENTRY_NOT_FOUND || rc == kw::B_BAD_VALUE) {
        stopAlert("Nie znaleziono pliku szablonu:\n" + kw::translate_path(path.c_str()) +
                  "\nProszę wskazać plik z szablonem eksportu do HTML.");
        // The prompt opens where the sample template is, so the user finds one at once.
        const std::string sample = sampleTemplatePath();
        const std::string start =
            sample.empty() ? path : fs::path(sample).parent_path().string() + "/";
        const std::string chosen =
            dialFile::OpenDialog("Wybierz plik z szablonem HTML", start.c_str(), kw::B_FILE_NODE);
        if (chosen.empty()) {
            return OutputResult::Cancelled;
        }
        path = chosen;
        const int stored = dbData->run(
            "UPDATE konfiguracja SET p_htmltemplate = ?1 WHERE zrobiona = 1", {path}, &dbErrMsg);
        if (stored != SQLITE_OK) {
            alertNotStored(stored, dbErrMsg);
        }
        rc = kw::read_file(path.c_str(), &text);
    }
    if (rc != kw::B_OK) {
        stopAlert("Błąd przy czytaniu pliku szablonu: " + path);
        return OutputResult::Failed;
    }
    // The template ends at its first zero byte, if it has one.
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        text.resize(zero);
    }
    const std::string filled = fill(text);
    return saveToFile("faktura-" + makeName() + ".html", filled);
}
