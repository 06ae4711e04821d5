#pragma once

// Whether an invoice still is the one whose KSeF file was written: the fields the file holds.

#include "invoice/document.h"

namespace invoice {

// True when `now` differs from `kept` in what the FA(3) file carries: the number, the place
// and dates of issue and sale, the due date, the form of payment, the buyer's name, address and
// NIP, or a line's name, PKWiU, unit, rate, quantity, net unit price or discount (numbers by
// value: "2" is "2.00"), or the number of lines. The payment made later and the notes are not
// part of it.
bool contentChanged(const Document& kept, const Document& now);

} // namespace invoice
