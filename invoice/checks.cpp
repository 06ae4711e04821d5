#include "invoice/checks.h"

#include "data/convert.h"
#include "data/database.h"
#include "data/invoicefacts.h"
#include "data/ksef.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "data/sqlhelpers.h"

namespace invoice {

namespace {

// Whether another invoice than currentId (-1: a new one) has the number, compared as the
// database compares text.
bool numberTaken(Database& db, const std::string& number, int currentId) {
    const int found = toint(db.firstCell("SELECT id FROM faktura WHERE nazwa = ?1", {number}));
    return found != 0 && (currentId < 0 || (currentId > 0 && currentId != found));
}

// Below 0.01, or not a number at all.
bool zero(Database& db, const std::string& text) {
    const std::optional<Decimal> value = validDecimal(db, text);
    return toint(calcSQL(db, "SELECT 100*?1", {value})) == 0;
}

} // namespace

std::vector<Finding> checkInvoice(Database& db, const fakturadat& f, bool hasLines) {
    std::vector<Finding> found;
    auto refuse = [&](Field field, const char* text) {
        found.push_back({field, Verdict::Refuse, text});
    };
    auto ask = [&](Field field, std::string text) {
        found.push_back({field, Verdict::Ask, std::move(text)});
    };

    if (f.nazwa.empty()) {
        refuse(Field::Numer, "Nie wpisano numeru faktury!");
    } else if (numberTaken(db, f.nazwa, f.id)) {
        refuse(Field::Numer, "Numer faktury nie jest unikalny!");
    }
    if (f.miejsce_wystawienia.empty()) {
        refuse(Field::Miejsce, "Nie wpisano miejsca wystawienia faktury!");
    }
    if (f.wystawil.empty()) {
        ask(Field::Wystawil, "Nie wpisano wystawiającego fakturę.\nKontynuować?");
    }
    if (f.data_wystawienia.empty()) {
        refuse(Field::DataWystawienia, "Nie wpisano daty wystawienia faktury!");
    }
    if (f.data_sprzedazy.empty()) {
        refuse(Field::DataSprzedazy, "Nie wpisano daty sprzedaży!");
    }
    if (f.sposob_zaplaty.empty()) {
        refuse(Field::Forma, "Nie wpisano formy płatności!");
    }
    if (f.termin_zaplaty.empty()) {
        refuse(Field::Termin, "Nie wpisano terminu zapłaty!");
    }
    if (!hasLines) {
        refuse(Field::LinesPage, "Na fakturze nie ma żadnej pozycji!");
    }
    if (f.oadres.empty() || f.okod.empty() || f.omiejscowosc.empty()) {
        ask(Field::OAdres, "Adres kontrahenta jest niepełny.\nKontynuować?");
    }
    // A private person (the contractor of the buyer's name) has no NIP, REGON or account an
    // invoice needs; a foreign buyer has no Polish NIP to check.
    const BuyerFacts buyer = buyerFactsByName(db, f.onazwa);
    if (!buyer.prywatna) {
        if (f.onip.empty()) {
            ask(Field::ONip, "Nie wpisano numeru NIP kontrahenta.\nKontynuować?");
        }
        if (f.oregon.empty()) {
            ask(Field::ORegon, "Nie wpisano numeru REGON kontrahenta.\nKontynuować?");
        }
        if (f.okonto.empty()) {
            ask(Field::OKonto, "Nie wpisanu numeru konta kontrahenta.\nKontynuować?");
        }
    }
    if (f.onazwa.empty()) {
        refuse(Field::ONazwa, "Nie wpisano nazwy kontrahenta!");
    }
    if (buyer.kraj == "PL" && !blank(f.onip) && !nipValid(f.onip)) {
        ask(Field::ONip, "Numer NIP " + f.onip + " jest niepoprawny.\nKontynuować?");
    }
    return found;
}

std::vector<Finding> checkLine(Database& db, const LineForm& line, const pozfaklist& lines) {
    std::vector<Finding> found;
    if (line.nazwa.empty()) {
        if (line.edited) {
            found.push_back({Field::TNazwa, Verdict::Refuse, "Nie wpisano nazwy towaru!"});
        }
        return found;
    }
    if (line.newLine) {
        for (const pozfakitem* it = lines.first; it != nullptr; it = it->next) {
            if (it->data->nazwa == line.nazwa) {
                found.push_back({Field::LinesPage, Verdict::Refuse,
                                 "Towar o tej nazwie już jest na fakturze!"});
                break;
            }
        }
    }
    // What the line would be computed from must be the number typed, not another one: a
    // minus sign would be dropped, a long number go through floating point, a quantity that is
    // no number count as zero.
    const struct {
        const std::string& typed;
        Field field;
        const char* label;
    } numbers[] = {{line.netto, Field::TNetto, "Cena netto (zł)"},
                   {line.rabat, Field::TRabat, "Rabat (%)"},
                   {line.ilosc, Field::TIlosc, "Ilość"}};
    for (const auto& n : numbers) {
        const std::string label = n.label;
        switch (checkDecimalInput(n.typed)) {
        case DecimalInput::Ok:
            break;
        case DecimalInput::NotNumber:
            // A price or discount that is none reads as zero, as it always has.
            if (n.field == Field::TIlosc) {
                found.push_back({n.field, Verdict::Refuse,
                                 "Sprzedawana ilość „" + n.typed + "” nie jest liczbą!"});
            }
            break;
        case DecimalInput::Negative:
            found.push_back({n.field, Verdict::Refuse,
                             "W polu „" + label + "” wpisano liczbę ujemną (" + n.typed +
                                 ").\nIlość, cena i rabat pozycji faktury nie mogą być ujemne."});
            break;
        case DecimalInput::TooLong:
            found.push_back(
                {n.field, Verdict::Refuse,
                 "Liczba w polu „" + label +
                     "” ma więcej niż 12 cyfr przed przecinkiem.\nProszę ją poprawić."});
            break;
        }
    }
    if (toint(calcSQL(db, "SELECT (0+?1) > 100", {validDecimal(db, line.rabat)})) != 0) {
        found.push_back({Field::TRabat, Verdict::Refuse, "Rabat nie może być większy niż 100%!"});
    }
    if (line.pkwiu.empty()) {
        found.push_back(
            {Field::TPkwiu, Verdict::Ask, "Nie wpisano kodu PKWiU towaru.\nKontynuować?"});
    }
    if (zero(db, line.netto)) {
        found.push_back(
            {Field::TNetto, Verdict::Ask, "Cena towaru jest równa zero.\nKontynuować?"});
    }
    if (zero(db, line.ilosc)) {
        found.push_back(
            {Field::TIlosc, Verdict::Refuse, "Sprzedawana ilość towaru jest równa zero!"});
    }
    if (line.jm.empty()) {
        found.push_back({Field::TJm, Verdict::Ask, "Nie wybrano jednostki miary.\nKontynuować?"});
    }
    if (line.vatid < 0) {
        found.push_back({Field::LinesPage, Verdict::Refuse, "Nie wybrano stawki VAT!"});
    }
    return found;
}

std::optional<Finding> checkStock(Database& db, const towardat& stored, const std::string& saleDate,
                                  const std::string& quantity, int invoiceId) {
    if (stored.usluga) {
        return std::nullopt;
    }
    // A sale dated before the last stock change is not compared with the stock.
    const std::string sold = validateDate(db, saleDate);
    if (toint(execSQL(db, "SELECT ?1 >= ?2", {sold, stored.magzmiana})) == 0) {
        return std::nullopt;
    }
    // The engine reads " 10.00" as 10, and so does this comparison.
    const std::optional<Decimal> inStock =
        Decimal::zeroIfEmpty(withoutLeadingBlanks(stored.magazyn));
    const std::optional<Decimal> wanted = validDecimal(db, quantity);
    std::string short_ = calcSQL(db, "SELECT (0+?1) < (0+?2)", {inStock, wanted});
    if (invoiceId >= 1 && inStock && wanted) {
        // Storing this invoice took its stored quantity out of stock: it counts as available.
        const Table t = db.query("SELECT (0+?1+ilosc) < (0+?2) FROM pozycjafakt "
                                 "WHERE fakturaid = ?3 AND nazwa = ?4",
                                 {*inStock, *wanted, invoiceId, stored.nazwa});
        if (t.rows > 0) {
            short_ = t.at(1, 0);
        }
    }
    if (toint(short_) == 0) {
        return std::nullopt;
    }
    return Finding{Field::TIlosc, Verdict::Ask,
                   "Sprzedawana ilość jest większa od tej w magazynie.\nKontynuować?"};
}

} // namespace invoice
