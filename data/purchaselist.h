#pragma once

// The list of purchase invoices as the window shows it: a search typed in one line matches
// the seller's name (any letter case, Polish letters too), the NIP (digits only, however
// written), the invoice's or KSeF number, or an amount ("2051", "2 051,00"); "niezapłacone"
// keeps only what is not paid, optionally due by a day. The totals are of what is listed, per
// currency. Built once from the kept rows, filtered in memory as one types.

#include <map>
#include <string>
#include <vector>

#include "data/purchase.h"

struct PurchaseFilter {
    std::string text;
    bool unpaidOnly = false;
    std::string dueBy; // YYYY-MM-DD: with unpaidOnly, only what is due on or before it
};

struct PurchaseSums {
    long long net = 0; // grosze
    long long vat = 0;
    long long gross = 0;
    int count = 0;
};

class PurchaseList {
public:
    explicit PurchaseList(std::vector<PurchaseRecord> rows);

    // The rows listed under the filter, in the order given.
    const std::vector<int>& apply(const PurchaseFilter& filter);
    const std::vector<int>& listed() const { return listed_; }
    const PurchaseRecord& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    int size() const { return static_cast<int>(rows_.size()); }
    // A payment stored meanwhile (setPurchasePaid), so the list need not be read again.
    void setPaid(int index, bool paid, const std::string& paidOn);
    // The totals of the listed rows by currency ("" for a row without one).
    std::map<std::string, PurchaseSums> totals() const;

private:
    struct Keys {
        std::string text;   // name, numbers, lower case
        std::string digits; // the NIP's digits
        std::string amounts[3];
    };
    bool matches(const Keys& k, const std::string& text, const std::string& digits,
                 const std::string& amount) const;

    std::vector<PurchaseRecord> rows_;
    std::vector<Keys> keys_;
    std::vector<int> listed_;
};

// Lower case of UTF-8 text: ASCII and the Polish capitals.
std::string polishLower(const std::string& text);
// An amount in grosze from "1234.50", "-3", "1 234,50"; false when it is not one.
bool amountGrosze(const std::string& text, long long* out);
// Grosze as "1234.50".
std::string groszeAmount(long long grosze);
