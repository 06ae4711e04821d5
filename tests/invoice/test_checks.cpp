// The checks before a store as data: what each finds on a spoilt invoice or line, in their
// order, and the stock question.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "db_fixture.h"
#include "invoice/checks.h"

namespace invoice {
// Findings in a failure message.
void PrintTo(const Finding& f, std::ostream* os) {
    *os << "{field " << static_cast<int>(f.field)
        << (f.verdict == Verdict::Refuse ? ", refuse, \"" : ", ask, \"") << f.text << "\"}";
}
} // namespace invoice

namespace {

using invoice::Field;
using invoice::Finding;
using invoice::Verdict;

// Base of the three suites below. The db from DbTest is the one the checks query, so a row that a
// case relies on, such as another invoice or a contractor, has to be stored before the check runs.
class CheckTest : public kwitotest::DbTest {
protected:
    // ASSERT_EQ needs a void function and on failure leaves only this one: the calling test goes
    // on, so a broken statement is reported here with the engine's message and may cause later
    // failures too.
    void sql(const std::string& statement) {
        std::string error;
        ASSERT_EQ(db->exec(statement, &error), SQLITE_OK) << error;
    }
};

// An invoice every check passes.
void complete(fakturadat& f) {
    // The fields set here are those whose absence gives a finding, so leaving one out would add
    // that finding to every case. The id is not touched; only a case that needs a stored invoice
    // sets it.
    f.nazwa = "1/03/2006";
    f.miejsce_wystawienia = "Łódź";
    f.wystawil = "Jan Kowalski";
    f.data_wystawienia = "2006-03-15";
    f.data_sprzedazy = "2006-03-15";
    f.sposob_zaplaty = "gotówką";
    f.termin_zaplaty = "2006-03-29";
    f.onazwa = "Alfa Sp. z o.o.";
    f.oadres = "ul. Długa 5";
    f.okod = "90-001";
    f.omiejscowosc = "Łódź";
    // The last digit is the check digit: 7*6 + 2*5 + 5*7 + 1*6 = 93, and 93 mod 11 = 5. The same
    // number ending in 6 is therefore the wrong one of WrongNipChecksum.
    f.onip = "725-000-01-05";
    f.oregon = "470000001";
    f.okonto = "11 2222 3333";
}

// The buyer of the invoice as a contractor of its name, private or of a country.
void buyerOfName(fakturadat& f, bool prywatna, const char* kraj) {
    // The record takes the invoice's own database, the one checkInvoice reads. The name ties the
    // contractor to the invoice, so onazwa must be set first; the test runs complete before a
    // case's spoil.
    firmadat c(f.dbData);
    c.nazwa = f.onazwa;
    c.prywatna = prywatna;
    c.kraj = kraj;
    ASSERT_EQ(c.commit(), SQLITE_OK) << c.dbErrMsg;
}

// One way to spoil a complete invoice. The what text becomes part of the test's name, so it must
// be unique and hold only letters and digits. hasLines is separate because the header record is
// checked without its lines.
struct InvoiceCase {
    const char* what;
    std::function<void(fakturadat&)> spoil;
    bool hasLines;
    std::vector<Finding> expected;
};

class InvoiceChecks : public CheckTest, public ::testing::WithParamInterface<InvoiceCase> {};

TEST_P(InvoiceChecks, FindWhatIsWrongInTheirOrder) {
    const InvoiceCase& c = GetParam();
    // Another invoice holds this number.
    ASSERT_EQ(db->run("INSERT INTO faktura (id, nazwa) VALUES (50, '7/X''1')"), SQLITE_OK);
    fakturadat f(db.get());
    complete(f);
    c.spoil(f);
    // Whole vectors are compared, so a finding too many, a changed text or another order fails as
    // well as a missing one.
    EXPECT_EQ(invoice::checkInvoice(*db, f, c.hasLines), c.expected);
}

// Apart from the last, these cases touch only the fields their rule is about. EverythingEmpty
// fixes the full order: the missing lines come before the buyer's address, and the buyer's name
// comes last, after the account.
const InvoiceCase kInvoiceCases[] = {
    {"Complete", [](fakturadat&) {}, true, {}},
    {"NoNumber",
     [](fakturadat& f) { f.nazwa = ""; },
     true,
     {{Field::Numer, Verdict::Refuse, "Nie wpisano numeru faktury!"}}},
    {"NumberOfAnother",
     [](fakturadat& f) { f.nazwa = "7/X'1"; },
     true,
     {{Field::Numer, Verdict::Refuse, "Numer faktury nie jest unikalny!"}}},
    {"ItsOwnNumber",
     [](fakturadat& f) {
         // The insert in the test doubles the quote, so the stored number is 7/X'1, the same text
         // as here. The apostrophe also shows that a number with one reaches the lookup unharmed.
         f.nazwa = "7/X'1";
         // The id of the row that holds this number: the invoice then finds only itself, which is
         // no duplicate.
         f.id = 50;
     },
     true,
     {}},
    {"NoPostcode",
     [](fakturadat& f) { f.okod = ""; },
     true,
     {{Field::OAdres, Verdict::Ask, "Adres kontrahenta jest niepełny.\nKontynuować?"}}},
    {"WrongNipChecksum",
     [](fakturadat& f) { f.onip = "725-000-01-06"; },
     true,
     {{Field::ONip, Verdict::Ask, "Numer NIP 725-000-01-06 jest niepoprawny.\nKontynuować?"}}},
    {"NipOfBlanksIsNeitherMissingNorWrong", [](fakturadat& f) { f.onip = "   "; }, true, {}},
    {"PrivateBuyerIsNotAskedForNipRegonOrAccount",
     [](fakturadat& f) {
         // Each of these three, when empty, brings a question in EverythingEmpty; the private
         // contractor stored next takes all three away.
         f.onip = f.oregon = f.okonto = "";
         buyerOfName(f, true, "PL");
     },
     true,
     {}},
    {"ABuyerNotPrivateIsAskedAsBefore",
     [](fakturadat& f) {
         // NIP and account stay filled, so the REGON question is the only one left to expect.
         f.oregon = "";
         buyerOfName(f, false, "PL");
     },
     true,
     {{Field::ORegon, Verdict::Ask, "Nie wpisano numeru REGON kontrahenta.\nKontynuować?"}}},
    {"ForeignVatNumberIsNoPolishNipToCheck",
     [](fakturadat& f) {
         // Not a Polish NIP, so the checksum would not fit it; the contractor's country DE is what
         // keeps the question away.
         f.onip = "DE 123 456 789";
         buyerOfName(f, false, "DE");
     },
     true,
     {}},
    {"EverythingEmpty",
     [](fakturadat& f) { f.clear(); },
     false,
     {{Field::Numer, Verdict::Refuse, "Nie wpisano numeru faktury!"},
      {Field::Miejsce, Verdict::Refuse, "Nie wpisano miejsca wystawienia faktury!"},
      {Field::Wystawil, Verdict::Ask, "Nie wpisano wystawiającego fakturę.\nKontynuować?"},
      {Field::DataWystawienia, Verdict::Refuse, "Nie wpisano daty wystawienia faktury!"},
      {Field::DataSprzedazy, Verdict::Refuse, "Nie wpisano daty sprzedaży!"},
      {Field::Forma, Verdict::Refuse, "Nie wpisano formy płatności!"},
      {Field::Termin, Verdict::Refuse, "Nie wpisano terminu zapłaty!"},
      {Field::LinesPage, Verdict::Refuse, "Na fakturze nie ma żadnej pozycji!"},
      {Field::OAdres, Verdict::Ask, "Adres kontrahenta jest niepełny.\nKontynuować?"},
      {Field::ONip, Verdict::Ask, "Nie wpisano numeru NIP kontrahenta.\nKontynuować?"},
      {Field::ORegon, Verdict::Ask, "Nie wpisano numeru REGON kontrahenta.\nKontynuować?"},
      {Field::OKonto, Verdict::Ask, "Nie wpisanu numeru konta kontrahenta.\nKontynuować?"},
      {Field::ONazwa, Verdict::Refuse, "Nie wpisano nazwy kontrahenta!"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, InvoiceChecks, ::testing::ValuesIn(kInvoiceCases),
                         [](const auto& p) { return std::string(p.param.what); });

struct LineCase {
    const char* what;
    std::function<void(invoice::LineForm&)> spoil;
    std::vector<Finding> expected;
};

class LineChecks : public CheckTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineChecks, FindWhatIsWrongInTheirOrder) {
    const LineCase& c = GetParam();
    // The list stands for the lines already on the invoice. It holds Klej only, so the Farba of
    // the form below is no duplicate until a case renames it.
    pozfaklist lines(db.get());
    auto* onList = new pozfakdata;
    onList->nazwa = "Klej";
    lines.addlast(onList);
    // Filled by position, so the values must follow the member order of LineForm. Both flags are
    // true, which makes it a new line; cases that need an existing line clear newLine.
    invoice::LineForm line{"Farba", "20.30", "20.00", "1.00", "l", 3, true, true, ""};
    c.spoil(line);
    EXPECT_EQ(invoice::checkLine(*db, line, lines), c.expected);
}

const LineCase kLineCases[] = {
    {"Complete", [](invoice::LineForm&) {}, {}},
    {"AnUntouchedEmptyEditorIsNoLine",
     [](invoice::LineForm& l) {
         // The assignment resets the flags along with the texts, so newLine is set again. What
         // remains is a new line nobody has typed into, and it gives no finding although its name
         // is empty.
         l = {};
         l.newLine = true;
     },
     {}},
    {"AnEditedEditorWithoutAName",
     [](invoice::LineForm& l) {
         // Both flags stay true here. The quantity is empty too, yet only the name is reported: a
         // missing name ends the check before the other fields are looked at.
         l.nazwa = "";
         l.ilosc = "";
     },
     {{Field::TNazwa, Verdict::Refuse, "Nie wpisano nazwy towaru!"}}},
    {"ANewLineOfAProductOnTheInvoice",
     [](invoice::LineForm& l) { l.nazwa = "Klej"; },
     {{Field::LinesPage, Verdict::Refuse, "Towar o tej nazwie już jest na fakturze!"}}},
    {"TheLineOfThatProductEdited",
     [](invoice::LineForm& l) {
         l.nazwa = "Klej";
         l.newLine = false;
     },
     {}},
    {"AQuantityBelowAGrosz",
     [](invoice::LineForm& l) { l.ilosc = "0.004"; },
     {{Field::TIlosc, Verdict::Refuse, "Sprzedawana ilość towaru jest równa zero!"}}},
    {"EverythingButTheName",
     [](invoice::LineForm& l) {
         l.pkwiu = "";
         // A price that is no number counts as zero and is only asked about, whereas a quantity
         // that is no number is refused, as AQuantityThatIsNoNumber shows.
         l.netto = "abc";
         l.ilosc = "";
         l.jm = "";
         l.vatid = -1;
     },
     {{Field::TPkwiu, Verdict::Ask, "Nie wpisano kodu PKWiU towaru.\nKontynuować?"},
      {Field::TNetto, Verdict::Ask, "Cena towaru jest równa zero.\nKontynuować?"},
      {Field::TIlosc, Verdict::Refuse, "Sprzedawana ilość towaru jest równa zero!"},
      {Field::TJm, Verdict::Ask, "Nie wybrano jednostki miary.\nKontynuować?"},
      {Field::LinesPage, Verdict::Refuse, "Nie wybrano stawki VAT!"}}},
    // Numbers that would change on the way to the line.
    {"ANegativeQuantity",
     [](invoice::LineForm& l) { l.ilosc = "-5"; },
     {{Field::TIlosc, Verdict::Refuse,
       "W polu „Ilość” wpisano liczbę ujemną (-5).\n"
       "Ilość, cena i rabat pozycji faktury nie mogą być ujemne."}}},
    {"ANegativePriceAndDiscount",
     [](invoice::LineForm& l) {
         // Each negative field gets its own refusal, price before discount, quoting the number as
         // it was typed, comma included. The negative price is not also reported as zero.
         l.netto = "-20,00";
         l.rabat = "-1";
     },
     {{Field::TNetto, Verdict::Refuse,
       "W polu „Cena netto (zł)” wpisano liczbę ujemną (-20,00).\n"
       "Ilość, cena i rabat pozycji faktury nie mogą być ujemne."},
      {Field::TRabat, Verdict::Refuse,
       "W polu „Rabat (%)” wpisano liczbę ujemną (-1).\n"
       "Ilość, cena i rabat pozycji faktury nie mogą być ujemne."}}},
    {"MinusZeroIsZero", [](invoice::LineForm& l) { l.rabat = "-0,00"; }, {}},
    {"ThirteenIntegerDigits",
     [](invoice::LineForm& l) { l.netto = "1234567890123"; },
     {{Field::TNetto, Verdict::Refuse,
       "Liczba w polu „Cena netto (zł)” ma więcej niż 12 cyfr przed przecinkiem.\n"
       "Proszę ją poprawić."}}},
    {"TwelveIntegerDigitsInGroups",
     [](invoice::LineForm& l) { l.ilosc = "999 999 999 999,99"; },
     {}},
    {"AQuantityThatIsNoNumber",
     [](invoice::LineForm& l) { l.ilosc = "dwa"; },
     {{Field::TIlosc, Verdict::Refuse, "Sprzedawana ilość „dwa” nie jest liczbą!"},
      {Field::TIlosc, Verdict::Refuse, "Sprzedawana ilość towaru jest równa zero!"}}},
    {"ADiscountOverAHundred",
     [](invoice::LineForm& l) { l.rabat = "100.01"; },
     {{Field::TRabat, Verdict::Refuse, "Rabat nie może być większy niż 100%!"}}},
    {"ADiscountOfAHundred", [](invoice::LineForm& l) { l.rabat = "100"; }, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineChecks, ::testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.what); });

// The sale is measured against a stock of 3.00 last changed on 2006-03-01. An invoiceId of -1
// means no stored invoice, so nothing is added back to that stock.
struct StockCase {
    const char* what;
    bool service;
    const char* saleDate;
    const char* quantity;
    int invoiceId; // an invoice that already took 2 of it out of stock is 7
    bool asks;
};

class Stock : public CheckTest, public ::testing::WithParamInterface<StockCase> {};

TEST_P(Stock, IsQuestionedOnlyWhenTheSaleExceedsIt) {
    const StockCase& c = GetParam();
    // The stock text depends on the case's name: one starting with ALeadingBlank gets " 3.00",
    // others "3.00". Keep that prefix when renaming such a case, or it would repeat the plain one.
    sql("INSERT INTO towar (id, nazwa, symbol, usluga, vatid, netto, magazyn, magzmiana) VALUES "
        "(1, 'Klej', 'KL', " +
        std::string(c.service ? "1" : "0") + ", 4, '100.00', '" +
        (std::string(c.what).rfind("ALeadingBlank", 0) == 0 ? " 3.00" : "3.00") +
        "', '2006-03-01')");
    sql("INSERT INTO faktura (id, nazwa) VALUES (7, '1/03/2006')");
    // The 2.00 this line took count as available when invoice 7 itself is checked: 3.00 + 2.00 =
    // 5.00, so 5.00 passes and 5.01 is asked about. The line names its product by name only.
    sql("INSERT INTO pozycjafakt (id, fakturaid, lp, nazwa, ilosc, vatid) VALUES "
        "(1, 7, 1, 'Klej', '2.00', 4)");
    towardat stored(db.get());
    stored.id = 1;
    ASSERT_EQ(stored.fetch(), SQLITE_OK);
    const std::optional<Finding> found =
        invoice::checkStock(*db, stored, c.saleDate, c.quantity, c.invoiceId);
    // Leaves before the optional is read, since in these cases it is empty.
    if (!c.asks) {
        EXPECT_FALSE(found.has_value());
        return;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found,
              (Finding{Field::TIlosc, Verdict::Ask,
                       "Sprzedawana ilość jest większa od tej w magazynie.\nKontynuować?"}));
}

// The quantities lie on the limit and 0.01 above it. The 9.00 of the service and of the sale
// before the last stock change is far beyond 3.00, so only their exemption can keep the question
// away.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stock,
    ::testing::Values(StockCase{"Covered", false, "2006-03-15", "3.00", -1, false},
                      StockCase{"Exceeded", false, "2006-03-15", "3.01", -1, true},
                      StockCase{"AServiceHasNone", true, "2006-03-15", "9.00", -1, false},
                      StockCase{"SoldBeforeTheLastChange", false, "2006-02-28", "9.00", -1, false},
                      StockCase{"TheInvoicesOwnQuantityCounts", false, "2006-03-15", "5.00", 7,
                                false},
                      StockCase{"BeyondItsOwnQuantity", false, "2006-03-15", "5.01", 7, true},
                      // A stock kept as " 3.00" is 3, as the engine reads it.
                      StockCase{"ALeadingBlankCovered", false, "2006-03-15", "3.00", -1, false},
                      StockCase{"ALeadingBlankExceeded", false, "2006-03-15", "3.01", -1, true}),
    [](const auto& p) { return std::string(p.param.what); });

} // namespace
