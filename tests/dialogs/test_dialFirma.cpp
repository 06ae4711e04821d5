// The company data dialog in its two forms: what it shows, what it stores, how it closes.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/invoicefacts.h"
#include "data/lifecycle.h"
#include "db_fixture.h"
#include "dialogs/dialFirma.h"
#include "shell_support.h"
#include "temp_env.h"

namespace {

using shelltest::closeAllWindows;

// Ties a control's view name to its label and to the column of konfiguracja it is stored in, so
// that one loop can check all the text fields.
struct Field {
    const char* name;
    const char* label;
    const char* column;
};

// In the order of the form.
const std::vector<Field> kFields = {
    {"tfd0", "Nazwa", "nazwa"},
    {"tfd2", "Adres", "adres"},
    {"tfd3", "Kod", "kod"},
    {"tfd4", "Miejscowość", "miejscowosc"},
    {"tfd5", "Tel.", "telefon"},
    {"tfd6", "Email", "email"},
    {"tfd7", "NIP", "nip"},
    {"tfd8", "REGON", "regon"},
    {"tfd9", "Bank", "bank"},
    {"tfd10", "Nr konta", "konto"},
    {"tfWystawia", "Wystawiający dokumenty", "f_wystawil"},
};

class DialFirma : public kwitotest::DbTest {
protected:
    void SetUp() override { DbTest::SetUp(); }
    // The windows go first: each dialog was given the plain pointer db.get() and must not outlive
    // the database.
    void TearDown() override {
        closeAllWindows();
        closeDatabase(db);
    }

    // With withCancel the dialog is the form reached from the menu, with the Anuluj button;
    // without it, the form of the first run. The pointer is good only until the dialog closes, so
    // tests that close it take its token first.
    dialFirma* open(bool withCancel) {
        auto* d = new dialFirma("Kwitomat", db.get(), withCancel);
        kwt::ShowAndActivate(d);
        return d;
    }
    // Reads from the row marked zrobiona = 1. The column name is pasted into the SQL, so pass only
    // fixed names. NULL and empty text both come back as an empty string; isNull tells them apart.
    std::string stored(const char* column) {
        return db->firstCell(std::string("SELECT ") + column +
                             " FROM konfiguracja WHERE zrobiona = 1");
    }
    bool isNull(const char* column) {
        const Table t =
            db->query(std::string("SELECT ") + column + " FROM konfiguracja WHERE zrobiona = 1");
        // Rows of a Table count from 1 and columns from 0, so (1, 0) is the first cell. The row
        // count is checked first, so a missing row does not pass for NULL.
        return t.rows == 1 && t.isNull(1, 0);
    }
};

TEST_F(DialFirma, FirstRunFormIsEmptyAndHasNoCancel) {
    dialFirma* d = open(false);
    EXPECT_STREQ(d->Title(), "Informacje o Twojej firmie");
    EXPECT_EQ(d->Feel(), kw::B_FLOATING_APP_WINDOW_FEEL);
    EXPECT_TRUE(d->Flags() & kw::B_NOT_RESIZABLE);
    for (const Field& f : kFields) {
        auto* control = kwt::Find<kw::TextControl>(d, f.name);
        ASSERT_NE(control, nullptr) << f.name;
        EXPECT_STREQ(control->Label(), f.label);
        EXPECT_STREQ(control->Text(), "");
    }
    // The numbering of the fields skips 1, so no view may carry that name.
    EXPECT_EQ(d->FindView("tfd1"), nullptr);
    EXPECT_EQ(d->FindView("firma_butcancel"), nullptr);
    auto* ok = kwt::Find<kw::Button>(d, "firma_butok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(d->DefaultButton(), ok);
    shelltest::expectTidyLayout(d);
    shelltest::shoot(d, "dialFirma_first_run.png");
}

TEST_F(DialFirma, FieldsOfABoxShareTheWidestDivider) {
    dialFirma* d = open(true);
    const kw::Font font = kw::plain_font();
    const std::vector<std::vector<const char*>> boxes = {
        {"tfd0", "tfd2", "tfd3", "tfd4", "tfd5", "tfd6"}, {"tfd7", "tfd8", "tfd9", "tfd10"}};
    const std::vector<std::vector<const char*>> labels = {
        {"Nazwa", "Adres", "Kod", "Miejscowość", "Tel.", "Email"},
        {"NIP", "REGON", "Bank", "Nr konta"}};
    const std::vector<const char*> boxNames = {"firma_box1", "firma_box2"};
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        float widest = 0;
        for (const char* label : labels[b]) {
            // Each label needs its width plus 5, and the widest one sets the divider for the whole
            // box: with labels of 30 and 80 every field in it starts at 85. The widths come from
            // the font at run time, so the test holds for any font size.
            widest = std::max(widest, font.StringWidth(label) + 5);
        }
        kw::View* box = kwt::Find<kw::Box>(d, boxNames[b]);
        ASSERT_NE(box, nullptr);
        for (const char* name : boxes[b]) {
            auto* control = kwt::Find<kw::TextControl>(d, name);
            EXPECT_FLOAT_EQ(control->Divider(), widest) << name;
            EXPECT_EQ(control->Parent(), box) << name;
            // The label fits before the field.
            EXPECT_GE(control->Divider(), font.StringWidth(control->Label())) << name;
        }
    }
    // This field stands outside both boxes, directly in firmaView, so its divider follows its own
    // label alone.
    auto* issuer = kwt::Find<kw::TextControl>(d, "tfWystawia");
    EXPECT_FLOAT_EQ(issuer->Divider(), font.StringWidth("Wystawiający dokumenty") + 5);
    EXPECT_EQ(issuer->Parent(), d->FindView("firmaView"));
    shelltest::expectTidyLayout(d);
    shelltest::shoot(d, "dialFirma_menu.png");
}

TEST_F(DialFirma, OkStoresEveryFieldExactlyAsTyped) {
    dialFirma* d = open(false);
    const uint64_t token = d->Token();
    // The values are in the order of kFields and matched by index, so a new field needs a value
    // here too. The quotes and the apostrophe would break SQL put together without escaping, the
    // Polish letters check the encoding, and the dashes, spaces and leading zero must survive
    // unchanged.
    std::vector<std::string> typed = {"Zakład \"Mój\" O'Brien & Syn",
                                      "ul. Źródlana 5",
                                      "00-950",
                                      "Łódź",
                                      "+48 42 000 00 00",
                                      "biuro@example.invalid",
                                      "123-456-32-18",
                                      "012345678",
                                      "Bank Spółdzielczy",
                                      "11 2222 3333 4444 5555 6666 7777",
                                      "Żaneta Gęś"};
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(d, kFields[i].name), typed[i]));
    }
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butok")));
    kwt::ProcessMessages();
    EXPECT_FALSE(kwt::IsAlive(token));
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        EXPECT_EQ(stored(kFields[i].column), typed[i]) << kFields[i].column;
    }
    // A successful save closes the dialog without a word to the user.
    EXPECT_TRUE(kw::testing::alerts().empty());
}

// OK on a file that takes no writes: the user is told, the dialog stays with what was typed,
// and the next OK, once the file takes writes, stores it.
TEST_F(DialFirma, DataTheEngineRefusesIsReportedAndTheDialogStays) {
    dialFirma* d = open(true);
    const uint64_t token = d->Token();
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(d, "tfd0"), "Nowa Firma"));
    // With query_only SQLite refuses writes on this connection but still reads, so stored() keeps
    // working while OK fails. Setting it to 0 later brings the writes back.
    db->exec("PRAGMA query_only = 1");
    kw::testing::grab_next_alert(kwt::ShotPath("not_stored_alert.png"));
    // The answer has to be ready before the click, because the alert comes up while OK is being
    // handled.
    kw::testing::answer_alert(std::string("OK"));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butok")));
    kwt::ProcessMessages();
    ASSERT_EQ(kw::testing::alerts().size(), 1u);
    EXPECT_EQ(kw::testing::alerts()[0].title, "Kwitomat");
    // rfind from position 0 finds the text only at the very start, so this checks the beginning of
    // the message and leaves the rest open.
    EXPECT_EQ(kw::testing::alerts()[0].text.rfind("Nie zapisano danych.\nPlik bazy danych jest "
                                                  "tylko do odczytu",
                                                  0),
              0u);
    ASSERT_TRUE(kwt::IsAlive(token));
    EXPECT_STREQ(kwt::Find<kw::TextControl>(d, "tfd0")->Text(), "Nowa Firma");
    // The refused save left the column as it was, while the field above still shows the new name.
    EXPECT_EQ(stored("nazwa"), "");

    db->exec("PRAGMA query_only = 0");
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butok")));
    kwt::ProcessMessages();
    EXPECT_FALSE(kwt::IsAlive(token));
    EXPECT_EQ(stored("nazwa"), "Nowa Firma");
}

// Nothing clicks the button here: Enter in the field has to reach the default button, which stores
// the data and closes the dialog.
TEST_F(DialFirma, EnterInAFieldPressesOk) {
    dialFirma* d = open(false);
    const uint64_t token = d->Token();
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(d, "tfd0"), "Firma", kwt::Commit::Enter));
    kwt::ProcessMessages();
    EXPECT_FALSE(kwt::IsAlive(token));
    EXPECT_EQ(stored("nazwa"), "Firma");
}

TEST_F(DialFirma, EmptyFieldsAreStoredAsEmptyText) {
    dialFirma* d = open(false);
    // The column starts as NULL; without this check the test could not show that OK replaced it
    // with empty text.
    ASSERT_TRUE(isNull("nazwa"));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butok")));
    kwt::ProcessMessages();
    for (const Field& f : kFields) {
        EXPECT_FALSE(isNull(f.column)) << f.column;
        EXPECT_EQ(stored(f.column), "") << f.column;
    }
}

TEST_F(DialFirma, MenuFormShowsTheStoredDataAndCancelOrCloseBoxStoreNothing) {
    ASSERT_EQ(db->exec("UPDATE konfiguracja SET nazwa = 'O''Neill', miejscowosc = 'Kraków', "
                       "konto = '12', f_wystawil = 'Jan'"),
              SQLITE_OK);
    // The whole database is compared, not just the company's row, so a write to any other table on
    // the way out would show as well.
    const std::string before = shelltest::dumpDatabase(*db);

    for (bool viaCloseBox : {false, true}) {
        SCOPED_TRACE(viaCloseBox ? "close box" : "Anuluj");
        dialFirma* d = open(true);
        const uint64_t token = d->Token();
        EXPECT_STREQ(kwt::Find<kw::TextControl>(d, "tfd0")->Text(), "O'Neill");
        EXPECT_STREQ(kwt::Find<kw::TextControl>(d, "tfd4")->Text(), "Kraków");
        EXPECT_STREQ(kwt::Find<kw::TextControl>(d, "tfd10")->Text(), "12");
        EXPECT_STREQ(kwt::Find<kw::TextControl>(d, "tfWystawia")->Text(), "Jan");
        EXPECT_STREQ(kwt::Find<kw::TextControl>(d, "tfd2")->Text(), "");
        auto* cancel = kwt::Find<kw::Button>(d, "firma_butcancel");
        ASSERT_NE(cancel, nullptr);
        EXPECT_STREQ(cancel->Label(), "Anuluj");
        // FocusOut completes the edit without pressing OK, as Enter would. The dialog then holds a
        // changed value that both ways of closing have to throw away.
        ASSERT_TRUE(
            kwt::Type(kwt::Find<kw::TextControl>(d, "tfd0"), "Inna", kwt::Commit::FocusOut));
        ASSERT_TRUE(viaCloseBox ? kwt::CloseWindow(d) : kwt::Click(cancel));
        kwt::ProcessMessages();
        EXPECT_FALSE(kwt::IsAlive(token));
        EXPECT_EQ(shelltest::dumpDatabase(*db), before);
    }
}

// Both dialogs open on the same stored data. Each OK writes the texts of its own fields, so the
// later one wins: the second dialog stores Druga, then the first overwrites it with Pierwsza,
// though it was opened earlier.
TEST_F(DialFirma, TwoDialogsEachStoreWhatTheyShow) {
    dialFirma* first = open(true);
    dialFirma* second = open(true);
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(first, "tfd0"), "Pierwsza"));
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(second, "tfd0"), "Druga"));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(second, "firma_butok")));
    kwt::ProcessMessages();
    EXPECT_EQ(stored("nazwa"), "Druga");
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(first, "firma_butok")));
    kwt::ProcessMessages();
    EXPECT_EQ(stored("nazwa"), "Pierwsza");
}

// With no row to update the dialog still opens and closes on OK, but it must not insert a row: the
// count stays 0.
TEST_F(DialFirma, WithoutAConfigurationRowItShowsEmptyFieldsAndStoresNothing) {
    ASSERT_EQ(db->exec("DELETE FROM konfiguracja"), SQLITE_OK);
    dialFirma* d = open(false);
    EXPECT_STREQ(kwt::Find<kw::TextControl>(d, "tfd0")->Text(), "");
    ASSERT_TRUE(kwt::Type(kwt::Find<kw::TextControl>(d, "tfd0"), "Firma"));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butok")));
    kwt::ProcessMessages();
    EXPECT_EQ(db->firstCell("SELECT count(*) FROM konfiguracja"), "0");
}

} // namespace

// Goes through the setting twice: ticked and stored with OK, then unticked and cancelled.
// cashMethod reads it from the database, so the test checks what was stored and not just the state
// of the box.
TEST_F(DialFirma, TheCashMethodIsASettingOfTheCompany) {
    dialFirma* d = open(true);
    auto* cash = kwt::Find<kw::CheckBox>(d, "firma_kasowa");
    ASSERT_NE(cash, nullptr);
    EXPECT_EQ(kwt::AccessibleName(cash), "Metoda kasowa");
    EXPECT_EQ(cash->Value(), kw::B_CONTROL_OFF);
    ASSERT_TRUE(kwt::Click(cash));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butok")));
    kwt::ProcessMessages();
    EXPECT_TRUE(cashMethod(*db));
    // Shown again; cancelled, the setting stays.
    d = open(true);
    // The box has to be looked up again, as the old pointer belongs to the dialog that OK closed.
    cash = kwt::Find<kw::CheckBox>(d, "firma_kasowa");
    EXPECT_EQ(cash->Value(), kw::B_CONTROL_ON);
    shelltest::expectTidyLayout(d);
    shelltest::shoot(d, "dialFirma-kasowa.png");
    ASSERT_TRUE(kwt::Click(cash));
    ASSERT_TRUE(kwt::Click(kwt::Find<kw::Button>(d, "firma_butcancel")));
    kwt::ProcessMessages();
    // Still on: the click above had cleared the box only in the dialog, and Anuluj dropped that
    // change.
    EXPECT_TRUE(cashMethod(*db));
}
