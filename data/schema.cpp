#include "data/schema.h"

#include "data/database.h"

namespace {

// @WRITEPATH@ and @TEMPLATE@ become quoted literals of the user's paths.
//
// Amounts, prices, quantities and rates are decimal text such as 12.50. They are declared
// TEXT: a numeric declaration would make the engine return 12.5 for 12.50 and 3 for 3.00.
// Statements that order or compare them numerically add +0.
//
// paydays keeps the misspelt declaration of the first files; the engine reads it as a
// nullable INTEGER with its default.
const char* const schemaTemplate = R"sql(
--- Kwitomat database.
--- The engine enforces NOT NULL and the keys only; the program keeps the rest consistent.

--- VAT rates. Never deleted, only withdrawn (aktywne = 0), so old invoices keep theirs.
CREATE TABLE stawka_vat (
	id INTEGER NOT NULL,
	nazwa TEXT NOT NULL DEFAULT '',
	stawka TEXT,
	aktywne INTEGER,
	PRIMARY KEY(id)
);
--- The rates of before 2011 keep their keys, withdrawn; today's follow them.
INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (1, '0%', 0, 1);
INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (2, '3%', 3, 0);
INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (3, '7%', 7, 0);
INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (4, '22%', 22, 0);
INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (5, 'zwolnione', 0, 1);
INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (6, '23%', 23, 1);
INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (7, '8%', 8, 1);
INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (8, '5%', 5, 1);

--- Contractors: buyers and suppliers.
CREATE TABLE firma (
	id INTEGER NOT NULL,
	nazwa TEXT,
	symbol TEXT NOT NULL DEFAULT '',
	adres TEXT,
	kod TEXT,
	miejscowosc TEXT,
	telefon TEXT,
	email TEXT,
	nip TEXT,
	regon TEXT,
	bank TEXT,
	konto TEXT,
	odbiorca INTEGER,
	dostawca INTEGER,
	aktywny INTEGER,
	zablokowany INTEGER,
	PRIMARY KEY(id,symbol)
);

--- Goods and services.
CREATE TABLE towar (
	id INTEGER NOT NULL,
	nazwa TEXT,
	symbol TEXT NOT NULL DEFAULT '',
	pkwiu TEXT,
	jm TEXT,
	usluga INTEGER NOT NULL DEFAULT 0,
	dodany DATE,
	vatid INTEGER,
	netto TEXT,
	zakupu TEXT,
	marza TEXT,
	rabat TEXT,
	kurs TEXT,
	clo TEXT,
	notatki TEXT,
	magazyn TEXT NOT NULL DEFAULT 0,
	magzmiana DATETIME,
	PRIMARY KEY(id,symbol)
);

--- Invoice headers; the buyer's data are copied in when the invoice is made.
CREATE TABLE faktura (
	id INTEGER NOT NULL,
	nazwa TEXT,
	data_wystawienia DATE,
	miejsce_wystawienia TEXT,
	data_sprzedazy DATE,
	termin_zaplaty DATE,
	sposob_zaplaty TEXT,
	srodek_transportu TEXT,
	wystawil TEXT,
	uwagi TEXT,
	zapl_dnia DATE,
	zapl_kwota TEXT,
	onazwa TEXT,
	oadres TEXT,
	okod TEXT,
	omiejscowosc TEXT,
	otelefon TEXT,
	oemail TEXT,
	onip TEXT,
	oregon TEXT,
	obank TEXT,
	okonto TEXT,
	PRIMARY KEY(id)
);

--- Invoice lines; id is unique over all invoices.
CREATE TABLE pozycjafakt (
	id INTEGER NOT NULL,
	fakturaid INTEGER NOT NULL,
	lp INTEGER NOT NULL,
	ilosc TEXT NOT NULL,
	nazwa TEXT,
	pkwiu TEXT,
	jm TEXT,
	vatid INTEGER,
	netto TEXT,
	rabat TEXT,
	PRIMARY KEY(id,fakturaid)
);

--- Settings and the own company: one row, the one with zrobiona = 1.
CREATE TABLE konfiguracja (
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
	p_mode INTEGER NOT NULL DEFAULT 0,
	p_typ INTEGER NOT NULL DEFAULT 0,
	p_writepath TEXT DEFAULT @WRITEPATH@,
	p_textcols INTEGER NOT NULL DEFAULT 80,
	p_texteol INTEGER NOT NULL DEFAULT 0,
	p_htmltemplate TEXT DEFAULT @TEMPLATE@,
	p_lkopii INTEGER NOT NULL DEFAULT 1,
	f_wystawil TEXT,
	f_numprosta INTEGER NOT NULL DEFAULT 0,
	paydays INTEGER NUT NULL DEFAULT 30,
	wersja TEXT DEFAULT '1.6',
	zrobiona INTEGER DEFAULT 1
);
INSERT INTO konfiguracja (zrobiona) VALUES (1);
)sql";

// Schema step 1 (schemasteps.cpp). The lookups the statements make: the lines of one invoice, goods
// and contractors by name and by symbol, invoices by their dates, their number, their payment date
// (receivables) and their buyer (a customer's receivables). Then the kept gross totals of the
// invoices (grosstotals.h) with the triggers that drop a total whenever what it is computed from
// changes: an invoice's lines, or a VAT rate its lines point to (a new rate can give lines
// whose rate was missing their rate). Files of format 1.6 had them before the steps were
// counted, hence IF NOT EXISTS.
const char* const indexScript = R"sql(
CREATE INDEX IF NOT EXISTS pozycjafakt_fakturaid ON pozycjafakt (fakturaid);
CREATE INDEX IF NOT EXISTS towar_nazwa ON towar (nazwa);
CREATE INDEX IF NOT EXISTS towar_symbol ON towar (symbol);
CREATE INDEX IF NOT EXISTS firma_nazwa ON firma (nazwa);
CREATE INDEX IF NOT EXISTS firma_symbol ON firma (symbol);
CREATE INDEX IF NOT EXISTS faktura_data_wystawienia ON faktura (data_wystawienia);
CREATE INDEX IF NOT EXISTS faktura_data_sprzedazy ON faktura (data_sprzedazy);
CREATE INDEX IF NOT EXISTS faktura_nazwa ON faktura (nazwa);
CREATE INDEX IF NOT EXISTS faktura_termin_zaplaty ON faktura (termin_zaplaty);
CREATE INDEX IF NOT EXISTS faktura_onazwa ON faktura (onazwa);
CREATE TABLE IF NOT EXISTS faktura_brutto (
	fakturaid INTEGER PRIMARY KEY,
	brutto TEXT NOT NULL
);
CREATE TRIGGER IF NOT EXISTS pozycjafakt_brutto_ins AFTER INSERT ON pozycjafakt BEGIN
	DELETE FROM faktura_brutto WHERE fakturaid = NEW.fakturaid;
END;
CREATE TRIGGER IF NOT EXISTS pozycjafakt_brutto_upd AFTER UPDATE ON pozycjafakt BEGIN
	DELETE FROM faktura_brutto WHERE fakturaid = OLD.fakturaid OR fakturaid = NEW.fakturaid;
END;
CREATE TRIGGER IF NOT EXISTS pozycjafakt_brutto_del AFTER DELETE ON pozycjafakt BEGIN
	DELETE FROM faktura_brutto WHERE fakturaid = OLD.fakturaid;
END;
CREATE TRIGGER IF NOT EXISTS faktura_brutto_del AFTER DELETE ON faktura BEGIN
	DELETE FROM faktura_brutto WHERE fakturaid = OLD.id;
END;
CREATE TRIGGER IF NOT EXISTS stawka_vat_brutto_ins AFTER INSERT ON stawka_vat BEGIN
	DELETE FROM faktura_brutto WHERE fakturaid IN
		(SELECT fakturaid FROM pozycjafakt WHERE vatid = NEW.id);
END;
CREATE TRIGGER IF NOT EXISTS stawka_vat_brutto_upd AFTER UPDATE OF id, stawka ON stawka_vat BEGIN
	DELETE FROM faktura_brutto WHERE fakturaid IN
		(SELECT fakturaid FROM pozycjafakt WHERE vatid = OLD.id OR vatid = NEW.id);
END;
CREATE TRIGGER IF NOT EXISTS stawka_vat_brutto_del AFTER DELETE ON stawka_vat BEGIN
	DELETE FROM faktura_brutto WHERE fakturaid IN
		(SELECT fakturaid FROM pozycjafakt WHERE vatid = OLD.id);
END;
)sql";

// A text literal: apostrophes doubled, wrapped in apostrophes.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += c;
        }
    }
    return out + "'";
}

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (std::size_t pos = s.find(from); pos != std::string::npos;
         pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
}

} // namespace

std::string sql_schema(const std::string& homeFolder) {
    std::string script = schemaTemplate;
    replaceAll(script, "@WRITEPATH@", quoted(homeFolder));
    replaceAll(script, "@TEMPLATE@", quoted(homeFolder + "vatszablon.html"));
    return script;
}

const char* sql_indexes() {
    return indexScript;
}
