#pragma once

// What an invoice must say beyond its lines and sums, in words every output prints: split
// payment, the cash method, reverse charge and the bases of exemption; and, for an invoice
// paid in part, what was paid and what remains.

#include <optional>
#include <string>
#include <vector>

#include "invoice/document.h"

namespace invoice {

// In this order: "mechanizm podzielonej płatności" (when due), "metoda kasowa", "odwrotne
// obciążenie" (a line at a rate of that kind), then "Podstawa zwolnienia z VAT: " with each
// distinct basis of the exempt lines. Empty for an invoice that needs none.
std::vector<std::string> annotations(const Document& doc);

struct PartPayment {
    std::string paid;      // "50.00"
    std::string remaining; // the gross total less what was paid
};
// Nothing when nothing, or the whole gross or more, was paid.
std::optional<PartPayment> partPayment(const Document& doc);
// Always: what was paid ("0.00" when nothing or no amount) and what remains (never below 0).
PartPayment paidAndRemaining(const Document& doc);

} // namespace invoice
