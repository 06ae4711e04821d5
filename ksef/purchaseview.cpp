/*
 * Turns the XML of a KSeF invoice into a flat PurchaseView of ready display texts.
 * readPurchaseView parses the document, finds the invoice root and walks its sections, leaving
 * parties, lines, rates and annotations to the helpers above it. Amounts and dates stay the
 * strings found in the file: nothing is calculated, rounded or compared with the totals. A view is
 * usable only when ok is true; otherwise reason tells why reading stopped.
 */
#include "ksef/purchaseview.h"

#include <cstring>
#include <functional>

#include "ksef/fa3xml.h"

namespace ksef {

namespace {

using fa3::at;
using fa3::child;
using fa3::children;

// Empty parts are left out together with their separator: {"", "A", "", "B"} with ", " gives "A,
// B", and all parts empty give "".
std::string joined(std::initializer_list<std::string> parts, const char* sep) {
    std::string out;
    for (const std::string& p : parts) {
        if (!p.empty()) {
            out += (out.empty() ? "" : sep) + p;
        }
    }
    return out;
}

// Digits alone get a percent sign, so "23" becomes "23%". The three zero rates lose their leading
// "0 " and show the rest in brackets: "0 WDT" becomes "0% (WDT)". Other codes pass through
// unchanged.
std::string rateText(const std::string& p12) {
    if (p12.empty()) {
        return {};
    }
    if (p12.find_first_not_of("0123456789") == std::string::npos) {
        return p12 + "%";
    }
    if (p12 == "0 KR" || p12 == "0 WDT" || p12 == "0 EX") {
        return "0% (" + p12.substr(2) + ")";
    }
    return p12; // zw, oo, np I, np II
}

// The identifier is the first of three that is present: the Polish NIP, an EU VAT number with its
// country code in front ("DE" and "123456789" give "DE123456789"), or another number after its
// country code and a space. All three end up in the nip field, so it is not necessarily a Polish
// NIP.
ViewParty partyOf(const xmlNode* p) {
    ViewParty v;
    const xmlNode* id = child(p, "DaneIdentyfikacyjne");
    v.name = at(id, {"Nazwa"});
    v.nip = at(id, {"NIP"});
    if (v.nip.empty() && child(id, "NrVatUE") != nullptr) {
        v.nip = at(id, {"KodUE"}) + at(id, {"NrVatUE"});
    } else if (v.nip.empty() && child(id, "NrID") != nullptr) {
        v.nip = joined({at(id, {"KodKraju"}), at(id, {"NrID"})}, " ");
    }
    const xmlNode* a = child(p, "Adres");
    v.address = joined({at(a, {"AdresL1"}), at(a, {"AdresL2"}), at(a, {"KodKraju"})}, ", ");
    std::string contact;
    for (const xmlNode* c : children(p, "DaneKontaktowe")) {
        // Each round joins the text so far with the next e-mail and telephone, so several contact
        // entries end up in one line separated by commas.
        contact = joined({contact, at(c, {"Email"}), at(c, {"Telefon"})}, ", ");
    }
    v.contact = contact;
    return v;
}

// Serves invoice lines and order lines, whose fields differ by a suffix: with "Z", the base "P_7"
// is read as "P_7Z". The line number and KursWaluty do not follow that pattern and are read by
// their full names.
ViewLine lineOf(const xmlNode* w, const char* suffix) {
    auto f = [&](const char* base) {
        const std::string name = std::string(base) + suffix;
        return at(w, {name.c_str()});
    };
    ViewLine l;
    l.number = at(w, {suffix[0] != '\0' ? "NrWierszaZam" : "NrWierszaFa"});
    l.name = f("P_7");
    l.unit = f("P_8A");
    l.quantity = f("P_8B");
    // P_9A is preferred and P_9B used when it is empty. The value below works alike for invoice
    // lines, with P_11 before P_11A, while order lines have the single field P_11NettoZ.
    l.unitPrice = f("P_9A").empty() ? f("P_9B") : f("P_9A");
    l.net = suffix[0] != '\0' ? f("P_11Netto") : (f("P_11").empty() ? f("P_11A") : f("P_11"));
    l.rate = rateText(f("P_12"));
    l.exchangeRate = at(w, {"KursWaluty"});
    l.before = !f("StanPrzed").empty();
    return l;
}

// Ties the element names of one tax category to its label. A null name means the category has no
// such amount, and readPurchaseView then leaves that text empty.
struct VatField {
    const char* net;
    const char* vat;
    const char* vatPln;
    const char* rate;
};

// The order here is the order of the rows in the view.
const VatField kVatFields[] = {
    {"P_13_1", "P_14_1", "P_14_1W", "stawka podstawowa (23% lub 22%)"},
    {"P_13_2", "P_14_2", "P_14_2W", "stawka obniżona pierwsza (8% lub 7%)"},
    {"P_13_3", "P_14_3", "P_14_3W", "stawka obniżona druga (5%)"},
    {"P_13_4", "P_14_4", "P_14_4W", "ryczałt dla taksówek"},
    {"P_13_5", "P_14_5", nullptr, "procedura szczególna OSS"},
    {"P_13_6_1", nullptr, nullptr, "0% (kraj)"},
    {"P_13_6_2", nullptr, nullptr, "0% (WDT)"},
    {"P_13_6_3", nullptr, nullptr, "0% (eksport)"},
    {"P_13_7", nullptr, nullptr, "zwolnione"},
    {"P_13_8", nullptr, nullptr, "np (poza krajem)"},
    {"P_13_9", nullptr, nullptr, "np (usługi art. 100 ust. 1 pkt 4)"},
    {"P_13_10", nullptr, nullptr, "odwrotne obciążenie"},
    {"P_13_11", nullptr, nullptr, "marża"},
};

const char* paymentFormName(const std::string& code) {
    static const char* const names[] = {"gotówka", "karta",   "bon",    "czek",
                                        "kredyt",  "przelew", "mobilna"};
    // Accepts a single character and maps it by position: "6" gives 6 and so names[5], "przelew".
    // A longer or empty code becomes 0 and, like a character outside 1 to 7, gives "".
    const int n = code.size() == 1 ? code[0] - '0' : 0;
    return n >= 1 && n <= 7 ? names[n - 1] : "";
}

// A flag counts only when its value is exactly "1"; any other value, or none, adds nothing. The
// texts are appended in the order of the tests.
void annotationsOf(const xmlNode* a, std::vector<std::string>* out) {
    if (at(a, {"P_16"}) == "1") {
        out->push_back("metoda kasowa");
    }
    if (at(a, {"P_17"}) == "1") {
        out->push_back("samofakturowanie");
    }
    if (at(a, {"P_18"}) == "1") {
        out->push_back("odwrotne obciążenie");
    }
    if (at(a, {"P_18A"}) == "1") {
        out->push_back("mechanizm podzielonej płatności");
    }
    const xmlNode* z = child(a, "Zwolnienie");
    if (at(z, {"P_19"}) == "1") {
        const std::string basis =
            joined({at(z, {"P_19A"}), at(z, {"P_19B"}), at(z, {"P_19C"})}, "; ");
        out->push_back("zwolnienie z podatku" + (basis.empty() ? "" : ": " + basis));
    }
    if (at(child(a, "NoweSrodkiTransportu"), {"P_22"}) == "1") {
        out->push_back("wewnątrzwspólnotowa dostawa nowych środków transportu");
    }
    if (at(a, {"P_23"}) == "1") {
        out->push_back("procedura uproszczona (transakcja trójstronna)");
    }
    const xmlNode* m = child(a, "PMarzy");
    if (at(m, {"P_PMarzy"}) == "1") {
        std::string which;
        // The kinds of margin scheme are tried in turn and the first one marked is named. With
        // none marked, the annotation is just "procedura marży".
        if (at(m, {"P_PMarzy_2"}) == "1") {
            which = "biura podróży";
        } else if (at(m, {"P_PMarzy_3_1"}) == "1") {
            which = "towary używane";
        } else if (at(m, {"P_PMarzy_3_2"}) == "1") {
            which = "dzieła sztuki";
        } else if (at(m, {"P_PMarzy_3_3"}) == "1") {
            which = "przedmioty kolekcjonerskie i antyki";
        }
        out->push_back("procedura marży" + (which.empty() ? "" : ": " + which));
    }
}

} // namespace

// An unknown code is shown as it stands after "Faktura", so a new kind still gets a title.
std::string kindTitle(const std::string& kind) {
    if (kind == "VAT") {
        return "Faktura VAT";
    }
    if (kind == "KOR") {
        return "Faktura korygująca";
    }
    if (kind == "ZAL") {
        return "Faktura zaliczkowa";
    }
    if (kind == "ROZ") {
        return "Faktura rozliczeniowa";
    }
    if (kind == "UPR") {
        return "Faktura uproszczona";
    }
    if (kind == "KOR_ZAL") {
        return "Faktura korygująca fakturę zaliczkową";
    }
    if (kind == "KOR_ROZ") {
        return "Faktura korygująca fakturę rozliczeniową";
    }
    return "Faktura " + kind;
}

// Stops early only when the text is not XML or has no invoice root. After that, absent optional
// elements just leave their part of the view empty, and ok is set at the very end.
PurchaseView readPurchaseView(const std::string& xml) {
    PurchaseView v;
    const fa3::Doc doc = fa3::parse(xml, nullptr);
    if (doc == nullptr) {
        v.reason = "plik nie jest poprawnym dokumentem XML";
        return v;
    }
    const xmlNode* root = fa3::invoiceRoot(doc, &v.reason);
    if (root == nullptr) {
        return v;
    }
    const xmlNode* fa = child(root, "Fa");
    v.kind = at(fa, {"RodzajFaktury"});
    v.title = kindTitle(v.kind);
    v.number = at(fa, {"P_2"});
    v.issueDate = at(fa, {"P_1"});
    v.issuePlace = at(fa, {"P_1M"});
    v.saleDate = at(fa, {"P_6"});
    // Without a single sale date the invoice may give a period, shown as its two ends: "2026-01-01
    // – 2026-01-31".
    if (v.saleDate.empty() && child(fa, "OkresFa") != nullptr) {
        v.saleDate = at(fa, {"OkresFa", "P_6_Od"}) + " – " + at(fa, {"OkresFa", "P_6_Do"});
    }
    v.seller = partyOf(child(root, "Podmiot1"));
    v.buyer = partyOf(child(root, "Podmiot2"));
    v.currency = at(fa, {"KodWaluty"});
    v.exchangeRate = at(fa, {"KursWalutyZ"});
    for (const xmlNode* w : children(fa, "FaWiersz")) {
        v.lines.push_back(lineOf(w, ""));
    }
    for (const xmlNode* w : children(child(fa, "Zamowienie"), "ZamowienieWiersz")) {
        v.orderLines.push_back(lineOf(w, "Z"));
    }
    for (const VatField& f : kVatFields) {
        const std::string net = at(fa, {f.net});
        const std::string vat = f.vat != nullptr ? at(fa, {f.vat}) : std::string();
        // A category gets a row when either its net or its VAT amount is present. The test is on
        // the text, so an amount written as "0" still gives a row.
        if (!net.empty() || !vat.empty()) {
            v.vat.push_back({f.rate, net, vat, f.vatPln != nullptr ? at(fa, {f.vatPln}) : ""});
        }
    }
    v.gross = at(fa, {"P_15"});
    v.toSettle = at(fa, {"Rozliczenie", "DoZaplaty"});
    const xmlNode* pay = child(fa, "Platnosc");
    v.paymentForm = paymentFormName(at(pay, {"FormaPlatnosci"}));
    for (const xmlNode* t : children(pay, "TerminPlatnosci")) {
        const std::string due = at(t, {"Termin"});
        // A term without a date is put together from its description: amount 14, unit "dni" and a
        // starting event give "14 dni od" followed by the event.
        v.dueDates.push_back(due.empty() ? at(t, {"TerminOpis", "Ilosc"}) + " " +
                                               at(t, {"TerminOpis", "Jednostka"}) + " od " +
                                               at(t, {"TerminOpis", "ZdarzeniePoczatkowe"})
                                         : due);
    }
    for (const char* kind : {"RachunekBankowy", "RachunekBankowyFaktora"}) {
        for (const xmlNode* r : children(pay, kind)) {
            v.accounts.push_back(joined({at(r, {"NrRB"}), at(r, {"NazwaBanku"})}, ", "));
        }
    }
    // The payment date is taken only when the invoice is marked as paid; otherwise paidOn stays
    // empty.
    if (at(pay, {"Zaplacono"}) == "1") {
        v.paidOn = at(pay, {"DataZaplaty"});
    }
    v.correctionReason = at(fa, {"PrzyczynaKorekty"});
    for (const xmlNode* k : children(fa, "DaneFaKorygowanej")) {
        // Number and date are joined first and the KSeF number, if given, follows in brackets: "FV
        // 1 z dnia 2026-01-05 (number)".
        std::string c =
            joined({at(k, {"NrFaKorygowanej"}), at(k, {"DataWystFaKorygowanej"})}, " z dnia ");
        const std::string n = at(k, {"NrKSeFFaKorygowanej"});
        v.corrected.push_back(n.empty() ? c : c + " (" + n + ")");
    }
    for (const xmlNode* z : children(fa, "FakturaZaliczkowa")) {
        const std::string n = at(z, {"NrKSeFFaZaliczkowej"});
        // The KSeF number of an advance invoice is preferred; the seller's own number is used when
        // there is none.
        v.advances.push_back(n.empty() ? at(z, {"NrFaZaliczkowej"}) : n);
    }
    annotationsOf(child(fa, "Adnotacje"), &v.annotations);
    for (const xmlNode* d : children(fa, "DodatkowyOpis")) {
        v.notes.push_back(at(d, {"Klucz"}) + ": " + at(d, {"Wartosc"}));
    }
    // Footer texts go into the same list as the additional descriptions, after them and without a
    // key.
    const xmlNode* stopka = child(root, "Stopka");
    for (const xmlNode* i : children(stopka, "Informacje")) {
        v.notes.push_back(at(i, {"StopkaFaktury"}));
    }
    v.ok = true;
    return v;
}

} // namespace ksef
