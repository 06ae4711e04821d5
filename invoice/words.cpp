/*
 * Turns the text of an amount into Polish words without passing through floating point, so no
 * digit is lost to rounding. slownie checks the text, splits it into whole and fractional digits,
 * and cuts the whole part into groups of three from the left. rozbij_tysiac words each group and
 * the grosze as well, and its trailing spaces let the pieces be joined directly.
 */
#include "invoice/words.h"

namespace {

const char* const jednosci[10] = {"",      "jeden ", "dwa ",    "trzy ",  "cztery ",
                                  "pięć ", "sześć ", "siedem ", "osiem ", "dziewięć "};
const char* const nascie[10] = {"dziesięć ",    "jedenaście ",    "dwanaście ",  "trzynaście ",
                                "czternaście ", "piętnaście ",    "szesnaście ", "siedemnaście ",
                                "osiemnaście ", "dziewiętnaście "};
const char* const dziesiatki[10] = {"",
                                    "",
                                    "dwadzieścia ",
                                    "trzydzieści ",
                                    "czterdzieści ",
                                    "pięćdziesiąt ",
                                    "sześćdziesiąt ",
                                    "siedemdziesiąt ",
                                    "osiemdziesiąt ",
                                    "dziewięćdziesiąt "};
const char* const setki[10] = {"",         "sto ",      "dwieście ",  "trzysta ",  "czterysta ",
                               "pięćset ", "sześćset ", "siedemset ", "osiemset ", "dziewięćset "};

// Groups of three digits above the thousands, as the program abbreviates them.
const char* const groupNames[] = {"", "tys. ", "mln. ", "mld. ", "bln. "};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string trimBlanks(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) {
        ++b;
    }
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) {
        --e;
    }
    return s.substr(b, e - b);
}

} // namespace

std::string rozbij_tysiac(int n) {
    if (n < 0 || n > 999) {
        return {};
    }
    std::string out = setki[n / 100];
    const int r = n % 100;
    // Ten to nineteen are single words, so they replace both the tens and the units: 112 gives
    // "sto dwanaście ".
    if (r / 10 == 1) {
        out += nascie[r % 10];
    } else {
        out += dziesiatki[r / 10];
        out += jednosci[r % 10];
    }
    return out;
}

std::string slownie(const std::string& amount) {
    std::string text = trimBlanks(amount);
    bool negative = false;
    // Only one sign is taken off; a second sign, or a blank after the first, fails the digit check
    // below and gives "".
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    // Digits, at most one point (a comma counts as one), at least one digit.
    std::string whole;
    std::string fraction;
    bool point = false;
    for (const char c : text) {
        if (isDigit(c)) {
            (point ? fraction : whole) += c;
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
        } else {
            return {};
        }
    }
    if (whole.empty() && fraction.empty()) {
        return {};
    }
    // Only the first two decimals count (cut, not rounded); one decimal means tens of grosze.
    int g = 0;
    if (!fraction.empty()) {
        // "5" means 50 grosze and "05" means 5; "199" is cut to 19.
        g = (fraction[0] - '0') * 10 + (fraction.size() > 1 ? fraction[1] - '0' : 0);
    }
    // Leading zeros would add empty groups and count towards the limit of fifteen digits; an
    // amount of zero leaves whole empty.
    const std::size_t firstNonZero = whole.find_first_not_of('0');
    whole = firstNonZero == std::string::npos ? "" : whole.substr(firstNonZero);

    std::string out;
    // Fifteen digits fill five groups, as many as groupNames has entries, so a longer number would
    // index past its end.
    if (whole.size() > 15) {
        // Beyond the named groups: the figure itself stays readable.
        out = whole + " ";
    } else {
        // Groups of three digits from the highest.
        const std::size_t groups = (whole.size() + 2) / 3;
        std::size_t pos = 0;
        for (std::size_t k = groups; k-- > 0;) {
            // Each group but the highest takes three digits, and the highest takes the rest:
            // "1234567" has three groups, of lengths 7-0-6=1, 7-1-3=3 and 7-4-0=3.
            const std::size_t len = whole.size() - pos - 3 * k;
            const int value = std::stoi(whole.substr(pos, len));
            pos += len;
            // An empty group drops its name too: 1000000 is "jeden mln. " with no "tys. ".
            if (value != 0) {
                out += rozbij_tysiac(value);
                out += groupNames[k];
            }
        }
    }
    // Zero is spoken only when there are no grosze either: "0" gives "zero zł ", while "0.50"
    // gives "pięćdziesiąt gr" with no złoty part.
    if (out.empty() && g == 0) {
        out = "zero ";
    }
    if (!out.empty()) {
        out += "zł ";
    }
    if (g != 0) {
        out += rozbij_tysiac(g);
        out += "gr";
    }
    // An amount of zero gets no minus, so "-0.00" reads as "zero zł ".
    if (negative && (!whole.empty() || g != 0)) {
        out = "minus " + out;
    }
    return out;
}
