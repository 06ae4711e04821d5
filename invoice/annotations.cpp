/*
 * Derives the notes for an invoice and its paid and remaining amounts from a Document that it only
 * reads. annotations gathers facts in one pass over the lines and then adds the kinds of note in a
 * fixed order, whatever the order of the lines. The payment functions count in whole grosze, so
 * that the subtraction is exact, and turn the results back into text.
 */
#include "invoice/annotations.h"

#include <algorithm>
#include <cstdint>

#include "data/invoicefacts.h"
#include "invoice/ksefxml.h"

namespace invoice {

namespace {

// An amount as the file writes it ("12.30") in grosze; nothing for other text.
std::optional<std::int64_t> grosze(const std::string& amount) {
    const std::string d = ksefDecimal(amount, 2);
    if (d.empty()) {
        return std::nullopt;
    }
    // The sign is taken off first because it would be lost on amounts below one złoty: "-0" reads
    // as 0. "-12.30" becomes 12 * 100 + 30 = 1230 and then -1230.
    const bool negative = d[0] == '-';
    const std::string digits = negative ? d.substr(1) : d;
    const std::size_t point = digits.find('.');
    const std::int64_t v =
        std::stoll(digits.substr(0, point)) * 100 + std::stoll(digits.substr(point + 1));
    return negative ? -v : v;
}

// Reverses grosze: 5 gives "0.05" and -1230 gives "-12.30".
std::string amount(std::int64_t g) {
    const bool negative = g < 0;
    const std::int64_t a = negative ? -g : g;
    const std::string cents = std::to_string(a % 100);
    return (negative ? "-" : "") + std::to_string(a / 100) + "." +
           (cents.size() < 2 ? "0" + cents : cents);
}

} // namespace

std::vector<std::string> annotations(const Document& doc) {
    std::vector<std::string> out;
    bool annex15 = false;
    bool reverse = false;
    std::vector<std::string> bases;
    for (const pozfakdata& d : doc.lines) {
        annex15 = annex15 || d.zal15;
        const auto rate = doc.rates.find(d.vatid);
        // A line whose rate is not in the map still counts for annex15, which is read before this.
        if (rate == doc.rates.end()) {
            continue;
        }
        reverse = reverse || rate->second.kind == "oo";
        const std::string& basis = rate->second.basis;
        if (rate->second.kind == "zw" && basis.find_first_not_of(" \t") != std::string::npos &&
            std::find(bases.begin(), bases.end(), basis) == bases.end()) {
            bases.push_back(basis);
        }
    }
    const BuyerTaxId buyer = buyerTaxId(doc.buyer.nip, doc.buyer.kraj, doc.buyer.prywatna);
    if (splitPaymentApplies(doc.amountDue, buyer, annex15)) {
        out.emplace_back("mechanizm podzielonej płatności");
    }
    if (doc.settings.cashMethod) {
        out.emplace_back("metoda kasowa");
    }
    if (reverse) {
        out.emplace_back("odwrotne obciążenie");
    }
    for (const std::string& b : bases) {
        out.push_back("Podstawa zwolnienia z VAT: " + b);
    }
    return out;
}

// 30.00 paid of 100.00 gives 30.00 and 70.00. Nothing paid, payment in full or above it, or an
// unreadable amount gives no result.
std::optional<PartPayment> partPayment(const Document& doc) {
    const std::optional<std::int64_t> paid = grosze(doc.header.zapl_kwota);
    const std::optional<std::int64_t> due = grosze(doc.amountDue);
    if (!paid || !due || *paid <= 0 || *paid >= *due) {
        return std::nullopt;
    }
    return PartPayment{amount(*paid), amount(*due - *paid)};
}

PartPayment paidAndRemaining(const Document& doc) {
    const std::int64_t paid = std::max<std::int64_t>(0, grosze(doc.header.zapl_kwota).value_or(0));
    const std::int64_t due = grosze(doc.amountDue).value_or(0);
    return PartPayment{amount(paid), amount(std::max<std::int64_t>(0, due - paid))};
}

} // namespace invoice
