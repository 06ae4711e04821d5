#include "data/sqlhelpers.h"

#include "data/database.h"
#include "data/dates.h"

std::string execSQL(Database& db, const std::string& sql, std::string* error) {
    return db.firstCell(sql, error);
}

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

std::string validateDecimal(Database& db, const std::string& input, std::string* error) {
    std::string text = input.empty() ? "0" : input;
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    // Only text of this shape may reach the statement below.
    if (!isPlainDecimal(text)) {
        return {};
    }
    // The sign is dropped here and the digits reach DECROUND as text: through ABS they would
    // become a double, and 2.674999999999999999 would round as 2.675.
    const std::size_t begin = text[0] == '+' || text[0] == '-' ? 1 : 0;
    const std::size_t end = text.find_first_of(" \t", begin);
    return execSQL(db, sqlFormat("SELECT DECROUND(%Q)", "0" + text.substr(begin, end - begin)),
                   error);
}

std::string validateDate(Database& db, const std::string& text, std::string* error) {
    if (const auto d = parsedate(text)) {
        return formatDate(*d);
    }
    return execSQL(db, std::string("SELECT ") + sqlToday, error);
}
