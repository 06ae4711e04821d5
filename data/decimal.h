#pragma once

// A number as text that the engine reads as a number, and only such text. Amounts reach the
// arithmetic of statements as bound values of this type, never spliced into the text.

#include <optional>
#include <string>

class Decimal {
public:
    // A number: an optional sign, digits with at most one point and at least one digit, an
    // optional exponent, then only blanks. Nothing for anything else, empty text included.
    static std::optional<Decimal> parse(const std::string& text);
    // The same, but empty text reads as zero, as it does with a "0" written before it.
    static std::optional<Decimal> zeroIfEmpty(const std::string& text);

    // The text to bind: the number as given.
    const std::string& text() const { return text_; }

private:
    explicit Decimal(std::string text) : text_(std::move(text)) {}
    std::string text_;
};
