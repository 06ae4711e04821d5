#include "data/corrections.h"

#include "data/grosstotals.h"

const char* sql_corrections() {
    // stan: 0 the line (or buyer) before, 1 after. przed: for a line after, the lp of the line
    // before it corrects, 0 for a line the correction adds. netto, vat and brutto of korekta are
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

std::string grossAfterCorrectionsSql(const std::string& invoiceId) {
    return "SELECT DECROUND((0+(" + grossTotalSql(invoiceId) +
           "))+(0+IFNULL((SELECT SUM(0+kk.brutto) FROM korekta AS kk WHERE kk.fakturaid = " +
           invoiceId + "), 0)))";
}
