// The symbol prompt: a new contractor or product from an invoice gets its symbol and is stored.

#include <gtest/gtest.h>
#include <vector>

#include "data/database.h"
#include "data/lifecycle.h"
#include "data/records.h"
#include "db_fixture.h"
#include "dialogs/dialSymbol.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "sql_format.h"
#include "temp_env.h"

namespace {

// Stands in for the main window: records what it is told.
class Recorder : public kw::Window {
public:
    Recorder() : kw::Window(kw::Rect(0, 0, 100, 100), "target", kw::B_TITLED_WINDOW, 0) {}
    // Keeps the codes alone, which is enough to check which notice came and how often.
    void MessageReceived(kw::Message* message) override { got.push_back(message->what); }
    std::vector<uint32_t> got;
};

class SymbolTest : public kwitotest::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        target = new Recorder();
        // One row in each table, so a stored record gets id 2 and the count goes from 1 to 2. The
        // doubled apostrophe is SQL quoting: the stored symbol is ST'A.
        ASSERT_EQ(db->exec("INSERT INTO firma (id, nazwa, symbol) VALUES (1, 'Stara', 'ST''A');"
                           "INSERT INTO towar (id, nazwa, symbol) VALUES (1, 'Stary', 'KLEJ')"),
                  SQLITE_OK);
    }
    void TearDown() override {
        // The prompt closes itself after a successful OK, so its pointer is used only if the token
        // is still alive. Before the first open the token is 0.
        if (kwt::IsAlive(dialogToken)) {
            dialog->Quit();
        }
        target->Quit();
        kwt::ProcessMessages();
    }

    // Opens the prompt for a new record with this name.
    void open(bool towar, const std::string& name) {
        // The record is filled the way an invoice would prepare it and then handed to the prompt,
        // and the fixture neither keeps nor frees it. The rate 4 and the town Kraków are there to
        // be found again in the stored row, which shows that more than the name and the symbol is
        // saved.
        dbdat* record = nullptr;
        if (towar) {
            auto* t = new towardat(db.get());
            t->nazwa = name;
            t->vatid = 4;
            record = t;
        } else {
            auto* f = new firmadat(db.get());
            f->nazwa = name;
            f->miejscowosc = "Kraków";
            record = f;
        }
        dialog = new dialSymbol(db.get(), towar, record, target);
        dialogToken = dialog->Token();
        kwt::ShowAndActivate(dialog);
    }
    kw::TextControl* symbol() { return kwt::Find<kw::TextControl>(dialog, "symbolSymbol"); }
    // The refusal is shown in a text view inside the prompt, not in an alert.
    std::string error() { return kwt::Find<kw::StringView>(dialog, "symbolError")->Text(); }
    void ok() {
        kwt::Click(kwt::Find<kw::Button>(dialog, "symbolButok"));
        kwt::ProcessMessages();
    }
    // Without arguments, open asks whether the prompt is still there; with two, it creates one.
    bool open() const { return kwt::IsAlive(dialogToken); }
    std::string cell(const std::string& sql) { return db->firstCell(sql); }

    Recorder* target = nullptr;
    dialSymbol* dialog = nullptr;
    uint64_t dialogToken = 0;
};

// One press of OK: which kind of record, what is typed and what must come of it. The name in what
// also becomes the name of the test, so it has to be unique and made of plain letters.
struct SymbolCase {
    const char* what;
    bool towar;
    const char* typed; // nullptr: the proposed symbol as it stands
    const char* error; // nullptr: stored
};

class SymbolCases : public SymbolTest, public ::testing::WithParamInterface<SymbolCase> {};

TEST_P(SymbolCases, OkStoresAFreeSymbolAndRefusesAnEmptyOrTakenOne) {
    const SymbolCase& c = GetParam();
    const char* table = c.towar ? "towar" : "firma";
    open(c.towar, c.towar ? "Klej" : "Nowa 'Firma'");
    // The prompt proposes the name of the record as its symbol, without changing case or
    // apostrophes.
    EXPECT_EQ(symbol()->Text(), std::string(c.towar ? "Klej" : "Nowa 'Firma'"));
    if (c.typed != nullptr) {
        kwt::Type(symbol(), c.typed);
    }
    ok();
    // Read before the branch, because both outcomes need it: 1 after a refusal, 2 after storing.
    const std::string count = cell(std::string("SELECT COUNT(*) FROM ") + table);
    if (c.error != nullptr) {
        EXPECT_TRUE(open());
        EXPECT_EQ(error(), c.error);
        EXPECT_EQ(count, "1");
        EXPECT_TRUE(target->got.empty());
        return;
    }
    EXPECT_FALSE(open());
    EXPECT_EQ(count, "2");
    const std::string stored = c.typed != nullptr ? c.typed : (c.towar ? "Klej" : "Nowa 'Firma'");
    // The format quotes the symbol, so an apostrophe in it remains part of the value searched for.
    // Finding id 2 proves that the text was stored exactly as typed.
    EXPECT_EQ(cell(sqlFormat(c.towar ? "SELECT id FROM towar WHERE symbol = %Q"
                                     : "SELECT id FROM firma WHERE symbol = %Q",
                             stored)),
              "2");
    EXPECT_EQ(cell(c.towar ? "SELECT vatid FROM towar WHERE id = 2"
                           : "SELECT miejscowosc FROM firma WHERE id = 2"),
              c.towar ? "4" : "Kraków")
        << "the record is stored as the invoice prepared it";
    // Exactly one notice, and its code tells the main window which of the two lists has grown:
    // RQTL for a product, RQFL for a contractor.
    EXPECT_EQ(target->got, std::vector<uint32_t>{kw::code(c.towar ? "RQTL" : "RQFL")});
}

// A symbol is taken only if the same table holds it in the same case. So st'a is free beside ST'A,
// Klej is free beside KLEJ, and a product may use ST'A although a contractor has it. The product
// whose symbol contains a DELETE statement must leave two rows in towar, which shows that the text
// was stored as data.
INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolCases,
    ::testing::Values(
        SymbolCase{"ProposedNameAsSymbol", false, nullptr, nullptr},
        SymbolCase{"ProductProposedName", true, nullptr, nullptr},
        SymbolCase{"Empty", false, "", "SYMBOL NIE MOŻE BYĆ PUSTY"},
        SymbolCase{"TakenWithApostrophe", false, "ST'A", "TAKI SYMBOL JUŻ JEST NA LIŚCIE"},
        SymbolCase{"OtherCaseIsNew", false, "st'a", nullptr},
        SymbolCase{"ProductTaken", true, "KLEJ", "TAKI SYMBOL JUŻ JEST NA LIŚCIE"},
        SymbolCase{"ProductOtherCase", true, "Klej", nullptr},
        SymbolCase{"TakenInTheOtherTableIsFree", true, "ST'A", nullptr},
        // Only a symbol, compared and stored as typed; nothing else runs.
        SymbolCase{"HostileSymbol", false, "x' OR '1'='1", nullptr},
        SymbolCase{"HostileProductSymbol", true, "KL'); DELETE FROM towar; --", nullptr}),
    [](const auto& p) { return std::string(p.param.what); });

// The prompt survives several refusals in a row, and the error view shows the latest reason. The
// name Klej is stored unchanged beside the corrected symbol KLEJ2.
TEST_F(SymbolTest, ALaterErrorReplacesTheEarlierAndACorrectionStores) {
    open(true, "Klej");
    kwt::Type(symbol(), "");
    ok();
    EXPECT_EQ(error(), "SYMBOL NIE MOŻE BYĆ PUSTY");
    kwt::Type(symbol(), "KLEJ");
    ok();
    EXPECT_EQ(error(), "TAKI SYMBOL JUŻ JEST NA LIŚCIE");
    kwt::Type(symbol(), "KLEJ2", kwt::Commit::Enter);
    kwt::ProcessMessages();
    EXPECT_FALSE(open()) << "Enter presses OK";
    EXPECT_EQ(cell("SELECT nazwa FROM towar WHERE symbol = 'KLEJ2'"), "Klej");
}

// A record the engine refuses: the user is told, the prompt stays, nobody hears of a new row.
TEST_F(SymbolTest, ARecordTheEngineRefusesIsReportedAndThePromptStays) {
    for (bool towar : {false, true}) {
        SCOPED_TRACE(towar ? "towar" : "firma");
        // Clears the alerts of the previous round, so that the count of one below holds for both
        // kinds of record.
        kw::testing::reset();
        open(towar, "Nowy");
        ASSERT_TRUE(kwt::Type(symbol(), "NW"));
        // SQLite now refuses writes but still answers queries, so the check for a taken symbol
        // passes and the failure comes from storing the record itself.
        db->exec("PRAGMA query_only = 1");
        kw::testing::answer_alert(std::string("OK"));
        ok();
        db->exec("PRAGMA query_only = 0");
        ASSERT_EQ(kw::testing::alerts().size(), 1u);
        // A match at position 0 means that the text begins with this sentence; what follows it is
        // left open.
        EXPECT_EQ(kw::testing::alerts()[0].text.rfind("Nie zapisano danych.\n", 0), 0u);
        EXPECT_TRUE(open());
        EXPECT_TRUE(target->got.empty());
        // The same prompt is used again once writing is allowed. It must still have its record
        // after the failed attempt, and one row with NW shows that the first attempt left nothing
        // behind.
        ok();
        EXPECT_FALSE(open());
        EXPECT_EQ(cell(towar ? "SELECT COUNT(*) FROM towar WHERE symbol = 'NW'"
                             : "SELECT COUNT(*) FROM firma WHERE symbol = 'NW'"),
                  "1");
        // The second round uses the same recorder and expects it to be empty.
        target->got.clear();
    }
}

TEST_F(SymbolTest, EveryOtherWayOutStoresNothing) {
    // The button, the close box and the posted cancel message must all end the same way: prompt
    // gone, the one seeded contractor still alone in the table, and no notice sent.
    for (const char* way : {"Anuluj", "close box", "cancel message"}) {
        SCOPED_TRACE(way);
        open(false, "Porzucona");
        const std::string w = way;
        if (w == "Anuluj") {
            kwt::Click(kwt::Find<kw::Button>(dialog, "symbolButCancel"));
        } else if (w == "close box") {
            kwt::CloseWindow(dialog);
        } else {
            dialog->PostMessage(kw::B_CANCEL);
        }
        kwt::ProcessMessages();
        EXPECT_FALSE(open());
        EXPECT_EQ(cell("SELECT COUNT(*) FROM firma"), "1");
        EXPECT_TRUE(target->got.empty());
    }
}

TEST_F(SymbolTest, TheWindowShowsTheNameAndFocusesTheSymbol) {
    open(false, "Przedsiębiorstwo Produkcyjno-Handlowo-Usługowe „Żuraw” Spółka z o.o.");
    EXPECT_STREQ(dialog->Title(), "Wpisz symbol nowych danych");
    EXPECT_EQ(dialog->CurrentFocus(), symbol());
    EXPECT_EQ(dialog->DefaultButton(), kwt::Find<kw::Button>(dialog, "symbolButok"));
    auto* name = kwt::Find<kw::StringView>(dialog, "symbolNazwa");
    EXPECT_LE(kw::plain_font().StringWidth(name->Text()), name->Bounds().Width() + 1)
        << "a long name is cut to fit";
    // An empty symbol brings up the error line, so the positions below are checked with every part
    // of the window in use.
    kwt::Type(symbol(), "");
    ok();
    const kw::Rect b = dialog->Bounds();
    for (const char* v : {"symbolNazwaLabel", "symbolNazwa", "symbolSymbol", "symbolError",
                          "symbolButCancel", "symbolButok"}) {
        // Each view has to lie wholly within the window, which catches a label or button pushed
        // over the edge by the long name.
        kw::Rect f = kwt::FindAny(dialog, v)->Frame();
        EXPECT_TRUE(f.left >= 0 && f.top >= 0 && f.right <= b.right && f.bottom <= b.bottom) << v;
    }
    auto* err = kwt::Find<kw::StringView>(dialog, "symbolError");
    // Measured with the message for a taken symbol, although the other one is on display, because
    // it is the longer of the two.
    EXPECT_LE(kw::plain_font().StringWidth("TAKI SYMBOL JUŻ JEST NA LIŚCIE"),
              err->Bounds().Width());
    EXPECT_TRUE(kwt::Grab(dialog, kwt::ShotPath("dialSymbol.png")));
}

} // namespace
