/*
 * Works out the next invoice number by arithmetic on digit strings. leadingNumber reads the count
 * from each stored number, nextCount takes the largest and adds one, and nextNumberAfter joins the
 * month and year of the date to it. nextNumber feeds this chain from the database and uses one
 * reading of the numbering setting both to select the invoices and to format the result, so the
 * two agree on the period. The number is only computed here, not stored.
 */
#include "invoice/numbering.h"

#include <algorithm>

#include "data/convert.h"
#include "data/database.h"

namespace invoice {

namespace {

// Whether the digits a stand for a larger number than the digits b (neither has leading zeros).
bool greater(const std::string& a, const std::string& b) {
    // With no leading zeros a longer text is the larger number, so "10" beats "9"; texts of equal
    // length compare digit by digit.
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

// The digits plus one.
std::string increment(std::string digits) {
    // Carries from the last digit: "199" becomes "190", "100" and then "200".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return digits;
        }
        *it = '0';
    }
    // Reached only when each digit was a 9 and is now 0: "99" gives "100".
    return "1" + digits;
}

} // namespace

std::string leadingNumber(const std::string& stored) {
    std::size_t p = 0;
    // What toint skipped before its digits; a '-' is a separator here, never a sign.
    while (p < stored.size() && (stored[p] == ' ' || (stored[p] >= '\t' && stored[p] <= '\r'))) {
        ++p;
    }
    if (p < stored.size() && stored[p] == '+') {
        ++p;
    }
    std::size_t end = p;
    while (end < stored.size() && stored[end] >= '0' && stored[end] <= '9') {
        ++end;
    }
    // greater relies on this stripping; a count of zeros only comes out as "".
    while (p < end && stored[p] == '0') {
        ++p;
    }
    return stored.substr(p, end - p);
}

std::string nextCount(const std::vector<std::string>& stored) {
    std::string max;
    for (const std::string& number : stored) {
        const std::string n = leadingNumber(number);
        if (greater(n, max)) {
            max = n;
        }
    }
    return increment(max.empty() ? "0" : max);
}

std::string nextNumberAfter(const std::vector<std::string>& stored, const std::string& date,
                            bool simplified) {
    const std::string year = date.substr(0, 4);
    const std::string month = date.size() >= 7 ? date.substr(5, 2) : "01";
    // Stored "7/03/2027" and "12/03/2027" with the date 2027-03-15 give "13/03/2027", or "13/2027"
    // when simplified.
    return nextCount(stored) + "/" + (simplified ? "" : month + "/") + year;
}

std::string nextNumberAfter(const std::vector<std::string>& stored, const std::string& date,
                            bool simplified, const std::string& prefix) {
    // A stored number without the prefix is kept whole, so it still counts if it begins with
    // digits.
    std::vector<std::string> counted;
    for (const std::string& number : stored) {
        counted.push_back(
            number.compare(0, prefix.size(), prefix) == 0 ? number.substr(prefix.size()) : number);
    }
    return prefix + nextNumberAfter(counted, date, simplified);
}

std::string numberingPeriodStart(const std::string& date, bool simplified) {
    const std::string year = date.substr(0, 4);
    const std::string month = simplified || date.size() < 7 ? "01" : date.substr(5, 2);
    return year + "-" + month + "-01";
}

bool simplifiedNumbering(Database& db) {
    return toint(db.firstCell("SELECT f_numprosta FROM konfiguracja WHERE zrobiona = 1")) != 0;
}

std::string nextNumber(Database& db, const std::string& date, std::string* error) {
    const bool simplified = simplifiedNumbering(db);
    const Table numbers = db.query("SELECT nazwa FROM faktura WHERE data_wystawienia >= ?1",
                                   {numberingPeriodStart(date, simplified)});
    if (!numbers.ok() && error != nullptr) {
        *error = numbers.error;
    }
    std::vector<std::string> stored;
    for (int r = 1; r <= numbers.rows; ++r) {
        stored.push_back(numbers.at(r, 0));
    }
    return nextNumberAfter(stored, date, simplified);
}

} // namespace invoice
