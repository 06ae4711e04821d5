/*
 * Turns an invoice already gathered into memory into the XML text of a KSeF FA(3) file, or into a
 * refusal that says what the user has to mend. ksefXml runs check first, which validates the
 * document and fills a Content with cut texts, coded lines and sums per field. The section writers
 * then append to a single Xml in the order the schema expects, taking most values from Content and
 * the rest from the document. Nothing is written before check succeeds, so the writers rely on its
 * guarantees instead of testing again. Amounts pass through ksefDecimal as text and are added as
 * whole grosze, which keeps floating point out of the sums.
 */
#include "invoice/ksefxml.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "data/invoicefacts.h"
#include "data/ksef.h"
#include "invoice/text.h"

namespace {

// Goes into the root element. It belongs together with the form code, schema version and variant
// written by naglowek, so a move to another schema has to change them in step.
constexpr const char* kNamespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";

// Text as xsd:token keeps it: blanks, tabs and line breaks collapsed into one space, none at
// the ends; control characters and those KSeF refuses (U+007F–U+009F) left out; at most
// `limit` characters.
std::string token(const std::string& in, std::size_t limit) {
    // A run of blanks is only remembered in `blank` and written as one space before the next kept
    // character. That is how leading and trailing blanks vanish, and why a control character
    // between two blanks does not produce two spaces.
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
            // Skips the second byte of the pair as well; left behind, it would be a stray
            // continuation byte and the text would no longer be valid UTF-8.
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
    // Parses through ksefDecimal, so a sum sees the same value the file shows. Text that is not an
    // acceptable amount counts as 0; check refuses such lines before it adds them.
    const std::string d = ksefDecimal(amount, 2);
    if (d.empty()) {
        return 0;
    }
    // The sign is taken off before the parts are converted, because the whole part of "-0.50" is
    // "-0", which as a number loses its minus. Here it gives 0 * 100 + 50 = 50, then -50.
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
    // Sixteen integer digits, the most ksefDecimal lets through, give a value just under 10^18,
    // which a 64-bit integer holds.
    const std::int64_t v = whole * 100 + cents;
    return negative ? -v : v;
}

// The inverse of grosze. Working on the absolute value keeps the sign right below one zloty: -5
// gives cents "5", padded to "05", and the result "-0.05".
std::string fromGrosze(std::int64_t v) {
    const bool negative = v < 0;
    const std::int64_t a = negative ? -v : v;
    std::string cents = std::to_string(a % 100);
    if (cents.size() < 2) {
        cents = "0" + cents;
    }
    return (negative ? "-" : "") + std::to_string(a / 100) + "." + cents;
}

// Dates written year first order as text the way they do in the calendar, so plain string
// comparison is enough. Both bounds are included, and an empty date fails on its length.
bool dateIn(const std::string& d, const char* from, const char* to) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') {
        return false;
    }
    return d >= from && d <= to;
}

// A small writer of nested elements, indented by two spaces.
class Xml {
public:
    // Calls to open and close must come in pairs with the same name; the writer keeps only a
    // depth, not a stack of names, and cannot notice a mismatch.
    void open(const char* name) {
        indent();
        out_ += "<" + std::string(name) + ">\n";
        ++depth_;
    }
    void close(const char* name) {
        // The depth drops before the indent is written, so that the closing tag lines up with its
        // opening one.
        --depth_;
        indent();
        out_ += "</" + std::string(name) + ">\n";
    }
    // The value is escaped here, so callers pass plain text; text escaped beforehand would come
    // out escaped twice.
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
    // Neither escapes nor indents, so it is for finished markup: the prolog, the root element and
    // the one element with attributes.
    void raw(const std::string& text) { out_ += text; }
    std::string& text() { return out_; }

private:
    void indent() { out_.append(static_cast<std::size_t>(2 * depth_), ' '); }
    std::string out_;
    // Starts at 1 because ksefXml writes the Faktura tags through raw, which does not touch the
    // depth.
    int depth_ = 1; // inside Faktura
};

// Converts to UTC, as the closing Z promises, whatever the local time zone. The text takes 20
// characters, for example 2030-01-02T03:04:05Z, so the buffer has room to spare.
std::string utcStamp(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Free text as xsd:string keeps it, line breaks and all, without the control characters XML
// cannot carry or KSeF refuses; at most `limit` characters.
std::string freeText(const std::string& in, std::size_t limit) {
    // Line feeds and tabs stay while carriage returns are dropped with the other control
    // characters, so a Windows line break becomes a single line feed.
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) {
            continue;
        }
        if (c == 0xc2 && i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) < 0xa0) {
            ++i;
            continue;
        }
        out += static_cast<char>(c);
    }
    return utf8Left(out, limit);
}

} // namespace

// Normalises a number typed with a point or a comma, without ever rounding. With two decimals
// "007,5" gives "7.50" and "1.2300" gives "1.23", but "1.235" gives an empty string because a
// digit that counts would be lost. Empty text, a second separator, a blank inside the number or a
// letter also give an empty string, which callers read as "not a number".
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
    // Leading zeros go before the length is tested, so they do not count towards the sixteen
    // digits; a missing whole part, as in ",5", becomes "0".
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
    // Amounts carry exactly two places, which grosze and the money fields build on. For other
    // precisions the digits stay as typed: a quantity "3" with six places remains "3".
    if (decimals == 2) {
        frac.resize(2, '0');
    }
    std::string out = whole;
    if (!frac.empty()) {
        out += "." + frac;
    }
    // A negative zero loses its sign: "-0,00" comes out as "0.00".
    const bool zero = whole == "0" && frac.find_first_not_of('0') == std::string::npos;
    return negative && !zero ? "-" + out : out;
}

namespace {

// One pair of sum fields in Fa: the kind of rate that feeds it, the field of its net sum and the
// field of its VAT, "" where the structure has no VAT field.
struct Group {
    const char* kind;
    const char* net;
    const char* vat;
};
// A position in this table is the group number used throughout: it indexes the sums in Content and
// sets the order in which faSums writes the fields. The number of rows has to agree with
// kKsefGroups, since missing rows would leave null pointers for groupOf to compare with.
constexpr Group kGroups[kKsefGroups] = {
    {"23/22", "P_13_1", "P_14_1"}, {"8/7", "P_13_2", "P_14_2"}, {"5", "P_13_3", "P_14_3"},
    {"4/3", "P_13_4", "P_14_4"},   {"0 KR", "P_13_6_1", ""},    {"0 WDT", "P_13_6_2", ""},
    {"0 EX", "P_13_6_3", ""},      {"zw", "P_13_7", ""},        {"np I", "P_13_8", ""},
    {"np II", "P_13_9", ""},       {"oo", "P_13_10", ""},
};

// Compares the whole kind, so the text kept with a rate must equal the table's exactly. The -1 for
// an unknown kind is what makes check refuse the line.
int groupOf(const std::string& kind) {
    for (int g = 0; g < kKsefGroups; ++g) {
        if (kind == kGroups[g].kind) {
            return g;
        }
    }
    return -1;
}

// The kind alone picks the group, while the percentage helps decide the code written on the line.
// Rates of one kind such as "23/22" therefore share their sum fields and can still differ in code.
KsefRate rateOfKind(const std::string& kind, const std::string& percentage) {
    // An exempt rate stays exempt whatever its percentage, as it always has been written.
    const std::string code = kind == "zw" ? kind : ksefRateCode(kind, percentage);
    if (code.empty()) {
        return {};
    }
    return {code, groupOf(kind)};
}

} // namespace

// An out-of-range group, including the -1 of an unknown rate, gives "" and not null, so the result
// can be used as text without a test.
const char* ksefNetField(int group) {
    return group >= 0 && group < kKsefGroups ? kGroups[group].net : "";
}

// An empty result has two meanings: the group is out of range, or it is one without a VAT field,
// such as "zw".
const char* ksefVatField(int group) {
    return group >= 0 && group < kKsefGroups ? kGroups[group].vat : "";
}

// For a rate known only by its name and percentage: the kind is inferred first. The overload
// taking a document uses the kind stored with the rate instead.
KsefRate ksefRateOf(const std::string& name, const std::string& percentage) {
    return rateOfKind(inferredRateKind(name, percentage), percentage);
}

// Looks at the code because the group cannot tell: 22 shares its group with 23, 7 with 8 and 3
// with 4.
bool ksefOldRate(const KsefRate& rate) {
    return rate.code == "22" || rate.code == "7" || rate.code == "3";
}

// An id missing from the document's rates gives an empty KsefRate, the same answer as a rate
// without a KSeF code, so callers have one case to handle.
KsefRate ksefRateOf(const invoice::Document& doc, int vatid) {
    const auto rate = doc.rates.find(vatid);
    if (rate == doc.rates.end()) {
        return {};
    }
    return rateOfKind(rate->second.kind, rate->second.stawka);
}

// True when a part payment would be missing from the file because its date is absent or out of
// range, as platnosc writes a payment only with a date. With 100.00 paid of 250.00 and no date it
// is true; with nothing paid, or the full amount, it is false.
bool ksefPartWithoutDate(const invoice::Document& doc) {
    const std::string paid = ksefDecimal(doc.header.zapl_kwota, 2);
    return !paid.empty() && grosze(paid) > 0 &&
           grosze(paid) < grosze(ksefDecimal(doc.amountDue, 2)) &&
           !dateIn(doc.header.zapl_dnia, "2016-07-01", "2050-01-01");
}

namespace {

// A line as the file writes it.
struct Row {
    std::string name, pkwiu, unit, quantity, price, net, vat;
    KsefRate rate;
    bool annex15 = false;
    int number = 0;      // NrWierszaFa
    bool before = false; // a correction's line as it was (StanPrzed)
};

// The text of an element cut to its length: the fields cut are noted, once each.
class Cutter {
public:
    // Keeps a pointer to the caller's list, which must outlive the Cutter; in check that is the
    // list inside the result.
    explicit Cutter(std::vector<std::string>* cut) : cut_(cut) {}
    std::string operator()(const std::string& in, std::size_t limit, const std::string& field) {
        // The length is measured after blanks are collapsed, so text that was too long only
        // through extra spaces is not reported as cut.
        const std::string whole = token(in, std::string::npos);
        if (utf8Length(whole) <= limit) {
            return whole;
        }
        // A correction's line before and line after can be reported under the same position and so
        // produce the same field name twice.
        if (std::find(cut_->begin(), cut_->end(), field) == cut_->end()) {
            cut_->push_back(field);
        }
        return utf8Left(whole, limit);
    }

private:
    std::vector<std::string>* cut_;
};

// The lines with their codes and the sums per field, added from the lines' rounded amounts
// as the VAT summary adds them; the texts as written, the annotations they make.
struct Content {
    std::vector<Row> rows;
    // Net sums in grosze, indexed by group; in a correction they are differences and may be
    // negative.
    std::array<std::int64_t, kKsefGroups> net{};
    std::array<std::int64_t, kKsefGroups> vat{};
    // Tells a group that occurs with a sum of zero from one that does not occur: the first is
    // written as 0.00, the second left out.
    std::array<bool, kKsefGroups> used{};
    bool exempt = false;
    // Set together with the first basis added and not changed by later ones, though `basis` grows.
    std::string basisElement; // P_19A, P_19B or P_19C
    std::string basis;
    bool reverseCharge = false;
    bool splitPayment = false;
    BuyerTaxId buyer;
    // Texts of the parties and the header, cut where needed.
    std::string sellerName, sellerStreet, sellerTown, sellerPhone, buyerName, buyerStreet,
        buyerTown, buyerPhone, number, place, form, bank, notes;
};

// The bases of the exempt rates used, each once, in the order of the lines.
void addBasis(Content* c, const std::string& basis) {
    if (basis.empty()) {
        return;
    }
    // The first basis decides the element that will hold the whole joined text. Lines with bases
    // A, B, A give "A; B" under the element chosen for A.
    if (c->basis.empty()) {
        c->basis = basis;
        c->basisElement = exemptBasisElement(basis);
    } else if (c->basis.find(basis) == std::string::npos) {
        c->basis += "; " + basis;
    }
}

// The checks the structure makes, in the order the user mends them; on the way, the content.
KsefResult check(const invoice::Document& doc, const KsefExtras& extras, Content* content) {
    KsefResult result;
    // The list of cut fields is emptied because it describes a file, and a refusal produces none.
    auto refuse = [&](KsefRefusal why, int line = 0) {
        result.refusal = why;
        result.line = line;
        result.cut.clear();
        return result;
    };
    Cutter cut(&result.cut);
    const invoice::Party& s = doc.seller;
    const invoice::Party& b = doc.buyer;
    const invoice::Header& f = doc.header;
    if (token(f.nazwa, 256).empty()) {
        return refuse(KsefRefusal::Number);
    }
    // A correction of the buyer's data alone changes no line.
    const KsefCorrection* k = extras.correction;
    if (doc.lines.empty() && k == nullptr) {
        return refuse(KsefRefusal::NoLines);
    }
    if (!nipValid(s.nip)) {
        return refuse(KsefRefusal::SellerNip);
    }
    if (token(s.nazwa, 512).empty() || token(s.adres, 512).empty()) {
        return refuse(KsefRefusal::SellerAddress);
    }
    // For a correction the date of the invoice being corrected is held to the same range, as
    // korekta writes it unchecked.
    if (!dateIn(f.data_wystawienia, "2006-01-01", "2050-01-01") ||
        (k != nullptr && !dateIn(k->invoiceIssueDate, "2006-01-01", "2050-01-01"))) {
        return refuse(KsefRefusal::IssueDate);
    }
    // Compared as text, which works because the issue date has just passed dateIn; `today` has to
    // use the same form. An empty `today` switches the test off.
    if (!extras.today.empty() && f.data_wystawienia > extras.today) {
        return refuse(KsefRefusal::FutureIssue);
    }
    content->buyer = buyerTaxId(b.nip, b.kraj, b.prywatna);
    const std::string& id = content->buyer.number;
    // An EU number must be 1 to 12 characters of digits, capital letters, "+" or "*". It is
    // refused instead of cut, since a shortened tax number would be a different number.
    if (content->buyer.kind == BuyerIdKind::EuVat) {
        bool fits = !id.empty() && id.size() <= 12;
        for (const char c : id) {
            fits =
                fits && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '+' || c == '*');
        }
        if (!fits) {
            return refuse(KsefRefusal::BuyerVatId);
        }
    } else if (content->buyer.kind == BuyerIdKind::Other && utf8Length(id) > 50) {
        return refuse(KsefRefusal::BuyerOtherId);
    }
    // From here texts that are too long are shortened and noted under the label the user knows,
    // not refused. Doing it here, before writing, lets the caller learn of the cuts along with the
    // result.
    content->number = cut(f.nazwa, 256, "„Nr faktury”");
    content->place = cut(f.miejsce_wystawienia, 256, "„Miejsce wyst.”");
    content->sellerName = cut(s.nazwa, 512, "„Nazwa” firmy");
    content->sellerStreet = cut(s.adres, 512, "„Adres” firmy");
    // With no postal code the joined text starts with a space, which the Cutter's call to token
    // removes; with neither part the result is empty and AdresL2 is left out.
    content->sellerTown = cut(token(s.kod, 512) + " " + token(s.miejscowosc, 512), 512,
                              "„Kod” i „Miejscowość” firmy");
    content->sellerPhone = cut(s.telefon, 16, "„Telefon” firmy");
    content->buyerName = cut(b.nazwa, 512, "„Nazwa” odbiorcy");
    content->buyerStreet = cut(b.adres, 512, "„Adres” odbiorcy");
    content->buyerTown = cut(token(b.kod, 512) + " " + token(b.miejscowosc, 512), 512,
                             "„Kod” i „Miejscowość” odbiorcy");
    content->buyerPhone = cut(b.telefon, 16, "„Tel.” odbiorcy");
    content->form = cut(f.sposob_zaplaty, 256, "„Forma”");
    content->bank = cut(s.bank, 256, "„Bank” firmy");
    // An invoice writes its lines; a correction the pairs that change, the line before first,
    // and sums them with the sign of their state.
    struct Written {
        // Points into the document's lines or the correction's earlier ones; both are only read
        // here and outlive the list.
        const pozfakdata* line;
        int number;
        bool before;
        int reported; // the line a refusal names: its position among the document's lines
    };
    std::vector<Written> written;
    if (k == nullptr) {
        int number = 0;
        for (const pozfakdata& d : doc.lines) {
            ++number;
            written.push_back({&d, number, false, number});
        }
    } else {
        int number = 0;
        for (const auto& [before, after] : k->pairs) {
            ++number;
            // A line before is named by the line after that corrects it.
            if (before >= 1 && static_cast<std::size_t>(before) <= k->before.size()) {
                written.push_back({&k->before[static_cast<std::size_t>(before - 1)], number, true,
                                   after >= 1 ? after : before});
            }
            if (after >= 1 && static_cast<std::size_t>(after) <= doc.lines.size()) {
                written.push_back(
                    {&doc.lines[static_cast<std::size_t>(after - 1)], number, false, after});
            }
        }
    }
    bool annex15 = false;
    for (const Written& w : written) {
        const pozfakdata& d = *w.line;
        const int n = w.reported;
        Row l;
        l.number = w.number;
        l.before = w.before;
        l.rate = ksefRateOf(doc, d.vatid);
        // Must come before the sums: the group becomes an unsigned index below, where -1 would
        // point far outside the arrays.
        if (l.rate.group < 0) {
            return refuse(KsefRefusal::Rate, n);
        }
        l.unit = cut(d.jm, 256, "„jm” w pozycji " + std::to_string(n));
        if (l.unit.empty()) {
            return refuse(KsefRefusal::Unit, n);
        }
        l.name = cut(d.nazwa, 512, "„Nazwa” towaru w pozycji " + std::to_string(n));
        l.pkwiu = cut(d.pkwiu, 50, "„PKWiU” w pozycji " + std::to_string(n));
        // The last argument is the number of decimal places allowed: six for a quantity, eight for
        // a unit price, two for amounts. A longer fraction makes the text empty and the line
        // refused, so no value is rounded silently.
        l.quantity = ksefDecimal(d.ilosc, 6);
        l.price = ksefDecimal(d.cnetto, 8);
        l.net = ksefDecimal(d.wnetto, 2);
        l.vat = ksefDecimal(d.wvat, 2);
        if (l.quantity.empty() || l.price.empty() || l.net.empty() || l.vat.empty()) {
            return refuse(KsefRefusal::Amount, n);
        }
        l.annex15 = d.zal15;
        annex15 = annex15 || d.zal15;
        const auto g = static_cast<std::size_t>(l.rate.group);
        // The state before is subtracted and the state after added, leaving the change. A line
        // corrected from 100.00 to 80.00 net gives -10000 + 8000 = -2000, written as -20.00. The
        // rows themselves keep their own amounts and are told apart by StanPrzed.
        const std::int64_t sign = l.before ? -1 : 1;
        content->net[g] += sign * grosze(d.wnetto);
        content->vat[g] += sign * grosze(d.wvat);
        content->used[g] = true;
        if (l.rate.code == "zw") {
            content->exempt = true;
            const auto rate = doc.rates.find(d.vatid);
            // The basis kept with the rate wins; the one passed in extras fills in when the rate
            // has none. An exempt line with neither is refused, so an exempt Content has a basis.
            std::string basis = rate != doc.rates.end() ? token(rate->second.basis, 256) : "";
            if (basis.empty()) {
                basis = token(extras.exemptBasis, 256);
            }
            if (basis.empty()) {
                return refuse(KsefRefusal::ExemptBasis, n);
            }
            addBasis(content, basis);
        }
        content->reverseCharge = content->reverseCharge || l.rate.code == "oo";
        content->rows.push_back(l);
    }
    // Each basis was limited to 256 characters on its own, but several joined may exceed that, so
    // the limit is applied again once the last line is in.
    if (content->exempt) {
        content->basis = cut(content->basis, 256, "podstawa zwolnienia z VAT");
    }
    // Waits for the end of the loop, because a single annex 15 line anywhere among those written
    // changes the answer.
    content->splitPayment = splitPaymentApplies(doc.amountDue, content->buyer, annex15);
    // Does not use the Cutter, which would fold line breaks into spaces. The text is cleaned
    // without a limit first, so that its true length shows whether a cut has to be noted.
    content->notes = freeText(f.uwagi, std::string::npos);
    if (utf8Length(content->notes) > 3500) {
        content->notes = utf8Left(content->notes, 3500);
        result.cut.push_back("„Uwagi”");
    }
    return result;
}

void naglowek(Xml& x, const KsefExtras& extras) {
    x.open("Naglowek");
    // Written raw because leaf cannot write attributes; the four spaces match the depth inside
    // Naglowek.
    x.raw("    <KodFormularza kodSystemowy=\"FA (3)\" wersjaSchemy=\"1-0E\">FA</KodFormularza>\n");
    x.leaf("WariantFormularza", "3");
    x.leaf("DataWytworzeniaFa", utcStamp(extras.generatedAt));
    x.optional("SystemInfo", token(extras.systemInfo, 256));
    x.close("Naglowek");
}

// E-mail and phone, when there are any the structure takes.
void contact(Xml& x, const std::string& email, const std::string& phone) {
    // An address that does not fit is left out whole, not cut, since a shortened one would lead
    // elsewhere. It needs something on both sides of the first "@", no space and at most 255
    // characters: "a@b" passes, "@b" and "a@" do not.
    const std::string mail = token(email, std::string::npos);
    const std::size_t at = mail.find('@');
    const bool mailFits = at != std::string::npos && at > 0 && at + 1 < mail.size() &&
                          utf8Length(mail) <= 255 && mail.find(' ') == std::string::npos;
    // Returns before opening the element, so an empty DaneKontaktowe is not written.
    if (!mailFits && phone.empty()) {
        return;
    }
    x.open("DaneKontaktowe");
    if (mailFits) {
        x.leaf("Email", mail);
    }
    x.optional("Telefon", phone);
    x.close("DaneKontaktowe");
}

// The seller.
void podmiot1(Xml& x, const invoice::Party& s, const Content& c) {
    x.open("Podmiot1");
    x.open("DaneIdentyfikacyjne");
    // The number, name and street are plain leaves without a test because check refused the
    // document if one of them was missing.
    x.leaf("NIP", nipDigits(s.nip));
    x.leaf("Nazwa", c.sellerName);
    x.close("DaneIdentyfikacyjne");
    x.open("Adres");
    x.leaf("KodKraju", "PL");
    x.leaf("AdresL1", c.sellerStreet);
    x.optional("AdresL2", c.sellerTown);
    x.close("Adres");
    contact(x, s.email, c.sellerPhone);
    x.close("Podmiot1");
}

// The buyer's identification and address, in Podmiot2 and in a correction's Podmiot2K: its
// tax id as its kind says, the address in its country.
void buyerData(Xml& x, const invoice::Party& b, const BuyerTaxId& id, const std::string& name,
               const std::string& street, const std::string& town) {
    x.open("DaneIdentyfikacyjne");
    switch (id.kind) {
    case BuyerIdKind::Nip:
        // A NIP the user kept after the checksum question is written as typed; KSeF judges
        // it. One the schema cannot hold is never written empty or made up.
        if (id.number.size() == 10 && id.number[0] != '0' &&
            (id.number[1] != '0' || id.number[2] != '0')) {
            // The first digit must not be 0, nor the second and third both 0: 1012345678 is
            // written, 1002345678 and 0123456789 become BrakID.
            x.leaf("NIP", id.number);
        } else {
            x.leaf("BrakID", "1");
        }
        break;
    case BuyerIdKind::EuVat:
        x.leaf("KodUE", id.code);
        x.leaf("NrVatUE", id.number);
        break;
    case BuyerIdKind::Other:
        x.leaf("KodKraju", id.code);
        x.leaf("NrID", id.number);
        break;
    case BuyerIdKind::None:
        x.leaf("BrakID", "1");
        break;
    }
    x.optional("Nazwa", name);
    x.close("DaneIdentyfikacyjne");
    // The address is left out altogether when there is neither street nor town, so a country alone
    // is not written.
    if (!street.empty() || !town.empty()) {
        x.open("Adres");
        x.leaf("KodKraju", countryCode(b.kraj).empty() ? "PL" : countryCode(b.kraj));
        // AdresL1 has to hold something, so without a street the town moves up into it; AdresL2 is
        // then skipped, or the town would appear twice.
        x.leaf("AdresL1", street.empty() ? town : street);
        if (!street.empty()) {
            x.optional("AdresL2", town);
        }
        x.close("Adres");
    }
}

// The buyer.
void podmiot2(Xml& x, const invoice::Party& b, const Content& c) {
    x.open("Podmiot2");
    buyerData(x, b, c.buyer, c.buyerName, c.buyerStreet, c.buyerTown);
    contact(x, b.email, c.buyerPhone);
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
    // The structure wants one of two marks: NrKSeF followed by the number KSeF gave the corrected
    // invoice, or NrKSeFN when there is none.
    if (!ksefNumber.empty()) {
        x.leaf("NrKSeF", "1");
        x.leaf("NrKSeFFaKorygowanej", ksefNumber);
    } else {
        x.leaf("NrKSeFN", "1");
    }
    x.close("DaneFaKorygowanej");
    // Podmiot2 already carries the buyer as corrected; this element carries the earlier data. The
    // tax id is worked out afresh because Content holds only that of the current buyer.
    if (k.buyerCorrected) {
        const invoice::Party& b = k.buyerBefore;
        x.open("Podmiot2K");
        buyerData(x, b, buyerTaxId(b.nip, b.kraj, b.prywatna), token(b.nazwa, 512),
                  token(b.adres, 512),
                  token(token(b.kod, 512) + " " + token(b.miejscowosc, 512), 512));
        x.close("Podmiot2K");
    }
}

// Fa: the dates, the number and the sums per rate field with the amount due.
void faSums(Xml& x, const invoice::Document& doc, const Content& c) {
    const invoice::Header& f = doc.header;
    x.leaf("KodWaluty", "PLN");
    x.leaf("P_1", f.data_wystawienia);
    x.optional("P_1M", c.place);
    x.leaf("P_2", c.number);
    // A sale date that is empty or out of range leaves P_6 out and does not stop the file, unlike
    // the issue date.
    if (dateIn(f.data_sprzedazy, "2006-01-01", "2050-01-01")) {
        x.leaf("P_6", f.data_sprzedazy);
    }
    // Walks the groups in table order, whatever order the lines had, so the fields come out in the
    // sequence of the structure.
    for (int g = 0; g < kKsefGroups; ++g) {
        const auto i = static_cast<std::size_t>(g);
        if (!c.used[i]) {
            continue;
        }
        x.leaf(kGroups[g].net, fromGrosze(c.net[i]));
        if (*kGroups[g].vat != '\0') {
            x.leaf(kGroups[g].vat, fromGrosze(c.vat[i]));
        }
    }
    // Taken from the document's own total, not added up from the group sums above.
    x.leaf("P_15", ksefDecimal(doc.amountDue, 2));
}

// Fa/Adnotacje: the cash method, reverse charge, split payment and the exemption with its
// basis; "no" for the procedures the program does not use.
void adnotacje(Xml& x, const invoice::Document& doc, const Content& c) {
    // Here "1" means yes and "2" no, while the elements ending in N state with "1" that the thing
    // does not occur.
    x.open("Adnotacje");
    x.leaf("P_16", doc.settings.cashMethod ? "1" : "2");
    x.leaf("P_17", "2");
    x.leaf("P_18", c.reverseCharge ? "1" : "2");
    x.leaf("P_18A", c.splitPayment ? "1" : "2");
    x.open("Zwolnienie");
    if (c.exempt) {
        x.leaf("P_19", "1");
        // The element's name is data from addBasis. It is set whenever `exempt` is, because check
        // refuses an exempt line that has no basis.
        x.leaf(c.basisElement.c_str(), c.basis);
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

// Fa/FaWiersz, one per line; goods of annex 15 are marked whatever the invoice's total.
void faWiersze(Xml& x, const Content& c) {
    for (const Row& l : c.rows) {
        x.open("FaWiersz");
        x.leaf("NrWierszaFa", std::to_string(l.number));
        x.optional("P_7", l.name);
        x.optional("PKWiU", l.pkwiu);
        x.leaf("P_8A", l.unit);
        // Quantity, price, net and VAT are present in practice, as check refuses a line where one
        // is empty; of the optional fields here, the name and PKWiU are those that can be missing.
        x.optional("P_8B", l.quantity);
        x.optional("P_9A", l.price);
        x.optional("P_11", l.net);
        x.optional("P_11Vat", l.vat);
        x.leaf("P_12", l.rate.code);
        if (l.annex15) {
            x.leaf("P_12_Zal_15", "1");
        }
        if (l.before) {
            x.leaf("StanPrzed", "1");
        }
        x.close("FaWiersz");
    }
}

// Fa/Platnosc: what was paid, the due date, the form, the account.
void platnosc(Xml& x, const invoice::Document& doc, const Content& c) {
    const invoice::Header& f = doc.header;
    x.open("Platnosc");
    const std::string due = ksefDecimal(doc.amountDue, 2);
    const std::string paid = ksefDecimal(f.zapl_kwota, 2);
    const bool paidDate = dateIn(f.zapl_dnia, "2016-07-01", "2050-01-01");
    bool paidInFull = false;
    // A payment counts only with an amount above zero and a usable date. With 123.00 due, 123.00
    // or more is written as paid in full and 50.00 as a part payment with its amount and date.
    if (!paid.empty() && grosze(paid) > 0 && paidDate) {
        if (grosze(paid) >= grosze(due)) {
            paidInFull = true;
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
    // The form must equal one of these texts exactly, after the Cutter has collapsed its blanks.
    // Another wording is not lost: it goes out as PlatnoscInna with the text as its description.
    static const std::pair<const char*, const char*> forms[] = {{"gotówką", "1"},
                                                                {"kartą płatniczą", "2"},
                                                                {"kartą kredytową", "2"},
                                                                {"czekiem", "4"},
                                                                {"przelewem", "6"}};
    std::string code;
    for (const auto& [text, fc] : forms) {
        if (c.form == text) {
            code = fc;
        }
    }
    if (!code.empty()) {
        x.leaf("FormaPlatnosci", code);
    } else if (!c.form.empty()) {
        x.leaf("PlatnoscInna", "1");
        x.leaf("OpisPlatnosci", c.form);
    }
    // Paid in cash already: no account to pay into.
    if (code == "1" && paidInFull) {
        x.close("Platnosc");
        return;
    }
    std::string account;
    // Blanks and hyphens used for grouping are removed but letters stay, so an account with a
    // country prefix keeps it. A result outside 10 to 34 characters leaves the whole
    // RachunekBankowy out, bank name included.
    for (const char ch : doc.seller.konto) {
        if (ch != ' ' && ch != '\t' && ch != '-') {
            account += ch;
        }
    }
    if (account.size() >= 10 && account.size() <= 34) {
        x.open("RachunekBankowy");
        x.leaf("NrRB", account);
        x.optional("NazwaBanku", c.bank);
        x.close("RachunekBankowy");
    }
    x.close("Platnosc");
}

// A correction states no payment: what is due or to be returned is its P_15.
void fa(Xml& x, const invoice::Document& doc, const Content& c, const KsefCorrection* k) {
    // The sequence of calls is the sequence of elements in the file: sums, annotations, kind of
    // invoice, lines, payment. Moving one would break the order the schema sets.
    x.open("Fa");
    faSums(x, doc, c);
    adnotacje(x, doc, c);
    if (k != nullptr) {
        korekta(x, *k);
    } else {
        x.leaf("RodzajFaktury", "VAT");
    }
    faWiersze(x, c);
    if (k == nullptr) {
        platnosc(x, doc, c);
    }
    x.close("Fa");
}

// Stopka: the notes of the invoice and the seller's REGON.
void stopka(Xml& x, const invoice::Party& s, const Content& c) {
    // Digits are gathered past blanks and hyphens; another character empties the text, so it fails
    // the length test below. "123-456-789" gives nine digits and is written, "123456789A" is left
    // out.
    std::string regon;
    for (const char ch : s.regon) {
        if (ch >= '0' && ch <= '9') {
            regon += ch;
        } else if (ch != ' ' && ch != '-') {
            regon.clear();
            break;
        }
    }
    const bool regonFits = regon.size() == 9 || regon.size() == 14;
    // Notes made only of blanks and line breaks count as none; freeText keeps such characters, so
    // an emptiness test alone would not do.
    const bool notes = c.notes.find_first_not_of(" \t\r\n") != std::string::npos;
    if (!notes && !regonFits) {
        return;
    }
    x.open("Stopka");
    if (notes) {
        x.open("Informacje");
        x.leaf("StopkaFaktury", c.notes);
        x.close("Informacje");
    }
    if (regonFits) {
        x.open("Rejestry");
        x.leaf("REGON", regon);
        x.close("Rejestry");
    }
    x.close("Stopka");
}

} // namespace

KsefResult ksefXml(const invoice::Document& doc, const KsefExtras& extras) {
    Content content;
    // The result starts with the fields that were cut and keeps them on success, so the caller can
    // report them beside the XML. On a refusal `xml` stays empty.
    KsefResult result = check(doc, extras, &content);
    if (result.refusal != KsefRefusal::None) {
        return result;
    }
    Xml x;
    x.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    x.raw("<Faktura xmlns=\"" + std::string(kNamespace) + "\">\n");
    naglowek(x, extras);
    podmiot1(x, doc.seller, content);
    podmiot2(x, doc.buyer, content);
    fa(x, doc, content, extras.correction);
    stopka(x, doc.seller, content);
    x.raw("</Faktura>\n");
    // Moves the text out of the writer, which is not used again after this.
    result.xml = std::move(x.text());
    return result;
}

// Builds the message for the user from the refusal and its line number. For None it returns an
// empty string from inside the switch, so the closing sentence about the file not being saved is
// added to real refusals only.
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
        // The number counts from 1; one that falls outside the document's lines leaves the rate's
        // name empty in the message.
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
    case KsefRefusal::Number:
        text = "Numer faktury składa się z samych odstępów.\n"
               "Proszę go wpisać w polu „Nr faktury”.";
        break;
    case KsefRefusal::FutureIssue:
        text = "Data wystawienia " + doc.header.data_wystawienia +
               " jest późniejsza niż dzisiejsza:\n"
               "KSeF nie przyjmuje faktur wystawionych z datą przyszłą.\n"
               "Proszę poprawić pole „Data wyst.”.";
        break;
    case KsefRefusal::BuyerVatId:
        text = "Numer VAT UE odbiorcy „" + doc.buyer.nip +
               "” nie ma postaci, którą przyjmuje KSeF\n"
               "(po dwuliterowym kodzie kraju do 12 cyfr lub wielkich liter).\n"
               "Proszę poprawić pole „NIP” odbiorcy.";
        break;
    case KsefRefusal::BuyerOtherId:
        text = "Numer identyfikacji podatkowej odbiorcy jest dłuższy niż 50 znaków,\n"
               "których KSeF nie przekracza. Proszę poprawić pole „NIP” odbiorcy.";
        break;
    case KsefRefusal::None:
        return {};
    }
    return text + "\nPlik KSeF (XML) nie został zapisany.";
}
