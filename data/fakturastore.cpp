#include "data/fakturastore.h"

#include "data/corrections.h"
#include "data/database.h"
#include "data/grosstotals.h"
#include "data/ksef.h"
#include "data/pozfak.h"
#include "data/records.h"

int storeInvoice(fakturadat& header, pozfaklist& lines, std::string* error,
                 const KsefChange& ksef) {
    Database& db = *header.dbData;
    const int previousId = header.id;
    auto fail = [&](int rc, const std::string& why) {
        // The rollback below takes the row away again; the record must not point at it.
        header.id = previousId;
        if (error != nullptr) {
            *error = !why.empty() ? why : sqlite3_errstr(rc);
        }
        return rc != SQLITE_OK ? rc : SQLITE_ERROR;
    };

    Transaction tx(db);
    if (!tx.active()) {
        return fail(SQLITE_ERROR, db.lastError());
    }
    // The corrections of an invoice were made from it as stored: it changes no more.
    if (const std::string why = correctedInvoiceChange(db, header, lines); !why.empty()) {
        return fail(SQLITE_CONSTRAINT, why);
    }
    int rc = lines.updateStorage(previousId);
    if (rc != SQLITE_OK) {
        return fail(rc, lines.dbErrMsg);
    }
    // A header that is gone (deleted from another window) counts as refused: its lines must
    // not be stored without it.
    rc = header.commit();
    if (rc != SQLITE_OK) {
        return fail(rc, header.dbErrMsg);
    }
    rc = lines.commit(header.id);
    if (rc != SQLITE_OK) {
        return fail(rc, lines.dbErrMsg);
    }
    // Only a help for the lists: without it the total is computed from the lines, so a
    // refusal here does not refuse the invoice.
    keepGrossTotal(db, header.id);
    // In the same transaction: a file, hash and number that no longer match the stored invoice
    // must never outlive a crash or a refused write.
    std::string why;
    switch (ksef.kind) {
    case KsefChange::Kind::Keep:
        break;
    case KsefChange::Kind::Forget:
        rc = ksefForget(db, header.id, &why);
        break;
    case KsefChange::Kind::SetNumber:
        rc = ksefSetNumber(db, header.id, ksef.number, &why);
        break;
    }
    if (rc != SQLITE_OK) {
        return fail(rc, why);
    }
    rc = tx.commit();
    if (rc != SQLITE_OK) {
        return fail(rc, db.lastError());
    }
    return SQLITE_OK;
}
