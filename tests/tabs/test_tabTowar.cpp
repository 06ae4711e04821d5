// The goods tab through its real widgets: the card, the VAT menu, the gross price, the price
// calculator and the checks of storing.

#include <gtest/gtest.h>

#include <ctime>

#include "data/database.h"
#include "data/dates.h"
#include "db_dump.h"
#include "messages/messages.h"
#include "tab_host.h"
#include "tabs/tabTowar.h"

using kwitotest::TabTest;

namespace {

// Runs the goods tab in a small host window instead of the main one. Helpers reach widgets by
// name, as a user would by sight, and process the message queue after each action; the host counts
// the messages the tab sends out. Any alert an action raises needs its answer queued before the
// action.
class TowarTest : public TabTest {
protected:
    void SetUp() override {
        TabTest::SetUp();
        tab = host->build<tabTowar>(db.get());
        kwt::ShowAndActivate(host);
    }

    kw::TextControl* field(const char* name) { return kwt::Find<kw::TextControl>(host, name); }
    std::string text(const char* name) { return field(name)->Text(); }
    std::string shown(const char* name) { return kwt::Find<kw::StringView>(host, name)->Text(); }
    // Looked up afresh on each call, as is its menu in the tests, because a change of rates
    // rebuilds the menu items and an item pointer kept from before could be stale.
    kw::MenuField* vat() { return kwt::Find<kw::MenuField>(host, "ttmv"); }
    kw::ColumnListView* list() { return kwt::Find<kw::ColumnListView>(host, "list"); }
    void click(const char* name) {
        kwt::Click(kwt::Find<kw::Control>(host, name));
        kwt::ProcessMessages();
    }
    void pickVat(const char* label) {
        kwt::PickMenuField(vat(), label);
        kwt::ProcessMessages();
    }
    void press(int n) {
        kwt::PressFunctionKey(host, n);
        kwt::ProcessMessages();
    }
    // Fills the fields that storing checks, so a card with a rate is stored without questions. A
    // null rate leaves the VAT menu as it is, which on a new card means no rate and a refused
    // save.
    void fill(const std::string& name, const std::string& symbol, const char* rate,
              const std::string& net = "10.00") {
        typeInto(field("ttd0"), name);
        typeInto(field("ttd1"), symbol);
        typeInto(field("ttd2"), "15.81.11");
        typeInto(field("ttd3"), "szt.");
        typeInto(field("ttc0"), net);
        if (rate != nullptr) {
            pickVat(rate);
        }
    }
    void store(const std::string& name, const std::string& symbol, const char* rate = "22%") {
        fill(name, symbol, rate);
        click("tt_but_save");
        // F5 after the save leaves an empty, unchanged card, so callers start from a new product
        // and not from the one just stored.
        press(5);
    }
    // Finds the row by its symbol in the first column and picks it. If the current card has edits,
    // picking raises the question about them, and the form may stay on the old card. An unknown
    // symbol fails the test but doesn't stop it.
    void choose(const std::string& symbol) {
        auto rows = kwt::ListTexts(list());
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i][0] == symbol) {
                kwt::PickRow(list(), static_cast<int>(i));
                kwt::ProcessMessages();
                return;
            }
        }
        ADD_FAILURE() << "no row " << symbol;
    }
    // The condition is pasted into the statement as it is; the default "1" is true for each row
    // and so counts the whole table.
    int rows(const std::string& where = "1") {
        return std::stoi(one("SELECT COUNT(*) FROM towar WHERE " + where));
    }

    tabTowar* tab = nullptr;
};

// -- the gross price

struct GrossCase {
    // One typed net price with the rate to pick, and the net and gross texts the card must then
    // show.
    const char* what;
    const char* typed;
    const char* rate; // nullptr: none chosen
    const char* net;
    const char* gross;
};

class TowarGross : public TowarTest, public ::testing::WithParamInterface<GrossCase> {};

TEST_P(TowarGross, NetPriceIsNormalisedAndTheGrossPriceFollowsTheRate) {
    const GrossCase& c = GetParam();
    if (c.rate != nullptr) {
        // Picked before the price is typed, so the gross price checked below is the one worked out
        // when the net field is left.
        pickVat(c.rate);
    }
    typeInto(field("ttc0"), c.typed);
    EXPECT_EQ(text("ttc0"), c.net);
    EXPECT_EQ(shown("ttbr"), c.gross);
    EXPECT_EQ(kwt::MenuFieldText(vat()), c.rate != nullptr ? c.rate : "[wybierz]");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TowarGross,
    ::testing::Values(GrossCase{"Rate22", "100.00", "22%", "100.00", "122.00"},
                      GrossCase{"NoRate", "100.00", nullptr, "100.00", "???"},
                      GrossCase{"CommaDecimal", "12,5", "22%", "12.50", "15.25"},
                      GrossCase{"Rounded", "0,01", "7%", "0.01", "0.01"},
                      GrossCase{"Exempt", "99.99", "zwolnione", "99.99", "99.99"},
                      GrossCase{"NotANumber", "12 zł", "22%", "", "0.00"}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(TowarTest, AnEmptyCardShowsZeroPricesAndNoRate) {
    for (const char* name : {"ttc0", "ttc1", "ttc2", "ttc3", "ttc5"}) {
        EXPECT_EQ(text(name), "0.00") << name;
    }
    // The exchange rate starts at 1.00 and not at zero, because the import price multiplies by it
    // and the margin divides by it.
    EXPECT_EQ(text("ttc4"), "1.00");
    EXPECT_EQ(shown("ttbr"), "???");
    EXPECT_EQ(kwt::MenuFieldText(vat()), "[wybierz]");
    EXPECT_EQ(vat()->Menu()->CountItems(), 5);
}

// -- the calculator

TEST_F(TowarTest, CalculatorSellingImportAndMarginAgree) {
    // Purchase 10 with a margin of 25% and no discount: 10 × 1.25 = 12.50.
    typeInto(field("ttc1"), "10");
    typeInto(field("ttc2"), "25");
    typeInto(field("ttc3"), "0");
    // Typing has already marked the card, so the mark is cleared by hand; after that only the
    // button can set it again.
    tab->dirty = false;
    click("tt_but_sell");
    EXPECT_EQ(text("ttc0"), "12.50");
    EXPECT_TRUE(tab->dirty) << "a price the calculator filled in is a change of the card";

    // Import price: 10 × exchange rate 4 = 40, plus 50% duty = 60, plus 25% margin = 75.00.
    typeInto(field("ttc4"), "4");
    typeInto(field("ttc5"), "50");
    click("tt_but_import");
    EXPECT_EQ(text("ttc0"), "75.00");

    // The margin is wiped while the net price stays at 75.00. The button then compares it with the
    // cost of 60: 75 / 60 = 1.25, so 25.00 comes back.
    typeInto(field("ttc2"), "0");
    click("tt_but_marza");
    EXPECT_EQ(text("ttc2"), "25.00") << "the inverse of Import";
}

TEST_F(TowarTest, ANetPriceBelowCostGivesANegativeMarginThatIsKept) {
    pickVat("22%");
    typeInto(field("ttd0"), "Młotek");
    typeInto(field("ttd1"), "ML");
    typeInto(field("ttd2"), "25.73");
    typeInto(field("ttd3"), "szt.");
    // Net 8 against a cost of 10 gives 8 / 10 − 1 = −20%.
    typeInto(field("ttc0"), "8");
    typeInto(field("ttc1"), "10");
    click("tt_but_marza");
    EXPECT_EQ(text("ttc2"), "-20.00");
    typeInto(field("ttc3"), "0"); // another field changes: the margin keeps its sign
    EXPECT_EQ(text("ttc2"), "-20.00");
    // The way back, 10 × 0.80 = 8.00, shows that the minus sign is used in the sum and not
    // dropped.
    click("tt_but_sell");
    EXPECT_EQ(text("ttc0"), "8.00") << "selling at a negative margin";

    click("tt_but_save");
    EXPECT_EQ(one("SELECT marza FROM towar"), "-20.00");
    // Clears the card, so the margin checked next has to come from the database.
    press(5);
    choose("ML");
    EXPECT_EQ(text("ttc2"), "-20.00");
    // Rounds to zero at two decimals, where the sign must go too.
    typeInto(field("ttc2"), "-0,001");
    EXPECT_EQ(text("ttc2"), "0.00") << "no minus on a zero";
}

struct NoCostCase {
    // A purchase price that can't serve as a divisor: empty, zero or no number at all.
    const char* what;
    const char* cost;
};

class TowarNoCost : public TowarTest, public ::testing::WithParamInterface<NoCostCase> {};

TEST_P(TowarNoCost, MarginWithoutAPurchasePriceChangesNothing) {
    typeInto(field("ttc0"), "50");
    typeInto(field("ttc2"), "7");
    // Set last and without the commit that typing brings, so the raw text is still in the field
    // when the button is clicked. If the button did any work, "0" would turn into "0.00".
    field("ttc1")->SetText(GetParam().cost);
    click("tt_but_marza");
    EXPECT_EQ(text("ttc2"), "7.00");
    EXPECT_EQ(text("ttc1"), GetParam().cost) << "nothing ran, nothing was normalised";
}

INSTANTIATE_TEST_SUITE_P(Cases, TowarNoCost,
                         ::testing::Values(NoCostCase{"Empty", ""}, NoCostCase{"Zero", "0"},
                                           NoCostCase{"Text", "abc"}),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(TowarTest, CalculatorEdgesGiveZeroRatherThanNonsense) {
    typeInto(field("ttc1"), "10");
    // 10 × (1 − 1.50) would be −5.00; the expected price is zero, neither that nor 5.00.
    typeInto(field("ttc3"), "150");
    click("tt_but_sell");
    EXPECT_EQ(text("ttc0"), "0.00") << "a discount above 100 % gives no price, not its absolute";

    typeInto(field("ttc3"), "0");
    typeInto(field("ttc0"), "20");
    // The cost in the margin's divisor is 10 × 0 = 0, although the purchase price itself is not
    // zero.
    typeInto(field("ttc4"), "0");
    click("tt_but_marza");
    EXPECT_EQ(text("ttc2"), "0.00") << "division by a zero exchange rate";

    typeInto(field("ttc4"), "1");
    typeInto(field("ttc2"), "x");
    click("tt_but_sell");
    EXPECT_EQ(text("ttc0"), "10.00") << "a margin that is not a number reads as 0";
}

// Text that would change a statement spliced into it, typed into every field the calculator,
// the gross price and the uniqueness checks read: no table changes.
TEST_F(TowarTest, HostileTextChangesNoTable) {
    // Leaves a row behind, so a statement that deleted or changed goods would show in the dump.
    store("Klej", "KL");
    const std::string before = kwitotest::dumpDatabase(*db);
    // The texts differ in how they would end the expression around them: some close a bracket, as
    // in a calculation, others a quote, as in a lookup. Two begin with the stored name and symbol,
    // so a lookup built by pasting them in would find the product.
    const char* const hostile[] = {
        "1); DELETE FROM towar; SELECT (1",
        "'; DROP TABLE faktura; --",
        "1 OR 1=1",
        "0); UPDATE towar SET netto = 0; SELECT (0",
        "Klej' OR '1'='1",
        "KL'; DELETE FROM towar; --",
    };
    for (const char* v : hostile) {
        SCOPED_TRACE(v);
        for (const char* price : {"ttc0", "ttc1", "ttc2", "ttc3", "ttc4", "ttc5"}) {
            typeInto(field(price), v);
        }
        // Puts a usable purchase price back, because the margin button does nothing without one
        // and its calculation would go untested.
        typeInto(field("ttc1"), "10");
        for (const char* button : {"tt_but_sell", "tt_but_import", "tt_but_marza"}) {
            click(button);
        }
        typeInto(field("ttd0"), v);
        typeInto(field("ttd1"), v);
        typeInto(field("ttd2"), "15.81.11");
        typeInto(field("ttd3"), "szt.");
        // Both lookups find nothing; the card stops at the missing rate and stores nothing.
        answer({"OK"});
        click("tt_but_save");
        // The card is a new one and no rate was picked for it. Reaching this alert shows that the
        // name and symbol checks ran first and found no match.
        EXPECT_EQ(alertTexts().back(), "Nie wybrano stawki VAT!");
        EXPECT_EQ(kwitotest::dumpDatabase(*db), before);
    }
}

// -- the stock

struct StockCase {
    // Whether the card is marked as a service, the rate to pick, and whether the stock field must
    // then accept input.
    const char* what;
    bool service;
    const char* rate;
    bool enabled;
};

class TowarStock : public TowarTest, public ::testing::WithParamInterface<StockCase> {};

TEST_P(TowarStock, StockIsEnabledOnlyForGoods) {
    const StockCase& c = GetParam();
    if (c.rate != nullptr) {
        pickVat(c.rate);
    }
    if (c.service) {
        // The box turns the new card into a service; it is clicked after the rate, so a rate
        // chosen earlier must not keep the stock enabled.
        click("ttdo");
    }
    EXPECT_EQ(field("ttm0")->IsEnabled(), c.enabled);
}

// All four combinations of the two inputs, to show that the service mark alone decides and the
// rate has no say.
INSTANTIATE_TEST_SUITE_P(Cases, TowarStock,
                         ::testing::Values(StockCase{"ServiceWithRate", true, "22%", false},
                                           StockCase{"GoodsWithRate", false, "22%", true},
                                           StockCase{"ServiceWithoutRate", true, nullptr, false},
                                           StockCase{"GoodsWithoutRate", false, nullptr, true}),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(TowarTest, ANewCardAfterAServiceTakesStockAgain) {
    fill("Montaż", "MO", "22%");
    click("ttdo");
    click("tt_but_save");
    // The stored service is still on the card, so its stock stays disabled until F5 starts a new
    // product.
    EXPECT_FALSE(field("ttm0")->IsEnabled());
    press(5);
    EXPECT_TRUE(field("ttm0")->IsEnabled());
}

TEST_F(TowarTest, StockBelowZeroSurvivesStoringTheCard) {
    sql("INSERT INTO towar (id, nazwa, symbol, vatid, netto, magazyn) VALUES "
        "(1, 'Śruba', 'SR', 4, '1.00', '-3')");
    // The row was inserted past the tab, so the list has to be reloaded before it can be chosen.
    host->PostMessage(msg::common::kProductAdded);
    kwt::ProcessMessages();
    choose("SR");
    EXPECT_EQ(text("ttm0"), "-3");
    answer({"Tak", "Tak"}); // no PKWiU, no unit
    click("tt_but_save");
    // Inserted as "-3" and read back as "-3.00": the save did rewrite the value, and kept its
    // sign.
    EXPECT_EQ(one("SELECT magazyn FROM towar"), "-3.00");
}

// -- the VAT menu

TEST_F(TowarTest, ARetiredRateStillGivesTheGrossPrice) {
    fill("Wiertarka", "WI", "22%", "100");
    click("tt_but_save");
    press(5);
    // Takes the rate of the stored product out of use; the row in towar still refers to it by id.
    sql("UPDATE stawka_vat SET aktywne = 0 WHERE id = 4");
    host->PostMessage(msg::common::kVatChanged);
    kwt::ProcessMessages();
    EXPECT_EQ(vat()->Menu()->CountItems(), 4);
    EXPECT_EQ(kwt::MenuFieldText(vat()), "[wybierz]");

    choose("WI");
    // No menu item stands for the retired rate, so the tab can't rely on the marked item: price,
    // label and the id that is stored must come from the product's own rate.
    EXPECT_EQ(vat()->Menu()->FindMarked(), nullptr);
    EXPECT_EQ(shown("ttbr"), "122.00");
    EXPECT_EQ(kwt::MenuFieldText(vat()), "22%") << "the retired rate is named, not another's";
    click("tt_but_save");
    EXPECT_EQ(one("SELECT vatid FROM towar"), "4") << "storing keeps the rate";
}

TEST_F(TowarTest, WithoutAnyActiveRateOnlyProductsWithARateCanBeStored) {
    // With no active rate the menu is empty and a new product can't get one. The product inserted
    // below already refers to rate 3 and has to remain editable.
    sql("UPDATE stawka_vat SET aktywne = 0");
    sql("INSERT INTO towar (id, nazwa, symbol, pkwiu, jm, vatid, netto) VALUES "
        "(1, 'Stary', 'ST', '1', 'szt.', 3, '5.00')");
    // Two separate requests: the first rebuilds the VAT menu, the second reloads the list with the
    // inserted product.
    host->PostMessage(msg::common::kVatChanged);
    host->PostMessage(msg::common::kProductAdded);
    kwt::ProcessMessages();
    EXPECT_EQ(vat()->Menu()->CountItems(), 0);

    fill("Nowy", "NO", nullptr);
    field("ttc1")->MakeFocus(true);
    answer({"OK"});
    click("tt_but_save");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Nie wybrano stawki VAT!"});
    EXPECT_EQ(rows(), 1);

    answer({"Nie"}); // the new card that follows holds no changes: choosing a row asks nothing
    press(5);
    choose("ST");
    // Saved without an alert although the menu is empty, because the product brings its own rate.
    typeInto(field("ttc0"), "6");
    click("tt_but_save");
    EXPECT_EQ(one("SELECT netto FROM towar WHERE symbol = 'ST'"), "6.00");
}

TEST_F(TowarTest, RatesChangedElsewhereRebuildTheMenuAndThePrice) {
    pickVat("22%");
    typeInto(field("ttc0"), "100");
    // Name and value change but the id doesn't, so the choice on the card must survive the rebuilt
    // menu by id. The price follows: 100 × 1.23 = 123.00.
    sql("UPDATE stawka_vat SET stawka = 23, nazwa = '23%' WHERE id = 4");
    host->PostMessage(msg::common::kVatChanged);
    kwt::ProcessMessages();
    EXPECT_EQ(kwt::MenuFieldText(vat()), "23%");
    EXPECT_EQ(shown("ttbr"), "123.00");
    ASSERT_NE(vat()->Menu()->FindMarked(), nullptr);
    EXPECT_EQ(std::string(vat()->Menu()->FindMarked()->Label()), "23%");
}

// -- what marks the card as changed

TEST_F(TowarTest, AUnitFromTheMenuMarksTheCard) {
    // Picking a unit writes it into the text field next to the menu, and that counts as an edit
    // even though nothing was typed.
    kwt::PickMenuField(kwt::Find<kw::MenuField>(host, "ttmf"), "kg");
    kwt::ProcessMessages();
    EXPECT_EQ(text("ttd3"), "kg");
    EXPECT_TRUE(tab->dirty);
    answer({"Nie"});
    press(5);
    // One alert only: F5 asked about the change once and raised nothing else.
    EXPECT_EQ(kw::testing::alerts().size(), 1u);
}

// Notes typed, or a price the calculator filled in, are changes like a typed field: choosing
// another row asks about them, and "Tak" stores them.
class TowarEdits;

// One way to change a card, given as a pointer to a TowarEdits method, with the column and value
// expected after storing. The fixture takes this struct as its parameter while the struct points
// into the fixture, hence the declaration ahead of both.
struct EditCase {
    const char* name;
    void (TowarEdits::*edit)();
    const char* column;
    const char* stored;
};

class TowarEdits : public TowarTest, public ::testing::WithParamInterface<EditCase> {
public:
    // Public, because the list of cases takes the addresses of these methods from outside the
    // class.
    void typeNotes() { kwt::Type(kwt::Find<kw::TextView>(host, "ttno"), "tylko notatka"); }
    // Uses the prices of the row under test: purchase 10.00 with a 25.00 margin changes the net
    // price from 10.00 to 12.50.
    void sellingPrice() { click("tt_but_sell"); }
};

TEST_P(TowarEdits, ChoosingAnotherRowAsksAboutTheEdit) {
    const EditCase& c = GetParam();
    sql("INSERT INTO towar (id, nazwa, symbol, pkwiu, jm, vatid, netto, zakupu, marza, rabat, "
        "kurs, clo) VALUES (1, 'Klej', 'KL', '20.52', 'szt.', 4, '10.00', '10.00', '25.00', "
        "'0.00', '1.00', '0.00'), (2, 'Farba', 'FA', '20.30', 'l', 4, '30.00', '0', '0', '0', "
        "'1.00', '0')");
    press(5);
    host->PostMessage(msg::common::kProductAdded);
    kwt::ProcessMessages();
    choose("KL");
    // Loading a row into the fields must not count as an edit; otherwise the mark checked after
    // the edit would prove nothing.
    ASSERT_FALSE(tab->dirty);
    (this->*c.edit)();
    kwt::ProcessMessages();
    EXPECT_TRUE(tab->dirty);

    answer({"Anuluj"});
    choose("FA");
    ASSERT_EQ(alertTexts(), (std::vector<std::string>{"Zapisać zmiany w aktualnej karcie?"}));
    EXPECT_EQ(text("ttd0"), "Klej") << "\"Anuluj\" keeps the card";

    // The list shows Farba chosen while the form keeps Klej; opening Farba asks again.
    answer({"Tak"});
    // Row 1 is Farba, the second one inserted. It is already the selected row, so it is opened,
    // not just picked, to make the tab act on it again.
    kwt::PickRow(list(), 1, true);
    kwt::ProcessMessages();
    EXPECT_EQ(text("ttd0"), "Farba");
    // Read from row 1, the card that was left: "Tak" must store the edit there before Farba
    // replaces it in the form.
    EXPECT_EQ(one(std::string("SELECT ") + c.column + " FROM towar WHERE id = 1"), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, TowarEdits,
    ::testing::Values(EditCase{"Notes", &TowarEdits::typeNotes, "notatki", "tylko notatka"},
                      EditCase{"SellingPrice", &TowarEdits::sellingPrice, "netto", "12.50"}),
    [](const ::testing::TestParamInfo<EditCase>& p) { return p.param.name; });

TEST_F(TowarTest, NotesAreStoredWithTheCard) {
    fill("Klej", "KL", "7%");
    // The line break must come through storing unchanged.
    kwt::Find<kw::TextView>(host, "ttno")->SetText("wiersz 1\nwiersz 2");
    click("tt_but_save");
    EXPECT_EQ(one("SELECT notatki FROM towar"), "wiersz 1\nwiersz 2");
    EXPECT_EQ(shown("ttsd"), formatDate(localDate(std::time(nullptr)))) << "storing dates the card";
}

// -- the checks of storing

struct CheckCase {
    // A full card, the answers to give, the alerts expected in exact order, and the field that
    // gets the focus when the save is stopped. A null focus means that the card is stored.
    const char* what;
    const char* name;
    const char* symbol;
    const char* pkwiu;
    const char* jm;
    const char* rate;
    const char* net;
    std::vector<const char*> answers;
    std::vector<const char*> alerts;
    const char* focus; // nullptr: stored
};

class TowarChecks : public TowarTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(TowarChecks, ChecksRunInOrder) {
    const CheckCase& c = GetParam();
    // The product the uniqueness cases collide with. Its name and symbol contain apostrophes, so
    // the lookups also have to cope with quotes inside the text.
    store("Śrubokręt 'Mały'", "SR'1");
    typeInto(field("ttd0"), c.name);
    typeInto(field("ttd1"), c.symbol);
    typeInto(field("ttd2"), c.pkwiu);
    typeInto(field("ttd3"), c.jm);
    typeInto(field("ttc0"), c.net);
    if (c.rate != nullptr) {
        pickVat(c.rate);
    }
    kw::testing::reset();
    for (const char* a : c.answers) {
        kw::testing::answer_alert(std::string(a));
    }
    // Storing the first product has already announced a change; only what the next save sends may
    // be counted.
    host->clearNotes();
    click("tt_but_save");
    // The whole list is compared, so a missing, extra or reordered question fails the case.
    EXPECT_EQ(alertTexts(), std::vector<std::string>(c.alerts.begin(), c.alerts.end()));
    if (c.focus != nullptr) {
        // A stopped save puts the cursor in the field to correct, adds no row, tells nobody, and
        // leaves the card marked as changed.
        EXPECT_EQ(host->CurrentFocus(), field(c.focus));
        EXPECT_EQ(rows(), 1);
        EXPECT_EQ(host->count(msg::common::kGoodsChanged), 0);
        EXPECT_TRUE(tab->dirty);
    } else {
        EXPECT_EQ(rows(), 2);
        EXPECT_EQ(host->count(msg::common::kGoodsChanged), 1);
        EXPECT_EQ(kwt::ListTexts(list()).back(), (std::vector<std::string>{c.symbol, c.name}));
    }
}

// Questions the user may wave through, unlike the refusals with "OK" only. "Nie" to any of them
// stops the save at the field concerned.
const char* const kPkwiu = "Nie wpisano kodu PKWiU towaru.\nKontynuować?";
const char* const kJm = "Nie wybrano jednostki miary.\nKontynuować?";
const char* const kZero = "Cena towaru jest równa zero.\nKontynuować?";

// The first four cases are refusals, where one alert ends the save. "sr'1" beside "SR'1" passes,
// since the symbols are compared with regard to case. "0,004" rounds to 0.00 and so raises the
// zero price question. The last case answers "Tak" three times and shows the order: code, unit,
// price.
INSTANTIATE_TEST_SUITE_P(
    Cases, TowarChecks,
    ::testing::Values(
        CheckCase{"EmptyName",
                  "",
                  "X",
                  "1",
                  "kg",
                  "7%",
                  "1",
                  {"OK"},
                  {"Nie wpisano nazwy towaru!"},
                  "ttd0"},
        CheckCase{"TakenName",
                  "Śrubokręt 'Mały'",
                  "X",
                  "1",
                  "kg",
                  "7%",
                  "1",
                  {"OK"},
                  {"Nazwa towaru nie jest unikalna!"},
                  "ttd0"},
        CheckCase{"EmptySymbol",
                  "Inny",
                  "",
                  "1",
                  "kg",
                  "7%",
                  "1",
                  {"OK"},
                  {"Nie wpisano symbolu towaru!"},
                  "ttd1"},
        CheckCase{"TakenSymbol",
                  "Inny",
                  "SR'1",
                  "1",
                  "kg",
                  "7%",
                  "1",
                  {"OK"},
                  {"Symbol towaru nie jest unikalny!"},
                  "ttd1"},
        CheckCase{"SymbolInOtherCase", "Inny", "sr'1", "1", "kg", "7%", "1", {}, {}, nullptr},
        CheckCase{"NoPkwiuNie", "Inny", "X", "", "kg", "7%", "1", {"Nie"}, {kPkwiu}, "ttd2"},
        CheckCase{
            "NoUnitNie", "Inny", "X", "", "", "7%", "1", {"Tak", "Nie"}, {kPkwiu, kJm}, "ttd3"},
        CheckCase{"ZeroPriceNie", "Inny", "X", "1", "kg", "7%", "0,004", {"Nie"}, {kZero}, "ttc0"},
        CheckCase{"EverythingTak",
                  "Inny",
                  "X",
                  "",
                  "",
                  "7%",
                  "0",
                  {"Tak", "Tak", "Tak"},
                  {kPkwiu, kJm, kZero},
                  nullptr}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(TowarTest, NoRateIsRefusedWhereverTheFocusIs) {
    fill("Kabel", "KA", nullptr);
    // The focus is put in a price field, away from the VAT menu, so the check can't depend on the
    // menu having been visited.
    field("ttc3")->MakeFocus(true);
    answer({"OK"});
    click("tt_but_save");
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Nie wybrano stawki VAT!"});
    EXPECT_EQ(kw::testing::alerts()[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(rows(), 0);
    pickVat("3%");
    click("tt_but_save");
    // Name and rate id are read as one text: "3%" is the rate with id 2, which gives "Kabel2".
    EXPECT_EQ(one("SELECT nazwa || vatid FROM towar"), "Kabel2");
}

TEST_F(TowarTest, StoredProductKeepsItsOwnNameAndDeleteAnnounces) {
    store("Taśma", "TA");
    choose("TA");
    typeInto(field("ttc0"), "11");
    host->clearNotes();
    // No answer is queued: the uniqueness checks must leave out the product being saved, or its
    // own name and symbol would count as taken.
    click("tt_but_save");
    EXPECT_EQ(one("SELECT netto FROM towar"), "11.00");
    EXPECT_EQ(host->count(msg::common::kGoodsChanged), 1);
    host->clearNotes();
    // Deleting empties the card as well, so no gone product stays on show, and it is announced
    // once, like a save.
    press(8);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(kwt::ListTexts(list()).empty());
    EXPECT_EQ(host->count(msg::common::kGoodsChanged), 1);
    EXPECT_EQ(text("ttd0"), "");
    EXPECT_EQ(shown("ttbr"), "???");
}

TEST_F(TowarTest, ReloadFromThePromptShowsTheRowAndAnnouncesIt) {
    sql("INSERT INTO towar (id, nazwa, symbol, vatid) VALUES (7, 'Z faktury', 'ZF', 4)");
    host->clearNotes();
    // Stands in for the symbol prompt, which adds a product outside this tab. The reload must also
    // pass the news on, once, as kGoodsChanged.
    host->PostMessage(msg::common::kProductAdded);
    kwt::ProcessMessages();
    EXPECT_EQ(kwt::ListTexts(list()), (std::vector<std::vector<std::string>>{{"ZF", "Z faktury"}}));
    EXPECT_EQ(host->count(msg::common::kGoodsChanged), 1);
}

// -- layout

TEST_F(TowarTest, TabGoesThroughTheCardInReadingOrderThenTheButtons) {
    // Widget names in the order the Tab key must visit them. A widget added to the card that takes
    // the focus needs its place in this list.
    const std::vector<std::string> expected = {
        "ttd0",    "ttd1",       "ttd2",           "ttd3",         "ttmf",          "ttdo",
        "ttzal15", "ttc0",       "ttmv",           "ttc1",         "ttc2",          "ttc3",
        "ttc4",    "ttc5",       "tt_but_sell",    "tt_but_marza", "tt_but_import", "ttm0",
        "ttno",    "tt_but_del", "tt_but_restore", "tt_but_save"};
    EXPECT_EQ(focusChain(field("ttd0"), static_cast<int>(expected.size())), expected);
}

TEST_F(TowarTest, TheCardFitsTheWindowWithoutOverlapsOrClippedLabels) {
    // Shared edges count as inside.
    auto inside = [](kw::Rect inner, kw::Rect outer) {
        return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
               inner.bottom <= outer.bottom;
    };
    // Strict comparisons, so neighbours that only touch do not overlap: a right edge of 100
    // against a left edge of 100 is fine.
    auto overlap = [](kw::Rect a, kw::Rect b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const kw::Rect area = tab->view->Bounds();
    for (int i = 0; i < tab->view->CountChildren(); ++i) {
        kw::View* a = tab->view->ChildAt(i);
        EXPECT_TRUE(inside(a->Frame(), area)) << a->Name();
        // Starts after i, so each pair is compared once and no view with itself.
        for (int j = i + 1; j < tab->view->CountChildren(); ++j) {
            EXPECT_FALSE(overlap(a->Frame(), tab->view->ChildAt(j)->Frame()))
                << a->Name() << " / " << tab->view->ChildAt(j)->Name();
        }
    }
    const kw::Font font = kw::plain_font();
    // The same two checks within each box, whose children are placed relative to that box and so
    // are held against its bounds.
    for (kw::Box* b : tab->boxes) {
        for (int i = 0; i < b->CountChildren(); ++i) {
            kw::View* c = b->ChildAt(i);
            EXPECT_TRUE(inside(c->Frame(), b->Bounds())) << c->Name();
            for (int j = i + 1; j < b->CountChildren(); ++j) {
                EXPECT_FALSE(overlap(c->Frame(), b->ChildAt(j)->Frame()))
                    << c->Name() << " / " << b->ChildAt(j)->Name();
            }
            if (auto* tc = dynamic_cast<kw::TextControl*>(c)) {
                // The divider is where the label ends and the input begins: the label has to fit
                // before it, and at least 40 units must remain for typing.
                EXPECT_GE(tc->Divider(), font.StringWidth(tc->Label())) << tc->Name();
                EXPECT_GE(tc->Bounds().Width() - tc->Divider(), 40) << tc->Name();
            }
            if (auto* sv = dynamic_cast<kw::StringView*>(c)) {
                EXPECT_GE(sv->Bounds().Width(), font.StringWidth(sv->Text())) << sv->Name();
            }
        }
    }
    // Left edge of the input part, counted from the field's parent; equal values mean that the
    // inputs line up in a column even where their labels differ in length.
    auto fieldX = [&](const char* name) {
        kw::TextControl* f = field(name);
        return f->Frame().left + f->Divider();
    };
    EXPECT_EQ(fieldX("ttd2"), fieldX("ttd0"));
    EXPECT_EQ(fieldX("ttd3"), fieldX("ttd1"));
    for (const char* name : {"ttc1", "ttc2", "ttc4"}) {
        EXPECT_EQ(fieldX(name), fieldX("ttc0")) << name;
    }
    EXPECT_EQ(fieldX("ttc5"), fieldX("ttc3"));
    EXPECT_FLOAT_EQ(vat()->Divider(), font.StringWidth("VAT") + 15);
    EXPECT_GT(kwt::Find<kw::TextView>(host, "ttno")->Bounds().Height(), 2 * font.LineHeight());

    // Long texts and a five-digit price, so the screenshot shows the card under a realistic load.
    fill("Przedłużacz bębnowy 25 m", "PB25", "22%", "189,99");
    EXPECT_TRUE(kwt::Grab(host, kwt::ShotPath("tabTowar.png")));
}

} // namespace

// -- goods of annex 15

TEST_F(TowarTest, TheAnnex15MarkIsStoredWithTheCardAndShownAgain) {
    // One pointer serves the whole test, because the box stays the same widget while cards come
    // and go.
    auto* mark = kwt::Find<kw::CheckBox>(host, "ttzal15");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(kwt::AccessibleName(mark), "Załącznik nr 15");
    fill("Laptop", "LP", "7%");
    kwt::Click(mark);
    kwt::ProcessMessages();
    click("tt_but_save");
    // The mark is kept as a row in a table of its own, tied to the product by id, so the join
    // proves that it belongs to the laptop.
    EXPECT_EQ(one("SELECT COUNT(*) FROM towar_zalacznik15 AS z JOIN towar AS t "
                  "ON t.id = z.towarid WHERE t.symbol = 'LP'"),
              "1");
    press(5);
    EXPECT_EQ(mark->Value(), kw::B_CONTROL_OFF) << "a new card is not marked";
    // A second, unmarked product, so that choosing the laptop afterwards has to switch the box
    // back on from stored data.
    fill("Mysz", "MY", "7%");
    click("tt_but_save");
    choose("LP");
    EXPECT_EQ(mark->Value(), kw::B_CONTROL_ON);
    kwt::Click(mark);
    kwt::ProcessMessages();
    click("tt_but_save");
    // Clearing the mark removes the row; the whole table is counted, so the second product must
    // have added none either.
    EXPECT_EQ(one("SELECT COUNT(*) FROM towar_zalacznik15"), "0");
}

TEST_F(TowarTest, PricesThatWouldChangeOnTheWayAreRefusedAsTyped) {
    // The field to spoil, the text typed into it, and the complete alert. Where the alert quotes
    // the number, it does so as typed, with the comma in "-1,50".
    const struct {
        const char* field;
        const char* typed;
        const char* says;
    } cases[] = {
        {"ttc3", "150", "Rabat nie może być większy niż 100%!"},
        {"ttc0", "-5",
         "W polu „Cena netto (zł)” wpisano liczbę ujemną (-5).\n"
         "Ceny, rabat, kurs i cło towaru nie mogą być ujemne."},
        {"ttc1", "-1,50",
         "W polu „Netto zakupu” wpisano liczbę ujemną (-1,50).\n"
         "Ceny, rabat, kurs i cło towaru nie mogą być ujemne."},
        {"ttc0", "99999999999999999999",
         "Liczba w polu „Cena netto (zł)” ma więcej niż 12 cyfr przed przecinkiem.\n"
         "Proszę ją poprawić."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Drops the alerts of the previous case, so the comparison below sees the one from this
        // save.
        kw::seam::reset();
        fill("Klej", "KL", "7%");
        typeInto(field(c.field), c.typed);
        answer({"OK"});
        click("tt_but_save");
        EXPECT_EQ(alertTexts(), std::vector<std::string>{c.says});
        EXPECT_EQ(host->CurrentFocus(), field(c.field));
        // Holds for the negative and the overlong numbers, which must not be reformatted before
        // the user has seen them. The discount of 150 meets neither condition, so its text is not
        // compared.
        if (c.typed[0] == '-' || std::string(c.typed).size() > 12) {
            EXPECT_EQ(text(c.field), c.typed) << "kept as typed";
        }
        EXPECT_EQ(one("SELECT COUNT(*) FROM towar"), "0");
        // Makes the field valid again; a bad value left in the discount or purchase price would
        // stop the next case at the wrong field, as fill() doesn't touch them.
        typeInto(field(c.field), "0");
    }
}
