#pragma once

// One row of firma, towar or faktura while a tab edits it.

#include <memory>
#include <string>

#include "data/convert.h"
#include "data/database.h"

// The key and the connection; id -1 means a record that is not stored yet.
class dbdat {
public:
    explicit dbdat(Database* db);
    virtual ~dbdat();
    dbdat(const dbdat& other);
    dbdat& operator=(const dbdat& other);

    virtual void clear();
    // Inserts a new record (giving it the next key) or updates a stored one. The result code
    // of the statement; an UPDATE that finds no row is a failure (SQLITE_NOTFOUND). A failure
    // changes only dbErrMsg. An INSERT inside a transaction that is later rolled back makes
    // the record new again (id -1).
    virtual int commit();
    // Loads the row whose key is id. When no row matches the fields keep their values.
    virtual int fetch();

    int id = -1;
    Database* dbData; // not owned
    std::string dbErrMsg;

protected:
    // One more than the largest key of the table, 1 for an empty table.
    int nextId(const char* table);
    int run(const std::string& sql, const SqlParams& params = {});
    // Runs the INSERT or UPDATE of commit(). A failed INSERT leaves the record new (id -1), so
    // the next commit inserts it again instead of updating a row that was never written.
    int store(bool inserting, const std::string& sql, const SqlParams& params);
    Table select(const std::string& sql, const SqlParams& params = {});

private:
    // Expires with the record, so a rollback after its end does not touch it.
    std::shared_ptr<char> alive_;
};

class firmadat : public dbdat {
public:
    explicit firmadat(Database* db);
    void clear() override;
    int commit() override;
    int fetch() override;
    int del();
    int generate_id();

    std::string nazwa, symbol, adres, kod, miejscowosc, telefon, email, nip, regon, bank, konto;
    bool odbiorca = false;
    bool dostawca = false;
    bool aktywny = true;
    bool zablokowany = false;
    // Kept beside the row (firma_nabywca, invoicefacts.h): a private person, and the country.
    bool prywatna = false;
    std::string kraj = "PL";
};

class towardat : public dbdat {
public:
    explicit towardat(Database* db);
    void clear() override;
    // Also sets dodany and magzmiana of the row to today.
    int commit() override;
    int fetch() override;
    int del();
    int generate_id();

    std::string nazwa, symbol, pkwiu, jm, netto, zakupu, marza, rabat, kurs, clo, notatki;
    std::string dodany, magazyn, magzmiana;
    bool usluga = false;
    int vatid = -1;
    // Goods of annex 15, kept beside the row (towar_zalacznik15, invoicefacts.h).
    bool zal15 = false;
};

class fakturadat : public dbdat {
public:
    explicit fakturadat(Database* db);
    void clear() override;
    int commit() override;
    int fetch() override;
    // Deletes the invoice together with its lines. Stock is not given back. An invoice with a
    // KSeF number is refused (SQLITE_CONSTRAINT) and stays as it is, the record too.
    int del();
    int generate_id();

    std::string nazwa, uwagi, miejsce_wystawienia, wystawil, data_wystawienia, data_sprzedazy;
    std::string srodek_transportu, sposob_zaplaty, termin_zaplaty;
    std::string termin_dni; // the payment term in days as typed; not stored
    std::string zapl_kwota, zapl_dnia;
    // The buyer, in the order of a contractor's fields.
    std::string onazwa;
    std::string osymbol; // not stored
    std::string oadres, okod, omiejscowosc, otelefon, oemail, onip, oregon, obank, okonto;
    // The number KSeF gave the invoice: read with it, stored apart (ksef.h), not by commit.
    std::string ksef;
};
