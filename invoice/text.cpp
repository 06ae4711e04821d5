/*
 * Measures, cuts and escapes UTF-8 text in single passes over its bytes, with no check that the
 * encoding is valid.
 */
#include "invoice/text.h"

std::size_t utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (const char c : s) {
        // Bytes of the form 10xxxxxx continue a character; counting the others counts characters.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

std::string utf8Left(const std::string& s, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // The cut falls before the first byte of the next character: "żółw" cut to 2 keeps the
            // four bytes of "żó".
            if (seen == chars) {
                return s.substr(0, i);
            }
            ++seen;
        }
    }
    return s;
}

std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}
