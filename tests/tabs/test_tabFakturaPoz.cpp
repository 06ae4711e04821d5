// The lines page of the invoice tab through its real widgets: the computed values, the checks
// of a line in their order, the goods register and the stock warning, editing, deleting and
// the save question of the line editor.

#include <gtest/gtest.h>

#include "data/records.h"
#include "dialogs/dialImport.h"
#include "faktura_fixture.h"
#include "messages/messages.h"
#include "shell_support.h"

using kwitotest::FakturaTest;
using F = tabFaktura;

namespace {

// Fixture for the tests below: it drives the line editor by typing and clicking, then reads back
// the line list, the computed values and the alerts. Answers to alerts are set before the click or
// pick that raises them. A refused line stays in the editor, so several tests correct one field
// and save again instead of typing the whole line anew.
class Lines : public FakturaTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: the page switch and every helper here work on the tab
        // it prepares.
        FakturaTest::SetUp();
        page(1);
    }
    // Types a whole line by hand (no symbol chosen).
    void typeLine(const std::string& name, const std::string& pkwiu, const std::string& price,
                  const std::string& quantity, const std::string& jm, const char* rate) {
        // The discount is not among the fields typed here, so it keeps whatever the editor held
        // before. A test that depends on it types F::TRABAT itself.
        typeInto(line(F::TNAZWA), name);
        typeInto(line(F::TPKWIU), pkwiu);
        typeInto(line(F::TNETTO), price);
        typeInto(line(F::TILOSC), quantity);
        typeInto(line(F::TJM), jm);
        // A null rate leaves the VAT menu as it stands, which on a fresh editor means no rate
        // chosen; the test of the check order relies on that.
        if (rate != nullptr) {
            pick(tab->vatField, rate);
        }
    }
    void saveLine() { click(tab->but_psave); }
    void chooseLine(int row) {
        // A failed ASSERT in a helper ends the helper and not the calling test, so the test would
        // run on with the old selection and report further failures.
        ASSERT_TRUE(kwt::PickRow(tab->pozList, row));
        kwt::ProcessMessages();
    }
    // Reads one column of the line list, top to bottom. The index counts from 0: number, name,
    // PKWiU, quantity, unit, discount, price after discount, net value, rate, VAT, gross value.
    // The index is not checked, so it has to stay within 0 to 10.
    std::vector<std::string> column(int c) {
        std::vector<std::string> out;
        for (const auto& row : kwt::ListTexts(tab->pozList)) {
            out.push_back(row[static_cast<size_t>(c)]);
        }
        return out;
    }
    // The six values in order: net price after discount, gross price, quantity, net value, VAT and
    // gross value.
    std::vector<std::string> shownValues() {
        std::vector<std::string> out;
        for (int i = 0; i < 6; ++i) {
            out.push_back(value(i));
        }
        return out;
    }
};

TEST_F(Lines, ALineIsComputedToTheGrosz) {
    pick(tab->towarField, "KL");
    EXPECT_EQ(std::string(line(F::TNAZWA)->Text()), "Klej");
    EXPECT_EQ(std::string(line(F::TILOSC)->Text()), "0.00") << "quantity 0, normalised";
    EXPECT_EQ(host->CurrentFocus(), line(F::TILOSC));
    EXPECT_EQ(kwt::MenuFieldText(tab->vatField), "22%");
    typeInto(line(F::TILOSC), "3");
    EXPECT_EQ(shownValues(),
              (std::vector<std::string>{"90.00", "109.80", "3.00", "270.00", "59.40", "329.40"}));
    EXPECT_EQ(std::string(tab->magazyn->Text()), "5.00 szt.");
    saveLine();
    EXPECT_EQ(kwt::ListTexts(tab->pozList), (std::vector<std::vector<std::string>>{
                                                {"1", "Klej", "20.52", "3.00", "szt.", "10.00",
                                                 "90.00", "270.00", "22%", "59.40", "329.40"}}));
    EXPECT_EQ(std::string(tab->doZaplaty->Text()), "329.40 zł");
    EXPECT_EQ(std::string(line(F::TNAZWA)->Text()), "") << "the editor is empty again";
    EXPECT_EQ(kwt::MenuFieldText(tab->vatField), "[wybierz]");
    // Two flags are kept apart: dirty stands for the whole invoice, towarDirty for the line in the
    // editor. Saving the line clears the second and leaves the first set.
    EXPECT_TRUE(tab->dirty);
    EXPECT_FALSE(tab->towarDirty);
    EXPECT_EQ(stock("Klej"), "5.00") << "stock moves only when the invoice is stored";
}

// Choosing a product fills in everything but a usable quantity, so saving straight away must stop
// at the zero and return the focus to that field.
TEST_F(Lines, QuantityZeroIsRefusedAfterPickingBySymbol) {
    pick(tab->towarField, "KL");
    answer({"OK"});
    saveLine();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Sprzedawana ilość towaru jest równa zero!"});
    EXPECT_EQ(host->CurrentFocus(), line(F::TILOSC));
    EXPECT_EQ(tab->pozList->CountItems(), 0);
    EXPECT_TRUE(tab->towarDirty) << "the refused line stays in the editor";
    EXPECT_EQ(std::string(line(F::TNAZWA)->Text()), "Klej");
}

TEST_F(Lines, ANameAlreadyOnTheInvoiceIsRefusedOnlyForANewLine) {
    addLine("KL", "1");
    pick(tab->towarField, "KL");
    typeInto(line(F::TILOSC), "2");
    answer({"OK"});
    saveLine();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Towar o tej nazwie już jest na fakturze!"});
    EXPECT_EQ(tab->pozList->CountItems(), 1);

    // Clears the alerts recorded so far. The Klej line refused above is still in the editor, so
    // choosing another line raises the save question, and "Nie" discards it.
    kw::seam::reset();
    answer({"Nie"}); // the editor's changes: dropped
    chooseLine(0);
    // List row 0 is position 1 in curtowar; -1 means the editor holds a new line. With a position
    // set, the line's own name does not count as a duplicate.
    EXPECT_EQ(tab->curtowar, 1);
    typeInto(line(F::TILOSC), "2");
    saveLine();
    // The single alert is the one raised by choosing the line. The save itself added none, neither
    // about the name nor about the register.
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Zapisać zmiany w aktualnej pozycji?"});
    EXPECT_EQ(column(3), std::vector<std::string>{"2.00"}) << "the same line, replaced";
}

// A typed price and whether the check must take it for zero.
struct PriceCase {
    const char* price;
    bool zero;
};

class LinePrice : public Lines, public ::testing::WithParamInterface<PriceCase> {};

// Name, PKWiU, unit and rate match the register, so a price that passes the zero check leads to
// the question about differing data. 0.004 rounds below a grosz and stops at the zero question,
// while 0.01 gets through and is added to the list.
TEST_P(LinePrice, APriceBelowAGroszCountsAsZero) {
    typeLine("Klej", "20.52", GetParam().price, "1", "szt.", "22%");
    if (GetParam().zero) {
        answer({"Nie"});
    } else {
        answer({"Nic nie rób"}); // the price differs from the register's
    }
    saveLine();
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    if (GetParam().zero) {
        EXPECT_EQ(alertTexts()[0], "Cena towaru jest równa zero.\nKontynuować?");
        EXPECT_EQ(host->CurrentFocus(), line(F::TNETTO));
        EXPECT_EQ(tab->pozList->CountItems(), 0);
    } else {
        EXPECT_EQ(alertTexts()[0],
                  "Dane towaru z bazy różnią się z tymi wpisanymi na fakturze\nCo robić?.");
        EXPECT_EQ(tab->pozList->CountItems(), 1);
    }
}

// What would be changed on the way to the line is refused with the field in focus, as typed.
TEST_F(Lines, NumbersThatWouldChangeOnTheWayAreRefused) {
    const struct {
        int field;
        const char* typed;
        const char* says;
    } cases[] = {
        {F::TILOSC, "-5",
         "W polu „Ilość” wpisano liczbę ujemną (-5).\n"
         "Ilość, cena i rabat pozycji faktury nie mogą być ujemne."},
        {F::TNETTO, "-10,00",
         "W polu „Cena netto (zł)” wpisano liczbę ujemną (-10,00).\n"
         "Ilość, cena i rabat pozycji faktury nie mogą być ujemne."},
        {F::TRABAT, "-5",
         "W polu „Rabat (%)” wpisano liczbę ujemną (-5).\n"
         "Ilość, cena i rabat pozycji faktury nie mogą być ujemne."},
        {F::TILOSC, "99999999999999999999",
         "Liczba w polu „Ilość” ma więcej niż 12 cyfr przed przecinkiem.\nProszę ją poprawić."},
        {F::TNETTO, "1 234 567 890 123",
         "Liczba w polu „Cena netto (zł)” ma więcej niż 12 cyfr przed przecinkiem.\n"
         "Proszę ją poprawić."},
        {F::TILOSC, "dwa", "Sprzedawana ilość „dwa” nie jest liczbą!"},
        {F::TRABAT, "100,01", "Rabat nie może być większy niż 100%!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Drops the alerts of the previous case, so the comparison below sees those of the current
        // one.
        kw::seam::reset();
        typeLine("Klej", "20.52", "100.00", "1", "szt.", "22%");
        // Typed explicitly because typeLine leaves the discount alone: a refused "-5" from an
        // earlier case would otherwise still be in the field.
        typeInto(line(F::TRABAT), "0");
        typeInto(line(c.field), c.typed);
        answer({"OK"});
        saveLine();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{c.says});
        EXPECT_EQ(host->CurrentFocus(), line(c.field));
        EXPECT_EQ(tab->pozList->CountItems(), 0);
        // The text is compared for all cases but the discount of 100,01, for which just the alert,
        // the focus and the empty list are checked.
        if (c.field != F::TRABAT || c.typed[0] == '-') {
            EXPECT_EQ(std::string(line(c.field)->Text()), c.typed) << "kept as typed";
        }
    }
    // Minus zero, twelve digits and a discount of 100 % are numbers as typed.
    kw::seam::reset();
    // "-0" must end at the alert for a zero quantity and not at the one for negative numbers,
    // although it starts with a minus.
    typeLine("Klej", "20.52", "100.00", "-0", "szt.", "22%");
    typeInto(line(F::TRABAT), "100");
    answer({"OK"});
    saveLine();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Sprzedawana ilość towaru jest równa zero!"});
    kw::seam::reset();
    // The refused line is still in the editor, so the quantity alone is retyped. Twelve digits are
    // the most allowed before the decimal point.
    typeInto(line(F::TILOSC), "999999999999");
    answer({"Tak"}); // more than in stock
    saveLine();
    EXPECT_EQ(tab->pozList->CountItems(), 1);
    EXPECT_EQ(column(3), std::vector<std::string>{"999999999999.00"});
}

// A stock written by another program with a leading blank is the number the engine reads.
TEST_F(Lines, AStockTextWithALeadingBlankIsItsNumber) {
    sql("UPDATE towar SET magazyn = ' 10.00' WHERE nazwa = 'Klej'");
    buyerBySymbol("ALFA");
    answer({"Nie"});
    addLine("KL", "12");
    EXPECT_EQ(alertTexts(),
              std::vector<std::string>{"Sprzedawana ilość jest większa od tej w magazynie.\n"
                                       "Kontynuować?"});
    EXPECT_EQ(tab->pozList->CountItems(), 0);
    kw::seam::reset();
    typeInto(line(F::TILOSC), "4");
    saveLine();
    EXPECT_TRUE(alertTexts().empty());
    page(0);
    typeInto(general(F::FORMA), "gotówką");
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(count("faktura"), 1);
    EXPECT_EQ(stock("Klej"), "6");
}

// A line of goods of annex 15 carries the mark with it.
TEST_F(Lines, ALineOfMarkedGoodsKeepsTheMark) {
    sql("INSERT INTO towar_zalacznik15 (towarid) VALUES (1)");
    buyerBySymbol("ALFA");
    addLine("KL", "1");
    addLine("FA", "1");
    page(0);
    typeInto(general(F::FORMA), "gotówką");
    save();
    EXPECT_TRUE(alertTexts().empty());
    // The count shows that one line was marked, and the join below shows that it is the right one.
    EXPECT_EQ(count("pozycjafakt_zalacznik15"), 1);
    EXPECT_EQ(one("SELECT p.nazwa FROM pozycjafakt AS p JOIN pozycjafakt_zalacznik15 AS z "
                  "ON z.pozycjaid = p.id"),
              "Klej");
}

// "abc" belongs to the zero prices: text that is no number gets the zero question here, whereas
// the quantity has an alert of its own for it. The index is appended to the test name because
// googletest needs unique names and three cases share "Zero".
INSTANTIATE_TEST_SUITE_P(Cases, LinePrice,
                         ::testing::Values(PriceCase{"0.004", true}, PriceCase{"0,00", true},
                                           PriceCase{"abc", true}, PriceCase{"0.01", false}),
                         [](const auto& p) {
                             return std::string(p.param.zero ? "Zero" : "Grosz") +
                                    std::to_string(p.index);
                         });

// The order proved here is name, PKWiU, unit, rate. The missing PKWiU and unit are questions that
// "Tak" passes; the missing name and rate stop the save outright.
TEST_F(Lines, TheLineChecksComeInOrder) {
    typeInto(line(F::TNAZWA), "Klej");
    // Typing and then clearing the name leaves the editor marked as changed. An untouched editor
    // would pass without any alert, as the next test shows.
    typeInto(line(F::TNAZWA), ""); // changed, then emptied
    answer({"OK"});
    saveLine();
    EXPECT_EQ(alertTexts().back(), "Nie wpisano nazwy towaru!");
    EXPECT_EQ(host->CurrentFocus(), line(F::TNAZWA));

    typeLine("Klej", "", "100", "1", "", nullptr);
    kw::seam::reset();
    answer({"Tak", "Tak", "OK"});
    saveLine();
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"Nie wpisano kodu PKWiU towaru.\nKontynuować?",
                                        "Nie wybrano jednostki miary.\nKontynuować?",
                                        "Nie wybrano stawki VAT!"}));
    EXPECT_EQ(tab->pozList->CountItems(), 0);
    // The line was refused for its missing rate and is still in the editor, so the same checks run
    // again. This time "Nie" to the second question ends them before the rate is reached.
    kw::seam::reset();
    answer({"Tak", "Nie"});
    saveLine();
    EXPECT_EQ(host->CurrentFocus(), line(F::TJM)) << "Nie puts the focus on the unit";
}

// Saving with nothing typed is no error: the name check is for an editor that was changed.
TEST_F(Lines, AnUntouchedEmptyEditorPassesAndAddsNothing) {
    saveLine();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(tab->pozList->CountItems(), 0);
}

// One button of the question about differing data, with the prices expected in the register and on
// the line after it.
struct RegisterCase {
    const char* answer;
    const char* storedPrice; // towar.netto afterwards
    const char* linePrice;   // the line's price afterwards
};

class GoodsRegister : public Lines, public ::testing::WithParamInterface<RegisterCase> {};

// The typed 120 stands against 100.00 in the register. Column 6 is the price after discount, and
// it equals the plain price here because the line has no discount.
TEST_P(GoodsRegister, ADifferentProductAsksWhatToUpdate) {
    typeLine("Klej", "20.52", "120", "1", "szt.", "22%");
    answer({GetParam().answer});
    saveLine();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Dane towaru z bazy różnią się z tymi "
                                                     "wpisanymi na fakturze\nCo robić?."});
    EXPECT_EQ(one("SELECT netto FROM towar WHERE id = 1"), GetParam().storedPrice);
    EXPECT_EQ(column(6), std::vector<std::string>{GetParam().linePrice});
}

// "Uaktualnij bazę" carries 120.00 into the register, "Uaktualnij fakturę" brings 100.00 onto the
// line, and "Nic nie rób" leaves the two different. The tests are named by index because the
// answers contain blanks and Polish letters, which googletest does not take in names.
INSTANTIATE_TEST_SUITE_P(Answers, GoodsRegister,
                         ::testing::Values(RegisterCase{"Uaktualnij bazę", "120.00", "120.00"},
                                           RegisterCase{"Uaktualnij fakturę", "100.00", "100.00"},
                                           RegisterCase{"Nic nie rób", "100.00", "120.00"}),
                         [](const auto& p) { return std::to_string(p.index); });

TEST_F(Lines, AnUnknownProductOpensTheSymbolPromptAndTheLineIsStoredAtOnce) {
    typeLine("Nowość", "11.11", "10", "1000", "szt.", "7%");
    saveLine();
    EXPECT_TRUE(alertTexts().empty()) << "no stock warning for an unknown product";
    // The line is in the list while the symbol prompt is still open, so adding it does not wait
    // for the prompt.
    EXPECT_EQ(column(1), std::vector<std::string>{"Nowość"});
    auto prompts = shelltest::windowsTitled("Wpisz symbol nowych danych");
    ASSERT_EQ(prompts.size(), 1u);
    // Confirming the prompt untouched stores the product with its name as the symbol. The rate 7%
    // is stored as vatid 3.
    click(kwt::Find<kw::Button>(prompts[0], "symbolButok"));
    EXPECT_EQ(count("towar", "nazwa = 'Nowość' AND symbol = 'Nowość' AND vatid = 3 AND "
                             "netto = '10.00' AND jm = 'szt.'"),
              1);
}

// -- the stock warning

struct StockCase {
    // Becomes the test name, so it must be unique and made of letters, digits or underscores.
    const char* what;
    const char* symbol;
    const char* quantity;
    const char* saleDate; // nullptr: today
    // Whether the stock question must appear; the test then answers "Nie" and expects the line to
    // be refused.
    bool asked;
};

class Stock : public Lines, public ::testing::WithParamInterface<StockCase> {};

TEST_P(Stock, TheQuestionComesWhenTheSaleExceedsTheStock) {
    const StockCase& c = GetParam();
    if (c.saleDate != nullptr) {
        page(0);
        // The sale date is on the first page, and it has to be set before the line is saved
        // because the stock check takes it into account.
        typeInto(general(F::DATA_SPRZ), c.saleDate);
        page(1);
    }
    pick(tab->towarField, c.symbol);
    typeInto(line(F::TILOSC), c.quantity);
    if (c.asked) {
        answer({"Nie"});
    }
    saveLine();
    if (c.asked) {
        EXPECT_EQ(alertTexts(),
                  std::vector<std::string>{"Sprzedawana ilość jest większa od tej w magazynie.\n"
                                           "Kontynuować?"});
        EXPECT_EQ(host->CurrentFocus(), line(F::TILOSC));
        EXPECT_EQ(tab->pozList->CountItems(), 0);
    } else {
        EXPECT_TRUE(alertTexts().empty());
        EXPECT_EQ(tab->pozList->CountItems(), 1);
    }
}

// Klej has 5.00 in stock: selling 5 passes and 6 asks. A service passes at 100. The last stock
// change counts as 2000-01-01, so a sale the day before is not compared with the stock, while one
// on the day itself is.
INSTANTIATE_TEST_SUITE_P(
    Cases, Stock,
    ::testing::Values(StockCase{"AllOfTheStock", "KL", "5", nullptr, false},
                      StockCase{"MoreThanTheStock", "KL", "6", nullptr, true},
                      StockCase{"AService", "MO", "100", nullptr, false},
                      StockCase{"SoldBeforeTheLastChange", "KL", "6", "1999-12-31", false},
                      StockCase{"SoldOnTheDayOfTheChange", "KL", "6", "2000-01-01", true}),
    [](const auto& p) { return std::string(p.param.what); });

// The field that reads "5.00 szt." for Klej shows a word for a service, which has no stock to
// compare with.
TEST_F(Lines, AServiceShowsNoStock) {
    pick(tab->towarField, "MO");
    EXPECT_EQ(std::string(tab->magazyn->Text()), "[usługa]");
}

TEST_F(Lines, OnAStoredInvoiceItsOwnStoredQuantityCountsAsAvailable) {
    // Stock 2.00 after the stored invoice took 4.00 of it.
    sql("UPDATE towar SET magazyn = '2.00' WHERE id = 1");
    sql("INSERT INTO faktura (id, nazwa, data_wystawienia, data_sprzedazy) VALUES "
        "(1, '1/A', '2006-03-15', '2006-03-15')");
    sql("INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, nazwa, pkwiu, jm, vatid, netto, "
        "rabat) VALUES (1, 1, 1, '4.00', 'Klej', '20.52', 'szt.', 4, '100.00', '10.00')");
    // The invoice was inserted by SQL behind the tab's back, so the index is refreshed before the
    // row can be picked.
    tab->RefreshIndexList();
    kwt::PickRow(tab->list, 0);
    kwt::ProcessMessages();
    page(1);
    chooseLine(0);
    typeInto(line(F::TILOSC), "6");
    saveLine();
    EXPECT_TRUE(alertTexts().empty()) << "2 in stock + 4 of this invoice";
    // The line now reads 6.00 but is not stored yet, so the limit remains 2 + 4 = 6 and 7 must
    // ask. Counting the edited quantity instead of the stored one would give 2 + 6 = 8 and let 7
    // through silently.
    chooseLine(0);
    typeInto(line(F::TILOSC), "7");
    answer({"Tak"});
    saveLine();
    EXPECT_EQ(alertTexts(),
              std::vector<std::string>{
                  "Sprzedawana ilość jest większa od tej w magazynie.\nKontynuować?"});
    EXPECT_EQ(column(3), std::vector<std::string>{"7.00"});

    // A product not yet stored on this invoice compares with its stock alone.
    kw::seam::reset();
    pick(tab->towarField, "FA");
    typeInto(line(F::TILOSC), "11");
    answer({"Tak"});
    saveLine();
    EXPECT_EQ(kw::seam::alerts().size(), 1u);
    EXPECT_EQ(tab->pozList->CountItems(), 2);
}

// -- editing and deleting lines

TEST_F(Lines, UsunRemovesTheSelectedLineAndRenumbers) {
    addLine("KL", "1");
    addLine("FA", "1");
    addLine("MO", "2");
    click(tab->but_pdel);
    EXPECT_EQ(tab->pozList->CountItems(), 3) << "nothing selected: nothing removed";
    chooseLine(1);
    click(tab->but_pdel);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(column(1), (std::vector<std::string>{"Klej", "Montaż"}));
    EXPECT_EQ(tab->curtowar, -1);
    EXPECT_EQ(std::string(line(F::TNAZWA)->Text()), "");
}

// With unsaved changes in the editor, choosing a line and "Nowy" ask the same question. "Anuluj"
// leaves text and position as they were.
TEST_F(Lines, AnulujKeepsTheEditorAndTakStoresItFirst) {
    addLine("FA", "1");
    pick(tab->towarField, "KL");
    typeInto(line(F::TILOSC), "2");
    answer({"Anuluj"});
    chooseLine(0);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Zapisać zmiany w aktualnej pozycji?"});
    EXPECT_EQ(std::string(line(F::TNAZWA)->Text()), "Klej");
    EXPECT_EQ(std::string(line(F::TILOSC)->Text()), "2.00");
    // Still a new line, although row 0 was picked. That is why the later "Tak" appends Klej after
    // Farba instead of overwriting it.
    EXPECT_EQ(tab->curtowar, -1);

    answer({"Tak"}); // "Nowy" asks again; this time the line is stored first
    click(tab->but_pnew);
    EXPECT_EQ(column(1), (std::vector<std::string>{"Farba O'Brien", "Klej"}));
}

// If the refusal reset the position, the second save would be treated as a new line and run into
// the check for a name already on the invoice.
TEST_F(Lines, ARefusedEditKeepsItsPositionSoTheNextSaveReplacesTheSameLine) {
    addLine("KL", "1");
    addLine("FA", "1");
    chooseLine(0);
    typeInto(line(F::TILOSC), "0");
    answer({"OK"});
    saveLine();
    EXPECT_EQ(tab->curtowar, 1);
    EXPECT_TRUE(tab->towarDirty);
    typeInto(line(F::TILOSC), "3");
    saveLine();
    EXPECT_EQ(column(1), (std::vector<std::string>{"Klej", "Farba O'Brien"}));
    EXPECT_EQ(column(3), (std::vector<std::string>{"3.00", "1.00"}));
}

// Choosing from a menu must count as an edit just like typing, or the chosen unit or rate could be
// lost without the save question.
TEST_F(Lines, UnitMenuAndRateMenuMarkTheLineChanged) {
    pick(tab->unitField, "kg");
    EXPECT_EQ(std::string(line(F::TJM)->Text()), "kg");
    EXPECT_TRUE(tab->towarDirty);
    EXPECT_TRUE(tab->dirty);
    pick(tab->vatField, "7%");
    EXPECT_EQ(tab->curvat, 3);
    EXPECT_EQ(kwt::MenuFieldText(tab->vatField), "7%");
}

// Changing the tables by SQL tells the tab nothing, so the two messages are handed to it directly.
// The new product must appear in the goods menu and be selectable, and the deactivated rate must
// leave the rate menu.
TEST_F(Lines, GoodsAndRatesChangedElsewhereRebuildTheMenus) {
    sql("INSERT INTO towar (id, nazwa, symbol, vatid) VALUES (7, 'Śruba', 'SR', 4)");
    sql("UPDATE stawka_vat SET aktywne = 0 WHERE id = 2");
    // As the main window hands them on from the goods tab and the rates dialog.
    for (uint32_t what : {msg::common::kGoodsChanged, msg::common::kVatChanged}) {
        kw::Message m(what);
        tab->MessageReceived(&m);
    }
    EXPECT_EQ(tab->towarMenu->CountItems(), 4);
    EXPECT_EQ(tab->vatMenu->CountItems(), 4);
    pick(tab->towarField, "SR");
    EXPECT_EQ(std::string(line(F::TNAZWA)->Text()), "Śruba");
}

// -- import from another invoice, through the tab

TEST_F(Lines, ImportedLinesShowWithTheirValuesAndMarkTheInvoiceChanged) {
    // A stored invoice with Klej 2.00 and Farba 1.00; the new one has Klej 3.00.
    sql("INSERT INTO faktura (id, nazwa, data_wystawienia, data_sprzedazy) VALUES "
        "(1, '1/A', '2006-03-01', '2006-03-01')");
    sql("INSERT INTO pozycjafakt (id, fakturaid, lp, ilosc, nazwa, pkwiu, jm, vatid, netto, "
        "rabat) VALUES (1, 1, 1, '2.00', 'Farba O''Brien', '20.30', 'l', 3, '20.00', '0.00'),"
        "(2, 1, 2, '1.00', 'Klej', '20.52', 'szt.', 4, '100.00', '10.00')");
    addLine("KL", "3");
    // Adding the line has set the flag; it is cleared by hand so that the check after the import
    // proves that the import sets it.
    tab->dirty = false;
    // The whole database is kept as text, so the comparison at the end catches a change in any
    // table it dumps.
    const std::string before = shelltest::dumpDatabase(*db);
    click(tab->but_pimport);
    auto windows = shelltest::windowsTitled("Dokument do importu");
    ASSERT_EQ(windows.size(), 1u);
    auto* dialog = dynamic_cast<dialImport*>(windows[0]);
    ASSERT_NE(dialog, nullptr);
    kwt::PickRow(dialog->list, 0);
    kwt::ProcessMessages();
    // Klej is on both invoices, and "Zsumuj" adds the quantities instead of making a second line
    // of the same name.
    answer({"Zsumuj"});
    ASSERT_TRUE(dialog->commit());
    // Changed at once: a quit queued during the question must still ask about the invoice.
    EXPECT_TRUE(tab->dirty);
    dialog->Lock();
    dialog->Quit();
    kwt::ProcessMessages();
    // Klej becomes 3 + 1 = 4 in its place and Farba follows as a new line with 2. The gross values
    // are 4 × 90.00 × 1.22 = 439.20 and 2 × 20.00 × 1.07 = 42.80, together 482.00.
    EXPECT_EQ(column(1), (std::vector<std::string>{"Klej", "Farba O'Brien"}));
    EXPECT_EQ(column(3), (std::vector<std::string>{"4.00", "2.00"}));
    EXPECT_EQ(column(10), (std::vector<std::string>{"439.20", "42.80"}));
    EXPECT_EQ(std::string(tab->doZaplaty->Text()), "482.00 zł");
    EXPECT_TRUE(tab->dirty);
    EXPECT_EQ(shelltest::dumpDatabase(*db), before) << "nothing stored, no stock moved";
}

// The import window stays open while the tab can move to another invoice, so the import must
// notice that its target is gone. Otherwise the lines would land on whichever invoice is shown.
TEST_F(Lines, AnImportOpenedForAnotherInvoiceIsRefused) {
    storeSimple();
    press(5);
    page(1);
    addLine("FA", "1");
    click(tab->but_pimport);
    auto windows = shelltest::windowsTitled("Dokument do importu");
    ASSERT_EQ(windows.size(), 1u);
    auto* dialog = dynamic_cast<dialImport*>(windows[0]);
    // Meanwhile the tab moves on to the stored invoice, dropping the new one.
    answer({"Nie"});
    kwt::PickRow(tab->list, 0);
    kwt::ProcessMessages();
    // Makes sure the switch really took place; without it the import would be meant for the
    // invoice on show and the refusal would not be tested.
    ASSERT_EQ(tab->curdata->id, 1);
    kwt::PickRow(dialog->list, 0);
    answer({"OK"});
    kwt::Click(kwt::Find<kw::Button>(dialog, "importButImport"));
    kwt::ProcessMessages();
    EXPECT_EQ(column(1), std::vector<std::string>{"Klej"}) << "the stored invoice is untouched";
    EXPECT_FALSE(tab->dirty);
}

} // namespace
