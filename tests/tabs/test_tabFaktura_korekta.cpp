// Corrections through the invoice tab: "Wystaw korektę [F7]" on a stored invoice, the lines
// after edited in the correction page, the correction stored with "Zapisz" and exported with
// the output kind KSeF; the refusals as alerts; the printed correction read back from its PDF.

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

#include "command.h"
#include "data/corrections.h"
#include "data/ksef.h"
#include "data/records.h"
#include "faktura_fixture.h"
#include "invoice/correction.h"
#include "invoice/state.h"
#include "ksef_schema.h"
#include "messages/messages.h"
#include "platform/testing.h"
#include "print/printCorrection.h"
#include "print/printPreview.h"
#include "shell_support.h"

namespace {

using kwitotest::FakturaTest;
namespace seam = kw::seam;

// Binary mode keeps the bytes as written, which the byte-for-byte comparisons of exported files
// rely on. A file that cannot be opened reads as "", so callers check for an empty result.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using kwitotest::run;

// A KSeF number whose two check characters fit: CRC-8 (polynomial 0x07, initial 0) of the
// first 32 characters, as KSeF gives them.
std::string withCheck(const std::string& first32) {
    unsigned crc = 0;
    for (const char c : first32) {
        crc ^= static_cast<unsigned char>(c);
        for (int i = 0; i < 8; ++i) {
            // When the top bit is about to be shifted out, 0x07 is folded in; the mask keeps the
            // value to eight bits, since unsigned is wider. A single byte 0x01 shifts seven times
            // to 0x80, and the eighth step gives 0x07.
            crc = (crc & 0x80U) != 0 ? ((crc << 1) ^ 0x07U) & 0xFFU : (crc << 1) & 0xFFU;
        }
    }
    char hex[3];
    // Two digits and the closing null fill the buffer exactly. The crc never exceeds 0xFF, and the
    // padding keeps a leading zero: 5 becomes "05".
    std::snprintf(hex, sizeof hex, "%02X", crc);
    return first32 + "-" + hex;
}

// Finds the first tag written exactly as <name>, so one with attributes does not match. For
// "<P_15>-44.28</P_15>" the open tag is 6 long and the closing tag stands at 12, which leaves the
// 6 characters "-44.28". "(none)" tells a missing element from an empty one.
std::string element(const std::string& xml, const std::string& name, std::size_t from = 0) {
    const std::string open = "<" + name + ">";
    const std::size_t a = xml.find(open, from);
    if (a == std::string::npos) {
        return "(none)";
    }
    const std::size_t b = xml.find("</" + name + ">", a);
    return xml.substr(a + open.size(), b - a - open.size());
}

int occurrences(const std::string& xml, const std::string& part) {
    int n = 0;
    for (std::size_t at = xml.find(part); at != std::string::npos; at = xml.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// "-", "0" or "+" for an amount, "(none)" when the element is missing.
std::string sign(const std::string& xml, const std::string& name) {
    const std::string v = element(xml, name);
    if (v == "(none)") {
        return v;
    }
    if (!v.empty() && v[0] == '-') {
        return "-";
    }
    // Text made only of zeros and dots, such as "0.00", counts as zero, and so does an empty
    // element.
    return v.find_first_not_of("0.") == std::string::npos ? "0" : "+";
}

// Fixture for the correction tests: it prepares the seller and the VAT rates, then offers helpers
// that work the page through its keys, fields and buttons, so that a test goes the way a user
// does.
class Korekta : public FakturaTest {
protected:
    void SetUp() override {
        FakturaTest::SetUp();
        // A seller KSeF takes, today's rates on the goods.
        sql("UPDATE konfiguracja SET nip = '778-140-25-69', adres = 'ul. Polna 1', kod = "
            "'90-002'");
        // The expected amounts depend on these rates: Klej is sold at 23%, and the rate change
        // moves it to 8%.
        sql("INSERT OR REPLACE INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES "
            "(6, '23%', 23, 1), (7, '8%', 8, 1)");
        sql("UPDATE towar SET vatid = 6 WHERE id IN (1, 2)");
        sql("UPDATE towar SET vatid = 7 WHERE id = 3");
        // The rows were changed by SQL behind the tab's back, so its lists of rates and goods are
        // loaded again before a test picks from them.
        tab->RefreshVatSymbols();
        tab->RefreshTowarSymbols();
    }

    // "Wystaw korektę [F7]" on the shown invoice; the correction page is shown.
    void correct() {
        // A failed ASSERT here leaves only this helper, not the test that called it. The tests
        // therefore check the correction or its id again where they depend on it.
        press(7);
        ASSERT_EQ(tab->pages->Selection(), 2);
        ASSERT_NE(tab->correction(), nullptr);
    }
    // The line after at position (from 1) into the editor.
    void chooseAfter(int position) {
        ASSERT_TRUE(kwt::PickTab(tab->korPages, 1));
        kwt::ProcessMessages();
        // Positions count from 1 as on the page, rows from 0. The messages are processed after
        // each pick so that the editor holds the chosen line before anything is typed into it.
        ASSERT_TRUE(kwt::PickRow(tab->korAfter, position - 1));
        kwt::ProcessMessages();
    }
    // The field is an index into korLine; the tests use 1 for the price and 3 for the quantity.
    // The typed text reaches the line after through the change button, so the line must be chosen
    // first and the button clicked last.
    void editAfter(int position, int field, const std::string& text) {
        chooseAfter(position);
        typeInto(tab->korLine[static_cast<size_t>(field)], text);
        click(tab->but_kchange);
    }
    void reason(const std::string& text) { typeInto(tab->korPrzyczyna, text); }
    // The stored correction's FA(3) file as the KSeF output writes it.
    std::string exported() {
        sql("UPDATE konfiguracja SET p_mode = 3");
        const std::string path = dir.file("korekta.xml");
        // An earlier export of the same test used this path. With the old file removed, an export
        // that writes nothing gives "" and not the previous text.
        std::remove(path.c_str());
        // The answer has to be waiting before F9 opens the file panel.
        seam::answer_file_panel(path);
        press(9);
        // Back to the ordinary output, so that a later F9 in the same test prints and does not
        // export again.
        sql("UPDATE konfiguracja SET p_mode = 0");
        return readFile(path);
    }
    std::string sample(int n) {
        return readFile(kwitotest::ksefDir() + "/przyklady/FA_3_Przykład_" + std::to_string(n) +
                        ".xml");
    }
    // Today is 2026-07-15: KSeF takes documents of this time.
    kwitotest::FixedClock later{2026, 7, 15};
};

// One row of the table below: how the invoice is made, what is changed on the correction page, and
// what the file and the stock must show afterwards.
struct FormCase {
    const char* name;
    int sample; // the Ministry's sample of the same kind, 0 for none
    std::string quantity;
    bool sent; // the invoice has a KSeF number
    // The text picked in korTyp. It decides TypKorekty in the file: "inny" gives 3 and "w okresie
    // korekty" gives 2.
    const char* type;
    // Run when the correction page is open and the reason is typed, before the store.
    std::function<void()> edit;
    // Literal pieces of XML, each of which must occur in the exported file.
    std::vector<std::string> expected;
    std::string stock; // Klej after the correction (5 before the invoice)
};

class KorektaKinds : public Korekta {
public:
    void editPrice(const std::string& price) { editAfter(1, 1, price); }
    void editQuantity(const std::string& q) { editAfter(1, 3, q); }
    // The rate is picked from a list and not typed, so this cannot go through editAfter, but it
    // needs the same order: choose the line, change it, click.
    void editRate(const char* rate) {
        chooseAfter(1);
        pick(tab->korVat, rate);
        click(tab->but_kchange);
    }
};

TEST_F(KorektaKinds, EachKindOfTheSamplesMadeInTheFormValidatesWithTheSamplesSigns) {
    if (kwitotest::ksefDir().empty()) {
        GTEST_SKIP() << "the FA(3) schema and samples are not here";
    }
    // The number begins with the seller's NIP from SetUp, written without dashes.
    const std::string nr = withCheck("7781402569-20260715-0123456789AB");
    // Klej: 100.00 less 10% is 90.00 net at 23%.
    const std::vector<FormCase> cases = {
        {"price cut",
         2,
         "2",
         true,
         "inny",
         [this] { editPrice("80"); },
         {"<P_13_1>-36.00</P_13_1>", "<P_14_1>-8.28</P_14_1>", "<P_15>-44.28</P_15>",
          "<TypKorekty>3</TypKorekty>"},
         "3"},
        {"return of one",
         0,
         "2",
         false,
         "w okresie korekty",
         [this] { editQuantity("1"); },
         {"<P_13_1>-90.00</P_13_1>", "<P_15>-110.70</P_15>", "<NrKSeFN>1</NrKSeFN>",
          "<TypKorekty>2</TypKorekty>"},
         "4"},
        {"quantity raised",
         0,
         "1",
         true,
         "w okresie faktury korygowanej",
         [this] { editQuantity("3"); },
         {"<P_13_1>180.00</P_13_1>", "<P_14_1>41.40</P_14_1>", "<P_15>221.40</P_15>"},
         "2"},
        {"rate change",
         0,
         "2",
         true,
         "w okresie faktury korygowanej",
         [this] { editRate("8%"); },
         {"<P_13_1>-180.00</P_13_1>", "<P_14_1>-41.40</P_14_1>", "<P_13_2>180.00</P_13_2>",
          "<P_14_2>14.40</P_14_2>", "<P_15>-27.00</P_15>"},
         "3"},
        {"buyer's name",
         5,
         "2",
         true,
         "w okresie faktury korygowanej",
         [this] {
             // Only the buyer's name changes here, so the gross difference is 0.00 and the file
             // must carry Podmiot2K. The ASSERT returns from this lambda only.
             ASSERT_TRUE(kwt::PickTab(tab->korPages, 3));
             kwt::ProcessMessages();
             typeInto(tab->korBuyer[0], "Alfa S.A.");
         },
         {"<P_15>0.00</P_15>", "<Podmiot2K>"},
         "3"},
    };
    for (const FormCase& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one database and each moves the stock, so every round starts again from
        // 5.
        sql("UPDATE towar SET magazyn = '5.00' WHERE id = 1");
        click(tab->but_new);
        storeSimple(k.quantity);
        const int invoiceId = std::stoi(one("SELECT MAX(id) FROM faktura"));
        // Makes sure that the tab shows the invoice just stored, since F7 corrects the one shown.
        ASSERT_EQ(tab->curdata->id, invoiceId);
        if (k.sent) {
            // The file is kept before the number is set, the same order the page demands for a
            // correction's own number.
            ASSERT_EQ(ksefKeepFile(*db, invoiceId, "<Faktura/>"), SQLITE_OK);
            ASSERT_EQ(ksefSetNumber(*db, invoiceId, nr), SQLITE_OK);
        }
        correct();
        EXPECT_EQ(std::string(tab->korInvoice[0]->Text()), one("SELECT nazwa FROM faktura "
                                                               "WHERE id = " +
                                                               std::to_string(invoiceId)));
        EXPECT_EQ(std::string(tab->korInvoice[2]->Text()), k.sent ? nr : "(brak)");
        pick(tab->korTyp, k.type);
        reason(std::string("powód: ") + k.name);
        k.edit();
        save();
        const invoice::Correction* c = tab->correction();
        ASSERT_NE(c, nullptr);
        // An unstored correction has the id -1. When the store was refused, the last alert says
        // why and is printed with the failure.
        ASSERT_GE(c->id, 1) << (alertTexts().empty() ? "" : alertTexts().back());
        // The invoice takes its quantity from 5 and the correction moves only the difference: two
        // sold and one returned leaves 4, one sold and raised to three leaves 2.
        EXPECT_EQ(stock("Klej"), k.stock);

        const std::string xml = exported();
        ASSERT_FALSE(xml.empty());
        EXPECT_EQ(kwitotest::ksefSchemaErrors(xml), "") << xml;
        EXPECT_EQ(element(xml, "RodzajFaktury"), "KOR");
        EXPECT_EQ(element(xml, "PrzyczynaKorekty"), std::string("powód: ") + k.name);
        EXPECT_EQ(element(xml, "P_2"), c->numer);
        EXPECT_EQ(element(xml, "P_1"), "2026-07-15");
        for (const std::string& part : k.expected) {
            EXPECT_NE(xml.find(part), std::string::npos) << part << "\n" << xml;
        }
        if (k.sent) {
            EXPECT_EQ(element(xml, "NrKSeFFaKorygowanej"), nr);
        }
        // The file is kept with the correction, as an invoice's is.
        EXPECT_EQ(invoice::ksefCorrectionRecord(*db, c->id).plik, xml);
        if (k.sample != 0) {
            const std::string s = sample(k.sample);
            ASSERT_FALSE(s.empty());
            // Only presence is compared, not the number of occurrences, because the sample may
            // have other lines than this invoice.
            for (const char* name : {"NrKSeF", "NrKSeFN", "Podmiot2K", "P_13_1", "P_14_1"}) {
                EXPECT_EQ(occurrences(xml, std::string("<") + name + ">") > 0,
                          occurrences(s, std::string("<") + name + ">") > 0)
                    << name;
            }
            // The sample's amounts differ from these, so just the direction has to agree. An
            // element missing on one side must be missing on the other too, as sign() then gives
            // "(none)".
            for (const char* name : {"P_13_1", "P_14_1", "P_15"}) {
                EXPECT_EQ(sign(xml, name), sign(s, name)) << name;
            }
        }
    }
    // Each correction under its own number in the list, beside its invoice.
    EXPECT_EQ(count("korekta"), 5);
    // Five invoices and five corrections.
    EXPECT_EQ(tab->list->CountItems(), 10);
}

TEST_F(Korekta, ToZeroClearsTheInvoiceAndGivesTheStockBack) {
    storeSimple("2");
    EXPECT_EQ(stock("Klej"), "3");
    correct();
    reason("faktura wystawiona omyłkowo");
    click(tab->but_kzero);
    // Two pieces at 90.00 net are 180.00, with 41.40 VAT 221.40: the whole invoice is to be
    // returned.
    EXPECT_EQ(std::string(tab->korDue->Text()), "Do zwrotu: 221.40 zł");
    save();
    ASSERT_GE(tab->correction()->id, 1);
    // The rows with stan = 1 hold the lines as they are after the correction. The line is kept
    // with a zero quantity, not left out.
    EXPECT_EQ(one("SELECT ilosc FROM pozycjakor WHERE stan = 1"), "0.00");
    EXPECT_EQ(stock("Klej"), "5");
    // Nothing is owed for the invoice any more.
    EXPECT_EQ(one("SELECT (" + grossAfterCorrectionsSql("1") + ")"), "0.00");
    // The stored correction is shown read-only; another store moves nothing again.
    EXPECT_FALSE(tab->korPrzyczyna->IsEnabled());
    save();
    EXPECT_EQ(count("korekta"), 1);
    EXPECT_EQ(stock("Klej"), "5");
}

TEST_F(Korekta, RefusalsAreAlertsAndStoreNothing) {
    // An invoice not stored.
    buyerBySymbol("ALFA");
    // Two alerts come in turn: a question answered "Nie", then the refusal, which is why the
    // refusal is the last text.
    answer({"Nie", "OK"});
    press(7);
    EXPECT_EQ(tab->correction(), nullptr);
    EXPECT_EQ(alertTexts().back(), invoice::kCorrectionNotStoredText);

    storeSimple("2");
    correct();
    struct Refusal {
        const char* name;
        std::function<void()> change;
        const char* text;
        kw::View* focus;
    };
    // The cases run one after another on the same correction, so each sets the reason itself and
    // breaks one rule only. The first leaves the lines alone; the second changes the quantity but
    // clears the reason; the third gives the reason back and goes below zero.
    const Refusal refusals[] = {
        {"nothing changed", [this] { reason("zwrot"); }, invoice::kCorrectionNothingText, nullptr},
        {"no reason",
         [this] {
             reason("");
             editAfter(1, 3, "1");
         },
         invoice::kCorrectionReasonText, tab->korPrzyczyna},
        {"below zero",
         [this] {
             reason("zwrot");
             editAfter(1, 3, "-1");
         },
         invoice::kCorrectionNegativeText, tab->korLine[3]},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        r.change();
        answer({"OK"});
        save();
        EXPECT_EQ(alertTexts().back(), r.text);
        // Still unstored after the refusal, so the next case can go on editing it.
        EXPECT_EQ(tab->correction()->id, -1);
        EXPECT_EQ(count("korekta"), 0);
        if (r.focus != nullptr) {
            EXPECT_TRUE(r.focus->IsFocus()) << r.name;
        }
    }
    // Only the invoice has moved the stock: 5 less 2.
    EXPECT_EQ(stock("Klej"), "3");
}

TEST_F(Korekta, ThePrintedCorrectionReadsBackWithItsTablesBeforeAndAfter) {
    storeSimple("2");
    correct();
    reason("zwrot jednej sztuki");
    editAfter(1, 3, "1");
    save();
    ASSERT_GE(tab->correction()->id, 1);
    const std::string pdf = dir.file("korekta.pdf");
    seam::set_print_output(pdf);
    seam::answer_page_setup(true);
    press(9);
    // The layout option keeps the table columns side by side. Error output is dropped, so a failed
    // run shows itself as empty text, caught just below.
    const std::string text = run("pdftotext -layout -enc UTF-8 '" + pdf + "' - 2>/dev/null");
    ASSERT_FALSE(text.empty());
    for (const char* part :
         {"FAKTURA KORYGUJĄCA nr KOR/1/07/2026", "do faktury nr 1/07/2026 z dnia 2026-07-15",
          "Przyczyna korekty: zwrot jednej sztuki", "Przed korektą", "Po korekcie",
          "Różnice według stawek VAT", "Do zwrotu zł: 110.70", "Oryginał"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    // The line before with two, after with one, in that order.
    const std::size_t before = text.find("Przed korektą");
    const std::size_t after = text.find("Po korekcie");
    ASSERT_LT(before, after);
    // Cut between the two headings, so that 2.00 and 221.40 must stand in the table before and
    // cannot be matched in a later one.
    const std::string first = text.substr(before, after - before);
    const std::string second = text.substr(after);
    EXPECT_NE(first.find("Klej"), std::string::npos);
    EXPECT_NE(first.find("2.00"), std::string::npos);
    EXPECT_NE(first.find("221.40"), std::string::npos);
    EXPECT_NE(second.find("1.00"), std::string::npos) << text;
    EXPECT_NE(second.find("110.70"), std::string::npos);
    // The net difference for the rate: one piece at 90.00 against two.
    EXPECT_NE(second.find("-90.00"), std::string::npos);
    std::ofstream(kwt::ShotPath("korekta_wydruk.txt")) << text;
    // Without the overwrite option the copy would throw when a file from an earlier run is there.
    std::filesystem::copy_file(pdf, kwt::ShotPath("korekta_wydruk.pdf"),
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(Korekta, AStoredCorrectionIsChosenInTheListReadOnlyAndPrintsAgain) {
    storeSimple("2");
    const int invoiceId = tab->curdata->id;
    correct();
    reason("zwrot");
    editAfter(1, 3, "1");
    save();
    ASSERT_GE(tab->correction()->id, 1);
    click(tab->but_new);
    // A stored correction has nothing to lose, so a new invoice closes it without a question.
    EXPECT_EQ(tab->correction(), nullptr);
    EXPECT_EQ(tab->pages->Selection(), 0);
    int row = -1;
    for (int i = 0; i < tab->list->CountItems(); ++i) {
        // A row that is not an EasyItem is passed over, as the cast then gives null.
        auto* item = dynamic_cast<kw::EasyItem*>(tab->list->ItemAt(i));
        if (item != nullptr && item->Text(0) == "KOR/1/07/2026") {
            row = i;
        }
    }
    ASSERT_GE(row, 0);
    ASSERT_TRUE(kwt::PickRow(tab->list, row));
    kwt::ProcessMessages();
    ASSERT_NE(tab->correction(), nullptr);
    EXPECT_EQ(tab->pages->Selection(), 2);
    EXPECT_EQ(std::string(tab->korNumer->Text()), "KOR/1/07/2026");
    EXPECT_FALSE(tab->korNumer->IsEnabled());
    EXPECT_FALSE(tab->but_kzero->IsEnabled());
    // The corrected invoice stands on the other pages.
    EXPECT_EQ(tab->curdata->id, invoiceId);
    // Chooses the text file as output and the duplicate as the kind of copy.
    sql("UPDATE konfiguracja SET p_mode = 1, p_typ = 2");
    seam::answer_file_panel(dir.file("duplikat.txt"));
    press(9);
    ASSERT_EQ(seam::file_panels().size(), 1u);
    // The panel's proposed name: the slashes of KOR/1/07/2026 become dashes, since they would part
    // folders in a path. The file itself goes to the path given as the answer.
    EXPECT_EQ(seam::file_panels()[0].name, "korekta-KOR-1-07-2026-Duplikat.txt");
    const std::string text = readFile(dir.file("duplikat.txt"));
    EXPECT_NE(text.find("FAKTURA KORYGUJĄCA nr KOR/1/07/2026"), std::string::npos) << text;
    EXPECT_NE(text.find("Duplikat"), std::string::npos);
    // F8 deletes no stored correction.
    answer({"OK"});
    press(8);
    EXPECT_EQ(count("korekta"), 1);
    EXPECT_EQ(count("faktura"), 1);
}

TEST_F(Korekta, AnUnstoredCorrectionIsKeptOrDroppedBeforeAnotherInvoice) {
    storeSimple("2");
    correct();
    reason("zwrot");
    editAfter(1, 3, "1");
    // "Anuluj" gives up the new invoice: the correction stays on its page with the edits made so
    // far.
    answer({"Anuluj"});
    click(tab->but_new);
    EXPECT_EQ(alertTexts().back(), "Korekta nie została zapisana.\nPorzucić ją?");
    ASSERT_NE(tab->correction(), nullptr);
    EXPECT_EQ(tab->pages->Selection(), 2);
    // The typed "1" is held with two decimals.
    EXPECT_EQ(tab->correction()->after[0].line.ilosc, "1.00");
    answer({"Porzuć"});
    click(tab->but_new);
    EXPECT_EQ(tab->correction(), nullptr);
    EXPECT_EQ(count("korekta"), 0);
    // The dropped correction never touched the stock, which still shows the sale of two.
    EXPECT_EQ(stock("Klej"), "3");
}

TEST_F(Korekta, AnUnstoredCorrectionIsOfferedForStoringWithTheCards) {
    storeSimple("2");
    correct();
    // Opening a correction is not a change by itself; only an edit makes it worth asking about.
    EXPECT_FALSE(tab->hasChanges());
    reason("zwrot");
    editAfter(1, 3, "1");
    EXPECT_TRUE(tab->hasChanges());
    // As the main window asks when it closes: "Tak" stores it, Escape keeps it unstored.
    seam::answer_alert_escape();
    // False tells the caller that the matter is still open, so it must not go on closing. After
    // "Tak" the store succeeds and the result is true.
    EXPECT_FALSE(tab->CommitCurdata(false));
    EXPECT_EQ(count("korekta"), 0);
    answer({"Tak"});
    EXPECT_TRUE(tab->CommitCurdata(false));
    EXPECT_EQ(alertTexts().back(), "Zapisać korektę?");
    EXPECT_EQ(count("korekta"), 1);
    // 5 less the two sold, plus the one returned.
    EXPECT_EQ(stock("Klej"), "4");
    EXPECT_FALSE(tab->hasChanges());
}

TEST_F(Korekta, ThePreviewShowsTheStoredCorrection) {
    storeSimple("2");
    correct();
    reason("zwrot");
    editAfter(1, 3, "1");
    // The preview stores the correction first, as F9 does.
    host->PostMessage(msg::common::kPreview);
    kwt::ProcessMessages();
    EXPECT_EQ(count("korekta"), 1);
    printPreview* preview = nullptr;
    // The preview is a window of its own, so it is looked for by type among the open ones.
    for (kw::int32 i = 0; i < kw::count_windows(); ++i) {
        if (auto* w = dynamic_cast<printPreview*>(kw::window_at(i))) {
            preview = w;
        }
    }
    ASSERT_NE(preview, nullptr);
    // The page must be the correction's view and not an invoice's; its korekta member holds what
    // is shown.
    auto* page = dynamic_cast<correctionView*>(preview->Page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->korekta.correction.numer, "KOR/1/07/2026");
    EXPECT_EQ(preview->CountPages(), 1);
    EXPECT_TRUE(kwt::Grab(preview, kwt::ShotPath("korekta_podglad.png")));
    kwt::CloseWindow(preview);
}

TEST_F(Korekta, TheKsefNumberOfASentCorrectionIsKeptAndPrintedWithItsCode) {
    storeSimple("2");
    correct();
    reason("zwrot");
    editAfter(1, 3, "1");
    save();
    const int id = tab->correction()->id;
    ASSERT_GE(id, 1);
    // Unlike the other fields of a stored correction, this one stays open, because the number
    // comes only after the file was sent.
    EXPECT_TRUE(tab->korKsef->IsEnabled());
    const std::string nr = withCheck("7781402569-20260715-0123456789AB");
    // No number before the file was written; then one of the wrong form, then another NIP's.
    struct Refused {
        std::string typed;
        const char* text;
    };
    // The order matters. The first number is right in itself and fails only for want of a file;
    // the others need the file, or they would stop at that same refusal. The third has fitting
    // check characters, so that just its NIP is wrong.
    const Refused refused[] = {
        {nr, "Nie zapisano pliku KSeF (XML) tej korekty.\n"
             "Numer KSeF wpisuje się po wysłaniu tego pliku do KSeF."},
        {"7781402569-2026-0715", "Numer KSeF ma niepoprawną postać.\n"
                                 "Numer nadany przez KSeF wygląda tak:\n"
                                 "1111111111-20251107-080080679C57-14."},
        {withCheck("5260250274-20260715-0123456789AB"),
         "Numer KSeF nie należy do tej firmy:\n"
         "zaczyna się od innego numeru NIP niż NIP firmy."},
        {"7781402569-20260715-0123456789AB-00",
         "Numer KSeF ma błędne znaki kontrolne (dwa ostatnie znaki):\n"
         "nie został przepisany bez pomyłki. Proszę go skopiować\n"
         "z KSeF lub z urzędowego poświadczenia odbioru (UPO)."},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.typed);
        if (r.typed != nr) {
            // The file exists from the second case on.
            if (invoice::ksefCorrectionRecord(*db, id).plik.empty()) {
                // F9 stores the page before it writes, so the number typed in the first case must
                // not be left in the field.
                typeInto(tab->korKsef, "");
                ASSERT_FALSE(exported().empty());
            }
        }
        typeInto(tab->korKsef, r.typed);
        answer({"OK"});
        save();
        EXPECT_EQ(alertTexts().back(), r.text);
        // A refused number leaves the record as it was.
        EXPECT_EQ(invoice::ksefCorrectionRecord(*db, id).numer, "");
    }
    const std::string file = invoice::ksefCorrectionRecord(*db, id).plik;
    typeInto(tab->korKsef, nr);
    save();
    EXPECT_EQ(invoice::ksefCorrectionRecord(*db, id).numer, nr);
    // The sent file comes out again byte for byte, and the printout carries the code and number.
    EXPECT_EQ(exported(), file);
    const std::string pdf = dir.file("wyslana.pdf");
    seam::set_print_output(pdf);
    seam::answer_page_setup(true);
    press(9);
    const std::string text = run("pdftotext -layout -enc UTF-8 '" + pdf + "' - 2>/dev/null");
    EXPECT_NE(text.find(nr), std::string::npos) << text;
    // The first page is drawn as a PNG at 150 dpi and the code read from the picture, as a scanner
    // would. pdftoppm adds "-1.png" to the given name for page 1 of a one-page document.
    const std::string code =
        run("pdftoppm -r 150 -png -f 1 -l 1 '" + pdf + "' '" + dir.file("k") + "' && zbarimg -q " +
            "--raw '" + dir.file("k") + "-1.png' 2>/dev/null");
    // The code names the seller's NIP and the day of issue, day first: 2026-07-15 becomes
    // 15-07-2026. What follows in it is not compared.
    EXPECT_NE(code.find("https://qr.ksef.mf.gov.pl/invoice/7781402569/15-07-2026/"),
              std::string::npos)
        << code;
}

// A correction issued while its invoice had no KSeF number names the number the invoice got
// since, on its page and in its file (NrKSeF 1), until the correction is in KSeF itself.
TEST_F(Korekta, AStoredCorrectionNamesTheNumberItsInvoiceGotLater) {
    storeSimple("2");
    const int invoiceId = tab->curdata->id;
    correct();
    reason("zwrot");
    editAfter(1, 3, "1");
    save();
    const int id = tab->correction()->id;
    ASSERT_GE(id, 1);
    EXPECT_EQ(std::string(tab->korInvoice[2]->Text()), "(brak)");
    const std::string before = exported();
    EXPECT_NE(before.find("<NrKSeFN>1</NrKSeFN>"), std::string::npos) << before;

    const std::string nr = withCheck("7781402569-20260715-0123456789AB");
    ASSERT_EQ(ksefKeepFile(*db, invoiceId, "<Faktura/>"), SQLITE_OK);
    ASSERT_EQ(ksefSetNumber(*db, invoiceId, nr), SQLITE_OK);
    // The number was written straight to the database, so the correction is loaded again to bring
    // it onto the page.
    tab->showStoredCorrection(id, false);
    EXPECT_EQ(std::string(tab->korInvoice[2]->Text()), nr);
    const std::string after = exported();
    EXPECT_NE(after.find("<NrKSeFFaKorygowanej>" + nr + "</NrKSeFFaKorygowanej>"),
              std::string::npos)
        << after;
    // The mark for "no number" and the number itself exclude each other. The bare name is searched
    // for, so either tag would be found.
    EXPECT_EQ(after.find("NrKSeFN"), std::string::npos);
    // The checks above need no schema and run everywhere; this one runs only where the schema is
    // at hand.
    if (!kwitotest::ksefDir().empty()) {
        EXPECT_EQ(kwitotest::ksefSchemaErrors(after), "");
    }
}

// A correction on its way to KSeF, or in KSeF, is locked as a sent invoice is: no number is
// typed while KSeF may be numbering it, and the file refuses to change or delete it, its lines
// or its buyer. Once KSeF refused it, nothing holds it.
TEST_F(Korekta, OnItsWayOrInKsefACorrectionIsLocked) {
    storeSimple("2");
    correct();
    reason("zwrot");
    editAfter(1, 3, "1");
    save();
    const int id = tab->correction()->id;
    ASSERT_GE(id, 1);
    ASSERT_FALSE(exported().empty());
    // The row alone puts the correction into the Sending state, without any contact with KSeF.
    sql("INSERT INTO korekta_wysylka (korektaid, stan, sesja, skrot) VALUES (" +
        std::to_string(id) + ", 'w toku', 'S-1', 'x')");
    EXPECT_EQ(invoice::correctionStateOf(*db, id), invoice::State::Sending);
    const std::string nr = withCheck("7781402569-20260715-0123456789AB");
    typeInto(tab->korKsef, nr);
    answer({"OK"});
    save();
    ASSERT_FALSE(alertTexts().empty());
    EXPECT_EQ(alertTexts().back(), invoice::kCorrectionSendingText);
    EXPECT_EQ(invoice::ksefCorrectionRecord(*db, id).numer, "");
    // The refused number is also taken out of the field.
    EXPECT_EQ(std::string(tab->korKsef->Text()), "");

    // Inserts, updates and deletes on the correction, its lines and its buyer. They go to the
    // database directly, past the page, to show that the lock is kept there.
    const std::string writes[] = {
        "DELETE FROM korekta WHERE id = ?1",
        "UPDATE korekta SET przyczyna = 'inna' WHERE id = ?1",
        "INSERT INTO pozycjakor (korektaid, stan, lp, ilosc) VALUES (?1, 1, 9, '1.00')",
        "UPDATE pozycjakor SET ilosc = '5.00' WHERE korektaid = ?1",
        "DELETE FROM pozycjakor WHERE korektaid = ?1",
        "INSERT OR REPLACE INTO nabywcakor (korektaid, stan, nazwa) VALUES (?1, 1, 'Inny')",
        "UPDATE nabywcakor SET nazwa = 'Inny' WHERE korektaid = ?1",
        "DELETE FROM nabywcakor WHERE korektaid = ?1",
    };
    const struct {
        const char* name;
        std::string state;
        bool locked;
    } states[] = {
        {"w toku", "UPDATE korekta_wysylka SET stan = 'w toku'", true},
        {"przyjęta", "UPDATE korekta_wysylka SET stan = 'przyjęta'", true},
        {"odrzucona", "UPDATE korekta_wysylka SET stan = 'odrzucona'", false},
    };
    for (const auto& st : states) {
        SCOPED_TRACE(st.name);
        sql(st.state);
        // The number follows the state: only an accepted correction has one. In the refused state
        // it is emptied, otherwise the number could hold the lock by itself.
        sql(std::string("UPDATE korekta_ksef SET numer = '") +
            (std::string(st.name) == "przyjęta" ? nr : "") + "'");
        for (const std::string& w : writes) {
            SCOPED_TRACE(w);
            // Each write is tried and undone. In the refused state the writes succeed, and without
            // the rollback the first DELETE would leave the next ones no correction to work on.
            ASSERT_EQ(db->exec("SAVEPOINT proba"), SQLITE_OK);
            const int rc = db->run(w, {id});
            db->exec("ROLLBACK TO proba; RELEASE proba");
            EXPECT_EQ(rc, st.locked ? SQLITE_CONSTRAINT : SQLITE_OK) << db->lastError();
        }
        // One line before and one after, so nothing of the trial writes has stayed.
        EXPECT_EQ(db->firstCell("SELECT COUNT(*) FROM pozycjakor WHERE korektaid = ?1", {id}), "2");
    }
    // Refused by KSeF, its number can be typed again (sent outside the program).
    typeInto(tab->korKsef, nr);
    save();
    EXPECT_EQ(invoice::ksefCorrectionRecord(*db, id).numer, nr);
}

// A correction's number, longer than an invoice's, stands whole in the list's "Numer".
class KorektaLook : public Korekta, public ::testing::WithParamInterface<kw::Point> {};

TEST_P(KorektaLook, ThePageIsTidyAtTheWindowSizes) {
    const kw::Point size = GetParam();
    host->ResizeTo(size.x, size.y);
    kwt::ProcessMessages();
    buyerBySymbol("ALFA");
    addLine("KL", "2");
    // A second line with a decimal comma and another unit count, so that the tables are not judged
    // on a single row.
    addLine("FA", "1,5");
    page(0);
    typeInto(general(tabFaktura::FORMA), "gotówką");
    save();
    correct();
    reason("zwrot jednej sztuki kleju");
    editAfter(1, 3, "1");
    // The width goes into the picture's name, so the sizes do not overwrite each other:
    // korekta_800_0.png, korekta_1280_0.png.
    const std::string tag = std::to_string(static_cast<int>(size.x));
    for (int p = 0; p < tab->korPages->CountTabs(); ++p) {
        ASSERT_TRUE(kwt::PickTab(tab->korPages, p));
        kwt::ProcessMessages();
        shelltest::expectTidyLayout(tab->view);
        shelltest::shoot(host, "korekta_" + tag + "_" + std::to_string(p) + ".png");
    }
    // Looks through the whole window for input fields without a name; one found anywhere fails the
    // test.
    EXPECT_TRUE(kwt::UnnamedInputs(host).empty());
}

// The tests are named by width alone, "800" and "1280". GoogleTest wants these names unique, so a
// further size of the same width would need the height in its name.
INSTANTIATE_TEST_SUITE_P(Sizes, KorektaLook,
                         ::testing::Values(kw::Point(800, 600), kw::Point(1280, 1024)),
                         [](const auto& p) { return std::to_string(static_cast<int>(p.param.x)); });

} // namespace
