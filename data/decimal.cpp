/*
 * Checks text against the number syntax of the header and wraps it unchanged in a Decimal. The
 * constructor is private, so outside code gets a first Decimal only through parse or zeroIfEmpty.
 */
#include "data/decimal.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::optional<Decimal> Decimal::zeroIfEmpty(const std::string& text) {
    // Only text of length zero becomes "0"; a lone blank goes to parse and is refused there.
    return text.empty() ? Decimal("0") : parse(text);
}

std::optional<Decimal> Decimal::parse(const std::string& text) {
    std::size_t i = 0;
    // On empty text, index 0 reads the string's terminating null character, so this is no sign and
    // the missing digit refuses the text below.
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i])) {
            digit = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!digit) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        const std::size_t digits = j;
        while (j < text.size() && isDigit(text[j])) {
            ++j;
        }
        // An exponent mark needs a digit after it: "5e" and "5e+" are refused, "5e+2" passes.
        if (j == digits) {
            return std::nullopt;
        }
        i = j;
    }
    for (; i < text.size(); ++i) {
        if (text[i] != ' ' && text[i] != '\t') {
            return std::nullopt;
        }
    }
    return Decimal(text);
}
