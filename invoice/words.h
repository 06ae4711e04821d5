#pragma once

// The amount due in Polish words, as printed under it.

#include <string>

// "1234.56" gives "jeden tys. dwieście trzydzieści cztery zł pięćdziesiąt sześć gr". Digits
// after the second decimal are cut. Beyond the usual range the text stays readable: billions
// as "mld. ", a minus sign as "minus ", more than fifteen digits as the digits themselves;
// text that is not an amount gives "" (no words rather than wrong ones).
std::string slownie(const std::string& amount);
// The words for 0 ≤ n ≤ 999, each followed by a space; "" for 0 and outside that range.
std::string rozbij_tysiac(int n);
