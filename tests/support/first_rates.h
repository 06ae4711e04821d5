#pragma once

// The VAT rates of the files made before today's rates were seeded: 0 %, 3 %, 7 %, 22 % and
// "zwolnione", all active. Tests of the forms pick rates by these names; a file of before
// keeps exactly these when it is opened.

#include "data/database.h"

namespace kwitotest {

inline void useFirstRates(Database& db) {
    db.exec("DELETE FROM stawka_vat WHERE id > 5; UPDATE stawka_vat SET aktywne = 1");
}

} // namespace kwitotest
