/*
 * Supplies the schema of correction invoices as SQL text, builds the expression for an invoice's
 * gross after corrections, and decides whether a store would alter a corrected invoice. The two
 * schema functions run nothing themselves. The first script has to be run before the second, whose
 * triggers are attached to tables the first creates. Tables are linked by plain id columns without
 * foreign keys, so triggers guard what may not be changed or deleted, while correctedInvoiceChange
 * compares the typed invoice with the stored one and writes nothing itself.
 */
#include "data/corrections.h"

#include "data/database.h"
#include "data/grosstotals.h"
#include "data/pozfak.h"
#include "data/records.h"

// The faktura table must exist before this script runs, because the last trigger is attached to
// it. That trigger aborts the delete of an invoice while a korekta row names its id. IF NOT EXISTS
// lets the script run again, but it also leaves an existing table as it is: a column added here
// does not reach a database that already has the table.
const char* sql_corrections() {
    // stan: 0 the line (or buyer) before, 1 after. przed: for a line after, the lp of the line
    // before it corrects, 0 for a line the correction adds; zal15 the line's mark of goods of
    // annex 15, as the invoice's line keeps it. netto, vat and brutto of korekta are
    // the differences (after minus before) kept for the lists; faktura_* the corrected
    // invoice's number, dates and KSeF number as the correction names them.
    return R"sql(
CREATE TABLE IF NOT EXISTS korekta (
	id INTEGER NOT NULL,
	fakturaid INTEGER NOT NULL,
	nazwa TEXT NOT NULL,
	data_wystawienia DATE NOT NULL,
	data_sprzedazy DATE,
	miejsce_wystawienia TEXT,
	wystawil TEXT,
	przyczyna TEXT NOT NULL,
	typ INTEGER NOT NULL DEFAULT 1,
	nabywca INTEGER NOT NULL DEFAULT 0,
	netto TEXT NOT NULL DEFAULT '0.00',
	vat TEXT NOT NULL DEFAULT '0.00',
	brutto TEXT NOT NULL DEFAULT '0.00',
	faktura_nazwa TEXT,
	faktura_data_wystawienia DATE,
	faktura_data_sprzedazy DATE,
	faktura_ksef TEXT NOT NULL DEFAULT '',
	PRIMARY KEY(id)
);
CREATE INDEX IF NOT EXISTS korekta_fakturaid ON korekta (fakturaid);
CREATE INDEX IF NOT EXISTS korekta_data_wystawienia ON korekta (data_wystawienia);
CREATE TABLE IF NOT EXISTS pozycjakor (
	id INTEGER NOT NULL,
	korektaid INTEGER NOT NULL,
	stan INTEGER NOT NULL,
	lp INTEGER NOT NULL,
	przed INTEGER NOT NULL DEFAULT 0,
	usunieta INTEGER NOT NULL DEFAULT 0,
	ilosc TEXT NOT NULL,
	nazwa TEXT,
	pkwiu TEXT,
	jm TEXT,
	vatid INTEGER,
	netto TEXT,
	rabat TEXT,
	zal15 INTEGER NOT NULL DEFAULT 0,
	PRIMARY KEY(id)
);
CREATE INDEX IF NOT EXISTS pozycjakor_korektaid ON pozycjakor (korektaid);
CREATE TABLE IF NOT EXISTS nabywcakor (
	korektaid INTEGER NOT NULL,
	stan INTEGER NOT NULL,
	nazwa TEXT,
	adres TEXT,
	kod TEXT,
	miejscowosc TEXT,
	telefon TEXT,
	email TEXT,
	nip TEXT,
	regon TEXT,
	bank TEXT,
	konto TEXT,
	prywatna INTEGER NOT NULL DEFAULT 0,
	kraj TEXT NOT NULL DEFAULT 'PL',
	PRIMARY KEY(korektaid, stan)
);
CREATE TABLE IF NOT EXISTS korekta_ksef (
	korektaid INTEGER NOT NULL,
	numer TEXT NOT NULL DEFAULT '',
	skrot TEXT NOT NULL DEFAULT '',
	plik TEXT NOT NULL DEFAULT '',
	PRIMARY KEY(korektaid)
);
CREATE TRIGGER IF NOT EXISTS korekta_keeps_faktura BEFORE DELETE ON faktura
WHEN EXISTS (SELECT 1 FROM korekta WHERE fakturaid = OLD.id)
BEGIN
	SELECT RAISE(ABORT, 'faktura ma korekty');
END;
)sql";
}

// SQLite attaches a trigger to one table and one event, so the same condition is repeated for
// korekta, pozycjakor and nabywcakor. The insert triggers test NEW and the others OLD. Lines and
// buyer therefore have to be stored before the KSeF number or the 'w toku' row. A row whose stan
// moves on from 'w toku' while no number is kept unlocks the correction again. korekta_ksef and
// korekta_wysylka get no such trigger here, so the state of the sending can still be recorded.
const char* sql_correction_send() {
    // The columns of ksef_wysylka, keyed by the correction. A correction is locked while its
    // row is 'w toku' (KSeF may be numbering the file sent) and for good once it has a KSeF
    // number.
    return R"sql(
CREATE TABLE IF NOT EXISTS korekta_wysylka (
	korektaid INTEGER NOT NULL,
	stan TEXT NOT NULL,
	sesja TEXT NOT NULL DEFAULT '',
	referencja TEXT NOT NULL DEFAULT '',
	skrot TEXT NOT NULL DEFAULT '',
	offline INTEGER NOT NULL DEFAULT 0,
	kod INTEGER NOT NULL DEFAULT 0,
	opis TEXT NOT NULL DEFAULT '',
	numer TEXT NOT NULL DEFAULT '',
	data_przyjecia TEXT NOT NULL DEFAULT '',
	upo TEXT NOT NULL DEFAULT '',
	plik TEXT NOT NULL DEFAULT '',
	zmiana TEXT NOT NULL DEFAULT '',
	PRIMARY KEY(korektaid)
);
CREATE TRIGGER IF NOT EXISTS korekta_ksef_bez_usuwania BEFORE DELETE ON korekta
WHEN EXISTS (SELECT 1 FROM korekta_ksef WHERE korektaid = OLD.id AND numer <> '')
 OR EXISTS (SELECT 1 FROM korekta_wysylka WHERE korektaid = OLD.id AND stan = 'w toku')
BEGIN
	SELECT RAISE(ABORT, 'korekta jest w KSeF');
END;
CREATE TRIGGER IF NOT EXISTS korekta_ksef_bez_zmian BEFORE UPDATE ON korekta
WHEN EXISTS (SELECT 1 FROM korekta_ksef WHERE korektaid = OLD.id AND numer <> '')
 OR EXISTS (SELECT 1 FROM korekta_wysylka WHERE korektaid = OLD.id AND stan = 'w toku')
BEGIN
	SELECT RAISE(ABORT, 'korekta jest w KSeF');
END;
CREATE TRIGGER IF NOT EXISTS pozycjakor_ksef_bez_zmian BEFORE UPDATE ON pozycjakor
WHEN EXISTS (SELECT 1 FROM korekta_ksef WHERE korektaid = OLD.korektaid AND numer <> '')
 OR EXISTS (SELECT 1 FROM korekta_wysylka WHERE korektaid = OLD.korektaid AND stan = 'w toku')
BEGIN
	SELECT RAISE(ABORT, 'korekta jest w KSeF');
END;
CREATE TRIGGER IF NOT EXISTS pozycjakor_ksef_bez_usuwania BEFORE DELETE ON pozycjakor
WHEN EXISTS (SELECT 1 FROM korekta_ksef WHERE korektaid = OLD.korektaid AND numer <> '')
 OR EXISTS (SELECT 1 FROM korekta_wysylka WHERE korektaid = OLD.korektaid AND stan = 'w toku')
BEGIN
	SELECT RAISE(ABORT, 'korekta jest w KSeF');
END;
CREATE TRIGGER IF NOT EXISTS pozycjakor_ksef_bez_dodawania BEFORE INSERT ON pozycjakor
WHEN EXISTS (SELECT 1 FROM korekta_ksef WHERE korektaid = NEW.korektaid AND numer <> '')
 OR EXISTS (SELECT 1 FROM korekta_wysylka WHERE korektaid = NEW.korektaid AND stan = 'w toku')
BEGIN
	SELECT RAISE(ABORT, 'korekta jest w KSeF');
END;
CREATE TRIGGER IF NOT EXISTS nabywcakor_ksef_bez_zmian BEFORE UPDATE ON nabywcakor
WHEN EXISTS (SELECT 1 FROM korekta_ksef WHERE korektaid = OLD.korektaid AND numer <> '')
 OR EXISTS (SELECT 1 FROM korekta_wysylka WHERE korektaid = OLD.korektaid AND stan = 'w toku')
BEGIN
	SELECT RAISE(ABORT, 'korekta jest w KSeF');
END;
CREATE TRIGGER IF NOT EXISTS nabywcakor_ksef_bez_usuwania BEFORE DELETE ON nabywcakor
WHEN EXISTS (SELECT 1 FROM korekta_ksef WHERE korektaid = OLD.korektaid AND numer <> '')
 OR EXISTS (SELECT 1 FROM korekta_wysylka WHERE korektaid = OLD.korektaid AND stan = 'w toku')
BEGIN
	SELECT RAISE(ABORT, 'korekta jest w KSeF');
END;
CREATE TRIGGER IF NOT EXISTS nabywcakor_ksef_bez_dodawania BEFORE INSERT ON nabywcakor
WHEN EXISTS (SELECT 1 FROM korekta_ksef WHERE korektaid = NEW.korektaid AND numer <> '')
 OR EXISTS (SELECT 1 FROM korekta_wysylka WHERE korektaid = NEW.korektaid AND stan = 'w toku')
BEGIN
	SELECT RAISE(ABORT, 'korekta jest w KSeF');
END;
)sql";
}

// invoiceId is pasted into the SQL as it stands, so it must be an expression built by the program
// and not typed text. A column has to be qualified with its table: a bare id would be taken from
// korekta inside the subqueries.
std::string grossAfterCorrectionsSql(const std::string& invoiceId) {
    // Most invoices have no correction: for them the kept total alone, as it was.
    const std::string gross = "(" + grossTotalSql(invoiceId) + ")";
    // Amounts are kept as TEXT, and 0+ makes the engine take them as numbers. For a gross of
    // 123.00 with corrections of -23.00 and 10.00, DECROUND is given 123 + (-13) = 110.
    return "SELECT CASE WHEN EXISTS (SELECT 1 FROM korekta AS kk WHERE kk.fakturaid = " +
           invoiceId + ") THEN DECROUND((0+" + gross +
           ")+(0+(SELECT SUM(0+kk.brutto) FROM korekta AS kk WHERE kk.fakturaid = " + invoiceId +
           "))) ELSE " + gross + " END";
}

const char* const kCorrectedChangeText =
    "Faktura ma już korektę. Zmiany wprowadza się kolejną fakturą korygującą.";

std::string correctedInvoiceChange(Database& db, const fakturadat& header,
                                   const pozfaklist& lines) {
    if (header.id < 1 ||
        db.firstCell("SELECT 1 FROM korekta WHERE fakturaid = ?1 LIMIT 1", {header.id}).empty()) {
        return "";
    }
    fakturadat stored(&db);
    stored.id = header.id;
    stored.fetch();
    // typed and kept run in parallel: the same index must name the same field in both. A field
    // added to one has to be added at the same place in the other, or the loop compares unlike
    // fields or reads past the shorter array.
    const std::string* typed[] = {&header.nazwa,          &header.miejsce_wystawienia,
                                  &header.wystawil,       &header.data_wystawienia,
                                  &header.data_sprzedazy, &header.srodek_transportu,
                                  &header.sposob_zaplaty, &header.termin_zaplaty,
                                  &header.onazwa,         &header.oadres,
                                  &header.okod,           &header.omiejscowosc,
                                  &header.otelefon,       &header.oemail,
                                  &header.onip,           &header.oregon,
                                  &header.obank,          &header.okonto};
    const std::string* kept[] = {&stored.nazwa,          &stored.miejsce_wystawienia,
                                 &stored.wystawil,       &stored.data_wystawienia,
                                 &stored.data_sprzedazy, &stored.srodek_transportu,
                                 &stored.sposob_zaplaty, &stored.termin_zaplaty,
                                 &stored.onazwa,         &stored.oadres,
                                 &stored.okod,           &stored.omiejscowosc,
                                 &stored.otelefon,       &stored.oemail,
                                 &stored.onip,           &stored.oregon,
                                 &stored.obank,          &stored.okonto};
    for (std::size_t i = 0; i < std::size(typed); ++i) {
        if (*typed[i] != *kept[i]) {
            return kCorrectedChangeText;
        }
    }
    pozfaklist before(&db);
    before.fetch(header.id);
    const pozfakitem* a = lines.first;
    const pozfakitem* b = before.first;
    // Lines are paired by position, so two different lines that swap places count as a change even
    // though the set of lines is the same.
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        const pozfakdata& x = *a->data;
        const pozfakdata& y = *b->data;
        if (x.nazwa != y.nazwa || x.pkwiu != y.pkwiu || x.ilosc != y.ilosc || x.jm != y.jm ||
            x.vatid != y.vatid || x.netto != y.netto || x.rabat != y.rabat) {
            return kCorrectedChangeText;
        }
    }
    // The loop stops at the end of the shorter list. With three lines typed and two stored, a
    // still points at the third, so an added or removed line is refused too.
    return a == nullptr && b == nullptr ? "" : kCorrectedChangeText;
}
