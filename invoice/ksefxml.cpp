#include "invoice/ksefxml.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "data/ksef.h"
#include "invoice/text.h"

namespace {

constexpr const char* kNamespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";

// Text as xsd:token keeps it: blanks, tabs and line breaks collapsed into one space, none at
// the ends; control characters and those KSeF refuses (U+007F–U+009F) left out; at most
// `limit` characters.
std::string token(const std::string& in, std::size_t limit) {
    std::string out;
    bool blank = false;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            blank = true;
            continue;
        }
        if (c < 0x20 || c == 0x7f) {
            continue;
        }
        // U+0080–U+009F are C2 80 … C2 9F in UTF-8.
        if (c == 0xc2 && i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) < 0xa0) {
            ++i;
            continue;
        }
        if (blank && !out.empty()) {
            out += ' ';
        }
        blank = false;
        out += static_cast<char>(c);
    }
    return utf8Left(out, limit);
}

// Amounts in grosze, for adding the summary rows of rates that share a field.
std::int64_t grosze(const std::string& amount) {
    const std::string d = ksefDecimal(amount, 2);
    if (d.empty()) {
        return 0;
    }
    const bool negative = d[0] == '-';
    const std::string digits = negative ? d.substr(1) : d;
    const std::size_t point = digits.find('.');
    std::int64_t whole = std::stoll(digits.substr(0, point));
    std::int64_t cents = 0;
    if (point != std::string::npos) {
        std::string frac = digits.substr(point + 1);
        frac.resize(2, '0');
        cents = std::stoll(frac);
    }
    const std::int64_t v = whole * 100 + cents;
    return negative ? -v : v;
}

std::string fromGrosze(std::int64_t v) {
    const bool negative = v < 0;
    const std::int64_t a = negative ? -v : v;
    std::string cents = std::to_string(a % 100);
    if (cents.size() < 2) {
        cents = "0" + cents;
    }
    return (negative ? "-" : "") + std::to_string(a / 100) + "." + cents;
}

bool dateIn(const std::string& d, const char* from, const char* to) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') {
        return false;
    }
    return d >= from && d <= to;
}

// A small writer of nested elements, indented by two spaces.
class Xml {
public:
    void open(const char* name) {
        indent();
        out_ += "<" + std::string(name) + ">\n";
        ++depth_;
    }
    void close(const char* name) {
        --depth_;
        indent();
        out_ += "</" + std::string(name) + ">\n";
    }
    void leaf(const char* name, const std::string& value) {
        indent();
        out_ += "<" + std::string(name) + ">" + htmlEscape(value) + "</" + name + ">\n";
    }
    // An optional element: left out when its text is empty.
    void optional(const char* name, const std::string& value) {
        if (!value.empty()) {
            leaf(name, value);
        }
    }
    void raw(const std::string& text) { out_ += text; }
    std::string& text() { return out_; }

private:
    void indent() { out_.append(static_cast<std::size_t>(2 * depth_), ' '); }
    std::string out_;
    int depth_ = 1; // inside Faktura
};

std::string utcStamp(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string lowerAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return s;
}

std::string addressLine2(const std::string& kod, const std::string& town) {
    return token(token(kod, 512) + " " + token(town, 512), 512);
}

} // namespace

std::string ksefDecimal(const std::string& text, int decimals) {
    const std::string t = token(text, 64);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
        negative = t[i] == '-';
        ++i;
    }
    std::string whole;
    std::string frac;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            (point ? frac : whole) += c;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return {};
        }
    }
    if (whole.empty() && frac.empty()) {
        return {};
    }
    const std::size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);
    // Beyond the schema's sixteen integer digits (and what grosze can hold).
    if (whole.size() > 16) {
        return {};
    }
    // Trailing zeros beyond the places the schema allows carry nothing.
    while (static_cast<int>(frac.size()) > decimals && frac.back() == '0') {
        frac.pop_back();
    }
    if (static_cast<int>(frac.size()) > decimals) {
        return {};
    }
    if (decimals == 2) {
        frac.resize(2, '0');
    }
    std::string out = whole;
    if (!frac.empty()) {
        out += "." + frac;
    }
    const bool zero = whole == "0" && frac.find_first_not_of('0') == std::string::npos;
    return negative && !zero ? "-" + out : out;
}

KsefRate ksefRateOf(const std::string& name, const std::string& percentage) {
    // The name first: the seeded "zwolnione" has the percentage 0.
    const std::string trimmed = token(name, 256);
    if (lowerAscii(trimmed.substr(0, 2)) == "zw") {
        return {"zw", 5};
    }
    const std::string p = ksefDecimal(percentage, 8);
    if (p.empty()) {
        return {};
    }
    const double v = std::strtod(p.c_str(), nullptr);
    struct Known {
        double value;
        const char* code;
        int group;
    };
    static const Known known[] = {{23, "23", 0}, {22, "22", 0}, {8, "8", 1}, {7, "7", 1},
                                  {5, "5", 2},   {4, "4", 3},   {3, "3", 3}, {0, "0 KR", 4}};
    for (const Known& k : known) {
        if (std::fabs(v - k.value) < 1e-9) {
            return {k.code, k.group};
        }
    }
    return {};
}

bool ksefOldRate(const KsefRate& rate) {
    return rate.code == "22" || rate.code == "7" || rate.code == "3";
}

KsefRate ksefRateOf(const invoice::Document& doc, int vatid) {
    const auto rate = doc.rates.find(vatid);
    if (rate == doc.rates.end()) {
        return {};
    }
    return ksefRateOf(rate->second.nazwa, rate->second.stawka);
}

namespace {

// A line as the file writes it.
struct Row {
    std::string name, pkwiu, unit, quantity, price, net, vat;
    KsefRate rate;
    int number = 0;      // NrWierszaFa
    bool before = false; // a correction's line as it was (StanPrzed)
};

// The lines with their codes and the sums per field, added from the lines' rounded amounts
// as the VAT summary adds them.
struct Content {
    std::vector<Row> rows;
    std::array<std::int64_t, 6> net{};
    std::array<std::int64_t, 6> vat{};
    std::array<bool, 6> used{};
    bool exempt = false;
    std::string basis;
};

// The checks the structure makes, in the order the user mends them; on the way, the content.
KsefResult check(const invoice::Document& doc, const KsefExtras& extras, Content* content) {
    KsefResult result;
    auto refuse = [&](KsefRefusal why, int line = 0) {
        result.refusal = why;
        result.line = line;
        return result;
    };
    const invoice::Party& s = doc.seller;
    // A correction of the buyer's data alone changes no line.
    if (doc.lines.empty() && extras.correction == nullptr) {
        return refuse(KsefRefusal::NoLines);
    }
    if (!nipValid(s.nip)) {
        return refuse(KsefRefusal::SellerNip);
    }
    if (token(s.nazwa, 512).empty() || token(s.adres, 512).empty()) {
        return refuse(KsefRefusal::SellerAddress);
    }
    if (!dateIn(doc.header.data_wystawienia, "2006-01-01", "2050-01-01") ||
        (extras.correction != nullptr &&
         !dateIn(extras.correction->invoiceIssueDate, "2006-01-01", "2050-01-01"))) {
        return refuse(KsefRefusal::IssueDate);
    }
    // An invoice writes its lines; a correction the pairs that change, the line before first,
    // and sums them with the sign of their state.
    struct Written {
        const pozfakdata* line;
        int number;
        bool before;
        int reported; // the line a refusal names: its position among the document's lines
    };
    std::vector<Written> written;
    const KsefCorrection* k = extras.correction;
    if (k == nullptr) {
        int number = 0;
        for (const pozfakdata& d : doc.lines) {
            ++number;
            written.push_back({&d, number, false, number});
        }
    } else {
        int number = 0;
        for (const auto& [b, a] : k->pairs) {
            ++number;
            // A line before is named by the line after that corrects it.
            if (b >= 1 && static_cast<std::size_t>(b) <= k->before.size()) {
                written.push_back(
                    {&k->before[static_cast<std::size_t>(b - 1)], number, true, a >= 1 ? a : b});
            }
            if (a >= 1 && static_cast<std::size_t>(a) <= doc.lines.size()) {
                written.push_back({&doc.lines[static_cast<std::size_t>(a - 1)], number, false, a});
            }
        }
    }
    for (const Written& w : written) {
        const pozfakdata& d = *w.line;
        const int n = w.reported;
        Row l;
        l.number = w.number;
        l.before = w.before;
        l.rate = ksefRateOf(doc, d.vatid);
        if (l.rate.group < 0) {
            return refuse(KsefRefusal::Rate, n);
        }
        l.unit = token(d.jm, 256);
        if (l.unit.empty()) {
            return refuse(KsefRefusal::Unit, n);
        }
        l.name = token(d.nazwa, 512);
        l.pkwiu = token(d.pkwiu, 50);
        l.quantity = ksefDecimal(d.ilosc, 6);
        l.price = ksefDecimal(d.cnetto, 8);
        l.net = ksefDecimal(d.wnetto, 2);
        l.vat = ksefDecimal(d.wvat, 2);
        if (l.quantity.empty() || l.price.empty() || l.net.empty() || l.vat.empty()) {
            return refuse(KsefRefusal::Amount, n);
        }
        const auto g = static_cast<std::size_t>(l.rate.group);
        const std::int64_t sign = l.before ? -1 : 1;
        content->net[g] += sign * grosze(d.wnetto);
        content->vat[g] += sign * grosze(d.wvat);
        content->used[g] = true;
        content->exempt = content->exempt || l.rate.group == 5;
        content->rows.push_back(l);
    }
    content->basis = token(extras.exemptBasis, 256);
    if (content->exempt && content->basis.empty()) {
        return refuse(KsefRefusal::ExemptBasis);
    }
    return result;
}

void naglowek(Xml& x, const KsefExtras& extras) {
    x.open("Naglowek");
    x.raw("    <KodFormularza kodSystemowy=\"FA (3)\" wersjaSchemy=\"1-0E\">FA</KodFormularza>\n");
    x.leaf("WariantFormularza", "3");
    x.leaf("DataWytworzeniaFa", utcStamp(extras.generatedAt));
    x.optional("SystemInfo", token(extras.systemInfo, 256));
    x.close("Naglowek");
}

// The seller.
void podmiot1(Xml& x, const invoice::Party& s) {
    x.open("Podmiot1");
    x.open("DaneIdentyfikacyjne");
    x.leaf("NIP", nipDigits(s.nip));
    x.leaf("Nazwa", token(s.nazwa, 512));
    x.close("DaneIdentyfikacyjne");
    x.open("Adres");
    x.leaf("KodKraju", "PL");
    x.leaf("AdresL1", token(s.adres, 512));
    x.optional("AdresL2", addressLine2(s.kod, s.miejscowosc));
    x.close("Adres");
    x.close("Podmiot1");
}

// The buyer's identification and address, in Podmiot2 and in a correction's Podmiot2K.
void buyerData(Xml& x, const invoice::Party& b) {
    x.open("DaneIdentyfikacyjne");
    const std::string buyerNip = nipDigits(b.nip);
    // A NIP the user kept after the checksum question is written as typed; KSeF judges it.
    if (!buyerNip.empty() && buyerNip[0] != '0' && (buyerNip[1] != '0' || buyerNip[2] != '0')) {
        x.leaf("NIP", buyerNip);
    } else {
        // No NIP, or none the schema can hold: never an empty or made-up one.
        x.leaf("BrakID", "1");
    }
    x.optional("Nazwa", token(b.nazwa, 512));
    x.close("DaneIdentyfikacyjne");
    const std::string buyerStreet = token(b.adres, 512);
    const std::string buyerTown = addressLine2(b.kod, b.miejscowosc);
    if (!buyerStreet.empty() || !buyerTown.empty()) {
        x.open("Adres");
        x.leaf("KodKraju", "PL");
        x.leaf("AdresL1", buyerStreet.empty() ? buyerTown : buyerStreet);
        if (!buyerStreet.empty()) {
            x.optional("AdresL2", buyerTown);
        }
        x.close("Adres");
    }
}

// The buyer.
void podmiot2(Xml& x, const invoice::Party& b) {
    x.open("Podmiot2");
    buyerData(x, b);
    x.leaf("JST", "2");
    x.leaf("GV", "2");
    x.close("Podmiot2");
}

// Fa of a correction: its kind, reason and type, the invoice corrected and the buyer before.
void korekta(Xml& x, const KsefCorrection& k) {
    x.leaf("RodzajFaktury", "KOR");
    x.optional("PrzyczynaKorekty", token(k.reason, 256));
    x.leaf("TypKorekty", std::to_string(k.type));
    x.open("DaneFaKorygowanej");
    x.leaf("DataWystFaKorygowanej", k.invoiceIssueDate);
    x.leaf("NrFaKorygowanej", token(k.invoiceNumber, 256));
    const std::string ksefNumber = token(k.invoiceKsefNumber, 64);
    if (!ksefNumber.empty()) {
        x.leaf("NrKSeF", "1");
        x.leaf("NrKSeFFaKorygowanej", ksefNumber);
    } else {
        x.leaf("NrKSeFN", "1");
    }
    x.close("DaneFaKorygowanej");
    if (k.buyerCorrected) {
        x.open("Podmiot2K");
        buyerData(x, k.buyerBefore);
        x.close("Podmiot2K");
    }
}

// Fa: the dates, the number and the sums per rate field with the amount due.
void faSums(Xml& x, const invoice::Document& doc, const Content& c) {
    const invoice::Header& f = doc.header;
    x.leaf("KodWaluty", "PLN");
    x.leaf("P_1", f.data_wystawienia);
    x.optional("P_1M", token(f.miejsce_wystawienia, 256));
    x.leaf("P_2", token(f.nazwa, 256));
    if (dateIn(f.data_sprzedazy, "2006-01-01", "2050-01-01")) {
        x.leaf("P_6", f.data_sprzedazy);
    }
    static const char* const netNames[6] = {"P_13_1", "P_13_2",   "P_13_3",
                                            "P_13_4", "P_13_6_1", "P_13_7"};
    static const char* const vatNames[4] = {"P_14_1", "P_14_2", "P_14_3", "P_14_4"};
    for (std::size_t g = 0; g < 6; ++g) {
        if (!c.used[g]) {
            continue;
        }
        x.leaf(netNames[g], fromGrosze(c.net[g]));
        if (g < 4) {
            x.leaf(vatNames[g], fromGrosze(c.vat[g]));
        }
    }
    x.leaf("P_15", ksefDecimal(doc.amountDue, 2));
}

// Fa/Adnotacje: "no" for every procedure the program does not use; the exemption with its basis.
void adnotacje(Xml& x, const Content& c) {
    x.open("Adnotacje");
    for (const char* flag : {"P_16", "P_17", "P_18", "P_18A"}) {
        x.leaf(flag, "2");
    }
    x.open("Zwolnienie");
    if (c.exempt) {
        x.leaf("P_19", "1");
        x.leaf("P_19A", c.basis);
    } else {
        x.leaf("P_19N", "1");
    }
    x.close("Zwolnienie");
    x.open("NoweSrodkiTransportu");
    x.leaf("P_22N", "1");
    x.close("NoweSrodkiTransportu");
    x.leaf("P_23", "2");
    x.open("PMarzy");
    x.leaf("P_PMarzyN", "1");
    x.close("PMarzy");
    x.close("Adnotacje");
}

// Fa/FaWiersz, one per line.
void faWiersze(Xml& x, const Content& c) {
    for (const Row& l : c.rows) {
        x.open("FaWiersz");
        x.leaf("NrWierszaFa", std::to_string(l.number));
        x.optional("P_7", l.name);
        x.optional("PKWiU", l.pkwiu);
        x.leaf("P_8A", l.unit);
        x.optional("P_8B", l.quantity);
        x.optional("P_9A", l.price);
        x.optional("P_11", l.net);
        x.optional("P_11Vat", l.vat);
        x.leaf("P_12", l.rate.code);
        if (l.before) {
            x.leaf("StanPrzed", "1");
        }
        x.close("FaWiersz");
    }
}

// Fa/Platnosc: what was paid, the due date, the form, the account.
void platnosc(Xml& x, const invoice::Document& doc) {
    const invoice::Header& f = doc.header;
    x.open("Platnosc");
    const std::string due = ksefDecimal(doc.amountDue, 2);
    const std::string paid = ksefDecimal(f.zapl_kwota, 2);
    const bool paidDate = dateIn(f.zapl_dnia, "2016-07-01", "2050-01-01");
    if (!paid.empty() && grosze(paid) > 0 && paidDate) {
        if (grosze(paid) >= grosze(due)) {
            x.leaf("Zaplacono", "1");
            x.leaf("DataZaplaty", f.zapl_dnia);
        } else {
            x.leaf("ZnacznikZaplatyCzesciowej", "1");
            x.open("ZaplataCzesciowa");
            x.leaf("KwotaZaplatyCzesciowej", paid);
            x.leaf("DataZaplatyCzesciowej", f.zapl_dnia);
            x.close("ZaplataCzesciowa");
        }
    }
    if (dateIn(f.termin_zaplaty, "2016-07-01", "2050-01-01")) {
        x.open("TerminPlatnosci");
        x.leaf("Termin", f.termin_zaplaty);
        x.close("TerminPlatnosci");
    }
    const std::string form = token(f.sposob_zaplaty, 256);
    static const std::pair<const char*, const char*> forms[] = {{"gotówką", "1"},
                                                                {"kartą płatniczą", "2"},
                                                                {"kartą kredytową", "2"},
                                                                {"czekiem", "4"},
                                                                {"przelewem", "6"}};
    std::string code;
    for (const auto& [text, c] : forms) {
        if (form == text) {
            code = c;
        }
    }
    if (!code.empty()) {
        x.leaf("FormaPlatnosci", code);
    } else if (!form.empty()) {
        x.leaf("PlatnoscInna", "1");
        x.leaf("OpisPlatnosci", form);
    }
    std::string account;
    for (const char c : doc.seller.konto) {
        if (c != ' ' && c != '\t' && c != '-') {
            account += c;
        }
    }
    if (account.size() >= 10 && account.size() <= 34) {
        x.open("RachunekBankowy");
        x.leaf("NrRB", account);
        x.optional("NazwaBanku", token(doc.seller.bank, 256));
        x.close("RachunekBankowy");
    }
    x.close("Platnosc");
}

// A correction states no payment: what is due or to be returned is its P_15.
void fa(Xml& x, const invoice::Document& doc, const Content& c, const KsefCorrection* k) {
    x.open("Fa");
    faSums(x, doc, c);
    adnotacje(x, c);
    if (k != nullptr) {
        korekta(x, *k);
    } else {
        x.leaf("RodzajFaktury", "VAT");
    }
    faWiersze(x, c);
    if (k == nullptr) {
        platnosc(x, doc);
    }
    x.close("Fa");
}

} // namespace

KsefResult ksefXml(const invoice::Document& doc, const KsefExtras& extras) {
    Content content;
    KsefResult result = check(doc, extras, &content);
    if (result.refusal != KsefRefusal::None) {
        return result;
    }
    Xml x;
    x.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    x.raw("<Faktura xmlns=\"" + std::string(kNamespace) + "\">\n");
    naglowek(x, extras);
    podmiot1(x, doc.seller);
    podmiot2(x, doc.buyer);
    fa(x, doc, content, extras.correction);
    x.raw("</Faktura>\n");
    result.xml = std::move(x.text());
    return result;
}

std::string ksefRefusalText(const KsefResult& r, const invoice::Document& doc) {
    const std::string line = std::to_string(r.line);
    std::string text;
    switch (r.refusal) {
    case KsefRefusal::NoLines:
        text = "Na fakturze nie ma żadnej pozycji.\n"
               "Proszę je dodać na stronie „Pozycje [F11]”.";
        break;
    case KsefRefusal::SellerNip:
        text = "Numer NIP firmy jest pusty lub niepoprawny.\n"
               "Proszę go wpisać w polu „NIP” w „Opcje” → „Dane firmy”.";
        break;
    case KsefRefusal::SellerAddress:
        text = "Nazwa lub adres firmy nie są wpisane.\n"
               "Proszę je uzupełnić w polach „Nazwa” i „Adres” w „Opcje” → „Dane firmy”.";
        break;
    case KsefRefusal::Rate: {
        std::string name;
        if (r.line >= 1 && static_cast<std::size_t>(r.line) <= doc.lines.size()) {
            name = doc.lines[static_cast<std::size_t>(r.line - 1)].vatnazwa;
        }
        text = "Stawka VAT „" + name + "” w pozycji " + line +
               " nie ma odpowiednika w KSeF.\n"
               "Proszę wybrać w tej pozycji stawkę 23, 8, 5 lub 0 % albo zwolnioną.";
        break;
    }
    case KsefRefusal::Unit:
        text = "Pozycja " + line + " nie ma jednostki miary.\nProszę ją wpisać w polu „jm”.";
        break;
    case KsefRefusal::IssueDate:
        text = "Data wystawienia faktury jest spoza lat 2006–2050,\n"
               "których KSeF nie przyjmuje. Proszę poprawić pole „Data wyst.”.";
        break;
    case KsefRefusal::Amount:
        text = "Ilość, cena lub wartość w pozycji " + line +
               " nie jest liczbą, którą przyjmuje KSeF.\nProszę poprawić tę pozycję.";
        break;
    case KsefRefusal::ExemptBasis:
        text = "Nie wpisano podstawy prawnej zwolnienia z VAT.";
        break;
    case KsefRefusal::None:
        return {};
    }
    return text + "\nPlik KSeF (XML) nie został zapisany.";
}
