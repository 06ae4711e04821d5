/*
 * Turns typed text into decimals and dates fit for statements, and runs statements that give a
 * single value. A typed amount has its commas made points and its digit groups joined, must then
 * pass isPlainDecimal, and only after that reaches the engine for rounding. An empty string or an
 * empty optional stands for a refused amount and is passed on, so a calculation with a refused
 * operand gives no result either. checkDecimalInput repeats the same preparation without the
 * database, to tell why an amount is unsuitable.
 */
#include "data/sqlhelpers.h"

#include "data/clock.h"
#include "data/dates.h"

std::string execSQL(Database& db, const std::string& sql, std::string* error) {
    return db.firstCell(sql, {}, error);
}

std::string execSQL(Database& db, const std::string& sql, const SqlParams& params,
                    std::string* error) {
    return db.firstCell(sql, params, error);
}

// Accepts an optional sign, digits with at most one point, then blanks up to the end. "5.", ".5"
// and "12.50 " pass; "", "-", ".", " 5", "1e5" and "1.2.3" do not.
bool isPlainDecimal(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    bool digit = false;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    for (; i < text.size(); ++i) {
        if (text[i] != ' ' && text[i] != '\t') {
            return false;
        }
    }
    return digit;
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of a group separator at i: a blank, U+00A0 or U+202F; 0 for anything else.
std::size_t separatorAt(const std::string& s, std::size_t i) {
    // The separators are compared as UTF-8 bytes, hence the lengths 1, 2 and 3. Near the end of
    // the text compare sees a shorter piece and finds it unequal, but i must not exceed the size.
    if (s.compare(i, 1, " ") == 0) {
        return 1;
    }
    if (s.compare(i, 2, "\xC2\xA0") == 0) {
        return 2;
    }
    if (s.compare(i, 3, "\xE2\x80\xAF") == 0) {
        return 3;
    }
    return 0;
}

} // namespace

std::string withoutLeadingBlanks(const std::string& text) {
    const std::size_t b = text.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : text.substr(b);
}

// Joins groups of three digits: "1 234 567.89" becomes "1234567.89". Text that is not grouped this
// way comes back unchanged, for isPlainDecimal to judge.
std::string withoutDigitGroups(const std::string& text) {
    std::size_t i = 0;
    std::string out;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        out += text[i++];
    }
    std::size_t lead = 0;
    // Reading up to a fourth digit shows when the first group is too long: "1234 567" stops with
    // lead 4 and is returned as it was.
    while (i < text.size() && isDigit(text[i]) && lead < 4) {
        out += text[i++];
        ++lead;
    }
    if (lead < 1 || lead > 3) {
        return text;
    }
    bool grouped = false;
    for (;;) {
        const std::size_t sep = i < text.size() ? separatorAt(text, i) : 0;
        const std::size_t g = i + sep;
        // A group is exactly three digits, so "1 2345" is not joined. The size test comes first
        // and keeps the three digit reads inside the text.
        if (sep == 0 || g + 3 > text.size() || !isDigit(text[g]) || !isDigit(text[g + 1]) ||
            !isDigit(text[g + 2]) || (g + 3 < text.size() && isDigit(text[g + 3]))) {
            break;
        }
        out.append(text, g, 3);
        i = g + 3;
        grouped = true;
    }
    // A group must end the integer part: the point, blanks or the end follow.
    if (!grouped || (i < text.size() && text[i] != '.' && text[i] != ' ' && text[i] != '\t')) {
        return text;
    }
    // The rest is kept as typed. "1 234 56" becomes "1234 56", which isPlainDecimal still refuses
    // because of the digits after the blank.
    return out + text.substr(i);
}

std::string validateDecimal(Database& db, const std::string& input, std::string* error) {
    std::string text = input.empty() ? "0" : input;
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    text = withoutDigitGroups(text);
    // Only text of this shape may reach the statement below.
    if (!isPlainDecimal(text)) {
        return {};
    }
    // The sign is dropped here and the digits reach DECROUND as text: through ABS they would
    // become a double, and 2.674999999999999999 would round as 2.675.
    const std::size_t begin = text[0] == '+' || text[0] == '-' ? 1 : 0;
    const std::size_t end = text.find_first_of(" \t", begin);
    // The leading 0 gives ".5" a digit before its point. Without trailing blanks end is npos, and
    // substr then takes everything to the end.
    return execSQL(db, "SELECT DECROUND(?1)", {"0" + text.substr(begin, end - begin)}, error);
}

DecimalInput checkDecimalInput(const std::string& input) {
    std::string text = input.empty() ? "0" : input;
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    text = withoutDigitGroups(text);
    if (!isPlainDecimal(text)) {
        return DecimalInput::NotNumber;
    }
    const bool minus = text[0] == '-';
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    // Leading zeros do not count towards the length, and any integer digit left after them makes
    // the value non-zero. "-0,00" is therefore Ok, not Negative.
    while (i < text.size() && text[i] == '0') {
        ++i;
    }
    std::size_t digits = 0;
    bool nonZero = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        ++digits;
        nonZero = true;
    }
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            nonZero = nonZero || text[i] != '0';
        }
    }
    // Only digits before the point count, and length is tested before sign: a negative amount with
    // 13 such digits is TooLong.
    if (digits > 12) {
        return DecimalInput::TooLong;
    }
    return minus && nonZero ? DecimalInput::Negative : DecimalInput::Ok;
}

std::optional<Decimal> validDecimal(Database& db, const std::string& text, std::string* error) {
    const std::string valid = validateDecimal(db, text, error);
    if (valid.empty()) {
        return std::nullopt;
    }
    return Decimal::parse(valid);
}

std::string calcSQL(Database& db, const std::string& sql,
                    std::initializer_list<std::optional<Decimal>> operands, std::string* error) {
    SqlParams params;
    // The operands are bound in the order given, the first as ?1. One missing operand ends the
    // call before the statement runs.
    for (const std::optional<Decimal>& d : operands) {
        if (!d) {
            return {};
        }
        params.emplace_back(*d);
    }
    return execSQL(db, sql, params, error);
}

// Text that does not parse as a date gives today's date instead of an error, so the caller cannot
// tell the two apart from the result.
std::string validateDate(Database&, const std::string& text, std::string*) {
    if (const auto d = parsedate(text, kwClock::now())) {
        return formatDate(*d);
    }
    return kwClock::today();
}
