#pragma once

// The VAT summary of an invoice: per rate the sums of the lines' net, VAT and gross values,
// and the totals; each sum rounded by DECROUND as the summing statement rounds it.

#include <map>
#include <vector>

#include "invoice/document.h"

namespace invoice {

// The lines' values are added as the engine adds them when they are kept in DECIMAL columns:
// a value with no fraction as an integer, any other as a double, and the sum, once it holds a
// double, written in 15 significant digits before DECROUND. Lines whose rate does not exist
// count nowhere. The rows follow the rates' percentages as numbers; rates of the same
// percentage follow their ids.
VatSummary vatSummary(const std::vector<pozfakdata>& lines, const std::map<int, Rate>& rates);

inline VatSummary vatSummary(const Document& doc) {
    return vatSummary(doc.lines, doc.rates);
}

} // namespace invoice
