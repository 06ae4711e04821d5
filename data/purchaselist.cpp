/*
 * Filters and totals purchase invoices in memory, without going back to the database. The
 * constructor prepares search keys once per row, and apply() compares the typed text with them and
 * leaves the matching row indices in `listed_`. totals() sums the rows in `listed_`, so its result
 * follows the latest apply(). `rows_` and `keys_` run in parallel and must keep the same order and
 * length. Sums are kept in whole grosze, which avoids binary rounding.
 */
#include "data/purchaselist.h"

#include <cstdio>
#include <cstring>

namespace {

// The two bytes of each Polish capital in UTF-8 and of its small letter.
constexpr const char* kPolish[][2] = {
    {"\xC4\x84", "\xC4\x85"}, {"\xC4\x86", "\xC4\x87"}, {"\xC4\x98", "\xC4\x99"},
    {"\xC5\x81", "\xC5\x82"}, {"\xC5\x83", "\xC5\x84"}, {"\xC3\x93", "\xC3\xB3"},
    {"\xC5\x9A", "\xC5\x9B"}, {"\xC5\xB9", "\xC5\xBA"}, {"\xC5\xBB", "\xC5\xBC"},
};

std::string digitsOf(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c >= '0' && c <= '9') {
            out += c;
        }
    }
    return out;
}

// What one types as an amount, written as the kept amounts are: no blanks, a point.
std::string amountQuery(const std::string& text) {
    // "2 051,50" becomes "2051.50". A letter, or a minus after the first digit, gives an empty
    // result, meaning "not an amount". Repeated points pass here and are turned down by
    // amountGrosze.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',' || c == '.') {
            out += '.';
        } else if ((c >= '0' && c <= '9') || (c == '-' && out.empty())) {
            out += c;
        } else if (c == ' ') {
            continue;
        } else if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0xA0) {
            ++i; // a no-break space between digit groups
        } else {
            return {};
        }
    }
    return out;
}

} // namespace

// Bytes outside the table are copied unchanged, so other UTF-8 text survives. The table's first
// bytes are UTF-8 lead bytes, so a match cannot start in the middle of a character.
std::string polishLower(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c - 'A' + 'a');
            continue;
        }
        bool done = false;
        if (i + 1 < text.size()) {
            for (const auto& p : kPolish) {
                if (text[i] == p[0][0] && text[i + 1] == p[0][1]) {
                    out += p[1];
                    ++i;
                    done = true;
                    break;
                }
            }
        }
        if (!done) {
            out += c;
        }
    }
    return out;
}

// *out is written only on success. "-3,5" is normalised to "-3.5", giving whole 3 and cents 5,
// padded to 50, so the result is -350.
bool amountGrosze(const std::string& text, long long* out) {
    const std::string a = amountQuery(text);
    std::size_t i = 0;
    const bool negative = !a.empty() && a[0] == '-';
    i += negative ? 1 : 0;
    long long whole = 0;
    int digits = 0;
    for (; i < a.size() && a[i] != '.'; ++i, ++digits) {
        // At most 16 whole digits pass, which keeps whole * 100 + cents below 10^18, within long
        // long.
        if (a[i] < '0' || a[i] > '9' || digits > 15) {
            return false;
        }
        whole = whole * 10 + (a[i] - '0');
    }
    long long cents = 0;
    int decimals = 0;
    if (i < a.size()) {
        for (++i; i < a.size(); ++i, ++decimals) {
            // A third decimal is refused, not rounded.
            if (a[i] < '0' || a[i] > '9' || decimals >= 2) {
                return false;
            }
            cents = cents * 10 + (a[i] - '0');
        }
    }
    // Catches a lone "-" or "." and blank text; ".5" and "5." are accepted as 50 and 500 grosze.
    if (digits == 0 && decimals == 0) {
        return false;
    }
    for (; decimals < 2; ++decimals) {
        cents *= 10;
    }
    *out = (negative ? -1 : 1) * (whole * 100 + cents);
    return true;
}

std::string groszeAmount(long long g) {
    const bool negative = g < 0;
    // Negating in unsigned arithmetic also works for the smallest long long, whose magnitude does
    // not fit the signed type. The sign is printed separately because -5 / 100 is 0, and "-0.05"
    // would lose its minus.
    const unsigned long long a =
        negative ? 0ULL - static_cast<unsigned long long>(g) : static_cast<unsigned long long>(g);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "", a / 100, a % 100);
    return buf;
}

PurchaseList::PurchaseList(std::vector<PurchaseRecord> rows) : rows_(std::move(rows)) {
    keys_.reserve(rows_.size());
    for (const PurchaseRecord& r : rows_) {
        Keys k;
        // The newlines keep a one-line search from matching across the end of one field and the
        // start of the next.
        k.text = polishLower(r.sellerName + "\n" + r.number + "\n" + r.ksefNumber);
        k.digits = digitsOf(r.sellerNip);
        k.amounts[0] = r.net;
        k.amounts[1] = r.vat;
        k.amounts[2] = r.gross;
        keys_.push_back(std::move(k));
    }
    listed_.reserve(rows_.size());
    for (int i = 0; i < size(); ++i) {
        listed_.push_back(i);
    }
}

// `index` is a position in `rows_`, not in `listed_`. The listing is not refiltered, so a row just
// paid stays in an unpaid-only list until the next apply().
void PurchaseList::setPaid(int index, bool paid, const std::string& paidOn) {
    if (index >= 0 && index < size()) {
        rows_[static_cast<std::size_t>(index)].paid = paid;
        rows_[static_cast<std::size_t>(index)].paidOn = paidOn;
    }
}

bool PurchaseList::matches(const Keys& k, const std::string& text, const std::string& digits,
                           const std::string& amount) const {
    if (k.text.find(text) != std::string::npos) {
        return true;
    }
    if (!digits.empty() && k.digits.find(digits) != std::string::npos) {
        return true;
    }
    if (!amount.empty()) {
        // "2051" does not find 20510.00, because without a typed point the next character must be
        // the point. An equal prefix means the amount is at least as long as the query, so
        // a[amount.size()] is in range.
        for (const std::string& a : k.amounts) {
            // "2051" finds 2051.00, "2051,5" finds 2051.50: the typed digits begin the amount.
            if (a.compare(0, amount.size(), amount) == 0 &&
                (a.size() == amount.size() || amount.find('.') != std::string::npos ||
                 a[amount.size()] == '.')) {
                return true;
            }
        }
    }
    return false;
}

// The returned reference is to `listed_` itself, so the next apply() changes what the caller
// holds.
const std::vector<int>& PurchaseList::apply(const PurchaseFilter& filter) {
    listed_.clear();
    std::string text = polishLower(filter.text);
    while (!text.empty() && text.front() == ' ') {
        text.erase(0, 1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    // Digits only for a NIP typed with its hyphens or blanks, not for a name with digits.
    const std::string digits =
        text.find_first_not_of("0123456789- ") == std::string::npos ? digitsOf(text) : "";
    // "2051" is tried both as NIP digits and as an amount, but "525-10" only as digits, since a
    // minus after a digit is no amount.
    const std::string amount = amountQuery(text);
    for (int i = 0; i < size(); ++i) {
        const PurchaseRecord& r = rows_[static_cast<std::size_t>(i)];
        // dueBy has no effect without unpaidOnly. With it, rows lacking a due date drop out, and a
        // row due on that very day stays. YYYY-MM-DD dates sort correctly as text.
        if (filter.unpaidOnly && (r.paid || (!filter.dueBy.empty() &&
                                             (r.dueDate.empty() || r.dueDate > filter.dueBy)))) {
            continue;
        }
        if (!text.empty() && !matches(keys_[static_cast<std::size_t>(i)], text, digits, amount)) {
            continue;
        }
        listed_.push_back(i);
    }
    return listed_;
}

std::map<std::string, PurchaseSums> PurchaseList::totals() const {
    std::map<std::string, PurchaseSums> out;
    for (const int i : listed_) {
        const PurchaseRecord& r = rows_[static_cast<std::size_t>(i)];
        PurchaseSums& s = out[r.currency];
        long long g = 0;
        // An amount that does not parse adds 0, while the row is still counted.
        s.net += amountGrosze(r.net, &g) ? g : 0;
        g = 0;
        s.vat += amountGrosze(r.vat, &g) ? g : 0;
        g = 0;
        s.gross += amountGrosze(r.gross, &g) ? g : 0;
        ++s.count;
    }
    return out;
}
