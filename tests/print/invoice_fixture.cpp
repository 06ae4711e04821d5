/*
 * Prepares a database with a seller and an invoice header for the print tests, and reads back what
 * was printed. SetUp() fills the single settings table, the setters change parts of it for one
 * test, and sampleHeader() supplies the buyer's side. The helpers at the end run command-line PDF
 * tools and return their output as text.
 */
#include "invoice_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "command.h"

namespace kwitotest {

namespace {} // namespace

// The base class has to run first, since it provides the db used here. The company row must exist
// already, because these are updates and insert nothing.
void InvoiceTest::SetUp() {
    DbTest::SetUp();
    setCompany("Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o.", "123456785", "");
    db->exec("UPDATE konfiguracja SET adres = 'ul. Źródlana 5', kod = '00-950', "
             "miejscowosc = 'Łódź', telefon = '42 123 45 67', email = 'biuro@zolw.pl', "
             "bank = 'Bank Śląski', konto = '12 1050 0000 0000 0000 0000 0001'");
}

void InvoiceTest::setCompany(const std::string& nazwa, const std::string& regon,
                             const std::string& nip) {
    db->run("UPDATE konfiguracja SET nazwa = ?1, regon = ?2, nip = ?3", {nazwa, regon, nip});
}

// A bound parameter can stand for a value but not for a column, so the name is pasted into the
// statement and must be a plain column name.
void InvoiceTest::setConfig(const std::string& column, int value) {
    db->run("UPDATE konfiguracja SET " + column + " = ?1", {value});
}

void InvoiceTest::setConfig(const std::string& column, const std::string& value) {
    db->run("UPDATE konfiguracja SET " + column + " = ?1", {value});
}

fakturadat InvoiceTest::sampleHeader() {
    fakturadat f(db.get());
    f.nazwa = "FV 7/12/2026";
    f.miejsce_wystawienia = "Łódź";
    f.wystawil = "Józef Żak";
    f.data_wystawienia = "2026-12-22";
    f.data_sprzedazy = "2026-12-21";
    f.srodek_transportu = "własny";
    f.sposob_zaplaty = "przelew";
    f.termin_zaplaty = "2027-01-05";
    f.onazwa = "Spółdzielnia Mleczarska „Łąka” w Gżegżółkach";
    f.oadres = "ul. Długa 12/3";
    f.okod = "05-077";
    f.omiejscowosc = "Warszawa-Wesoła";
    f.otelefon = "22 765 43 21";
    f.oemail = "zamowienia@laka.pl";
    f.onip = "526-000-12-46";
    f.oregon = "";
    return f;
}

void InvoiceTest::watchCopyKind() {
    // Logs every value written to p_typ, in order, even when it equals the old one. Table and
    // trigger are temporary, so they belong to this connection and go with it; a second call on it
    // would fail because they exist.
    db->exec("CREATE TEMPORARY TABLE typlog (p_typ);"
             "CREATE TEMPORARY TRIGGER typwatch AFTER UPDATE OF p_typ ON konfiguracja "
             "BEGIN INSERT INTO typlog VALUES (NEW.p_typ); END;");
}

std::string readFile(const std::string& path) {
    // Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string pdfText(const std::string& pdf) {
    return run("pdftotext -layout -enc UTF-8 '" + pdf + "' - 2>/dev/null");
}

std::string pdfFonts(const std::string& pdf) {
    return run("pdffonts '" + pdf + "' 2>/dev/null");
}

int pdfPages(const std::string& pdf) {
    const std::string info = run("pdfinfo '" + pdf + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    // Skips the six characters of "Pages:"; stoi then passes over the spaces and stops after the
    // number. Without that label the count is 0.
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}

} // namespace kwitotest
