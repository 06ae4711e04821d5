// The contractors tab through its real widgets, in a window that routes like the main one.

#include <gtest/gtest.h>

#include "data/database.h"
#include "data/records.h"
#include "messages/messages.h"
#include "shell_support.h"
#include "tab_host.h"
#include "tabs/tabFirma.h"

using kwitotest::TabTest;

namespace {

// Works the contractors tab as a user would, typing, clicking and pressing function keys, then
// compares the form, the list, the firma table, the alerts and the notes the host window
// collected. Tests usually store contractors first, start a new card, then pick a row to load one
// back. Alert answers must be queued before the action that raises the question. The tab's dirty
// flag ties the tests together: it decides whether leaving a card asks about storing, and a
// successful store, a restore or a discarded change clears it.
const char* const kNames[] = {"tfd0",  "tfd1", "tfd2",  "tfd3",  "tfd4",  "tfd5",
                              "tfd6",  "tfd7", "tfd8",  "tfd9",  "tfd10", "tf_co",
                              "tf_cd", "tfca", "tf_cz", "tfd11", "tf_cp"};

// The texts of a whole card, in the order of the form.
struct Card {
    // The members follow the order of indices 0 to 10 in kNames; the pointer arrays below rely on
    // that.
    std::string nazwa, symbol, adres, kod, miejscowosc, telefon, email, nip, regon, bank, konto;
};

// Every text is filled in and the NIP has a valid check digit, so a save raises no question as
// long as the name and symbol are free. For 123456781 the weights 6, 5, 7, 2, 3, 4, 5, 6, 7 give
// 174, and 174 modulo 11 is 9, the last digit.
Card fullCard(const std::string& name, const std::string& symbol) {
    return {name,
            symbol,
            "ul. Długa 5",
            "00-950",
            "Łódź",
            "42 123 45 67",
            "biuro@x.pl",
            "123-45-67-819",
            "012345678",
            "PKO BP",
            "11 2222 3333 4444 5555 6666 7777"};
}

// Keeps one tab in a host window with a fresh card on show. Tests reach widgets by name through
// the window, and the tab pointer serves for state no widget shows, such as dirty and curdata.
class FirmaTest : public TabTest {
protected:
    // The base set-up has to run first, as the host and the database used here come from it.
    void SetUp() override {
        TabTest::SetUp();
        tab = host->build<tabFirma>(db.get());
        kwt::ShowAndActivate(host);
    }

    // The index is a position in kNames: text controls are at 0 to 10 and 15, check boxes at 11 to
    // 14 and 16. An index of the wrong kind would look for a widget of the wrong class.
    kw::TextControl* field(int index) { return kwt::Find<kw::TextControl>(host, kNames[index]); }
    kw::CheckBox* box(int index) { return kwt::Find<kw::CheckBox>(host, kNames[index]); }
    kw::Button* button(const char* name) { return kwt::Find<kw::Button>(host, name); }
    kw::ColumnListView* list() { return kwt::Find<kw::ColumnListView>(host, "list"); }

    // Types the eleven texts only; the check boxes and the country keep whatever the card had.
    void fill(const Card& c) {
        const std::string* texts[] = {&c.nazwa,       &c.symbol,  &c.adres, &c.kod,
                                      &c.miejscowosc, &c.telefon, &c.email, &c.nip,
                                      &c.regon,       &c.bank,    &c.konto};
        for (int i = 0; i < 11; ++i) {
            typeInto(field(i), *texts[i]);
        }
    }
    void save() {
        kwt::Click(button("tf_but_save"));
        kwt::ProcessMessages();
    }
    void press(int n) {
        kwt::PressFunctionKey(host, n);
        kwt::ProcessMessages();
    }
    // Stores a complete contractor through the form and starts a new card.
    void store(const std::string& name, const std::string& symbol) {
        fill(fullCard(name, symbol));
        save();
        // The save has cleared dirty, so F5 starts the new card without a question.
        press(5);
    }
    // The default condition "1" is true for every row, so it counts the whole table. The condition
    // goes into the SQL as it is, so texts with apostrophes must be quoted by the caller, for
    // instance with sqlFormat.
    int rows(const std::string& where = "1") {
        return std::stoi(one("SELECT COUNT(*) FROM firma WHERE " + where));
    }
    // Looks for the symbol in the list's first column. A missing symbol marks the test as failed
    // but does not stop it, and the caller goes on with -1.
    int rowOf(const std::string& symbol) {
        auto texts = kwt::ListTexts(list());
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i][0] == symbol) {
                return static_cast<int>(i);
            }
        }
        ADD_FAILURE() << "no row with symbol " << symbol;
        return -1;
    }
    // Loading the card happens while messages are processed. If the current card is dirty, the
    // question comes up here, so its answer must already be queued.
    void choose(const std::string& symbol) {
        kwt::PickRow(list(), rowOf(symbol));
        kwt::ProcessMessages();
    }

    tabFirma* tab = nullptr;
};

// -- the checks of storing, in their order

struct UniqueCase {
    // Also becomes the name of the generated test, so it may hold only letters, digits and
    // underscores.
    const char* what;
    bool editStored; // edit the stored "Beta" instead of a new card
    const char* name;
    const char* symbol;
    const char* refusal; // nullptr: stored
    // Index of the field that must have the focus after a refusal; not looked at when the card is
    // stored.
    int focus;
};

// FirmaTest is already a test fixture, so only the parameter interface is added to it.
class FirmaUnique : public FirmaTest, public ::testing::WithParamInterface<UniqueCase> {};

// Two contractors are stored first, then one card is saved against them. A refusal must leave two
// rows, the typed texts and the dirty flag. An accepted new card makes three rows, while an
// accepted edit of "Beta" still leaves two.
TEST_P(FirmaUnique, NameAndSymbolMustBeFreeUnlessTheyAreTheCardsOwn) {
    const UniqueCase& c = GetParam();
    store("Alfa O'Neil", "AL'1");
    store("Beta", "BE");
    if (c.editStored) {
        choose("BE");
    }
    // Starts the alert record afresh before the answer is queued, so that the checks see this save
    // only.
    kw::testing::reset();
    if (c.refusal != nullptr) {
        answer({"OK"});
    }
    fill(fullCard(c.name, c.symbol));
    save();
    if (c.refusal != nullptr) {
        ASSERT_EQ(alertTexts(), std::vector<std::string>{c.refusal});
        EXPECT_EQ(kw::testing::alerts()[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(kw::testing::alerts()[0].type, kw::B_WARNING_ALERT);
        EXPECT_EQ(host->CurrentFocus(), field(c.focus));
        EXPECT_TRUE(tab->dirty);
        EXPECT_EQ(rows(), 2);
        EXPECT_EQ(field(0)->Text(), std::string(c.name)) << "the form keeps what was typed";
    } else {
        EXPECT_TRUE(alertTexts().empty());
        EXPECT_FALSE(tab->dirty);
        // %Q puts the text in quotes and doubles its apostrophes: Alfa O'Neil becomes 'Alfa
        // O''Neil'.
        EXPECT_EQ(rows(sqlFormat("nazwa = %Q AND symbol = %Q", c.name, c.symbol)), 1);
        EXPECT_EQ(rows(), c.editStored ? 2 : 3);
    }
}

// A refused name puts the focus on field 0, a refused symbol on field 1. "BETA" is accepted beside
// "Beta", so the comparison minds letter case. The edited "Beta" may keep its own name and symbol,
// yet not take those of the other contractor.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmaUnique,
    ::testing::Values(UniqueCase{"NewWithTakenName", false, "Beta", "NEW",
                                 "Nazwa firmy nie jest unikalna!", 0},
                      UniqueCase{"NewWithTakenApostropheName", false, "Alfa O'Neil", "NEW",
                                 "Nazwa firmy nie jest unikalna!", 0},
                      UniqueCase{"NewWithTakenSymbol", false, "Gamma", "BE",
                                 "Symbol kontrahenta nie jest unikalny!", 1},
                      UniqueCase{"NewWithTakenApostropheSymbol", false, "Gamma", "AL'1",
                                 "Symbol kontrahenta nie jest unikalny!", 1},
                      UniqueCase{"NewNameDifferingInCase", false, "BETA", "NEW", nullptr, 0},
                      UniqueCase{"NewWithApostrophes", false, "Bar 'Pod Lipą'", "B'2", nullptr, 0},
                      UniqueCase{"StoredKeepsItsOwnNameAndSymbol", true, "Beta", "BE", nullptr, 0},
                      UniqueCase{"StoredTakesAnotherName", true, "Alfa O'Neil", "BE",
                                 "Nazwa firmy nie jest unikalna!", 0},
                      UniqueCase{"StoredTakesAnotherSymbol", true, "Beta", "AL'1",
                                 "Symbol kontrahenta nie jest unikalny!", 1}),
    [](const auto& p) { return std::string(p.param.what); });

// One card with some fields emptied, and the dialogue its save must produce. The answers are given
// in order, one for each expected alert; both lists empty means that the save asks nothing.
struct QuestionCase {
    const char* what;
    std::vector<int> emptied; // fields left empty (or only a blank)
    bool blank;
    std::vector<const char*> answers;
    std::vector<const char*> expected;
    int focus; // -1: stored
};

class FirmaQuestions : public FirmaTest, public ::testing::WithParamInterface<QuestionCase> {};

// "Tak" moves on to the next check; "Nie", or the "OK" of a plain refusal, ends the save with
// nothing stored. With the street and the REGON empty, "Tak" passes the address, "Nie" stops at
// the REGON, and the focus lands on field 8.
TEST_P(FirmaQuestions, AlertsComeInOrderAndNieFocusesTheField) {
    const QuestionCase& c = GetParam();
    Card card = fullCard("Delta", "DE");
    // Same order as the form, so the indices in emptied pick the right text.
    std::string* texts[] = {&card.nazwa,       &card.symbol,  &card.adres, &card.kod,
                            &card.miejscowosc, &card.telefon, &card.email, &card.nip,
                            &card.regon,       &card.bank,    &card.konto};
    for (int f : c.emptied) {
        *texts[f] = c.blank ? " " : "";
    }
    fill(card);
    for (const char* a : c.answers) {
        kw::testing::answer_alert(std::string(a));
    }
    // Drops earlier notes, so the count below covers this save alone.
    host->clearNotes();
    save();
    std::vector<std::string> expected(c.expected.begin(), c.expected.end());
    EXPECT_EQ(alertTexts(), expected);
    if (c.focus >= 0) {
        EXPECT_EQ(host->CurrentFocus(), field(c.focus));
        EXPECT_EQ(rows(), 0);
        EXPECT_TRUE(tab->dirty);
        EXPECT_EQ(host->count(msg::common::kContractorsChanged), 0);
    } else {
        EXPECT_EQ(rows(), 1);
        EXPECT_FALSE(tab->dirty);
        EXPECT_EQ(host->count(msg::common::kContractorsChanged), 1);
        EXPECT_EQ(kwt::ListTexts(list()), (std::vector<std::vector<std::string>>{{"DE", "Delta"}}));
    }
}

// One question stands for the street, post code and town together, and "Nie" leads to the street,
// field 2, whichever of them is missing.
const char* const kAddress = "Adres kontrahenta jest niepełny.\nKontynuować?";
const char* const kNip = "Nie wpisano numeru NIP kontrahenta.\nKontynuować?";
const char* const kRegon = "Nie wpisano numeru REGON kontrahenta.\nKontynuować?";
const char* const kKonto = "Nie wpisanu numeru konta kontrahenta.\nKontynuować?";

// With both name and symbol empty only the name is reported. The four "Tak" case also empties the
// telephone, e-mail and bank, which raise no question. A single blank counts as filled in, even
// for the NIP.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirmaQuestions,
    ::testing::Values(
        QuestionCase{"EmptyName", {0, 1}, false, {"OK"}, {"Nie wpisano nazwy kontrahenta!"}, 0},
        QuestionCase{"EmptySymbol", {1}, false, {"OK"}, {"Nie wpisano symbolu kontrahenta!"}, 1},
        QuestionCase{"PostCodeMissingNieFocusesAddress", {3}, false, {"Nie"}, {kAddress}, 2},
        QuestionCase{"TownMissing", {4}, false, {"Nie"}, {kAddress}, 2},
        QuestionCase{"NipNie", {7}, false, {"Nie"}, {kNip}, 7},
        QuestionCase{"RegonNieAfterTak", {2, 8}, false, {"Tak", "Nie"}, {kAddress, kRegon}, 8},
        QuestionCase{"AccountNie", {10}, false, {"Nie"}, {kKonto}, 10},
        QuestionCase{"FourTimesTakStores",
                     {2, 3, 4, 5, 6, 7, 8, 9, 10},
                     false,
                     {"Tak", "Tak", "Tak", "Tak"},
                     {kAddress, kNip, kRegon, kKonto},
                     -1},
        QuestionCase{"BlanksAreNotEmpty", {2, 3, 4, 7, 8, 10}, true, {}, {}, -1}),
    [](const auto& p) { return std::string(p.param.what); });

TEST_F(FirmaTest, StoredCardRoundTripsEveryFieldAndFlag) {
    // Both kinds of quotation mark are used, since either could break badly quoted SQL.
    Card c = fullCard("Zakład \"Ósemka\" O'Hara", "ZO'8");
    fill(c);
    kwt::Click(box(11));
    kwt::Click(box(13)); // "Aktywny" starts on: off now
    save();
    // Empties the form, so that the values checked after choosing the row can only have come from
    // the database.
    press(5);
    EXPECT_EQ(field(0)->Text(), std::string());
    choose("ZO'8");
    EXPECT_EQ(field(0)->Text(), c.nazwa);
    EXPECT_EQ(field(10)->Text(), c.konto);
    EXPECT_EQ(box(11)->Value(), kw::B_CONTROL_ON);
    EXPECT_EQ(box(12)->Value(), kw::B_CONTROL_OFF);
    EXPECT_EQ(box(13)->Value(), kw::B_CONTROL_OFF);
    // The two flags are joined without a separator: "10" is odbiorca on and aktywny off.
    EXPECT_EQ(one("SELECT nazwa || '|' || symbol || '|' || odbiorca || aktywny FROM firma"),
              c.nazwa + "|ZO'8|10");
    EXPECT_EQ(host->lastTitle(), c.nazwa);
}

// -- restoring, deleting, new cards

TEST_F(FirmaTest, RestoreAndDeleteOfANewCard) {
    store("Alfa", "AL");
    typeInto(field(0), "Nowa");
    host->clearNotes();
    press(6);
    EXPECT_EQ(field(0)->Text(), std::string("Nowa"))
        << "a card never stored has nothing to restore";
    EXPECT_TRUE(tab->dirty);

    // F8 on a card never stored still announces a change. The count runs from before F6, so the
    // single note also shows that F6 sent none.
    press(8);
    EXPECT_EQ(field(0)->Text(), std::string());
    EXPECT_EQ(rows(), 1) << "deleting a new card only clears the form";
    EXPECT_EQ(host->count(msg::common::kContractorsChanged), 1);
    EXPECT_EQ(kwt::ListTexts(list()).size(), 1u);
}

// Once a new card or a deletion has replaced the edited card, choosing a row asks nothing:
// there is no change left to store.
TEST_F(FirmaTest, NoQuestionAboutACardThatIsGone) {
    store("Alfa", "AL");
    choose("AL");
    typeInto(field(0), "Zmieniona");
    // Meant for the question F5 asks about the edited name; "Nie" throws the edit away.
    kw::testing::answer_alert("Nie");
    press(5);
    EXPECT_EQ(field(0)->Text(), std::string());
    EXPECT_FALSE(tab->dirty);
    choose("AL"); // an unscripted question would fail here
    EXPECT_EQ(field(0)->Text(), std::string("Alfa"));

    typeInto(field(0), "Zmieniona");
    // The card is dirty again, yet F8 deletes it without asking. The one alert counted at the end
    // is the earlier one from F5.
    press(8);
    EXPECT_FALSE(tab->dirty);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(kw::testing::alerts().size(), 1u);
}

// F6 loads the stored values back and clears dirty. The delete button then removes only the chosen
// contractor's row, empties the form and sends one note.
TEST_F(FirmaTest, RestoreDropsEditsAndDeleteRemovesTheStoredRow) {
    store("Alfa", "AL");
    store("Beta", "BE");
    choose("AL");
    typeInto(field(0), "Zmieniona");
    EXPECT_TRUE(tab->dirty);
    press(6);
    EXPECT_EQ(field(0)->Text(), std::string("Alfa"));
    EXPECT_FALSE(tab->dirty);

    host->clearNotes();
    kwt::Click(button("tf_but_del"));
    kwt::ProcessMessages();
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(rows("nazwa = 'Alfa'"), 0);
    EXPECT_EQ(kwt::ListTexts(list()), (std::vector<std::vector<std::string>>{{"BE", "Beta"}}));
    EXPECT_EQ(field(0)->Text(), std::string());
    EXPECT_EQ(host->count(msg::common::kContractorsChanged), 1);
}

TEST_F(FirmaTest, NewCardAsksAboutChangesAndStartsEmptyAtTheName) {
    store("Alfa", "AL");
    choose("AL");
    typeInto(field(2), "ul. Nowa 1");

    // Cancelling must keep the card, so the name is still there afterwards and the edit remains
    // for the second question.
    answer({"Anuluj"});
    press(5);
    EXPECT_EQ(field(0)->Text(), std::string("Alfa")) << "cancelled: the card stays";
    ASSERT_EQ(kw::testing::alerts().size(), 1u);
    EXPECT_EQ(kw::testing::alerts()[0].text, "Zapisać zmiany w aktualnej karcie?");
    EXPECT_EQ(kw::testing::alerts()[0].buttons, (std::vector<std::string>{"Tak", "Nie", "Anuluj"}));

    answer({"Nie"});
    kwt::Click(button("tf_but_new"));
    kwt::ProcessMessages();
    EXPECT_EQ(field(0)->Text(), std::string());
    EXPECT_EQ(box(13)->Value(), kw::B_CONTROL_ON) << "a new contractor is active";
    EXPECT_EQ(host->CurrentFocus(), field(0));
    // A new card belongs to no row, so the list must not keep "Alfa" selected.
    EXPECT_EQ(list()->CurrentSelection(), -1);
    EXPECT_EQ(one("SELECT adres FROM firma"), "ul. Długa 5") << "\"Nie\" stores nothing";
}

// The first edit is dropped by "Nie", so AL keeps its old telephone. The next card must notice
// changes again: 888 typed into BE is stored by "Tak" before AL is loaded, and it must go to BE's
// row, not to the one just chosen.
TEST_F(FirmaTest, ChoosingAnotherRowAsksAgainAfterNie) {
    store("Alfa", "AL");
    store("Beta", "BE");
    choose("AL");
    typeInto(field(5), "999");
    answer({"Nie"});
    choose("BE");
    EXPECT_EQ(field(0)->Text(), std::string("Beta"));
    typeInto(field(5), "888");
    answer({"Tak"});
    choose("AL");
    EXPECT_EQ(field(0)->Text(), std::string("Alfa"));
    EXPECT_EQ(one("SELECT telefon FROM firma WHERE symbol = 'BE'"), "888");
    EXPECT_EQ(one("SELECT telefon FROM firma WHERE symbol = 'AL'"), "42 123 45 67");
}

// -- the blocked state

TEST_F(FirmaTest, ABlockedContractorCanOnlyBeUnblocked) {
    store("Alfa", "AL");
    fill(fullCard("Beta", "BE"));
    // Box 14 is the blocking switch; "Beta" is stored with it on.
    kwt::Click(box(14));
    kwt::ProcessMessages();
    save();
    press(5);
    // Covers controls 0 to 13, the ones the block applies to in this test. The blocked card has
    // just been left, so its state must not carry over to the new one.
    for (int i = 0; i < 14; ++i) {
        EXPECT_TRUE(tab->controls[i]->IsEnabled()) << kNames[i] << " on a new card";
    }
    choose("BE");
    for (int i = 0; i < 14; ++i) {
        EXPECT_FALSE(tab->controls[i]->IsEnabled()) << kNames[i] << " right after the row";
    }
    // The switch itself has to stay usable, or a blocked contractor could not be released.
    EXPECT_TRUE(box(14)->IsEnabled());
    choose("AL");
    EXPECT_TRUE(field(0)->IsEnabled()) << "the next contractor is not blocked";
    choose("BE");
    // The fields open up at the click, before anything is saved.
    kwt::Click(box(14));
    kwt::ProcessMessages();
    for (int i = 0; i < 14; ++i) {
        EXPECT_TRUE(tab->controls[i]->IsEnabled()) << kNames[i] << " after unblocking";
    }
}

// -- notifications and reloading

TEST_F(FirmaTest, ReloadCommandsShowRowsAddedElsewhereAndAnnounceThem) {
    // Three ways to the same reload: F9, the posted message and the button. With no stored
    // contractor in the form, F9 and the button reload the list instead of opening receivables.
    for (const char* command : {"F9", "RQFL", "button"}) {
        SCOPED_TRACE(command);
        // Written straight to the database, so the tab learns of the row only by reloading. The id
        // is one more than the number of rows, giving 1, 2 and 3 in the three rounds.
        sql(sqlFormat("INSERT INTO firma (id, nazwa, symbol) VALUES ((SELECT 1 + COUNT(*) FROM "
                      "firma), %Q, %Q)",
                      command, command));
        host->clearNotes();
        if (std::string(command) == "F9") {
            press(9);
        } else if (std::string(command) == "RQFL") {
            host->PostMessage(msg::common::kContractorAdded);
            kwt::ProcessMessages();
        } else {
            kwt::Click(button("tf_but_payment"));
            kwt::ProcessMessages();
        }
        EXPECT_EQ(kwt::ListTexts(list()).back(), (std::vector<std::string>{command, command}));
        EXPECT_EQ(host->count(msg::common::kContractorsChanged), 1);
    }
}

TEST_F(FirmaTest, ReceivablesOpenForTheStoredNameOfAStoredContractor) {
    store("Zakład O'Hara", "ZO");
    store("Beta", "BE");
    // Counts windows instead of finding one, because asking twice is expected to open two with the
    // same title.
    auto windowsTitled = [](const std::string& title) {
        int n = 0;
        for (kw::Window* w : kwt::Windows()) {
            n += w->Title() == title ? 1 : 0;
        }
        return n;
    };
    choose("ZO");
    // Typed but not stored: the window is the stored contractor's.
    typeInto(field(0), "Zakład Nowak");
    press(9);
    EXPECT_EQ(windowsTitled("Wykaz należności: Zakład O'Hara"), 1);
    kwt::Click(button("tf_but_payment"));
    kwt::ProcessMessages();
    EXPECT_EQ(windowsTitled("Wykaz należności: Zakład O'Hara"), 2);
    EXPECT_EQ(windowsTitled("Wykaz należności: Zakład Nowak"), 0);
    // A new card has no receivables.
    answer({"Nie"});
    press(5);
    // Counted after the new card is started, so F9 must leave the number unchanged.
    const std::size_t open = kwt::Windows().size();
    press(9);
    EXPECT_EQ(kwt::Windows().size(), open);
    // Closes the receivables windows before the fixture is torn down. The host is left out, as the
    // fixture still needs it.
    for (kw::Window* w : kwt::Windows()) {
        if (w != host) {
            w->Lock();
            w->Quit();
        }
    }
    kwt::ProcessMessages();
}

TEST_F(FirmaTest, TheTitleFollowsTheName) {
    // Nothing is saved here: typing alone must change the title.
    typeInto(field(0), "Przedsiębiorstwo Ółek");
    EXPECT_EQ(host->lastTitle(), "Przedsiębiorstwo Ółek");
}

TEST_F(FirmaTest, AFailedStoreKeepsTheCardChangedAndNew) {
    // The trigger makes SQLite abort each insert into firma with the message "full", which the
    // alert has to pass on.
    sql("CREATE TRIGGER refuse BEFORE INSERT ON firma BEGIN SELECT RAISE(ABORT, 'full'); END");
    fill(fullCard("Alfa", "AL"));
    answer({"OK"});
    save();
    EXPECT_EQ(alertTexts().back(), "Nie zapisano danych.\nBaza danych odrzuciła zapis.\n"
                                   "Komunikat bazy danych: full");
    EXPECT_TRUE(tab->dirty) << "nothing was stored";
    // An id of -1 marks a card never stored. It has to survive the failure, so that the second
    // save inserts a row once the trigger is gone.
    EXPECT_EQ(tab->curdata->id, -1);
    sql("DROP TRIGGER refuse");
    save();
    EXPECT_FALSE(tab->dirty);
    EXPECT_EQ(rows("nazwa = 'Alfa'"), 1);
}

// -- layout

TEST_F(FirmaTest, TabGoesThroughTheFormInReadingOrderThenTheButtons) {
    // The country beside the NIP and the private person beside the REGON come after them.
    const std::vector<std::string> expected = {
        "tfd0",  "tfd1",  "tfd2",  "tfd3",       "tfd4",           "tfd5",           "tfd6",
        "tfd7",  "tfd11", "tfd8",  "tf_cp",      "tfd9",           "tfd10",          "tf_co",
        "tf_cd", "tfca",  "tf_cz", "tf_but_del", "tf_but_restore", "tf_but_payment", "tf_but_save"};
    // Starts at the name and follows as many stops as the list holds, 21: seventeen controls, then
    // four buttons.
    EXPECT_EQ(focusChain(field(0), static_cast<int>(expected.size())), expected);
}

TEST_F(FirmaTest, TheFormFitsTheWindowWithoutOverlapsOrClippedLabels) {
    const kw::Rect area = tab->view->Bounds();
    // Touching the outer edge still counts as inside.
    auto inside = [](kw::Rect inner, kw::Rect outer) {
        return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
               inner.bottom <= outer.bottom;
    };
    // Strict comparisons let neighbours share an edge: one ending at 100 and another starting at
    // 100 do not overlap.
    auto overlap = [](kw::Rect a, kw::Rect b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    std::vector<kw::View*> top;
    for (int i = 0; i < tab->view->CountChildren(); ++i) {
        top.push_back(tab->view->ChildAt(i));
    }
    // Frames are in the parent's coordinates, so the view's direct children are compared with its
    // own bounds. Starting j at i + 1 takes each pair once.
    for (size_t i = 0; i < top.size(); ++i) {
        EXPECT_TRUE(inside(top[i]->Frame(), area)) << top[i]->Name();
        for (size_t j = i + 1; j < top.size(); ++j) {
            EXPECT_FALSE(overlap(top[i]->Frame(), top[j]->Frame()))
                << top[i]->Name() << " / " << top[j]->Name();
        }
    }
    const kw::Font font = kw::plain_font();
    // The same checks one level down, each box's children against that box's bounds.
    for (kw::Box* b : tab->boxes) {
        const kw::Rect inner = b->Bounds();
        for (int i = 0; i < b->CountChildren(); ++i) {
            kw::View* c = b->ChildAt(i);
            EXPECT_TRUE(inside(c->Frame(), inner)) << c->Name();
            for (int j = i + 1; j < b->CountChildren(); ++j) {
                EXPECT_FALSE(overlap(c->Frame(), b->ChildAt(j)->Frame()))
                    << c->Name() << " / " << b->ChildAt(j)->Name();
            }
            if (auto* tc = dynamic_cast<kw::TextControl*>(c)) {
                // The divider is where the label ends and the input begins. A label wider than it
                // would be cut off, and at least 80 units must remain for typing.
                EXPECT_GE(tc->Divider(), font.StringWidth(tc->Label())) << tc->Name();
                EXPECT_GE(tc->Bounds().Height(), kw::TextControl::PreferredHeight() - 1);
                EXPECT_GE(tc->Bounds().Width() - tc->Divider(), 80) << tc->Name();
            }
        }
    }
    // Aligned input fields: the shared dividers of both columns of text controls.
    auto fieldX = [&](int i) {
        kw::TextControl* f = field(i);
        // The left edge of the input part: the control's own left edge plus its divider.
        return f->Frame().left + f->Divider();
    };
    for (int i : {2, 3, 5}) {
        EXPECT_EQ(fieldX(i), fieldX(0)) << kNames[i];
    }
    for (int i : {4, 6, 15}) {
        EXPECT_EQ(fieldX(i), fieldX(1)) << kNames[i];
    }
    for (int i : {8, 9, 10}) {
        EXPECT_EQ(fieldX(i), fieldX(7)) << kNames[i];
    }
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::Grab(host, kwt::ShotPath("tabFirma.png")));
}

} // namespace

// -- buyers: a private person, a country

TEST_F(FirmaTest, APrivateOrForeignBuyerIsNotAskedForAPolishCompanysNumbers) {
    // A private person: no NIP, REGON or account questions, only the incomplete address.
    typeInto(field(tabFirma::NAZWA), "Jan Kowalski");
    typeInto(field(tabFirma::SYMBOL), "JK");
    // This flag alone drops the NIP, REGON and account questions. The address was left empty as
    // well, so one "Tak" is enough.
    kwt::Click(box(tabFirma::PRYWATNA));
    kwt::ProcessMessages();
    answer({"Tak"});
    save();
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"Adres kontrahenta jest niepełny.\nKontynuować?"}));
    EXPECT_EQ(rows("nazwa = 'Jan Kowalski'"), 1);
    // "1PL" is the private flag followed by the country, which was never typed: PL is the default.
    EXPECT_EQ(one("SELECT prywatna || kraj FROM firma_nabywca AS n JOIN firma AS f "
                  "ON f.id = n.firmaid WHERE f.symbol = 'JK'"),
              "1PL");
    press(5);

    // A German company with its VAT number: the Polish checksum is not asked about.
    kw::seam::reset();
    Card c = fullCard("Müller GmbH", "MG");
    c.nip = "DE 123 456 789";
    fill(c);
    // Typed in small letters, but both the database and the form must show "DE" after the save.
    typeInto(field(tabFirma::KRAJ), "de");
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(one("SELECT kraj FROM firma_nabywca AS n JOIN firma AS f ON f.id = n.firmaid "
                  "WHERE f.symbol = 'MG'"),
              "DE");
    EXPECT_STREQ(field(tabFirma::KRAJ)->Text(), "DE");
    press(5);

    // The same number for a Polish company is questioned; a country of three letters refused.
    kw::seam::reset();
    c = fullCard("Polska", "PO");
    c.nip = "DE 123 456 789";
    fill(c);
    // The country is back to PL on the new card, so the same number now fails the Polish check.
    // "Nie" keeps the card in the form, and the next step changes only its country.
    answer({"Nie"});
    save();
    EXPECT_EQ(alertTexts(), (std::vector<std::string>{
                                "Numer NIP DE 123 456 789 jest niepoprawny.\nKontynuować?"}));
    kw::seam::reset();
    typeInto(field(tabFirma::KRAJ), "DEU");
    // A country that is not two letters is a plain refusal with "OK" only, and no NIP question
    // comes with it.
    answer({"OK"});
    save();
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{
                  "Kraj kontrahenta należy wpisać jako dwuliterowy kod, np. PL, DE, CZ."}));
    EXPECT_EQ(host->CurrentFocus(), field(tabFirma::KRAJ));
    EXPECT_EQ(rows("symbol = 'PO'"), 0);

    // The card shows what is kept, and a new card is a Polish company again.
    kw::seam::reset();
    typeInto(field(tabFirma::KRAJ), "");
    // The refused card is still dirty, so F5 asks about it; "Nie" leaves it unstored.
    answer({"Nie"});
    press(5);
    choose("JK");
    EXPECT_EQ(box(tabFirma::PRYWATNA)->Value(), kw::B_CONTROL_ON);
    EXPECT_STREQ(field(tabFirma::KRAJ)->Text(), "PL");
    // Coming from a private person's card, the new one must not inherit the flag.
    press(5);
    EXPECT_EQ(box(tabFirma::PRYWATNA)->Value(), kw::B_CONTROL_OFF);
    EXPECT_STREQ(field(tabFirma::KRAJ)->Text(), "PL");
    // Each control needs a name for assistive technology, so the visible labels have to reach it.
    EXPECT_EQ(kwt::AccessibleName(box(tabFirma::PRYWATNA)), "Osoba prywatna");
    EXPECT_EQ(kwt::AccessibleName(field(tabFirma::KRAJ)), "Kraj");
    shelltest::shoot(host, "tabFirma-nabywca.png");
}
