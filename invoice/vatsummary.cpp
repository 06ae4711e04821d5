#include "invoice/vatsummary.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/decround.h"

namespace invoice {

namespace {

// A value as a DECIMAL column keeps it: decimal text becomes a number (an integer when it has
// no fraction and fits 64 bits, otherwise a double); other text stays text and is added as
// the number its beginning reads as (nothing: 0).
struct Value {
    bool integer = false;
    std::int64_t i = 0;
    double r = 0;
};

bool isNumberText(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        ++i;
    }
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        ++i;
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            digits = true;
        }
    }
    if (!digits) {
        return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            ++i;
        }
        bool exp = false;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
            exp = true;
        }
        if (!exp) {
            return false;
        }
    }
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    return i == s.size();
}

Value valueOf(const std::string& text) {
    Value v;
    v.r = std::strtod(text.c_str(), nullptr);
    if (!isNumberText(text)) {
        return v;
    }
    // 2^63: the doubles strictly inside ±2^63 convert to 64-bit integers.
    constexpr double limit = 9223372036854775808.0;
    if (v.r > -limit && v.r < limit) {
        const auto ix = static_cast<std::int64_t>(v.r);
        if (static_cast<double>(ix) == v.r && ix > INT64_MIN && ix < INT64_MAX) {
            v.integer = true;
            v.i = ix;
        }
    }
    return v;
}

// The program's SUM: integers while they are integers and do not overflow, a double after.
struct Sum {
    std::int64_t isum = 0;
    double rsum = 0;
    bool real = false;

    void add(const Value& v) {
        if (v.integer && !real) {
            std::int64_t r = 0;
            if (!__builtin_add_overflow(isum, v.i, &r)) {
                isum = r;
                return;
            }
        }
        if (!real) {
            real = true;
            rsum = static_cast<double>(isum);
        }
        rsum += v.integer ? static_cast<double>(v.i) : v.r;
    }
    std::string rounded() const {
        return real ? decroundReal(rsum) : decround(std::to_string(isum));
    }
};

struct Sums {
    Sum net, vat, gross;
    void add(const pozfakdata& d) {
        net.add(valueOf(d.wnetto));
        vat.add(valueOf(d.wvat));
        gross.add(valueOf(d.wbrutto));
    }
};

} // namespace

VatSummary vatSummary(const std::vector<pozfakdata>& lines, const std::map<int, Rate>& rates) {
    std::map<int, Sums> byRate;
    Sums all;
    for (const pozfakdata& d : lines) {
        if (rates.find(d.vatid) == rates.end()) {
            continue;
        }
        byRate[d.vatid].add(d);
        all.add(d);
    }
    // The map is in id order; a stable sort keeps it among equal percentages.
    std::vector<int> ids;
    for (const auto& [id, sums] : byRate) {
        ids.push_back(id);
    }
    std::stable_sort(ids.begin(), ids.end(), [&](int a, int b) {
        const Rate& x = rates.at(a);
        const Rate& y = rates.at(b);
        if (x.noPercentage || y.noPercentage) {
            return x.noPercentage && !y.noPercentage;
        }
        return x.order < y.order;
    });
    VatSummary s;
    for (const int id : ids) {
        const Sums& sums = byRate.at(id);
        s.rows.push_back(
            {sums.net.rounded(), rates.at(id).nazwa, sums.vat.rounded(), sums.gross.rounded()});
    }
    s.totals = {all.net.rounded(), "", all.vat.rounded(), all.gross.rounded()};
    return s;
}

} // namespace invoice
