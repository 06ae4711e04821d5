// The KSeF side of the tabs: the invoice's "Nr KSeF" (checked, kept with the file written and
// stored with the invoice in one transaction), a sent invoice that changes only in its payment
// and notes and is never deleted, and the NIP checksum question of the contractors tab and the
// invoice's buyer.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

#include "data/ksef.h"
#include "data/records.h"
#include "data/sha256.h"
#include "faktura_fixture.h"
#include "shell_support.h"
#include "tabs/tabFirma.h"

namespace {

using kwitotest::FakturaTest;
using kwitotest::TabTest;
namespace seam = kw::seam;
using F = tabFaktura;

// Binary mode keeps the bytes as they were written, which matters because the text is hashed and
// compared with the stored copy. A file that can't be opened gives an empty string, so a test that
// depends on the export should first assert that the text is not empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Four parts joined by hyphens: the seller's NIP, a date, twelve hexadecimal digits and two check
// characters. The NIP must stay the one InvoiceKsef::SetUp gives the firm, or the number is
// refused as another firm's.
const std::string kNumber = "7781402569-20060315-0A0B0C0D0E0F-46";

// Fixture of a firm whose NIP is the one kNumber begins with. Its helpers build on each other:
// storeAndExport makes the file record that typeNumber needs, and record reads back what was
// really stored.
class InvoiceKsef : public FakturaTest {
protected:
    // The base goes first, as the UPDATE needs the database it sets up. The NIP is stored with
    // hyphens, 778-140-25-69, while KSeF numbers carry it as 7781402569, so the check has to
    // compare digits only.
    void SetUp() override {
        FakturaTest::SetUp();
        sql("UPDATE konfiguracja SET nip = '778-140-25-69', adres = 'ul. Polna 1', "
            "kod = '90-002'");
    }
    // The invoice stored and written as a KSeF file; the file's text.
    std::string storeAndExport() {
        // The order matters: the invoice has to be stored before its file can be written, and the
        // answer to the file panel has to be queued before F9 opens it.
        storeSimple();
        EXPECT_GT(tab->curdata->id, 0);
        sql("UPDATE konfiguracja SET p_mode = 3");
        const std::string path = dir.file("faktura.xml");
        seam::answer_file_panel(path);
        press(9);
        return readFile(path);
    }
    // Saves at once, so a test that expects a refusal must queue the answer to its alert before
    // the call.
    void typeNumber(const std::string& n) {
        page(0);
        typeInto(tab->ksefField, n);
        save();
    }
    // Read from the database on each call, so it shows what was stored and not what the form
    // holds.
    KsefRecord record() { return ksefRecord(*db, tab->curdata->id); }
};

TEST_F(InvoiceKsef, TheNumberIsCheckedAndKeptWithTheFilesHash) {
    const std::string file = storeAndExport();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(kwt::AccessibleName(tab->ksefField), "Nr KSeF");

    // One malformed or foreign number and the beginning of the alert it must raise.
    struct Wrong {
        std::string number;
        const char* says;
    };
    // The first number lacks its check characters and the second has slashes for hyphens. The
    // third begins with another NIP. The last two have the right shape and NIP but fail the check:
    // one ends in 3C instead of 46, the other keeps 46 while its last digit went from F to E.
    const std::vector<Wrong> wrong = {
        {"7781402569-20060315-0A0B0C0D0E0F", "Numer KSeF ma niepoprawną postać."},
        {"7781402569/20060315/0A0B0C0D0E0F/3C", "Numer KSeF ma niepoprawną postać."},
        {"5260001246-20060315-0A0B0C0D0E0F-9D", "Numer KSeF nie należy do tej firmy"},
        {"7781402569-20060315-0A0B0C0D0E0F-3C", "Numer KSeF ma błędne znaki kontrolne"},
        {"7781402569-20060315-0A0B0C0D0E0E-46", "Numer KSeF ma błędne znaki kontrolne"},
    };
    for (const Wrong& w : wrong) {
        SCOPED_TRACE(w.number);
        // Clears the alerts of the round before, so that the count below is of this number's alert
        // alone.
        seam::reset();
        answer({"OK"});
        typeNumber(w.number);
        ASSERT_EQ(alertTexts().size(), 1u);
        // rfind with position 0 tests for a prefix; the table holds only the beginnings of the
        // longer messages.
        EXPECT_EQ(alertTexts()[0].rfind(w.says, 0), 0u) << alertTexts()[0];
        EXPECT_EQ(host->CurrentFocus(), tab->ksefField);
        // Refused, it stays in the form as typed.
        EXPECT_EQ(std::string(tab->ksefField->Text()), w.number);
        EXPECT_TRUE(tab->dirty);
        // The file's record exists since the export, so an empty number here means the refused one
        // was not written into it.
        EXPECT_EQ(record().numer, "");
    }

    seam::reset();
    // The number as it may come from a clipboard: a blank at each end and its hexadecimal digits
    // in lower case. Only A to F are shifted, by 32 in ASCII, so 0A0B becomes 0a0b while digits
    // and hyphens stay.
    std::string pasted = " " + kNumber + " ";
    std::transform(pasted.begin(), pasted.end(), pasted.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c; });
    typeNumber(pasted);
    EXPECT_TRUE(alertTexts().empty());
    // The form shows the number in its normal form after the save, trimmed and in capitals, the
    // same text that is stored.
    EXPECT_EQ(std::string(tab->ksefField->Text()), kNumber);
    EXPECT_FALSE(tab->dirty);
    EXPECT_EQ(record().numer, kNumber);
    // The digest stored beside the number is that of the very bytes on disk, which ties the number
    // to one file.
    EXPECT_EQ(record().skrot, sha256Base64url(file));

    // Shown again with its invoice.
    press(5);
    // F5 opens a new invoice, so the field must be empty; otherwise the next invoice would inherit
    // this one's number.
    EXPECT_EQ(std::string(tab->ksefField->Text()), "");
    ASSERT_TRUE(kwt::PickRow(tab->list, 0));
    kwt::ProcessMessages();
    EXPECT_EQ(std::string(tab->ksefField->Text()), kNumber);
}

// The number itself is valid here, so the refusal comes from the missing file alone. No record may
// appear either, because a number without its file would have no digest to go with it.
TEST_F(InvoiceKsef, ANumberNeedsTheFileWrittenFirst) {
    storeSimple();
    answer({"OK"});
    typeNumber(kNumber);
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0], "Nie zapisano pliku KSeF (XML) tej faktury w obecnej postaci.\n"
                               "Numer KSeF wpisuje się po wysłaniu tego pliku do KSeF.");
    EXPECT_FALSE(record().found);
}

// Shared by all the cases of SentInvoice, which expect this one alert whichever part of the
// invoice was changed.
const std::string kSent =
    "Faktura została wysłana do KSeF. Zmiany wprowadza się fakturą korygującą.";

TEST_F(InvoiceKsef, ASentInvoiceTakesItsPaymentAndNotesAndKeepsItsNumber) {
    const std::string file = storeAndExport();
    typeNumber(kNumber);
    ASSERT_EQ(record().numer, kNumber);

    // The button stores the payment by itself, without a save. The sum is the whole gross amount:
    // 2 × 90.00 = 180.00, and 22% of it, 39.60, makes 219.60.
    click(tab->but_paid);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(one("SELECT zapl_kwota FROM faktura"), "219.60");
    page(1);
    kwt::Type(tab->uwagi, "Zapłacono w kasie");
    kwt::ProcessMessages();
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_FALSE(tab->dirty);
    EXPECT_EQ(one("SELECT uwagi FROM faktura"), "Zapłacono w kasie");
    EXPECT_EQ(record().numer, kNumber);
    // An invoice not yet sent loses its kept file on a change of its content; payment and notes
    // leave it as it was, byte for byte.
    EXPECT_EQ(record().plik, file);
    EXPECT_EQ(std::string(tab->ksefField->Text()), kNumber);

    // A number pasted wrong may be replaced by another of this seller's.
    const std::string other = "7781402569-20060316-0A0B0C0D0E10-3E";
    // The other number has the same NIP but its own date, digits and check pair, so it passes the
    // same checks as the first. Only clearing the number is refused, not replacing it.
    typeNumber(other);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(record().numer, other);
}

// One forbidden change of a sent invoice. The text in what becomes part of the test's name and of
// the screenshots' file names, so it must hold only letters, digits and underscores.
struct SentChange {
    const char* what;
    std::function<void(InvoiceKsef&)> change;
};

// Opens the fixture's helpers to the functions in kSentChanges, which are no members of the class
// and can't reach its protected ones.
class SentInvoice : public InvoiceKsef, public ::testing::WithParamInterface<SentChange> {
public:
    void typeIntoField(kw::TextControl* field, const std::string& text) { typeInto(field, text); }
    void showPage(int index) { page(index); }
    tabFaktura& form() { return *tab; }
};

TEST_P(SentInvoice, RefusesAChangeSaysWhyAndShowsTheStoredInvoiceWithThePaymentTyped) {
    storeAndExport();
    typeNumber(kNumber);
    ASSERT_EQ(record().numer, kNumber);
    // Taken after the number was stored, so the comparison below covers the number and the kept
    // file as well as the invoice.
    const std::string before = shelltest::dumpDatabase(*db);
    page(0);
    // The payment is a change that a sent invoice allows. It is typed together with the forbidden
    // one to show that the refusal stores neither, yet leaves the payment in the form.
    typeInto(general(F::KWOTA), "50");
    GetParam().change(*this);
    seam::reset();
    seam::grab_next_alert(
        kwt::ShotPath(std::string("tabFaktura_sent_") + GetParam().what + ".png"));
    answer({"OK"});
    save();
    EXPECT_EQ(alertTexts(), std::vector<std::string>{kSent});
    EXPECT_EQ(shelltest::dumpDatabase(*db), before);
    // The form is the stored invoice again, but for the payment typed.
    EXPECT_EQ(general(F::MIEJSCE)->Text(), std::string("Łódź"));
    EXPECT_EQ(general(F::WYSTAWIL)->Text(), std::string("Jan Kowalski"));
    EXPECT_EQ(std::string(tab->ksefField->Text()), kNumber);
    // The stored line again: 2.00 × 90.00 = 180.00, with 22% tax 39.60, together 219.60. The case
    // that sets the quantity to 1 would show 90.00 here if the list were not restored.
    EXPECT_EQ(kwt::ListTexts(tab->pozList), (std::vector<std::vector<std::string>>{
                                                {"1", "Klej", "20.52", "2.00", "szt.", "10.00",
                                                 "90.00", "180.00", "22%", "39.60", "219.60"}}));
    // A line left in the editor would count as a change again and the next save would be refused
    // too.
    EXPECT_EQ(std::string(line(F::TNAZWA)->Text()), "") << "the editor is empty";
    EXPECT_EQ(general(F::KWOTA)->Text(), std::string("50.00"));
    // The payment is still unsaved, so the form must go on asking about it.
    EXPECT_TRUE(tab->dirty);
    shelltest::shoot(host, std::string("tabFaktura_sent_restored_") + GetParam().what + ".png");

    seam::reset();
    // The second save goes through without an alert, which proves that nothing of the refused
    // change is left and only the payment is written.
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(one("SELECT zapl_kwota FROM faktura"), "50.00");
    EXPECT_EQ(record().numer, kNumber);
    EXPECT_FALSE(tab->dirty);
}

// Each function gets an InvoiceKsef, the type known where SentChange is declared, and casts it
// down. The cast holds because only the SentInvoice test calls these functions.
const SentChange kSentChanges[] = {
    SentChange{"PlaceInTheFile",
               [](InvoiceKsef& t) {
                   auto& s = static_cast<SentInvoice&>(t);
                   s.typeIntoField(s.form().fields[F::MIEJSCE], "Kraków");
               }},
    SentChange{"IssuerNotInTheFile",
               [](InvoiceKsef& t) {
                   auto& s = static_cast<SentInvoice&>(t);
                   s.typeIntoField(s.form().fields[F::WYSTAWIL], "Anna Nowak");
               }},
    SentChange{"NumberCleared",
               [](InvoiceKsef& t) {
                   auto& s = static_cast<SentInvoice&>(t);
                   // An empty number would turn a sent invoice back into one that may be changed
                   // and deleted, so clearing it is refused like any other change.
                   s.typeIntoField(s.form().ksefField, "");
               }},
    SentChange{"ALineChanged",
               [](InvoiceKsef& t) {
                   auto& s = static_cast<SentInvoice&>(t);
                   s.showPage(1);
                   kwt::PickRow(s.form().pozList, 0);
                   kwt::ProcessMessages();
                   // The quantity goes from 2 to 1 and the line is put back into the list, so here
                   // the list differs from the stored invoice and not just the editor.
                   s.typeIntoField(s.form().towarFields[F::TILOSC], "1");
                   // A failed ASSERT leaves only this function; the test that called it runs on.
                   ASSERT_TRUE(kwt::Click(s.form().but_psave));
                   kwt::ProcessMessages();
               }},
    SentChange{"ALineDeleted",
               [](InvoiceKsef& t) {
                   auto& s = static_cast<SentInvoice&>(t);
                   s.showPage(1);
                   kwt::PickRow(s.form().pozList, 0);
                   kwt::ProcessMessages();
                   // The invoice would be left without lines; the row has to be picked first, as
                   // the button works on the selected line.
                   ASSERT_TRUE(kwt::Click(s.form().but_pdel));
                   kwt::ProcessMessages();
               }},
    SentChange{"ALineLeftInTheEditor",
               [](InvoiceKsef& t) {
                   auto& s = static_cast<SentInvoice&>(t);
                   s.showPage(1);
                   // A product is picked and its quantity typed, but the line is not put into the
                   // list. The save must notice it all the same, although the list still equals
                   // the stored one.
                   ASSERT_TRUE(kwt::PickMenuField(s.form().towarField, "FA"));
                   kwt::ProcessMessages();
                   s.typeIntoField(s.form().towarFields[F::TILOSC], "1");
                   s.showPage(0);
               }},
};

INSTANTIATE_TEST_SUITE_P(Changes, SentInvoice, ::testing::ValuesIn(kSentChanges),
                         [](const auto& p) { return std::string(p.param.what); });

// The opposite of a sent invoice: the place may be changed, and the record of the file goes away
// in the same save, because its text no longer matches the invoice.
TEST_F(InvoiceKsef, AChangeOfAnInvoiceNotSentDropsItsFileInTheSameStore) {
    storeAndExport();
    ASSERT_TRUE(record().found);
    page(0);
    typeInto(general(F::MIEJSCE), "Kraków");
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(one("SELECT miejsce_wystawienia FROM faktura"), "Kraków");
    EXPECT_FALSE(record().found) << "the kept file described the invoice before the change";

    // F9 on an unchanged invoice stores nothing new and asks nothing.
    seam::reset();
    // The name is new, and the record that was dropped comes back with the file written now.
    seam::answer_file_panel(dir.file("nowa.xml"));
    press(9);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_TRUE(record().found);
}

// The KSeF write of a store refused: the invoice is not stored either.
struct RefusedKsefWrite {
    const char* what;
    const char* trigger; // the statement on ksef_faktura that is refused
    bool typeNumber;     // the store sets the number; else it drops the file
};

// Runs the same store twice, each time with another statement on ksef_faktura made to fail.
class RefusedKsef : public InvoiceKsef, public ::testing::WithParamInterface<RefusedKsefWrite> {};

TEST_P(RefusedKsef, StoresNothingAndSaysSo) {
    const RefusedKsefWrite& c = GetParam();
    storeAndExport();
    page(0);
    // Łódź is the place already stored, so with a number typed the file stays valid and the record
    // is updated. Kraków is a real change, which makes the store delete the record instead.
    typeInto(general(F::MIEJSCE), c.typeNumber ? "Łódź" : "Kraków");
    // Changed in both cases, so there is always something in the invoice itself that a
    // half-finished store would leave behind.
    typeInto(general(F::KWOTA), "10");
    if (c.typeNumber) {
        typeInto(tab->ksefField, kNumber);
    }
    const std::string before = shelltest::dumpDatabase(*db);
    // A temporary trigger belongs to this connection and stays out of the main schema, so the
    // database remains comparable with the dump. RAISE(ABORT) undoes just the failing statement;
    // what the store wrote before it disappears only if the whole transaction is rolled back.
    sql(std::string("CREATE TEMP TRIGGER refuse BEFORE ") + c.trigger +
        " ON main.ksef_faktura BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    seam::reset();
    answer({"OK"});
    save();
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].rfind("Nie zapisano danych.\n", 0), 0u) << alertTexts()[0];
    // The message of SQLite is passed on to the user after the tab's own sentence.
    EXPECT_NE(alertTexts()[0].find("disk is full"), std::string::npos) << alertTexts()[0];
    EXPECT_EQ(shelltest::dumpDatabase(*db), before) << "the invoice, its file and number as before";
    EXPECT_TRUE(tab->dirty);
    EXPECT_EQ(general(F::KWOTA)->Text(), std::string("10.00"));

    // With the cause gone, the same form is saved again without retyping anything, so a failed
    // store must leave the typed values and the dirty mark alone.
    sql("DROP TRIGGER refuse");
    seam::reset();
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(one("SELECT zapl_kwota FROM faktura"), "10.00");
    EXPECT_EQ(record().numer, c.typeNumber ? kNumber : "");
    // With the number set the record stays; with the place changed it is gone, and its number
    // reads as empty.
    EXPECT_EQ(record().found, c.typeNumber);
}

// The statement and the flag belong together: DELETE is what a changed place leads to, UPDATE is
// what a typed number leads to, since the export has already made the row.
INSTANTIATE_TEST_SUITE_P(Writes, RefusedKsef,
                         ::testing::Values(RefusedKsefWrite{"DropTheFile", "DELETE", false},
                                           RefusedKsefWrite{"SetTheNumber", "UPDATE", true}),
                         [](const auto& p) { return std::string(p.param.what); });

TEST_F(InvoiceKsef, ASentInvoiceIsNeverDeletedNorItsNumberGivenAgain) {
    storeAndExport();
    typeNumber(kNumber);
    const std::string before = shelltest::dumpDatabase(*db);
    seam::reset();
    seam::grab_next_alert(kwt::ShotPath("tabFaktura_sent_delete.png"));
    // A plain notice with one button, not a question: there is no answer by which the user could
    // go on with the deletion.
    answer({"OK"});
    press(8);
    EXPECT_EQ(alertTexts(), std::vector<std::string>{"Faktury wysłanej do KSeF nie można usunąć.\n"
                                                     "Zmiany wprowadza się fakturą korygującą."});
    EXPECT_EQ(shelltest::dumpDatabase(*db), before);
    EXPECT_EQ(tab->curdata->id, 1);
    EXPECT_EQ(std::string(tab->ksefField->Text()), kNumber);
    press(5);
    // The new invoice gets 2/03/2006, as 1/03/2006 is still taken by the sent one.
    EXPECT_EQ(tab->numer->Text(), std::string("2/03/2006"));

    // Nor behind the tab's back.
    fakturadat stored(db.get());
    stored.id = 1;
    EXPECT_EQ(stored.del(), SQLITE_CONSTRAINT);
    EXPECT_EQ(shelltest::dumpDatabase(*db), before);
}

// The request left for KSeF and its answer is not settled: KSeF may be numbering the file sent.
TEST_F(InvoiceKsef, AnInvoiceOnItsWayToKsefIsLockedUntilItsSendingIsSettled) {
    const std::string file = storeAndExport();
    // The row is written directly, as if a request had just gone out. Its digest and text are mere
    // x and don't match the kept file, so the lock can't depend on them.
    sql("INSERT INTO ksef_wysylka (fakturaid, stan, sesja, skrot, plik) VALUES (1, 'w toku', "
        "'20261225-SE-0000000000-0000000000-00', 'x', 'x')");
    const std::string kChange = "Faktura jest w trakcie wysyłania do KSeF.\n"
                                "Do czasu odpowiedzi KSeF można zapisać tylko zapłatę i uwagi.";
    const std::string before = shelltest::dumpDatabase(*db);

    // A change and the name it is reported under; the functions capture the test, so unlike those
    // of kSentChanges they can use its helpers directly.
    struct Change {
        const char* what;
        std::function<void()> type;
    };
    const std::vector<Change> changes = {
        {"place in the file", [&] { typeInto(general(F::MIEJSCE), "Kraków"); }},
        {"issuer", [&] { typeInto(general(F::WYSTAWIL), "Anna Nowak"); }},
        {"a number typed", [&] { typeInto(tab->ksefField, kNumber); }},
        {"a line changed",
         [&] {
             page(1);
             kwt::PickRow(tab->pozList, 0);
             kwt::ProcessMessages();
             typeInto(line(F::TILOSC), "1");
             ASSERT_TRUE(kwt::Click(tab->but_psave));
             kwt::ProcessMessages();
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // Each round starts from the stored invoice, read afresh, so that a change left by the
        // round before can't cause the alert.
        press(5);
        ASSERT_TRUE(kwt::PickRow(tab->list, 0));
        kwt::ProcessMessages();
        page(0);
        c.type();
        // Reset after the typing and just before the save, so that the alert compared below is the
        // one the save raised.
        seam::reset();
        answer({"OK"});
        save();
        EXPECT_EQ(alertTexts(), std::vector<std::string>{kChange});
        EXPECT_EQ(shelltest::dumpDatabase(*db), before);
        EXPECT_EQ(record().plik, file);
    }

    press(5);
    ASSERT_TRUE(kwt::PickRow(tab->list, 0));
    kwt::ProcessMessages();
    seam::reset();
    answer({"OK"});
    press(8);
    EXPECT_EQ(alertTexts(),
              std::vector<std::string>{"Faktury w trakcie wysyłania do KSeF nie można usunąć."});
    EXPECT_EQ(shelltest::dumpDatabase(*db), before);
    // The same refusal below the form as for a sent invoice, although this one has no number yet.
    fakturadat stored(db.get());
    stored.id = 1;
    EXPECT_EQ(stored.del(), SQLITE_CONSTRAINT);
    EXPECT_EQ(shelltest::dumpDatabase(*db), before);

    // The payment is no part of what KSeF numbers.
    seam::reset();
    page(0);
    typeInto(general(F::KWOTA), "50");
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(one("SELECT zapl_kwota FROM faktura"), "50.00");

    // Refused by KSeF, it is the user's to mend again.
    sql("UPDATE ksef_wysylka SET stan = 'odrzucona'");
    // The row of the sending is still there; its new state alone lifts the lock, and the place
    // that was refused above is now stored.
    seam::reset();
    page(0);
    typeInto(general(F::MIEJSCE), "Kraków");
    save();
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(one("SELECT miejsce_wystawienia FROM faktura"), "Kraków");
}

TEST_F(InvoiceKsef, TheGeneralPageWithTheNumberIsTidy) {
    storeAndExport();
    typeNumber(kNumber);
    page(0);
    shelltest::expectTidyLayout(host);
    // At the window's first size the field beside "Wczytaj UPO…" shows at least the NIP and the
    // date of the number; the rest scrolls.
    const kw::Rect f = tab->ksefField->Bounds();
    // The first 19 characters are 7781402569-20060315: ten of the NIP, a hyphen and eight of the
    // date. Their width, the label's share up to the divider and 6 spare must fit into the field.
    EXPECT_LE(tab->ksefField->Divider() +
                  kw::plain_font().StringWidth(kNumber.substr(0, 19).c_str()) + 6,
              f.Width());
    EXPECT_EQ(tab->ksefField->Text(), kNumber);
    EXPECT_GT(tab->but_upo->Frame().left, tab->ksefField->Frame().right);
    shelltest::shoot(host, "tabFaktura_ksef.png");
}

// A receipt of KSeF (UPO) for the documents given as (KSeF number, Base64 SHA-256 of the file).
std::string upoFor(const std::vector<std::pair<std::string, std::string>>& documents) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Potwierdzenie xmlns=\"http://upo.schematy.mf.gov.pl/KSeF/v4-3\">\n"
        "<NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>\n"
        "<NumerReferencyjnySesji>36950822-93-9D5A28BFDA-47C899773E-5C"
        "</NumerReferencyjnySesji>\n"
        "<Uwierzytelnienie><IdKontekstu><Nip>7781402569</Nip></IdKontekstu>"
        "<SkrotDokumentuUwierzytelniajacego>kyqH+QUgP8ATWd/95IY632mP4uqibwG66Oqclq9+"
        "qno=</SkrotDokumentuUwierzytelniajacego></Uwierzytelnienie>\n"
        "<NazwaStrukturyLogicznej>Schemat_FA(3)_v1-0E.xsd</NazwaStrukturyLogicznej>\n"
        "<KodFormularza>FA (3)</KodFormularza>\n";
    // The documents differ only in number and digest; the other values are fixed, so a test
    // decides by these two which file a receipt is about.
    for (const auto& [number, hash] : documents) {
        out += "<Dokument><NipSprzedawcy>7781402569</NipSprzedawcy><NumerKSeFDokumentu>" + number +
               "</NumerKSeFDokumentu><NumerFaktury>1/03/2006</NumerFaktury>"
               "<DataWystawieniaFaktury>2006-03-15</DataWystawieniaFaktury>"
               "<DataPrzeslaniaDokumentu>2026-12-22T11:05:40.841+01:00</DataPrzeslaniaDokumentu>"
               "<DataNadaniaNumeruKSeF>2026-12-22T11:05:41.045+01:00</DataNadaniaNumeruKSeF>"
               "<SkrotDokumentu>" +
               hash + "</SkrotDokumentu><TrybWysylki>Online</TrybWysylki></Dokument>\n";
    }
    return out + "</Potwierdzenie>\n";
}

// The digest of a file as a receipt writes it: Base64 with its padding.
std::string base64Sha(const std::string& file) {
    // The digest comes in the URL alphabet and without padding. A SHA-256 has 32 bytes, which give
    // 43 characters, so after the two signs are swapped one equals sign is added to reach 44.
    std::string h = sha256Base64url(file);
    for (char& c : h) {
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    while (h.size() % 4 != 0) {
        h += '=';
    }
    return h;
}

TEST_F(InvoiceKsef, TheReceiptOfTheKeptFileGivesItsNumberAnotherIsRefused) {
    const std::string file = storeAndExport();
    ASSERT_FALSE(file.empty());
    // The refused cases come before the accepted one, because they expect an empty field and the
    // last case fills it.
    const struct {
        const char* name;
        std::string receipt;
        const char* alert; // "" when the number is taken
    } cases[] = {
        {"not a receipt", "<Faktura/>", "nie jest urzędowym poświadczeniem odbioru (UPO)"},
        {"the receipt of another file", upoFor({{kNumber, base64Sha(file + " ")}}),
         "To poświadczenie odbioru (UPO) dotyczy innego pliku"},
        {"the receipt of this file among others",
         upoFor({{"7781402569-20060315-0200A0D6723E-00", base64Sha("inny")},
                 {kNumber, base64Sha(file)}}),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seam::reset();
        const std::string path = dir.file(std::string(c.name) + ".xml");
        // The stream is a temporary, closed at the end of this statement, so the receipt is
        // complete on disk before the button reads it.
        std::ofstream(path, std::ios::binary) << c.receipt;
        seam::answer_file_panel(path);
        if (*c.alert != '\0') {
            answer({"OK"});
        }
        click(tab->but_upo);
        ASSERT_EQ(seam::file_panels().size(), 1u);
        if (*c.alert != '\0') {
            ASSERT_EQ(alertTexts().size(), 1u);
            EXPECT_NE(alertTexts()[0].find(c.alert), std::string::npos) << alertTexts()[0];
            EXPECT_EQ(std::string(tab->ksefField->Text()), "");
            continue;
        }
        EXPECT_TRUE(alertTexts().empty());
        EXPECT_EQ(std::string(tab->ksefField->Text()), kNumber);
        // The receipt only fills the field; the number reaches the record with the save, as a
        // typed one does.
        save();
        EXPECT_EQ(record().numer, kNumber);
    }
}

TEST_F(InvoiceKsef, AReceiptNeedsTheFileWrittenFirst) {
    storeSimple();
    answer({"OK"});
    click(tab->but_upo);
    // The missing file is reported before the panel opens, so the user isn't asked to choose a
    // receipt in vain.
    EXPECT_TRUE(seam::file_panels().empty());
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0].rfind("Dla tej faktury nie zapisano pliku KSeF (XML).", 0), 0u);
    EXPECT_EQ(kwt::AccessibleName(tab->but_upo), "Wczytaj UPO…");
}

TEST_F(FakturaTest, ABuyersNipWithAWrongChecksumIsQuestioned) {
    buyerBySymbol("ALFA");
    addLine("KL", "1");
    page(0);
    typeInto(general(F::FORMA), "gotówką");
    // The last digit of a NIP is the weighted sum of the first nine modulo 11. For 725000010 that
    // is 42 + 10 + 35 + 6 = 93, which leaves 5, so a final 6 is wrong.
    typeInto(buyer(F::ONIP), "725-000-01-06");
    answer({"Nie"});
    save();
    ASSERT_EQ(alertTexts(), (std::vector<std::string>{
                                "Numer NIP 725-000-01-06 jest niepoprawny.\nKontynuować?"}));
    // Answering no stops the store and leads back to the field to be mended.
    EXPECT_EQ(host->CurrentFocus(), buyer(F::ONIP));
    EXPECT_EQ(count("faktura"), 0);
    // Typed with the prefix and blanks it is the same valid number: no question.
    kw::testing::reset();
    typeInto(buyer(F::ONIP), "PL 725 000 01 05");
    // The answer is for another question of the store. That is why the loop below looks for the
    // NIP in the alerts instead of expecting none.
    answer({"Uaktualnij fakturę"});
    save();
    EXPECT_EQ(count("faktura"), 1);
    for (const std::string& t : alertTexts()) {
        EXPECT_EQ(t.find("Numer NIP"), std::string::npos) << t;
    }
}

// Fixture of the contractors tab alone, with its fields found by their view names.
class FirmaNip : public TabTest {
protected:
    void SetUp() override {
        TabTest::SetUp();
        tab = host->build<tabFirma>(db.get());
        kwt::ShowAndActivate(host);
    }
    kw::TextControl* field(const char* name) { return kwt::Find<kw::TextControl>(host, name); }
    tabFirma* tab = nullptr;
};

TEST_F(FirmaNip, AContractorsNipWithAWrongChecksumIsQuestionedLast) {
    const char* names[] = {"tfd0", "tfd1", "tfd2", "tfd3", "tfd4", "tfd7", "tfd8", "tfd10"};
    const char* texts[] = {"Gamma",    "GAM",           "ul. Krzywa 2", "00-001",
                           "Warszawa", "778-140-25-68", "012345678",    "11 2222"};
    // Names and texts are paired by position, so both arrays need the same length. The NIP goes
    // into tfd7; the other fields are filled so that the checksum is the only thing left to ask
    // about.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        typeInto(field(names[i]), texts[i]);
    }
    answer({"Nie"});
    kwt::Click(kwt::Find<kw::Button>(host, "tf_but_save"));
    kwt::ProcessMessages();
    // The first nine digits give 229, which leaves 9 modulo 11, so the NIP would have to end in 69
    // and not in 68.
    ASSERT_EQ(alertTexts(), (std::vector<std::string>{
                                "Numer NIP 778-140-25-68 jest niepoprawny.\nKontynuować?"}));
    EXPECT_EQ(host->CurrentFocus(), field("tfd7"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM firma"), "0");

    // The question is a warning and no ban: after a yes the number is stored just as typed,
    // hyphens and wrong digit included.
    answer({"Tak"});
    kwt::Click(kwt::Find<kw::Button>(host, "tf_but_save"));
    kwt::ProcessMessages();
    EXPECT_EQ(one("SELECT nip FROM firma"), "778-140-25-68");
}

} // namespace
