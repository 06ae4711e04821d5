// A purchase invoice printed from its readable view, read from the kit's recorder of printed
// pages: a long list goes on over pages under a repeated table head with every line once,
// nothing is drawn off the printable part of the paper, and KOD I with the KSeF number stands
// on the first page only.

#include <gtest/gtest.h>
#include <map>
#include <string>

#include "ksef/purchaseview.h"
#include "platform/kit.h"
#include "platform/testing.h"
#include "print/printPurchase.h"
#include "temp_env.h"

namespace {

namespace seam = kw::seam;

constexpr const char* kKsefNumber = "5265877635-20260215-0123456789AB-5C";

ksef::PurchaseView longInvoice(int lines) {
    ksef::PurchaseView v;
    v.ok = true;
    v.kind = "VAT";
    v.title = "Faktura VAT";
    v.number = "FV/2026/02/150";
    v.issueDate = "2026-02-15";
    v.seller = {"Hurtownia „Łąka” sp. z o.o.", "5265877635", "ul. Polna 1, 00-001 Warszawa, PL",
                ""};
    v.buyer = {"Przedsiębiorstwo „Żółw” Sp. z o.o.", "7781402569", "ul. Piotrkowska 1, Łódź", ""};
    v.currency = "PLN";
    for (int i = 1; i <= lines; ++i) {
        ksef::ViewLine l;
        l.number = std::to_string(i);
        char name[32];
        std::snprintf(name, sizeof name, "Pozycja-%03d", i);
        // Every tenth name is long enough to wrap in its column.
        l.name = i % 10 == 0 ? std::string(name) +
                                   " z bardzo długim opisem towaru, który nie mieści się w jednym "
                                   "wierszu kolumny nazwy i musi zawinąć się pod sobą"
                             : name;
        l.unit = "szt.";
        l.quantity = "1";
        l.unitPrice = "99999999999.99"; // the widest amount a file may hold
        l.net = "99999999999.99";
        l.rate = "23%";
        v.lines.push_back(l);
    }
    v.vat.push_back({"stawka podstawowa (23% lub 22%)", "1666.66", "383.33", ""});
    v.gross = "2051.00";
    v.notes = {"Kapitał zakładowy 5 000 000"};
    return v;
}

TEST(PurchasePrint, ALongInvoiceGoesOnUnderARepeatedHeadWithEveryLineOnceAndOnThePaper) {
    kwitotest::TempDir dir;
    seam::reset();
    seam::set_print_output(dir.file("zakup.pdf"));
    seam::record_printed_pages();
    seam::answer_page_setup(true);
    kw::PrintJob job("x");
    const kw::Rect r = job.PrintableRect();

    purchasePrint out(longInvoice(150), "https://qr-test.ksef.mf.gov.pl/invoice/x", kKsefNumber,
                      nullptr);
    ASSERT_EQ(out.Go(), OutputResult::Done);
    const std::vector<seam::PrintedPage>& pages = seam::printed_pages();
    ASSERT_GE(pages.size(), 3u);

    std::map<std::string, int> seen; // line name -> times printed
    int summaryPage = -1;
    int lastLinePage = -1;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        bool head = false;
        bool number = false;
        for (const seam::PrintedText& t : pages[p].texts) {
            EXPECT_GE(t.x, r.left) << t.text;
            EXPECT_LE(t.y, r.bottom) << t.text;
            EXPECT_GE(t.y - t.size, r.top) << t.text;
            head = head || t.text == "Nazwa towaru/usługi";
            number = number || t.text == kKsefNumber;
            if (t.text.rfind("Pozycja-", 0) == 0) {
                ++seen[t.text.substr(0, 12)];
                lastLinePage = static_cast<int>(p);
            }
            if (t.text == "Podsumowanie VAT") {
                summaryPage = static_cast<int>(p);
            }
        }
        EXPECT_TRUE(head) << "every page of lines has the table's head";
        EXPECT_EQ(number, p == 0) << "the KSeF number under KOD I, on the first page";
        bool code = false;
        for (const seam::PrintedShape& s : pages[p].shapes) {
            EXPECT_GE(s.left, r.left);
            EXPECT_LE(s.right, r.right + 0.5f);
            code = code || s.kind == seam::PrintedShape::FilledRectangle;
        }
        EXPECT_EQ(code, p == 0) << "KOD I on the first page";
    }
    ASSERT_EQ(seen.size(), 150u);
    for (const auto& [name, times] : seen) {
        EXPECT_EQ(times, 1) << name;
    }
    EXPECT_GE(summaryPage, lastLinePage) << "the VAT summary follows the last line";
    seam::reset();
}

} // namespace
