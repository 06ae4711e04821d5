/*
 * Loads, saves and deletes firms, products and invoice headers by integer id, through a common
 * base that runs the SQL and keeps the last error text. A negative id marks a record that is not
 * stored: commit() then picks the next key and inserts, and otherwise it updates the row. A failed
 * or rolled-back insert sets the id back to -1, so the record can be committed again as new.
 * Values are bound and read by position, so column lists, placeholders and field lists have to
 * change together. Data kept beside a firm's or product's row is written in the same transaction
 * as the row.
 */
#include "data/records.h"

#include "data/clock.h"
#include "data/database.h"
#include "data/invoicefacts.h"

// ---- dbdat

dbdat::dbdat(Database* db) : dbData(db), alive_(std::make_shared<char>(0)) {
    dbdat::clear();
}

// The copy gets a token of its own. With a shared one, a rollback callback holding the original's
// `this` would still see the token alive after the original was destroyed, and would write to
// freed memory.
dbdat::dbdat(const dbdat& other)
    : id(other.id), dbData(other.dbData), dbErrMsg(other.dbErrMsg),
      alive_(std::make_shared<char>(0)) {}

// `alive_` is left out on purpose: it stands for this object's lifetime, not its contents, so
// callbacks already registered for this object still work.
dbdat& dbdat::operator=(const dbdat& other) {
    id = other.id;
    dbData = other.dbData;
    dbErrMsg = other.dbErrMsg;
    return *this;
}

dbdat::~dbdat() = default;

void dbdat::clear() {
    id = -1;
}

int dbdat::commit() {
    return SQLITE_OK;
}

int dbdat::fetch() {
    return SQLITE_OK;
}

int dbdat::run(const std::string& sql, const SqlParams& params) {
    return dbData->run(sql, params, &dbErrMsg);
}

// Runs the INSERT or UPDATE of a commit() and keeps `id` in step with what the database holds. The
// caller has already put the new key in `id` when `inserting` is true.
int dbdat::store(bool inserting, const std::string& sql, const SqlParams& params) {
    int changed = 0;
    int rc = dbData->run(sql, params, &dbErrMsg, &changed);
    // An UPDATE of a deleted row, say id 7, returns SQLITE_OK with no row changed; without this
    // test the caller would take it for saved.
    if (rc == SQLITE_OK && changed == 0) {
        // The row is gone (or never got written): nothing was stored.
        dbErrMsg = "no row with id " + std::to_string(id);
        rc = SQLITE_NOTFOUND;
    }
    if (rc != SQLITE_OK) {
        // Were the unused key kept, the next commit() would try to update a row that does not
        // exist. A failed update keeps its id, because that record was stored before.
        if (inserting) {
            id = -1;
        }
        return rc;
    }
    if (inserting) {
        // Should the enclosing transaction roll back, the row is gone and the record new again.
        std::weak_ptr<char> alive = alive_;
        // The enclosing transaction may outlive this record. The callback therefore holds only a
        // weak reference to the token and touches `id` only while the record still exists.
        dbData->onRollback([this, alive] {
            if (!alive.expired()) {
                id = -1;
            }
        });
    }
    return rc;
}

// A successful query leaves an earlier dbErrMsg in place, so read the message only after a
// failure.
Table dbdat::select(const std::string& sql, const SqlParams& params) {
    Table t = dbData->query(sql, params);
    if (!t.ok()) {
        dbErrMsg = t.error;
    }
    return t;
}

// With 41 as the highest id the result is 42. Deleting the row with the highest id frees that key
// for reuse, so rows elsewhere that refer to it must go too, as in fakturadat::del. The table name
// is spliced in because SQL cannot bind identifiers; pass constants only.
int dbdat::nextId(const char* table) {
    const Table t = select(std::string("SELECT MAX(id) FROM ") + table);
    return t.rows > 0 ? toint(t.at(1, 0)) + 1 : 1;
}

// ---- firmadat

firmadat::firmadat(Database* db) : dbdat(db) {
    firmadat::clear();
}

void firmadat::clear() {
    dbdat::clear();
    nazwa.clear();
    symbol.clear();
    adres.clear();
    kod.clear();
    miejscowosc.clear();
    telefon.clear();
    email.clear();
    nip.clear();
    regon.clear();
    bank.clear();
    konto.clear();
    odbiorca = false;
    dostawca = false;
    // A blank firm is not all empty: it starts active and with the country "PL".
    aktywny = true;
    zablokowany = false;
    prywatna = false;
    kraj = "PL";
}

int firmadat::generate_id() {
    return nextId("firma");
}

int firmadat::commit() {
    std::string fmt;
    // Must be settled before generate_id() fills `id`, or a new record would look like a stored
    // one.
    const bool inserting = id < 0;
    if (inserting) {
        id = generate_id();
        fmt = "INSERT INTO firma ( "
              "nazwa, symbol, adres, kod, miejscowosc, telefon, email"
              ", nip, regon, bank, konto"
              ", odbiorca, dostawca, aktywny, zablokowany"
              ", id ) VALUES ( "
              "?1, ?2, ?3, ?4, ?5, ?6, ?7"
              ", ?8, ?9, ?10, ?11"
              ", ?12, ?13, ?14, ?15"
              ", ?16)";
    } else {
        fmt = "UPDATE firma SET "
              "nazwa = ?1, symbol = ?2, adres = ?3, kod = ?4, miejscowosc = ?5, telefon = ?6, "
              "email = ?7"
              ", nip = ?8, regon = ?9, bank = ?10, konto = ?11"
              ", odbiorca = ?12, dostawca = ?13, aktywny = ?14, zablokowany = ?15"
              " WHERE id = ?16";
    }
    // The row and what is kept beside it, or neither.
    Transaction tx(*dbData);
    // Both statements number their placeholders alike, with ?16 as the id, so one value list
    // serves either. Flags go in as 1 or 0, and fetch() reads nonzero as true.
    int rc = store(inserting, fmt,
                   {nazwa, symbol, adres, kod, miejscowosc, telefon, email, nip, regon, bank, konto,
                    odbiorca ? 1 : 0, dostawca ? 1 : 0, aktywny ? 1 : 0, zablokowany ? 1 : 0, id});
    if (rc == SQLITE_OK) {
        // Needs the final id, so it follows the row. If it fails, tx.commit() is skipped and the
        // row is undone as well, which also returns a new firm's id to -1 through the callback set
        // in store().
        rc = setBuyerFacts(*dbData, id, prywatna, kraj, &dbErrMsg);
    }
    if (rc == SQLITE_OK) {
        rc = tx.commit();
    }
    return rc;
}

int firmadat::fetch() {
    const Table t = select("SELECT "
                           "nazwa, symbol, adres, kod, miejscowosc, telefon, email"
                           ", nip, regon, bank, konto"
                           ", odbiorca, dostawca, aktywny, zablokowany"
                           " FROM firma WHERE id = ?1",
                           {id});
    // A missing row is not reported as an error: the fields keep their former values and the
    // query's own code is returned.
    if (t.rows < 1) {
        return t.rc;
    }
    // The order must follow the SELECT. The counter runs on past these 11 texts, so the four flags
    // come from columns 11 to 14.
    std::string* texts[] = {&nazwa, &symbol, &adres, &kod,  &miejscowosc, &telefon,
                            &email, &nip,    &regon, &bank, &konto};
    int c = 0;
    for (std::string* f : texts) {
        *f = t.at(1, c++);
    }
    odbiorca = toint(t.at(1, c++)) != 0;
    dostawca = toint(t.at(1, c++)) != 0;
    aktywny = toint(t.at(1, c++)) != 0;
    zablokowany = toint(t.at(1, c++)) != 0;
    const BuyerFacts facts = buyerFacts(*dbData, id);
    prywatna = facts.prywatna;
    kraj = facts.kraj;
    return t.rc;
}

int firmadat::del() {
    int rc = SQLITE_OK;
    if (id >= 0) {
        rc = run("DELETE FROM firma WHERE id = ?1", {id});
    }
    // The fields are cleared even when the DELETE failed; dbErrMsg is not touched, so the reason
    // can still be read.
    clear();
    return rc;
}

// ---- towardat

towardat::towardat(Database* db) : dbdat(db) {
    towardat::clear();
}

void towardat::clear() {
    dbdat::clear();
    nazwa.clear();
    symbol.clear();
    pkwiu.clear();
    jm.clear();
    netto.clear();
    zakupu.clear();
    marza.clear();
    rabat.clear();
    // Quantities and rates are decimal text, so these two start as written numbers, not as empty
    // strings. The vatid of -1 below means that no rate is chosen.
    kurs = "1.00";
    clo.clear();
    notatki.clear();
    dodany.clear();
    magazyn = "0.00";
    magzmiana.clear();
    usluga = false;
    vatid = -1;
    zal15 = false;
}

int towardat::generate_id() {
    return nextId("towar");
}

int towardat::commit() {
    std::string fmt;
    const bool inserting = id < 0;
    if (inserting) {
        id = generate_id();
        fmt = "INSERT INTO towar ( "
              "nazwa, symbol, pkwiu, jm"
              ", usluga, dodany, notatki, vatid"
              ", netto, zakupu, marza, rabat"
              ", kurs, clo"
              ", magazyn, magzmiana"
              ", id ) VALUES ( "
              "?1, ?2, ?3, ?4"
              ", ?5, ?16, ?6, ?7"
              ", ?8, ?9, ?10, ?11"
              ", ?12, ?13"
              ", ?14, ?16, ?15)";
    } else {
        fmt = "UPDATE towar SET "
              "nazwa = ?1, symbol = ?2, pkwiu = ?3, jm = ?4"
              ", usluga = ?5, dodany = ?16"
              ", notatki = ?6, vatid = ?7"
              ", netto = ?8, zakupu = ?9, marza = ?10, rabat = ?11, kurs = ?12, clo = ?13"
              ", magazyn = ?14, magzmiana = ?16 WHERE id = ?15";
    }
    // The row and its mark, or neither.
    Transaction tx(*dbData);
    // The placeholders are not in column order: ?15 is the id and ?16 today's date, used for both
    // dodany and magzmiana. The members of those names are not bound, so they show the stored
    // dates only after a fetch().
    int rc = store(inserting, fmt,
                   {nazwa, symbol, pkwiu, jm, usluga ? 1 : 0, notatki, vatid, netto, zakupu, marza,
                    rabat, kurs, clo, magazyn, id, kwClock::today()});
    if (rc == SQLITE_OK) {
        rc = setProductAnnex15(*dbData, id, zal15, &dbErrMsg);
    }
    if (rc == SQLITE_OK) {
        rc = tx.commit();
    }
    return rc;
}

int towardat::fetch() {
    const Table t = select("SELECT "
                           "nazwa, symbol, pkwiu, jm"
                           ", usluga, dodany, notatki, vatid"
                           ", netto, zakupu, marza, rabat, kurs, clo"
                           ", magazyn, magzmiana"
                           " FROM towar WHERE id = ?1",
                           {id});
    if (t.rows < 1) {
        return t.rc;
    }
    // The literal indices follow the SELECT above; a column inserted in the middle shifts those
    // after it.
    nazwa = t.at(1, 0);
    symbol = t.at(1, 1);
    pkwiu = t.at(1, 2);
    jm = t.at(1, 3);
    usluga = toint(t.at(1, 4)) != 0;
    dodany = t.at(1, 5);
    notatki = t.at(1, 6);
    vatid = toint(t.at(1, 7));
    netto = t.at(1, 8);
    zakupu = t.at(1, 9);
    marza = t.at(1, 10);
    rabat = t.at(1, 11);
    kurs = t.at(1, 12);
    clo = t.at(1, 13);
    magazyn = t.at(1, 14);
    magzmiana = t.at(1, 15);
    // The mark is not a column of `towar`, so it is looked up separately by id.
    zal15 = productAnnex15(*dbData, id);
    return t.rc;
}

int towardat::del() {
    int rc = SQLITE_OK;
    // A product that was never stored has no row to remove, so only its fields are cleared and
    // SQLITE_OK is returned.
    if (id >= 0) {
        rc = run("DELETE FROM towar WHERE id = ?1", {id});
    }
    clear();
    return rc;
}

// ---- fakturadat

fakturadat::fakturadat(Database* db) : dbdat(db) {
    fakturadat::clear();
}

void fakturadat::clear() {
    dbdat::clear();
    // A new text field belongs in this list, or a reused record would carry the previous invoice's
    // value. osymbol and termin_dni appear only here: commit() does not store them and fetch()
    // does not fill them.
    for (std::string* f : {&nazwa,
                           &uwagi,
                           &miejsce_wystawienia,
                           &wystawil,
                           &data_wystawienia,
                           &data_sprzedazy,
                           &srodek_transportu,
                           &sposob_zaplaty,
                           &termin_zaplaty,
                           &termin_dni,
                           &zapl_kwota,
                           &zapl_dnia,
                           &onazwa,
                           &osymbol,
                           &oadres,
                           &okod,
                           &omiejscowosc,
                           &otelefon,
                           &oemail,
                           &onip,
                           &oregon,
                           &obank,
                           &okonto,
                           &ksef}) {
        f->clear();
    }
}

int fakturadat::generate_id() {
    return nextId("faktura");
}

namespace {

// The `fields` array in fetchatdat's fetch() must name its members in this same order, 21 in all.
const char* const fakturaColumns = "nazwa"
                                   ", miejsce_wystawienia, wystawil, data_wystawienia, "
                                   "data_sprzedazy"
                                   ", srodek_transportu, sposob_zaplaty, termin_zaplaty"
                                   ", zapl_kwota, zapl_dnia, uwagi"
                                   ", onazwa, oadres, okod, omiejscowosc, otelefon, oemail"
                                   ", onip, oregon, obank, okonto";

} // namespace

// Saves the header alone. The lines go through pozfaklist::commit, which takes the invoice's id,
// so a new header has to be stored first. The ksef member is not written here. If the caller's
// surrounding transaction rolls back, the callback from store() makes the invoice new again.
int fakturadat::commit() {
    const char* fmt;
    const bool inserting = id < 0;
    if (inserting) {
        id = generate_id();
        fmt = "INSERT INTO faktura ( "
              "nazwa"
              ", miejsce_wystawienia, wystawil, data_wystawienia, data_sprzedazy"
              ", srodek_transportu, sposob_zaplaty, termin_zaplaty"
              ", zapl_kwota, zapl_dnia, uwagi"
              ", onazwa, oadres, okod, omiejscowosc, otelefon, oemail"
              ", onip, oregon, obank, okonto"
              ", id ) VALUES ( "
              "?1"
              ", ?2, ?3, ?4, ?5"
              ", ?6, ?7, ?8"
              ", ?9, ?10, ?11"
              ", ?12, ?13, ?14, ?15, ?16, ?17"
              ", ?18, ?19, ?20, ?21"
              ", ?22)";
    } else {
        fmt = "UPDATE faktura SET "
              "nazwa = ?1"
              ", miejsce_wystawienia = ?2, wystawil = ?3, data_wystawienia = ?4, "
              "data_sprzedazy = ?5"
              ", srodek_transportu = ?6, sposob_zaplaty = ?7, termin_zaplaty = ?8"
              ", zapl_kwota = ?9, zapl_dnia = ?10, uwagi = ?11"
              ", onazwa = ?12, oadres = ?13, okod = ?14, omiejscowosc = ?15, otelefon = ?16, "
              "oemail = ?17"
              ", onip = ?18, oregon = ?19, obank = ?20, okonto = ?21"
              " WHERE id = ?22";
    }
    // The 21 texts are bound as ?1 to ?21 in the order of both statements, and the id is ?22: the
    // inserted key in one, the WHERE condition in the other.
    return store(inserting, fmt, {nazwa,          miejsce_wystawienia,
                                  wystawil,       data_wystawienia,
                                  data_sprzedazy, srodek_transportu,
                                  sposob_zaplaty, termin_zaplaty,
                                  zapl_kwota,     zapl_dnia,
                                  uwagi,          onazwa,
                                  oadres,         okod,
                                  omiejscowosc,   otelefon,
                                  oemail,         onip,
                                  oregon,         obank,
                                  okonto,         id});
}

int fakturadat::fetch() {
    const Table t =
        select(std::string("SELECT ") + fakturaColumns + " FROM faktura WHERE id = ?1", {id});
    if (t.rows < 1) {
        return t.rc;
    }
    std::string* fields[] = {&nazwa,          &miejsce_wystawienia,
                             &wystawil,       &data_wystawienia,
                             &data_sprzedazy, &srodek_transportu,
                             &sposob_zaplaty, &termin_zaplaty,
                             &zapl_kwota,     &zapl_dnia,
                             &uwagi,          &onazwa,
                             &oadres,         &okod,
                             &omiejscowosc,   &otelefon,
                             &oemail,         &onip,
                             &oregon,         &obank,
                             &okonto};
    int c = 0;
    for (std::string* f : fields) {
        *f = t.at(1, c++);
    }
    // The KSeF number lives in its own table, keyed by the invoice, so it needs a second query.
    ksef = dbData->firstCell("SELECT numer FROM ksef_faktura WHERE fakturaid = ?1", {id});
    return t.rc;
}

// Deletes the header, its lines and its KSeF rows as one unit. Each step runs only if the one
// before succeeded, and without the final commit the earlier deletions are undone.
int fakturadat::del() {
    int rc = SQLITE_OK;
    if (id >= 0) {
        // The header and its lines go together or not at all.
        Transaction tx(*dbData);
        // An invoice sent to KSeF is a document KSeF holds: it is never deleted, so its number
        // is never given again either.
        const Table sent = select("SELECT COUNT(*) FROM ksef_faktura WHERE fakturaid = ?1 "
                                  "AND numer <> ''",
                                  {id});
        // If the check itself fails, its code is carried on and skips the deletions below: not
        // knowing whether the invoice was sent counts as a reason to keep it.
        rc = sent.rc;
        // Cells are text, so the count is compared with "0". This return leaves before clear(), so
        // a refused invoice stays loaded in the record with its id.
        if (rc == SQLITE_OK && sent.at(1, 0) != "0") {
            dbErrMsg = "faktura wysłana do KSeF nie może zostać usunięta";
            return SQLITE_CONSTRAINT;
        }
        if (rc == SQLITE_OK) {
            rc = run("DELETE FROM faktura WHERE id = ?1", {id});
        }
        if (rc == SQLITE_OK) {
            rc = run("DELETE FROM pozycjafakt WHERE fakturaid = ?1", {id});
        }
        if (rc == SQLITE_OK) {
            // Keys are reused: a later invoice must not inherit this one's KSeF number.
            rc = run("DELETE FROM ksef_faktura WHERE fakturaid = ?1", {id});
        }
        if (rc == SQLITE_OK) {
            // Nor its trace of sending.
            rc = run("DELETE FROM ksef_wysylka WHERE fakturaid = ?1", {id});
        }
        if (rc == SQLITE_OK) {
            rc = tx.commit();
        }
    }
    // Reached after a failed deletion too, so apart from the refusal above the record ends up
    // blank and new; the result code and dbErrMsg tell what happened.
    clear();
    return rc;
}
