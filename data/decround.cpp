#include "data/decround.h"

#include <cstdint>
#include <sqlite3.h>

#include "data/decimal.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Adds one to a string of decimal digits.
void increment(std::string& digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::string expandExponent(std::string_view text) {
    std::size_t i = 0;
    std::string sign;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') {
            sign = "-";
        }
        ++i;
    }
    std::string digits; // mantissa digits without the point
    long long pointPos = -1;
    for (; i < text.size() && (isDigit(text[i]) || text[i] == '.'); ++i) {
        if (text[i] == '.') {
            if (pointPos >= 0) {
                return std::string(text);
            }
            pointPos = static_cast<long long>(digits.size());
        } else {
            digits += text[i];
        }
    }
    if (digits.empty() || i >= text.size() || (text[i] != 'e' && text[i] != 'E')) {
        return std::string(text);
    }
    ++i;
    bool negExp = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negExp = text[i] == '-';
        ++i;
    }
    if (i >= text.size()) {
        return std::string(text);
    }
    long long exp = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i])) {
            return std::string(text);
        }
        if (exp < 100000) { // far beyond any double; keeps the result finite
            exp = exp * 10 + (text[i] - '0');
        }
    }
    if (pointPos < 0) {
        pointPos = static_cast<long long>(digits.size());
    }
    // The point moves by the exponent; pad with zeros where it leaves the digits.
    long long point = pointPos + (negExp ? -exp : exp);
    if (point <= 0) {
        digits.insert(0, static_cast<std::size_t>(-point) + 1, '0');
        point = 1;
    } else if (point > static_cast<long long>(digits.size())) {
        digits.append(static_cast<std::size_t>(point) - digits.size(), '0');
    }
    const auto p = static_cast<std::size_t>(point);
    std::string out = sign + digits.substr(0, p);
    if (p < digits.size()) {
        out += '.';
        out += digits.substr(p);
    }
    return out;
}

std::string decround(std::string_view input) {
    const std::string text = expandExponent(input);
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    std::string whole; // the integer part, digit by digit, so no size limits it
    int hundredths = 0;
    int decimals = 0;
    bool afterPoint = false;
    for (; i < text.size() && decimals < 3; ++i) {
        const char c = text[i];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (!isDigit(c)) {
            continue; // not decimal text; callers never pass such
        }
        const int digit = c - '0';
        if (!afterPoint) {
            if (!whole.empty() || digit != 0) {
                whole += c;
            }
            continue;
        }
        ++decimals;
        if (decimals <= 2) {
            hundredths = hundredths * 10 + digit;
        } else if (digit >= 5) {
            if (++hundredths == 100) {
                hundredths = 0;
                increment(whole);
            }
        }
    }
    if (decimals == 1) {
        hundredths *= 10;
    }
    // A value that rounds to zero carries no sign: "-0.00" on an invoice would be nonsense.
    const bool signedResult = negative && (!whole.empty() || hundredths != 0);
    std::string out = signedResult ? "-" : "";
    out += whole.empty() ? "0" : whole;
    out += '.';
    out += static_cast<char>('0' + hundredths / 10);
    out += static_cast<char>('0' + hundredths % 10);
    return out;
}

std::string decroundReal(double value) {
    char buf[64];
    sqlite3_snprintf(sizeof buf, buf, "%.15g", value);
    return decround(buf);
}

namespace {

void decroundFunc(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
    std::string arg;
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_FLOAT: {
        // A computed argument is rounded as the number reads in 15 significant digits.
        const std::string out = decroundReal(sqlite3_value_double(argv[0]));
        sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
        return;
    }
    default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        if (t != nullptr) {
            arg.assign(t, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
        }
        break;
    }
    }
    const std::string out = decround(arg);
    sqlite3_result_text(ctx, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

struct SumState {
    std::int64_t isum;
    double rsum;
    bool any;
    bool real; // a non-integer value (or an overflow) was seen
};

void sumStep(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, sizeof(SumState)));
    if (s == nullptr) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    const int type = sqlite3_value_numeric_type(argv[0]);
    if (type == SQLITE_NULL) {
        return;
    }
    s->any = true;
    if (type == SQLITE_INTEGER && !s->real) {
        const std::int64_t v = sqlite3_value_int64(argv[0]);
        std::int64_t r = 0;
        if (!__builtin_add_overflow(s->isum, v, &r)) {
            s->isum = r;
            return;
        }
    }
    if (!s->real) {
        s->real = true;
        s->rsum = static_cast<double>(s->isum);
    }
    s->rsum += sqlite3_value_double(argv[0]);
}

void sumFinal(sqlite3_context* ctx) {
    // The context is zeroed by the engine on first use; no rows at all leave it unallocated.
    auto* s = static_cast<SumState*>(sqlite3_aggregate_context(ctx, 0));
    if (s == nullptr || !s->any) {
        sqlite3_result_int(ctx, 0);
    } else if (s->real) {
        sqlite3_result_double(ctx, s->rsum);
    } else {
        sqlite3_result_int64(ctx, s->isum);
    }
}

// KWDECIMAL(x): 1 when the text of x (NULL reads as empty) is what Decimal::zeroIfEmpty
// takes, so a statement over stored values refuses the operands a bound Decimal would.
void isDecimalFunc(sqlite3_context* ctx, int /*argc*/, sqlite3_value** argv) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const std::string text =
        t != nullptr ? std::string(t, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])))
                     : std::string();
    sqlite3_result_int(ctx, Decimal::zeroIfEmpty(text) ? 1 : 0);
}

} // namespace

int registerDecround(sqlite3* db) {
    const int rc = sqlite3_create_function_v2(db, "decround", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, decroundFunc, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        return rc;
    }
    return sqlite3_create_function_v2(db, "kwdecimal", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                      nullptr, isDecimalFunc, nullptr, nullptr, nullptr);
}

int registerSum(sqlite3* db) {
    return sqlite3_create_function_v2(db, "sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                      nullptr, sumStep, sumFinal, nullptr);
}
