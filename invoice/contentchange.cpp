/*
 * Compares two states of an invoice: header and buyer first, as exact text, then the lines
 * pairwise in their order, so two swapped lines count as a change. Quantity, price and discount
 * are brought to one spelling before they are compared.
 */
#include "invoice/contentchange.h"

#include <algorithm>
#include <string>

namespace invoice {

namespace {

// Numbers compare by value: "2" and "2.00" are the same quantity.
std::string number(const std::string& text) {
    std::string t = text;
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    std::replace(t.begin(), t.end(), ',', '.');
    // Trailing zeros go only behind a decimal point: "2,50" becomes "2.5" and "2.00" becomes "2",
    // but "100" must stay "100".
    if (t.find('.') != std::string::npos) {
        while (!t.empty() && t.back() == '0') {
            t.pop_back();
        }
        if (!t.empty() && t.back() == '.') {
            t.pop_back();
        }
    }
    // Leading zeros go as well, so "0.50" and ".5" both end as ".5"; empty text and "0.00" both
    // end as "0".
    const std::size_t nz = t.find_first_not_of('0');
    return nz == std::string::npos ? "0" : t.substr(nz);
}

bool sameLine(const pozfakdata& x, const pozfakdata& y) {
    return x.nazwa == y.nazwa && x.pkwiu == y.pkwiu && x.jm == y.jm && x.vatid == y.vatid &&
           number(x.ilosc) == number(y.ilosc) && number(x.netto) == number(y.netto) &&
           number(x.rabat) == number(y.rabat);
}

} // namespace

bool contentChanged(const Document& kept, const Document& now) {
    const Header& a = kept.header;
    const Header& b = now.header;
    const Party& p = kept.buyer;
    const Party& q = now.buyer;
    if (a.nazwa != b.nazwa || a.miejsce_wystawienia != b.miejsce_wystawienia ||
        a.data_wystawienia != b.data_wystawienia || a.data_sprzedazy != b.data_sprzedazy ||
        a.termin_zaplaty != b.termin_zaplaty || a.sposob_zaplaty != b.sposob_zaplaty ||
        p.nazwa != q.nazwa || p.adres != q.adres || p.kod != q.kod ||
        p.miejscowosc != q.miejscowosc || p.nip != q.nip) {
        return true;
    }
    // With both ends given, std::equal is false for lists of different length, so an added or
    // dropped line needs no check of its own.
    return !std::equal(kept.lines.begin(), kept.lines.end(), now.lines.begin(), now.lines.end(),
                       sameLine);
}

} // namespace invoice
