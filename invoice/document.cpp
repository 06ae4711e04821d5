/*
 * Builds the Document that the rest of the program works from, in two ways. One reads the
 * settings, seller, VAT rates and, for a positive id, the stored invoice with its lines and KSeF
 * data inside one transaction, then computes the VAT summary, the amount due and its wording. The
 * other turns records already in memory into a Document without touching the database. Both share
 * the same helpers for the header, buyer and lines, so the two copy these fields alike.
 */
#include "invoice/document.h"

#include "data/convert.h"
#include "data/database.h"
#include "data/invoicefacts.h"
#include "data/ksef.h"
#include "data/records.h"
#include "invoice/vatsummary.h"
#include "invoice/words.h"

namespace invoice {

namespace {

Header headerOf(const fakturadat& f) {
    Header h;
    h.nazwa = f.nazwa;
    h.uwagi = f.uwagi;
    h.miejsce_wystawienia = f.miejsce_wystawienia;
    h.wystawil = f.wystawil;
    h.data_wystawienia = f.data_wystawienia;
    h.data_sprzedazy = f.data_sprzedazy;
    h.srodek_transportu = f.srodek_transportu;
    h.sposob_zaplaty = f.sposob_zaplaty;
    h.termin_zaplaty = f.termin_zaplaty;
    h.zapl_kwota = f.zapl_kwota;
    h.zapl_dnia = f.zapl_dnia;
    return h;
}

// The values go in by position, so their order must match the members of Party. prywatna and kraj
// are not among them; gather sets them afterwards.
Party buyerOf(const fakturadat& f) {
    return {f.onazwa, f.osymbol, f.oadres, f.okod,  f.omiejscowosc, f.otelefon,
            f.oemail, f.onip,    f.oregon, f.obank, f.okonto};
}

// Copies the linked list in its order and numbers the copies from 1, replacing whatever lp the
// records held; the list itself stays unchanged.
std::vector<pozfakdata> linesOf(const pozfaklist& list) {
    std::vector<pozfakdata> out;
    int position = 0;
    for (const pozfakitem* it = list.first; it != nullptr; it = it->next) {
        out.push_back(*it->data);
        out.back().lp = std::to_string(++position);
    }
    return out;
}

// Keeps the first error only. Gathering goes on after a failure, so a caller must look at
// doc.error before relying on the rest.
void note(Document& doc, const std::string& error) {
    if (doc.error.empty() && !error.empty()) {
        doc.error = error;
    }
}

constexpr const char* kBasisKey = "podstawa_zwolnienia";

} // namespace

Document gather(Database& db, int invoiceId) {
    Document doc;
    // One snapshot: a store by another thread cannot fall between the header and the lines.
    Database::Transaction read(db);

    const Table t = db.query("SELECT p_typ, p_writepath, p_textcols, p_texteol, p_htmltemplate"
                             ", nazwa, adres, kod, miejscowosc, telefon, email"
                             ", nip, regon, bank, konto"
                             " FROM konfiguracja WHERE zrobiona = 1");
    note(doc, t.error);
    if (t.rows > 0) {
        doc.settings.copyKind = toint(t.at(1, 0));
        doc.settings.writePath = t.at(1, 1);
        doc.settings.textCols = toint(t.at(1, 2));
        doc.settings.textEol = toint(t.at(1, 3));
        doc.settings.htmlTemplate = t.at(1, 4);
        Party& s = doc.seller;
        std::string* fields[] = {&s.nazwa, &s.adres, &s.kod,   &s.miejscowosc, &s.telefon,
                                 &s.email, &s.nip,   &s.regon, &s.bank,        &s.konto};
        // Columns 0 to 4 are the settings; the seller runs from 5 (nazwa) to 14 (konto), so the
        // query and fields must keep the same order.
        int c = 5;
        for (std::string* f : fields) {
            *f = t.at(1, c++);
        }
    }
    doc.settings.exemptBasis = ksefSetting(db, kBasisKey);

    const Table rates =
        db.query("SELECT id, nazwa, stawka, stawka IS NULL, stawka+0 FROM stawka_vat");
    note(doc, rates.error);
    for (int r = 1; r <= rates.rows; ++r) {
        Rate& rate = doc.rates[toint(rates.at(r, 0))];
        rate.nazwa = rates.at(r, 1);
        rate.stawka = rates.at(r, 2);
        rate.noPercentage = rates.at(r, 3) == "1";
        // stawka+0 makes SQLite give a number; a NULL rate comes back without one and is told
        // apart by noPercentage.
        rate.order = std::strtod(rates.at(r, 4).c_str(), nullptr);
    }
    for (auto& [vatid, rate] : doc.rates) {
        rate.kind = rateKind(db, vatid);
        rate.basis = rate.kind == "zw" ? rateBasis(db, vatid) : std::string();
    }
    doc.settings.cashMethod = cashMethod(db);

    // With an id of 0 or less the document holds just the settings, seller and rates, and its
    // summary is taken over no lines.
    if (invoiceId > 0) {
        doc.id = invoiceId;
        fakturadat f(&db);
        f.id = invoiceId;
        f.fetch();
        note(doc, f.dbErrMsg);
        doc.header = headerOf(f);
        doc.buyer = buyerOf(f);
        const BuyerFacts facts = buyerFactsByName(db, f.onazwa);
        doc.buyer.prywatna = facts.prywatna;
        doc.buyer.kraj = facts.kraj;
        pozfaklist list(&db);
        list.fetch(invoiceId);
        note(doc, list.dbErrMsg);
        doc.lines = linesOf(list);
        std::string err;
        const KsefRecord k = ksefRecord(db, invoiceId, &err);
        note(doc, err);
        doc.ksef.found = k.found;
        doc.ksef.numer = k.numer;
        doc.ksef.skrot = k.skrot;
        doc.ksef.plik = k.plik;
        if (!k.numer.empty() && !k.skrot.empty()) {
            // The NIP of the file sent, which the number begins with, even if the company's
            // has changed since.
            // The host is the one of the environment it was sent to.
            doc.ksef.link = ksefVerifyLink(k.numer.substr(0, 10), doc.header.data_wystawienia,
                                           k.skrot, ksefQrHost(ksefEnvironment(db)));
        }
    }
    read.commit();

    // This comes last because the summary needs the lines and rates, and the words need the amount
    // due.
    doc.summary = vatSummary(doc);
    doc.amountDue = doc.summary.totals[3];
    doc.amountInWords = slownie(doc.amountDue);
    return doc;
}

Document fromRecords(const fakturadat& header, const pozfaklist& lines) {
    Document doc;
    // An unstored record's id, such as -1, becomes 0.
    doc.id = header.id > 0 ? header.id : 0;
    doc.header = headerOf(header);
    doc.buyer = buyerOf(header);
    doc.lines = linesOf(lines);
    doc.ksef.numer = header.ksef;
    return doc;
}

} // namespace invoice
