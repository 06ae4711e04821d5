// The invoice tab through its real widgets: a new invoice's defaults and number, the checks
// before storing in their order, the buyer against the register, storing, restoring, paying
// and deleting, and a store the engine refuses.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "data/records.h"
#include "faktura_fixture.h"
#include "messages/messages.h"
#include "shell_support.h"

using kwitotest::FakturaTest;
using F = tabFaktura;

namespace {

// Wraps some protected helpers of the fixture in public ones, because the functions in the table
// of checks receive an Invoice from outside the class and could not call the originals.
class Invoice : public FakturaTest {
public:
    // For the tables of cases below.
    void typeIntoField(kw::TextControl* field, const std::string& text) { typeInto(field, text); }
    kw::TextControl* tabNumer() { return tab->numer; }
    kw::TextControl* generalField(int index) { return general(index); }
    kw::TextControl* buyerField(int index) { return buyer(index); }
    // Id 50 keeps clear of the low ids that the tab's own stores get in these tests.
    void storedInvoiceFor(const std::string& number) { storedInvoice(50, number, today()); }

protected:
    // Has to agree with the fixed clock of the fixture; the two are not linked.
    static std::string today() { return "2006-03-15"; }
    kw::View* focus() { return host->CurrentFocus(); }
    // Stores an invoice behind the tab's back.
    void storedInvoice(int id, const std::string& nazwa, const std::string& issued) {
        // Written directly with SQL, so the tab's list and current record know nothing of it.
        // Three values fill four columns, since ?3 serves for both the issue and the sale date.
        ASSERT_EQ(db->run("INSERT INTO faktura (id, nazwa, data_wystawienia, data_sprzedazy) "
                          "VALUES (?1, ?2, ?3, ?3)",
                          {id, nazwa, issued}),
                  SQLITE_OK);
    }
    // A complete invoice on the form, not stored: Alfa, one line of Klej, cash.
    void complete() {
        // Alfa is the contractor with address, NIP, REGON and account all filled in, so storing
        // this invoice raises no question. Beta lacks several of them and would.
        buyerBySymbol("ALFA");
        addLine("KL", "1");
        // addLine leaves the lines page in front, while the payment form is on the general page.
        page(0);
        typeInto(general(F::FORMA), "gotówką");
    }
};

// -- a new invoice

TEST_F(Invoice, ANewInvoiceHasTodaysDatesTheCompanysDataTheTermAndZeroPaid) {
    EXPECT_EQ(general(F::DATA_WYST)->Text(), today());
    EXPECT_EQ(general(F::DATA_SPRZ)->Text(), today());
    EXPECT_EQ(general(F::MIEJSCE)->Text(), std::string("Łódź"));
    EXPECT_EQ(general(F::WYSTAWIL)->Text(), std::string("Jan Kowalski"));
    // The 14 comes from paydays in the fixture's configuration, and the term follows from it: 15
    // March plus 14 days is 29 March.
    EXPECT_EQ(general(F::DNI)->Text(), std::string("14"));
    EXPECT_EQ(general(F::TERMIN)->Text(), std::string("2006-03-29"));
    EXPECT_EQ(general(F::KWOTA)->Text(), std::string("0.00")) << "normalised";
    EXPECT_EQ(general(F::ZAPL)->Text(), today()) << "normalised";
    // Built from a running number, the month and the year; with no invoice stored yet the running
    // number is 1.
    EXPECT_EQ(tab->numer->Text(), std::string("1/03/2006"));
    EXPECT_EQ(host->lastTitle(), std::string("1/03/2006")) << "the window title follows the number";
    EXPECT_EQ(kwt::MenuFieldText(tab->firmaField), "[wybierz]");
    EXPECT_EQ(tab->doZaplaty->Text(), std::string("0.00 zł"));
    // Filling in the defaults must not count as a change, or leaving an untouched new invoice
    // would raise the save question.
    EXPECT_FALSE(tab->dirty);
}

TEST_F(Invoice, TheTermIsTheSaleDatePlusTheDays) {
    typeInto(general(F::DATA_SPRZ), "2006-02-20");
    typeInto(general(F::DNI), "");
    // Empty days count as zero, so the term equals the sale date. Text that is not a number is
    // treated differently and gives an empty term.
    EXPECT_EQ(general(F::TERMIN)->Text(), std::string("2006-02-20"));
    typeInto(general(F::DNI), "14");
    // February 2006 has 28 days: 20 + 14 = 34, and 34 - 28 = 6 March.
    EXPECT_EQ(general(F::TERMIN)->Text(), std::string("2006-03-06"));
    EXPECT_TRUE(tab->dirty);
    typeInto(general(F::DATA_SPRZ), "2006-02-25");
    EXPECT_EQ(general(F::TERMIN)->Text(), std::string("2006-03-06"))
        << "the sale date alone does not move the term";
}

TEST_F(Invoice, EnterInAnUnchangedDaysFieldRecomputesTheTermAfterTheSaleDate) {
    // The days stay the default 14; only the sale date is typed.
    typeInto(general(F::DATA_SPRZ), "2006-02-25");
    // Still counted from 15 March. The new sale date has not moved it, so the change below can
    // only come from Enter.
    ASSERT_EQ(general(F::TERMIN)->Text(), std::string("2006-03-29"));
    // Enter also stores the invoice (the default button): it has no buyer yet.
    answer({"OK"});
    ASSERT_TRUE(kwt::PressEnter(general(F::DNI)));
    kwt::ProcessMessages();
    // 25 February plus 14 days: 39 - 28 = 11 March.
    EXPECT_EQ(general(F::TERMIN)->Text(), std::string("2006-03-11"));
    EXPECT_EQ(general(F::DNI)->Text(), std::string("14"));
}

TEST_F(Invoice, MenusFillTheirFields) {
    pick(tab->transportField, "własny odbiorcy");
    EXPECT_EQ(general(F::TRANSPORT)->Text(), std::string("własny odbiorcy"));
    pick(tab->formField, "kartą kredytową");
    EXPECT_EQ(general(F::FORMA)->Text(), std::string("kartą kredytową"));
    EXPECT_TRUE(tab->dirty);
    pick(tab->firmaField, "BETA");
    EXPECT_EQ(buyer(F::ONAZWA)->Text(), std::string("Beta"));
    EXPECT_EQ(buyer(F::OMIEJSCOWOSC)->Text(), std::string("Warszawa"));
    EXPECT_EQ(buyer(F::ONIP)->Text(), std::string("")) << "a null value as empty";
    EXPECT_EQ(kwt::MenuFieldText(tab->firmaField), "BETA");
    // The picks above made the form dirty, so F5 raises the save question before it starts a new
    // invoice.
    answer({"Nie"});
    press(5);
    EXPECT_EQ(kwt::MenuFieldText(tab->firmaField), "[wybierz]") << "a new invoice resets it";
}

TEST_F(Invoice, F10AndF11ShowThePages) {
    press(11);
    EXPECT_EQ(tab->pages->Selection(), 1);
    EXPECT_TRUE(kwt::IsVisible(tab->pozList));
    press(10);
    EXPECT_EQ(tab->pages->Selection(), 0);
    EXPECT_EQ(kwt::TabLabel(tab->pages, 0), "Dane ogólne [F10]");
    EXPECT_EQ(kwt::TabLabel(tab->pages, 1), "Pozycje [F11]");
    EXPECT_EQ(kwt::TabLabel(host->tabView, 0), "Faktury [F2]");
}

TEST_F(Invoice, APlusButtonOpensTheDatePickerOnItsField) {
    typeInto(general(F::DATA_SPRZ), "2006-03-15");
    // Button 1 belongs to the sale date, as the field checked at the end shows.
    click(tab->dateButtons[1]);
    auto pickers = shelltest::windowsTitled("Wybierz datę");
    ASSERT_EQ(pickers.size(), 1u);
    // Typing the date has already set the flag. Clearing it by hand makes sure that the last check
    // sees the effect of the picker alone.
    tab->dirty = false;
    auto* cell = kwt::Find<kw::Button>(pickers[0], "calendarButOk");
    ASSERT_NE(cell, nullptr);
    // Confirmed without choosing another day, so the same date comes back, and it still counts as
    // a change.
    click(cell);
    EXPECT_EQ(general(F::DATA_SPRZ)->Text(), std::string("2006-03-15"));
    EXPECT_TRUE(tab->dirty) << "the picker's reply marks the invoice changed";
}

// -- the checks of storing, in their order

struct CheckCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* what;
    // Makes one thing wrong in an otherwise complete invoice, so that exactly one check can fail.
    std::function<void(Invoice&)> spoil;
    const char* alert;
    const char* answer; // "OK" for a refusal, "Nie" for a question
    // A function and not a pointer, because the table is built before a tab exists; it is called
    // once the test has one.
    std::function<kw::View*(tabFaktura&)> focus;
};

class Checks : public Invoice, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Checks, TheFirstFailingCheckAlertsAndPutsTheFocusOnItsField) {
    const CheckCase& c = GetParam();
    complete();
    c.spoil(*this);
    // Forgets what was recorded while the invoice was filled in and spoilt, so that the count of
    // alerts covers the store alone.
    kw::seam::reset();
    // Taken after spoiling, because the case of a taken number puts an invoice into the table
    // itself.
    const int stored = count("faktura");
    // Stored from the lines page: the field to correct is on the other page, which then shows.
    page(1);
    answer({c.answer});
    save();
    // Fatal, since front() on an empty list is undefined.
    ASSERT_FALSE(kw::seam::alerts().empty());
    EXPECT_EQ(kw::seam::alerts().front().text, c.alert);
    EXPECT_EQ(kw::seam::alerts().size(), 1u) << "the check stops the store";
    EXPECT_EQ(kw::seam::alerts().front().type, kw::B_WARNING_ALERT);
    EXPECT_EQ(count("faktura"), stored);
    EXPECT_TRUE(tab->dirty);
    if (c.focus) {
        EXPECT_EQ(focus(), c.focus(*tab));
        EXPECT_EQ(tab->pages->Selection(), 0) << "the page of the field to correct is shown";
    }
}

// Rows with "OK" are refusals that cannot be passed; rows with "Nie" are questions the user could
// also answer with "Tak". In the address row only the postal code is emptied, yet the focus goes
// to the street: the address is checked as a whole.
const CheckCase kChecks[] = {
    {"Number", [](Invoice& t) { t.typeIntoField(t.tabNumer(), ""); }, "Nie wpisano numeru faktury!",
     "OK", [](tabFaktura& t) -> kw::View* { return t.numer; }},
    {"NumberTaken",
     [](Invoice& t) {
         // The apostrophe is deliberate. The search for a taken number has to find it as ordinary
         // text, without breaking the SQL.
         t.storedInvoiceFor("7/X'1");
         t.typeIntoField(t.tabNumer(), "7/X'1");
     },
     "Numer faktury nie jest unikalny!", "OK", [](tabFaktura& t) -> kw::View* { return t.numer; }},
    {"Place", [](Invoice& t) { t.typeIntoField(t.generalField(F::MIEJSCE), ""); },
     "Nie wpisano miejsca wystawienia faktury!", "OK",
     [](tabFaktura& t) -> kw::View* { return t.fields[F::MIEJSCE]; }},
    {"Issuer", [](Invoice& t) { t.typeIntoField(t.generalField(F::WYSTAWIL), ""); },
     "Nie wpisano wystawiającego fakturę.\nKontynuować?", "Nie",
     [](tabFaktura& t) -> kw::View* { return t.fields[F::WYSTAWIL]; }},
    {"Form", [](Invoice& t) { t.typeIntoField(t.generalField(F::FORMA), ""); },
     "Nie wpisano formy płatności!", "OK",
     [](tabFaktura& t) -> kw::View* { return t.fields[F::FORMA]; }},
    {"Address", [](Invoice& t) { t.typeIntoField(t.buyerField(F::OKOD), ""); },
     "Adres kontrahenta jest niepełny.\nKontynuować?", "Nie",
     [](tabFaktura& t) -> kw::View* { return t.buyer[F::OADRES]; }},
    {"Nip", [](Invoice& t) { t.typeIntoField(t.buyerField(F::ONIP), ""); },
     "Nie wpisano numeru NIP kontrahenta.\nKontynuować?", "Nie",
     [](tabFaktura& t) -> kw::View* { return t.buyer[F::ONIP]; }},
    {"Regon", [](Invoice& t) { t.typeIntoField(t.buyerField(F::OREGON), ""); },
     "Nie wpisano numeru REGON kontrahenta.\nKontynuować?", "Nie",
     [](tabFaktura& t) -> kw::View* { return t.buyer[F::OREGON]; }},
    {"Account", [](Invoice& t) { t.typeIntoField(t.buyerField(F::OKONTO), ""); },
     "Nie wpisanu numeru konta kontrahenta.\nKontynuować?", "Nie",
     [](tabFaktura& t) -> kw::View* { return t.buyer[F::OKONTO]; }},
    {"BuyerName", [](Invoice& t) { t.typeIntoField(t.buyerField(F::ONAZWA), ""); },
     "Nie wpisano nazwy kontrahenta!", "OK",
     [](tabFaktura& t) -> kw::View* { return t.buyer[F::ONAZWA]; }},
};

INSTANTIATE_TEST_SUITE_P(InOrder, Checks, ::testing::ValuesIn(kChecks),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(Invoice, AnsweringTakGoesOnToTheNextCheck) {
    complete();
    typeInto(buyer(F::ONIP), "");
    typeInto(buyer(F::OREGON), "");
    kw::seam::reset();
    // "Tak" passes the missing NIP and "Nie" stops at the missing REGON. Two alerts in this order,
    // with the focus on the second field, show that the checks resume where they left off.
    answer({"Tak", "Nie"});
    save();
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"Nie wpisano numeru NIP kontrahenta.\nKontynuować?",
                                        "Nie wpisano numeru REGON kontrahenta.\nKontynuować?"}));
    EXPECT_EQ(focus(), buyer(F::OREGON));
}

TEST_F(Invoice, ALineOnlyInTheEditorIsNotALineOfTheInvoice) {
    buyerBySymbol("ALFA");
    typeInto(general(F::FORMA), "przelewem");
    page(1);
    // The line is filled in but "Zapisz" is never clicked, so it exists only in the editor and the
    // invoice itself has no lines.
    pick(tab->towarField, "KL");
    typeInto(line(F::TILOSC), "1");
    page(0);
    answer({"OK"});
    save();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Na fakturze nie ma żadnej pozycji!"});
    EXPECT_EQ(tab->pages->Selection(), 1) << "the lines page comes to the front";
    EXPECT_EQ(count("faktura"), 0);
    EXPECT_EQ(std::string(line(F::TNAZWA)->Text()), "Klej") << "the editor keeps the line";
}

TEST_F(Invoice, AnEmptyTermFoundByTheSaveQuestionIsRefused) {
    complete();
    typeInto(general(F::DNI), "abc");
    EXPECT_EQ(general(F::TERMIN)->Text(), std::string("")) << "unusable days give no term";
    // The first answer is for the save question raised by F5, the second for the refusal that
    // follows from trying to store.
    answer({"Tak", "OK"});
    press(5);
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{"Zapisać zmiany w aktualnej karcie?",
                                                      "Nie wpisano terminu zapłaty!"}));
    EXPECT_EQ(focus(), general(F::TERMIN));
    EXPECT_EQ(count("faktura"), 0);
    // The refused store also stops F5: had it gone on, the new invoice would have replaced "abc"
    // with the default 14.
    EXPECT_EQ(general(F::DNI)->Text(), std::string("abc")) << "the invoice stays on the form";
}

// -- the buyer against the register

TEST_F(Invoice, AnUnknownBuyerOpensTheSymbolPromptAndTheInvoiceIsStored) {
    complete();
    // Only the name is changed, so the rest of the buyer's data is still Alfa's. The last check
    // uses this: the new contractor gets Alfa's street.
    typeInto(buyer(F::ONAZWA), "Gamma O'Neil");
    save();
    // The invoice is stored while the prompt is still open; it does not wait for the symbol.
    EXPECT_EQ(count("faktura"), 1);
    EXPECT_EQ(one("SELECT onazwa FROM faktura"), "Gamma O'Neil");
    auto prompts = shelltest::windowsTitled("Wpisz symbol nowych danych");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(std::string(kwt::Find<kw::StringView>(prompts[0], "symbolNazwa")->Text()),
              "Gamma O'Neil");
    EXPECT_EQ(count("firma", "nazwa = 'Gamma O''Neil'"), 0) << "stored only when given a symbol";
    click(kwt::Find<kw::Button>(prompts[0], "symbolButok"));
    EXPECT_EQ(count("firma", "nazwa = 'Gamma O''Neil' AND adres = 'ul. Długa 5'"), 1);
}

// One answer to the question and where the typed address ends up. The typed one is "ul. Nowa 1",
// the one in the register "ul. Długa 5".
struct RegisterCase {
    const char* answer;
    const char* registerAddress; // firma.adres afterwards
    const char* invoiceAddress;  // faktura.oadres and the form afterwards
};

class Register : public Invoice, public ::testing::WithParamInterface<RegisterCase> {};

TEST_P(Register, ADifferentBuyerAsksWhatToUpdate) {
    const RegisterCase& c = GetParam();
    complete();
    // The name stays Alfa's, so the buyer is found in the register and only differs from it. A
    // changed name would open the symbol prompt instead.
    typeInto(buyer(F::OADRES), "ul. Nowa 1");
    answer({c.answer});
    save();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Dane kontrahenta z bazy różnią się z tymi "
                                                     "wpisanymi na fakturze\nCo robić?."});
    EXPECT_EQ(kw::seam::alerts().front().buttons,
              (std::vector<std::string>{"Uaktualnij bazę", "Uaktualnij fakturę", "Nic nie rób"}));
    EXPECT_EQ(one("SELECT adres FROM firma WHERE id = 1"), c.registerAddress);
    // A row is there after each of the three answers: the question decides which data is kept, not
    // whether the invoice is stored.
    EXPECT_EQ(one("SELECT oadres FROM faktura"), c.invoiceAddress);
    EXPECT_EQ(buyer(F::OADRES)->Text(), std::string(c.invoiceAddress));
    EXPECT_FALSE(tab->dirty);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Register,
    ::testing::Values(RegisterCase{"Uaktualnij bazę", "ul. Nowa 1", "ul. Nowa 1"},
                      RegisterCase{"Uaktualnij fakturę", "ul. Długa 5", "ul. Długa 5"},
                      RegisterCase{"Nic nie rób", "ul. Długa 5", "ul. Nowa 1"}),
    [](const auto& p) {
        // Test names cannot contain blanks or Polish letters, so the labels are mapped to words.
        // "Uaktualnij " takes positions 0 to 10, which makes position 11 the first letter of the
        // second word: 'b' for "bazę" and 'f' for "fakturę".
        return std::string(p.param.answer[0] == 'N'    ? "Nothing"
                           : p.param.answer[11] == 'b' ? "Register"
                                                       : "Invoice");
    });

// -- storing, restoring, paying, deleting

TEST_F(Invoice, StoringWritesTheHeaderAndTheLinesAndListsTheInvoice) {
    complete();
    // A number with a slash and an apostrophe has to reach the database and the list unchanged.
    typeInto(tab->numer, "7/X'1");
    page(1);
    kwt::Type(tab->uwagi, "Dostawa do magazynu");
    kwt::ProcessMessages();
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(count("faktura", "nazwa = '7/X''1'"), 1);
    EXPECT_EQ(one("SELECT uwagi FROM faktura"), "Dostawa do magazynu");
    EXPECT_EQ(one("SELECT sposob_zaplaty FROM faktura"), "gotówką");
    EXPECT_EQ(one("SELECT onip FROM faktura"), "725-000-01-05");
    // The quantity was typed as "1" and is stored normalised with two decimals; line numbers start
    // at 1.
    EXPECT_EQ(count("pozycjafakt", "nazwa = 'Klej' AND ilosc = '1.00' AND lp = 1"), 1);
    EXPECT_EQ(kwt::ListTexts(tab->list),
              (std::vector<std::vector<std::string>>{{"7/X'1", today()}}));
    EXPECT_FALSE(tab->dirty);
    // The record takes over the id of its new row. Until the first store it is -1, and the id is
    // what makes the next store an update.
    EXPECT_EQ(tab->curdata->id, 1);
    // Stored under its own number again: not "taken".
    page(0);
    typeInto(general(F::MIEJSCE), "Kraków");
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(one("SELECT miejsce_wystawienia FROM faktura WHERE id = 1"), "Kraków");
}

TEST_F(Invoice, F9StoresTheInvoiceAndMakesItsOutput) {
    // With these settings the output is text written to a file, and the path is asked for in a
    // file panel.
    sql("UPDATE konfiguracja SET p_mode = 1, p_typ = 0");
    complete();
    const std::string file = dir.file("faktura.txt");
    // Queued before F9, because the panel opens while that key press is being handled.
    kw::seam::answer_file_panel(file);
    press(9);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(count("faktura"), 1);
    EXPECT_FALSE(tab->dirty);
    ASSERT_EQ(kw::seam::file_panels().size(), 1u);
    std::ifstream in(file);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    // Looks only for the number and the product, so the layout of the printout can change without
    // breaking this test.
    EXPECT_NE(text.find("1/03/2006"), std::string::npos) << text;
    EXPECT_NE(text.find("Klej"), std::string::npos);
}

TEST_F(Invoice, F9OnAnInvoiceThatWasNotStoredMakesNoOutput) {
    sql("UPDATE konfiguracja SET p_mode = 1");
    // Stored once in full, so there is a version in the database that could be printed by mistake
    // after the refused store.
    storeSimple();
    page(0);
    typeInto(general(F::FORMA), "");
    answer({"OK"}); // "Nie wpisano formy płatności!"
    press(9);
    EXPECT_TRUE(kw::seam::file_panels().empty()) << "the stored invoice is not what the form shows";
}

TEST_F(Invoice, ThePageSetupCommandReachesThePrinterSettings) {
    kw::seam::answer_page_setup(false);
    kw::Message m(msg::common::kPageSetup);
    // Handed straight to the tab, past the host window, so that only the tab's own handling is
    // tested.
    tab->MessageReceived(&m);
    EXPECT_EQ(kw::seam::page_setups_shown(), 1);
}

TEST_F(Invoice, NotesTypedAloneMarkTheInvoiceChanged) {
    storeSimple();
    page(1);
    kwt::Type(tab->uwagi, "pilne");
    kwt::ProcessMessages();
    // storeSimple ends with a successful store and so with a clean form; the flag can only come
    // from the notes.
    EXPECT_TRUE(tab->dirty);
}

TEST_F(Invoice, StockMovesExactlyOnceOverStoreStoreAgainEditAndStore) {
    storeSimple("2");
    // 5.00 in stock less the 2 sold. The changed value is written back as a computed number, so it
    // reads "3" and not "3.00".
    EXPECT_EQ(stock("Klej"), "3");
    save();
    EXPECT_EQ(stock("Klej"), "3") << "the same quantities again move nothing";
    page(1);
    // Selecting the row loads the line into the editor, so "Zapisz" then replaces this line and
    // does not add another.
    kwt::PickRow(tab->pozList, 0);
    kwt::ProcessMessages();
    typeInto(line(F::TILOSC), "4");
    answer({"Tak"}); // 4 > 3 in stock, but 2 of them are this invoice's
    click(tab->but_psave);
    EXPECT_EQ(stock("Klej"), "3") << "editing a line moves nothing";
    kw::seam::reset();
    save();
    // Only the difference to the stored line is taken: 3 - (4 - 2) = 1. Taking the full 4 again
    // would leave -1.
    EXPECT_EQ(stock("Klej"), "1");
    EXPECT_EQ(count("pozycjafakt"), 1);
}

TEST_F(Invoice, AStoreTheEngineRefusesChangesNothingAlertsAndKeepsTheForm) {
    storeSimple("2");
    // Taken after the first store and before any edit; the refused store has to leave exactly this
    // behind.
    const std::string before = shelltest::dumpDatabase(*db);
    typeInto(general(F::MIEJSCE), "Kraków");
    page(1);
    kwt::PickRow(tab->pozList, 0);
    kwt::ProcessMessages();
    // No question about stock is expected: 3 are wanted and 3 are there, and only a larger
    // quantity asks.
    typeInto(line(F::TILOSC), "3");
    click(tab->but_psave);
    // Makes the insert of an invoice line fail inside the store. Whatever the store has already
    // written by then has to be rolled back with it.
    sql("CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.pozycjafakt BEGIN "
        "SELECT RAISE(ABORT, 'database or disk is full'); END");
    answer({"OK"});
    save();
    ASSERT_EQ(kw::seam::alerts().size(), 1u);
    const auto& shown = kw::seam::alerts().front();
    EXPECT_EQ(shown.title, "Kwitomat");
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // text begins with the phrase.
    EXPECT_EQ(shown.text.rfind("Nie zapisano danych.\n", 0), 0u) << shown.text;
    EXPECT_NE(shown.text.find("disk is full"), std::string::npos) << shown.text;
    EXPECT_EQ(shelltest::dumpDatabase(*db), before) << "header, lines and stock as they were";
    EXPECT_TRUE(tab->dirty);
    EXPECT_EQ(general(F::MIEJSCE)->Text(), std::string("Kraków"));
    EXPECT_EQ(kwt::ListTexts(tab->pozList)[0][3], "3.00");

    sql("DROP TRIGGER refuse");
    save();
    // 3 in stock less the one added to the line, which went from 2 to 3.
    EXPECT_EQ(stock("Klej"), "2") << "moved once, by the store that went through";
    EXPECT_EQ(one("SELECT miejsce_wystawienia FROM faktura"), "Kraków");
    EXPECT_FALSE(tab->dirty);
}

TEST_F(Invoice, ANewInvoiceRefusedByTheEngineStaysNew) {
    complete();
    // Makes SQLite refuse writes on this connection while reads still work, so the checks before
    // storing run as usual.
    sql("PRAGMA query_only = 1");
    answer({"OK"});
    save();
    sql("PRAGMA query_only = 0");
    EXPECT_EQ(kw::seam::alerts().size(), 1u);
    // A failed insert must not leave an id behind, or the next store would try to update a row
    // that does not exist.
    EXPECT_EQ(tab->curdata->id, -1);
    EXPECT_EQ(count("faktura"), 0);
    // Stored again without retyping anything, which also shows that the form kept its content.
    save();
    EXPECT_EQ(count("faktura"), 1);
    EXPECT_EQ(count("pozycjafakt"), 1);
    EXPECT_EQ(stock("Klej"), "4");
}

TEST_F(Invoice, RestoreDropsChangesAndChoosingAnotherInvoiceAsksFirst) {
    storeSimple();
    // The invoice has just been stored, so F5 starts a new one without a question and needs no
    // scripted answer.
    press(5);
    complete();
    typeInto(tab->numer, "2/B");
    save();
    ASSERT_EQ(count("faktura"), 2);
    typeInto(general(F::MIEJSCE), "Kraków");
    press(6);
    EXPECT_EQ(general(F::MIEJSCE)->Text(), std::string("Łódź"));
    EXPECT_FALSE(tab->dirty);

    typeInto(general(F::MIEJSCE), "Gdańsk");
    answer({"Anuluj"});
    // Row 0 is the other invoice. The invoice on the form is 2/B, the one stored last, in row 1.
    kwt::PickRow(tab->list, 0);
    kwt::ProcessMessages();
    EXPECT_EQ(general(F::MIEJSCE)->Text(), std::string("Gdańsk")) << "cancel keeps the form";
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Zapisać zmiany w aktualnej karcie?"});

    answer({"Nie"});
    // This picks 2/B itself. It is read again from the database, so the unsaved "Gdańsk" gives way
    // to the stored "Łódź".
    kwt::PickRow(tab->list, 1);
    kwt::ProcessMessages();
    EXPECT_EQ(tab->numer->Text(), std::string("2/B"));
    EXPECT_EQ(general(F::MIEJSCE)->Text(), std::string("Łódź"));
    EXPECT_EQ(tab->pozList->CountItems(), 1);
    EXPECT_EQ(general(F::DNI)->Text(), std::string("14")) << "the default term";
}

TEST_F(Invoice, ZaplaconoStoresTheGrossTotalAndToday) {
    // A service, so no stock is involved. The total checked below equals the net price of 123.00,
    // so this rate adds nothing to it.
    sql("INSERT INTO towar (id, nazwa, symbol, pkwiu, jm, usluga, vatid, netto, rabat) VALUES "
        "(9, 'Projekt', 'PR', '74.20', 'szt.', 1, 1, '123.00', '0.00')");
    // The product was added after the tab was built, and the menu of symbols does not know it
    // until it is refreshed.
    tab->RefreshTowarSymbols();
    buyerBySymbol("ALFA");
    addLine("PR", "1");
    page(0);
    typeInto(general(F::FORMA), "przelewem");
    // The record still has no row to mark as paid, so the click must have no effect on the
    // database.
    click(tab->but_paid);
    EXPECT_EQ(count("faktura"), 0) << "a never stored invoice is not paid";
    save();
    click(tab->but_paid);
    EXPECT_EQ(one("SELECT zapl_kwota FROM faktura"), "123.00");
    EXPECT_EQ(one("SELECT zapl_dnia FROM faktura"), today());
    EXPECT_EQ(general(F::KWOTA)->Text(), std::string("123.00"));
    EXPECT_EQ(tab->doZaplaty->Text(), std::string("123.00 zł"));
    EXPECT_FALSE(tab->dirty);
}

TEST_F(Invoice, DeletingAsksFirstAndOnlyUsunDeletes) {
    storeSimple();
    kwt::PickRow(tab->list, 0);
    kwt::ProcessMessages();
    // Typed since: the question names the stored number.
    typeInto(tab->numer, "99/03/2006");
    const std::string before = shelltest::dumpDatabase(*db);
    const std::string question = "Usunąć fakturę nr 1/03/2006 ?";
    // Escape has to behave like "Anuluj" and never like the first button, which deletes.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Anuluj");
        kw::seam::reset();
        // Requested before the key press, because the question is answered by the script as soon
        // as it appears.
        kw::seam::grab_next_alert(kwt::ShotPath("tabFaktura_delete_question.png"));
        if (escape) {
            kw::seam::answer_alert_escape();
        } else {
            answer({"Anuluj"});
        }
        press(8);
        ASSERT_EQ(alertTexts(), std::vector<std::string>{question});
        EXPECT_EQ(kw::seam::alerts().front().buttons, (std::vector<std::string>{"Usuń", "Anuluj"}));
        EXPECT_EQ(shelltest::dumpDatabase(*db), before);
        EXPECT_EQ(tab->numer->Text(), std::string("99/03/2006")) << "the form stays as it was";
        EXPECT_TRUE(tab->dirty);
        EXPECT_EQ(tab->curdata->id, 1);
    }

    kw::seam::reset();
    answer({"Usuń"});
    press(8);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{question});
    EXPECT_EQ(count("faktura"), 0);
    EXPECT_EQ(count("pozycjafakt"), 0);
    // 5 less the 2 sold: deleting the invoice does not put them back.
    EXPECT_EQ(stock("Klej"), "3") << "the stock is not given back";
    EXPECT_EQ(tab->numer->Text(), std::string("")) << "no new number is drawn";
    EXPECT_EQ(tab->pozList->CountItems(), 0);
    EXPECT_EQ(tab->list->CountItems(), 0);
    EXPECT_FALSE(tab->dirty);
    // The record counts as new again, so a later store would insert and not update the deleted
    // row.
    EXPECT_EQ(tab->curdata->id, -1);
}

TEST_F(Invoice, ADeletionTheEngineRefusesIsReportedAndTheInvoiceStaysShown) {
    storeSimple();
    const std::string before = shelltest::dumpDatabase(*db);
    // Refuses the deletion of the lines, which must also undo or prevent that of the header.
    sql("CREATE TEMP TRIGGER refuse BEFORE DELETE ON main.pozycjafakt BEGIN "
        "SELECT RAISE(ABORT, 'database is locked'); END");
    // "Usuń" confirms the deletion and "OK" closes the error report, which is why that report is
    // alert number 1 below.
    answer({"Usuń", "OK"});
    press(8);
    ASSERT_EQ(kw::seam::alerts().size(), 2u);
    const std::string& said = kw::seam::alerts()[1].text;
    EXPECT_EQ(said.rfind("Nie zapisano danych.\n", 0), 0u) << said;
    EXPECT_NE(said.find("database is locked"), std::string::npos) << said;
    EXPECT_EQ(shelltest::dumpDatabase(*db), before) << "header and lines together or not at all";
    EXPECT_EQ(tab->numer->Text(), std::string("1/03/2006"));
    EXPECT_EQ(tab->curdata->id, 1);
    EXPECT_EQ(tab->pozList->CountItems(), 1);
}

// A check of the line in the editor, met when the invoice is stored from the general page.
struct LineCheckCase {
    const char* what;
    // Empty in the case about the missing code; the test also uses this to tell which field should
    // get the focus.
    const char* pkwiu;
    const char* quantity;
    const char* alert;
};

class LineFromGeneralPage : public Invoice, public ::testing::WithParamInterface<LineCheckCase> {};

TEST_P(LineFromGeneralPage, NieShowsTheLinesPageWithTheFocusInTheField) {
    const LineCheckCase& c = GetParam();
    // The invoice already has a valid line of Klej and would be stored as it is. Only the second
    // line, left in the editor, can stop it.
    complete();
    page(1);
    pick(tab->towarField, "FA"); // 10 l in stock
    typeInto(line(F::TPKWIU), c.pkwiu);
    // 11 is more than the 10 in stock and raises the question; the other case uses 1, so that only
    // its missing code can do so.
    typeInto(line(F::TILOSC), c.quantity);
    page(0);
    kw::seam::reset();
    answer({"Nie"});
    save();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{c.alert});
    EXPECT_EQ(tab->pages->Selection(), 1);
    kw::View* field = c.pkwiu[0] == '\0' ? line(F::TPKWIU) : line(F::TILOSC);
    EXPECT_EQ(focus(), field);
    // Having the focus is not enough, because a field on a hidden page could not be seen or
    // corrected.
    EXPECT_TRUE(kwt::IsVisible(field));
    EXPECT_EQ(count("faktura"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineFromGeneralPage,
    ::testing::Values(LineCheckCase{"Stock", "20.30", "11",
                                    "Sprzedawana ilość jest większa od tej w magazynie.\n"
                                    "Kontynuować?"},
                      LineCheckCase{"Pkwiu", "", "1",
                                    "Nie wpisano kodu PKWiU towaru.\nKontynuować?"}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(Invoice, ASecondStoreWhileTheBuyersSymbolPromptAsksOpensNoSecondOne) {
    complete();
    typeInto(buyer(F::ONAZWA), "Gamma");
    save();
    ASSERT_EQ(shelltest::windowsTitled("Wpisz symbol nowych danych").size(), 1u);
    // Something else is changed before storing again, so that the database shows whether the
    // second store really took place while the prompt was open.
    typeInto(general(F::MIEJSCE), "Kraków");
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(one("SELECT miejsce_wystawienia FROM faktura"), "Kraków") << "the invoice is stored";
    auto prompts = shelltest::windowsTitled("Wpisz symbol nowych danych");
    ASSERT_EQ(prompts.size(), 1u);
    // Another unknown buyer has a prompt of its own.
    typeInto(buyer(F::ONAZWA), "Delta");
    save();
    auto both = shelltest::windowsTitled("Wpisz symbol nowych danych");
    ASSERT_EQ(both.size(), 2u);
    // The order in which the windows are returned is not relied on; the prompt is recognised by
    // the name it shows.
    kw::Window* delta =
        std::string(kwt::Find<kw::StringView>(both[0], "symbolNazwa")->Text()) == "Delta" ? both[0]
                                                                                          : both[1];
    EXPECT_EQ(std::string(kwt::Find<kw::StringView>(delta, "symbolNazwa")->Text()), "Delta");
    // Cancelling closes Delta's prompt alone. Gamma's has to remain usable, which the next steps
    // check by completing it.
    click(kwt::Find<kw::Button>(delta, "symbolButCancel"));
    prompts = shelltest::windowsTitled("Wpisz symbol nowych danych");
    ASSERT_EQ(prompts.size(), 1u);
    typeInto(kwt::Find<kw::TextControl>(prompts[0], "symbolSymbol"), "GAM");
    click(kwt::Find<kw::Button>(prompts[0], "symbolButok"));
    EXPECT_EQ(count("firma", "nazwa = 'Gamma'"), 1);
    EXPECT_EQ(count("firma", "nazwa = 'Delta'"), 0);
    EXPECT_TRUE(shelltest::windowsTitled("Wpisz symbol nowych danych").empty());
}

TEST_F(Invoice, ASecondStoreWhileTheProductsSymbolPromptAsksOpensNoSecondOne) {
    buyerBySymbol("ALFA");
    page(1);
    // The product is typed by hand and not picked by symbol, so it is unknown to the register and
    // its remaining data has to be entered too.
    typeInto(line(F::TNAZWA), "Pędzel");
    typeInto(line(F::TPKWIU), "25.99");
    typeInto(line(F::TNETTO), "5");
    typeInto(line(F::TILOSC), "1");
    pick(tab->unitField, "szt.");
    pick(tab->vatField, "22%");
    click(tab->but_psave);
    ASSERT_EQ(shelltest::windowsTitled("Wpisz symbol nowych danych").size(), 1u);
    ASSERT_EQ(tab->pozList->CountItems(), 1) << "the line is stored at once";
    // Loads the stored line back into the editor, so the second "Zapisz" changes its quantity
    // while the prompt for the same product is still open.
    kwt::PickRow(tab->pozList, 0);
    kwt::ProcessMessages();
    typeInto(line(F::TILOSC), "2");
    click(tab->but_psave);
    EXPECT_TRUE(alertTexts().empty());
    auto prompts = shelltest::windowsTitled("Wpisz symbol nowych danych");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(kwt::ListTexts(tab->pozList)[0][3], "2.00");
    click(kwt::Find<kw::Button>(prompts[0], "symbolButCancel"));
    // Cancelling the prompt keeps the product out of the register.
    EXPECT_EQ(count("towar", "nazwa = 'Pędzel'"), 0);
}

} // namespace
