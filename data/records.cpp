#include "data/records.h"

#include "data/database.h"

// ---- dbdat

dbdat::dbdat(Database* db) : dbData(db) {
    dbdat::clear();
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

int dbdat::run(const std::string& sql) {
    return dbData->exec(sql, &dbErrMsg);
}

int dbdat::store(bool inserting, const std::string& sql) {
    const int rc = run(sql);
    if (rc != SQLITE_OK && inserting) {
        id = -1;
    }
    return rc;
}

Table dbdat::select(const std::string& sql) {
    Table t = dbData->query(sql);
    if (!t.ok()) {
        dbErrMsg = t.error;
    }
    return t;
}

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
    aktywny = true;
    zablokowany = false;
}

int firmadat::generate_id() {
    return nextId("firma");
}

int firmadat::commit() {
    std::string fmt;
    const bool inserting = id < 0;
    if (inserting) {
        id = generate_id();
        fmt = "INSERT INTO firma ( "
              "nazwa, symbol, adres, kod, miejscowosc, telefon, email"
              ", nip, regon, bank, konto"
              ", odbiorca, dostawca, aktywny, zablokowany"
              ", id ) VALUES ( "
              "%Q, %Q, %Q, %Q, %Q, %Q, %Q"
              ", %Q, %Q, %Q, %Q"
              ", %i, %i, %i, %i"
              ", %i)";
    } else {
        fmt = "UPDATE firma SET "
              "nazwa = %Q, symbol = %Q, adres = %Q, kod = %Q, miejscowosc = %Q, telefon = %Q, "
              "email = %Q"
              ", nip = %Q, regon = %Q, bank = %Q, konto = %Q"
              ", odbiorca = %i, dostawca = %i, aktywny = %i, zablokowany = %i"
              " WHERE id = %i";
    }
    return store(inserting, sqlFormat(fmt.c_str(), nazwa, symbol, adres, kod, miejscowosc, telefon,
                                      email, nip, regon, bank, konto, odbiorca ? 1 : 0,
                                      dostawca ? 1 : 0, aktywny ? 1 : 0, zablokowany ? 1 : 0, id));
}

int firmadat::fetch() {
    const Table t = select("SELECT "
                           "nazwa, symbol, adres, kod, miejscowosc, telefon, email"
                           ", nip, regon, bank, konto"
                           ", odbiorca, dostawca, aktywny, zablokowany"
                           " FROM firma WHERE id = " +
                           std::to_string(id));
    if (t.rows < 1) {
        return t.rc;
    }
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
    return t.rc;
}

int firmadat::del() {
    int rc = SQLITE_OK;
    if (id >= 0) {
        rc = run(sqlFormat("DELETE FROM firma WHERE id = %i", id));
    }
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
    kurs = "1.00";
    clo.clear();
    notatki.clear();
    dodany.clear();
    magazyn = "0.00";
    magzmiana.clear();
    usluga = false;
    vatid = -1;
}

int towardat::generate_id() {
    return nextId("towar");
}

int towardat::commit() {
    std::string fmt;
    const bool inserting = id < 0;
    if (inserting) {
        id = generate_id();
        fmt = std::string("INSERT INTO towar ( "
                          "nazwa, symbol, pkwiu, jm"
                          ", usluga, dodany, notatki, vatid"
                          ", netto, zakupu, marza, rabat"
                          ", kurs, clo"
                          ", magazyn, magzmiana"
                          ", id ) VALUES ( "
                          "%Q, %Q, %Q, %Q"
                          ", %i, ") +
              sqlToday +
              ", %Q, %i"
              ", %Q, %Q, %Q, %Q"
              ", %Q, %Q"
              ", %Q, " +
              sqlToday + ", %i)";
    } else {
        fmt = std::string("UPDATE towar SET "
                          "nazwa = %Q, symbol = %Q, pkwiu = %Q, jm = %Q"
                          ", usluga = %i, dodany = ") +
              sqlToday +
              ", notatki = %Q, vatid = %i"
              ", netto = %Q, zakupu = %Q, marza = %Q, rabat = %Q, kurs = %Q, clo = %Q"
              ", magazyn = %Q, magzmiana = " +
              sqlToday + " WHERE id = %i";
    }
    return store(inserting,
                 sqlFormat(fmt.c_str(), nazwa, symbol, pkwiu, jm, usluga ? 1 : 0, notatki, vatid,
                           netto, zakupu, marza, rabat, kurs, clo, magazyn, id));
}

int towardat::fetch() {
    const Table t = select("SELECT "
                           "nazwa, symbol, pkwiu, jm"
                           ", usluga, dodany, notatki, vatid"
                           ", netto, zakupu, marza, rabat, kurs, clo"
                           ", magazyn, magzmiana"
                           " FROM towar WHERE id = " +
                           std::to_string(id));
    if (t.rows < 1) {
        return t.rc;
    }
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
    return t.rc;
}

int towardat::del() {
    int rc = SQLITE_OK;
    if (id >= 0) {
        rc = run(sqlFormat("DELETE FROM towar WHERE id = %i", id));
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
                           &okonto}) {
        f->clear();
    }
}

int fakturadat::generate_id() {
    return nextId("faktura");
}

namespace {

const char* const fakturaColumns = "nazwa"
                                   ", miejsce_wystawienia, wystawil, data_wystawienia, "
                                   "data_sprzedazy"
                                   ", srodek_transportu, sposob_zaplaty, termin_zaplaty"
                                   ", zapl_kwota, zapl_dnia, uwagi"
                                   ", onazwa, oadres, okod, omiejscowosc, otelefon, oemail"
                                   ", onip, oregon, obank, okonto";

} // namespace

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
              "%Q"
              ", %Q, %Q, %Q, %Q"
              ", %Q, %Q, %Q"
              ", %Q, %Q, %Q"
              ", %Q, %Q, %Q, %Q, %Q, %Q"
              ", %Q, %Q, %Q, %Q"
              ", %i)";
    } else {
        fmt = "UPDATE faktura SET "
              "nazwa = %Q"
              ", miejsce_wystawienia = %Q, wystawil = %Q, data_wystawienia = %Q, "
              "data_sprzedazy = %Q"
              ", srodek_transportu = %Q, sposob_zaplaty = %Q, termin_zaplaty = %Q"
              ", zapl_kwota = %Q, zapl_dnia = %Q, uwagi = %Q"
              ", onazwa = %Q, oadres = %Q, okod = %Q, omiejscowosc = %Q, otelefon = %Q, "
              "oemail = %Q"
              ", onip = %Q, oregon = %Q, obank = %Q, okonto = %Q"
              " WHERE id = %i";
    }
    return store(inserting,
                 sqlFormat(fmt, nazwa, miejsce_wystawienia, wystawil, data_wystawienia,
                           data_sprzedazy, srodek_transportu, sposob_zaplaty, termin_zaplaty,
                           zapl_kwota, zapl_dnia, uwagi, onazwa, oadres, okod, omiejscowosc,
                           otelefon, oemail, onip, oregon, obank, okonto, id));
}

int fakturadat::fetch() {
    const Table t = select(std::string("SELECT ") + fakturaColumns +
                           " FROM faktura WHERE id = " + std::to_string(id));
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
    return t.rc;
}

int fakturadat::del() {
    int rc = SQLITE_OK;
    if (id >= 0) {
        // The header and its lines go together or not at all.
        Transaction tx(*dbData);
        rc = run(sqlFormat("DELETE FROM faktura WHERE id = %i", id));
        if (rc == SQLITE_OK) {
            rc = run(sqlFormat("DELETE FROM pozycjafakt WHERE fakturaid = %i", id));
        }
        if (rc == SQLITE_OK) {
            rc = tx.commit();
        }
    }
    clear();
    return rc;
}
