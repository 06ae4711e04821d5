// The readable view of a purchase invoice built from the Ministry's samples: each sample's
// lines, order lines and VAT summary are all there, and the values of each kind are the
// file's own.

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#include "ksef/purchaseview.h"

namespace {

// Every sample by its number.
std::map<int, std::string> samples() {
    std::map<int, std::string> out;
    const std::filesystem::path dir = std::filesystem::path(KWITO_KSEF_SCHEMA_DIR) / "przyklady";
    // Directory order is unspecified; the map puts the samples in order of number, so failures
    // come out in the same order on each run.
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // Skipped before the number is parsed: std::stoi throws on a name with no number where one
        // is expected.
        if (e.path().extension() != ".xml") {
            continue;
        }
        // Binary mode keeps the bytes as they are on disk, with no line-end translation.
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // The number is what follows the last underscore: from "x_12.xml" the rest is "12.xml",
        // and stoi stops at the dot and gives 12. Two files with one number would leave a single
        // entry.
        out[std::stoi(name.substr(name.rfind('_') + 1))] = text.str();
    }
    return out;
}

// Counts in the raw text, without an XML parser, so the expected numbers don't depend on the
// reader under test.
std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(PurchaseView, EverySampleShowsAllItsLinesAndItsVatSummary) {
    const auto all = samples();
    // Without this an empty or wrong folder would pass, as the loop below would have nothing to
    // check.
    ASSERT_GE(all.size(), 26u);
    for (const auto& [n, xml] : all) {
        SCOPED_TRACE("sample " + std::to_string(n));
        const ksef::PurchaseView v = ksef::readPurchaseView(xml);
        ASSERT_TRUE(v.ok) << v.reason;
        // The closing bracket in the pattern keeps out longer element names that begin the same
        // way, and the end tags.
        EXPECT_EQ(v.lines.size(), occurrences(xml, "<FaWiersz>"));
        EXPECT_EQ(v.orderLines.size(), occurrences(xml, "<ZamowienieWiersz>"));
        // One count runs over both kinds of lines, because the expected number below adds up both
        // markers.
        std::size_t before = 0;
        for (const auto& l : v.lines) {
            before += l.before ? 1 : 0;
            EXPECT_FALSE(l.name.empty());
        }
        for (const auto& l : v.orderLines) {
            before += l.before ? 1 : 0;
        }
        // Only a marker with the value 1 counts. The two patterns don't overlap: "<StanPrzed>"
        // can't match "<StanPrzedZ>".
        EXPECT_EQ(before, occurrences(xml, "<StanPrzed>1<") + occurrences(xml, "<StanPrzedZ>1<"));
        // Left open on purpose: the prefix matches P_13_1 as well as P_13_2, so each net total in
        // the file must have its own row in the summary.
        EXPECT_EQ(v.vat.size(), occurrences(xml, "<P_13_"));
        EXPECT_FALSE(v.seller.name.empty());
        // A buyer may lack a name or a NIP, but not both.
        EXPECT_FALSE(v.buyer.name.empty() && v.buyer.nip.empty());
        EXPECT_FALSE(v.gross.empty());
        EXPECT_EQ(v.dueDates.size(), occurrences(xml, "<TerminPlatnosci>"));
    }
}

TEST(PurchaseView, EachKindShowsTheFilesOwnValues) {
    const auto all = samples();
    // A nullptr means that the value is not checked for that sample; the title, both counts and
    // the gross are compared for each one.
    const struct {
        int sample;
        const char* title;
        std::size_t lines;
        std::size_t before;
        const char* firstLine; // name and net of the first line (or order line)
        const char* firstNet;
        const char* firstRate;
        const char* gross;
        const char* extra; // a correction, an advance, an annotation or a note that must show
    } cases[] = {
        {1, "Faktura VAT", 3, 0, nullptr, nullptr, "23%", "2051", nullptr},
        {2, "Faktura korygująca", 2, 1, "lodówka Zimnotech mk1", "1626.01", "23%", "-200",
         "FV2026/02/150 z dnia 2026-02-15 (9999999999-20230908-8BEF280C8D35-4D)"},
        {10, "Faktura zaliczkowa", 2, 0, "mieszkanie 50m^2", "300000", nullptr, "20000",
         "wysokosć wpłaconego zadatku: 20000 zł"},
        {11, "Faktura korygująca fakturę zaliczkową", 4, 2, nullptr, nullptr, nullptr, "0",
         "FZ2026/02/150 z dnia 2026-02-15 (9999999999-20230908-8BEF280C8D35-4D)"},
        {14, "Faktura rozliczeniowa", 2, 0, "mieszkanie 50m^2", "307500", "8%", "307635",
         "9999999999-20230908-8BEF280C8D35-4D"},
        {8, "Faktura VAT", 1, 0, "samochód używany marki Autex rocznik 2010", nullptr, nullptr,
         "15000", "procedura marży: towary używane"},
        {19, "Faktura VAT", 2, 0, nullptr, nullptr, nullptr, "3000",
         "procedura marży: biura podróży"},
        {22, "Faktura VAT", 1, 0, "lodówka Zimnotech mk1", "4000", "0% (WDT)", "4000", nullptr},
        {16, "Faktura uproszczona", 1, 0, nullptr, nullptr, nullptr, "450", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sample " + std::to_string(c.sample));
        // Fails with the sample's number in the trace, where at() below would throw.
        ASSERT_EQ(all.count(c.sample), 1u);
        const ksef::PurchaseView v = ksef::readPurchaseView(all.at(c.sample));
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.title, c.title);
        // Order lines stand in only when there are no invoice lines; a sample with both is checked
        // by its invoice lines alone.
        const auto& lines = v.lines.empty() ? v.orderLines : v.lines;
        EXPECT_EQ(lines.size(), c.lines);
        std::size_t before = 0;
        for (const auto& l : lines) {
            before += l.before ? 1 : 0;
        }
        // Sample 2 has two lines, one of them the state before the correction; sample 11 has four,
        // two of them before.
        EXPECT_EQ(before, c.before);
        if (c.firstLine != nullptr) {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].name, c.firstLine);
        }
        if (c.firstNet != nullptr) {
            EXPECT_EQ(lines[0].net, c.firstNet);
        }
        if (c.firstRate != nullptr) {
            EXPECT_EQ(lines[0].rate, c.firstRate);
        }
        EXPECT_EQ(v.gross, c.gross);
        if (c.extra != nullptr) {
            // The text may show in any of the four lists. The newline after each entry keeps a
            // match from running across two of them.
            std::string shown;
            for (const auto* list : {&v.corrected, &v.advances, &v.annotations, &v.notes}) {
                for (const std::string& s : *list) {
                    shown += s + "\n";
                }
            }
            EXPECT_NE(shown.find(c.extra), std::string::npos) << shown;
        }
    }
}

TEST(PurchaseView, CurrencyPaymentAndPartiesAsTheFileStatesThem) {
    const auto all = samples();
    const ksef::PurchaseView eur = ksef::readPurchaseView(all.at(21));
    EXPECT_EQ(eur.currency, "EUR");
    ASSERT_EQ(eur.lines.size(), 3u);
    // Amounts and rates are compared as text, so the trailing zero of "4.4080" must survive.
    EXPECT_EQ(eur.lines[0].exchangeRate, "4.4080");
    EXPECT_EQ(eur.lines[1].exchangeRate, "4.5005");
    // Lines with different exchange rates still share one row: 23% of 13560 is 3118.80. The tax in
    // PLN, 13768.14, lies between that sum at 4.4080 (13747.67) and at 4.5005 (14036.16).
    ASSERT_EQ(eur.vat.size(), 1u);
    EXPECT_EQ(eur.vat[0].net, "13560");
    EXPECT_EQ(eur.vat[0].vat, "3118.80");
    EXPECT_EQ(eur.vat[0].vatPln, "13768.14");
    EXPECT_EQ(eur.paymentForm, "przelew");
    ASSERT_EQ(eur.dueDates.size(), 1u);
    EXPECT_EQ(eur.dueDates[0], "2026-03-15");
    ASSERT_FALSE(eur.accounts.empty());
    // rfind from position 0 tests the beginning only, so more text may follow the account number.
    EXPECT_EQ(eur.accounts[0].rfind("73111111111111111111111111", 0), 0u);

    const ksef::PurchaseView advance = ksef::readPurchaseView(all.at(10));
    EXPECT_EQ(advance.paidOn, "2026-02-15");

    // The buyer's number comes with its country prefix, joined directly here and set off by a
    // space in the next sample.
    EXPECT_EQ(ksef::readPurchaseView(all.at(22)).buyer.nip, "DE999999999");
    EXPECT_EQ(ksef::readPurchaseView(all.at(23)).buyer.nip, "US 999999999");
    EXPECT_EQ(ksef::readPurchaseView(all.at(2)).correctionReason,
              "obniżka ceny o 200 zł z uwagi na uszkodzenia estetyczne");
}

TEST(PurchaseView, AFileThatIsNoInvoiceGivesTheReason) {
    // Tags left open and an empty text both give the XML reason; a well-formed document with
    // another root gets the one about the structure.
    const struct {
        const char* xml;
        const char* reason;
    } cases[] = {
        {"<Faktura><Fa>", "plik nie jest poprawnym dokumentem XML"},
        {"<?xml version=\"1.0\"?><Inny/>", "plik nie jest fakturą w strukturze FA(3)"},
        {"", "plik nie jest poprawnym dokumentem XML"},
    };
    for (const auto& c : cases) {
        const ksef::PurchaseView v = ksef::readPurchaseView(c.xml);
        EXPECT_FALSE(v.ok);
        EXPECT_EQ(v.reason, c.reason);
    }
}

} // namespace
