/*
 * Builds a pozfaklist from the line specifications and stores it with the header as a new invoice.
 * The caller's header is changed in place: it is bound to db and its id is reset to -1 before the
 * store.
 */
#include "invoice_builder.h"

#include <gtest/gtest.h>

#include "data/database.h"
#include "data/fakturastore.h"
#include "data/pozfak.h"

namespace kwitotest {

int storeTestInvoice(Database& db, fakturadat& header, const std::vector<LineSpec>& rows) {
    header.dbData = &db;
    header.id = -1;
    pozfaklist list(&db);
    for (const LineSpec& s : rows) {
        auto* d = new pozfakdata;
        d->nazwa = s.nazwa;
        d->pkwiu = s.pkwiu;
        d->ilosc = s.ilosc;
        d->jm = s.jm;
        d->netto = s.netto;
        d->rabat = s.rabat;
        d->vatid = s.vatid;
        list.addlast(d);
    }
    list.setlp();
    std::string error;
    // EXPECT and not ASSERT, which can't be used in a function that returns a value; the caller
    // therefore runs on after a refused store.
    EXPECT_EQ(storeInvoice(header, list, &error), SQLITE_OK) << error;
    return header.id;
}

} // namespace kwitotest
