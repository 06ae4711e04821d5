// The printed page carries the full texts an invoice must show: a long goods name wraps inside
// its column and a long buyer name under itself, read back whole from the PDF by the words'
// places; a part-paid invoice says what was paid and what remains; the annotations follow the
// amount in words.

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

#include "data/invoicefacts.h"
#include "invoice_fixture.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "print/invoicePrinter.h"

namespace {

using kwitotest::InvoiceTest;
namespace seam = kw::seam;
namespace fs = std::filesystem;

struct Word {
    float x0, y0, x1;
    std::string text;
};

// The words of the first page with their boxes, by pdftotext -bbox.
std::vector<Word> pdfWords(const std::string& pdf) {
    std::string out;
    const std::string command = "pdftotext -bbox -enc UTF-8 -f 1 -l 1 '" + pdf + "' - 2>/dev/null";
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
            out.append(buf, n);
        }
        pclose(p);
    }
    std::vector<Word> words;
    const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                        "yMax=\"[0-9.]+\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator();
         ++it) {
        words.push_back({std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3]), (*it)[4]});
    }
    return words;
}

const Word* find(const std::vector<Word>& words, const std::string& text) {
    for (const Word& w : words) {
        if (w.text == text) {
            return &w;
        }
    }
    return nullptr;
}

// The words from x on, between the baselines of two rows, in reading order, joined by blanks.
std::string region(const std::vector<Word>& words, float x, float xEnd, float top, float bottom) {
    std::string out;
    for (const Word& w : words) {
        if (w.x0 >= x - 0.5f && w.x1 <= xEnd && w.y0 >= top - 0.5f && w.y0 < bottom) {
            out += (out.empty() ? "" : " ") + w.text;
        }
    }
    return out;
}

// A text of exactly n characters of Polish words.
std::string words(std::size_t n, const char* first) {
    static const char* const kWords[] = {"samowiercący", "ocynkowany", "łeb", "stożkowy",
                                         "podkładka",    "dachowa",    "do",  "blach",
                                         "trapezowych",  "żółty",      "mały"};
    std::string out = first;
    auto length = [](const std::string& s) {
        std::size_t c = 0;
        for (const char ch : s) {
            c += (static_cast<unsigned char>(ch) & 0xc0) != 0x80 ? 1 : 0;
        }
        return c;
    };
    for (std::size_t i = 0; length(out) < n; ++i) {
        out += std::string(" ") + kWords[i % 11];
    }
    while (length(out) > n) {
        out.pop_back();
        while ((static_cast<unsigned char>(out.back()) & 0xc0) == 0x80) {
            out.pop_back();
        }
    }
    while (out.back() == ' ') {
        out.back() = 'x';
    }
    return out;
}

class PrintedFull : public InvoiceTest {
protected:
    void SetUp() override {
        InvoiceTest::SetUp();
        pdf = dir.file("pelna.pdf");
        seam::set_print_output(pdf);
        setConfig("p_mode", 0);
    }
    std::string pdf;
};

TEST_F(PrintedFull, LongNamesWrapWholeAndThePaymentAndAnnotationsFollowTheSums) {
    const std::string product = words(120, "Wkręt");
    const std::string buyer = words(150, "Przedsiębiorstwo");
    const std::string seller = words(150, "Hurtownia");
    setCompany(seller, "123456785", "");
    ASSERT_EQ(product.size() > 120, true); // Polish letters take two bytes
    db->run("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES "
            "(20, 'oo', 0, 1), (21, 'zw. szkolenia', 0, 1)");
    ASSERT_EQ(setRateKind(*db, 20, "oo", ""), SQLITE_OK);
    ASSERT_EQ(setRateKind(*db, 21, "zw", "art. 43 ust. 1 pkt 29 ustawy o VAT"), SQLITE_OK);
    ASSERT_EQ(setCashMethod(*db, true), SQLITE_OK);
    fakturadat f = sampleHeader();
    f.onazwa = buyer;
    f.zapl_kwota = "50.00";
    f.zapl_dnia = "2026-12-22";
    const int id = store(f, {{product, "", "1.00", "szt.", "13000.00", "0.00", 6},
                             {"Złom stalowy", "", "1.00", "t", "700.00", "0.00", 20},
                             {"Szkolenie BHP", "", "1.00", "usł.", "100.00", "0.00", 21}});
    sql("INSERT INTO pozycjafakt_zalacznik15 (pozycjaid) SELECT id FROM pozycjafakt WHERE lp = 1 "
        "AND fakturaid = " +
        std::to_string(id));
    seam::answer_page_setup(true);
    invoicePrinter(db.get()).printCurrent(id, "FV");
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_EQ(kwitotest::pdfPages(pdf), 1);

    const std::vector<Word> w = pdfWords(pdf);
    const Word* first = find(w, "Wkręt");
    const Word* pkwiu = find(w, "PKWiU");
    const Word* totals = find(w, "RAZEM:");
    ASSERT_TRUE(first && pkwiu && totals);
    // The name column: from the name's first word to the next column, above the next line.
    const Word* next = find(w, "Złom");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(region(w, first->x0, pkwiu->x0, first->y0, next->y0), product);
    EXPECT_GT(next->y0, first->y0 + 20) << "the name takes more than one row";

    const Word* nabywca = find(w, "Nabywca:");
    const Word* adres = find(w, "Adres:");
    ASSERT_TRUE(nabywca && adres);
    EXPECT_EQ(region(w, nabywca->x1, 10000, nabywca->y0, adres->y0), buyer);
    EXPECT_GT(adres->y0, nabywca->y0 + 20) << "the buyer's name takes more than one line";

    // The seller's name wraps before the place and date of issue, at the top right.
    const Word* place = find(w, "Łódź,");
    const Word* street = find(w, "00-950");
    ASSERT_TRUE(place && street);
    EXPECT_EQ(region(w, 0, place->x0 - 1, 0, street->y0), seller);
    EXPECT_GT(street->y0, place->y0 + 20) << "the seller's name takes more than one line";

    const std::string text = kwitotest::pdfText(pdf);
    // 13 000,00 at 23 % + 700,00 + 100,00 = 16 790,00 gross; 50,00 paid.
    for (const char* part :
         {"Do zapłaty zł: 16790.00", "Zapłacono zł: 50.00", "Pozostało do zapłaty zł: 16740.00",
          "mechanizm podzielonej płatności", "metoda kasowa", "odwrotne obciążenie",
          "Podstawa zwolnienia z VAT: art. 43 ust. 1 pkt 29 ustawy o VAT", "wystawił:"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    // Nothing runs off the paper.
    const Word* rightmost = &w.front();
    for (const Word& x : w) {
        rightmost = x.x1 > rightmost->x1 ? &x : rightmost;
    }
    EXPECT_LT(rightmost->x1, 595.0f) << rightmost->text;
    const std::string png = dir.file("pelna");
    std::system(("pdftoppm -r 80 -png -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'").c_str());
    fs::copy_file(png + ".png", kwt::ShotPath("printed_full_texts.png"),
                  fs::copy_options::overwrite_existing);

    // The preview draws the same page.
    invoicePrinter printer(db.get());
    auto* window = printer.preview(id);
    ASSERT_NE(window, nullptr);
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::Grab(window, kwt::ShotPath("preview_full_texts.png")));
    kwt::CloseWindow(window);
}

} // namespace
