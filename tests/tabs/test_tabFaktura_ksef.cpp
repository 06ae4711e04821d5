// The KSeF side of the tabs: the invoice's "Nr KSeF" (checked, kept with the file written,
// dropped after a question when a sent invoice changes) and the NIP checksum question of the
// contractors tab and the invoice's buyer.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "../app/shell_support.h"
#include "data/ksef.h"
#include "data/records.h"
#include "data/sha256.h"
#include "faktura_fixture.h"
#include "tabs/tabFirma.h"

namespace {

using kwitotest::FakturaTest;
using kwitotest::TabTest;
namespace seam = kw::seam;
using F = tabFaktura;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kNumber = "7781402569-20060315-0A0B0C0D0E0F-46";

class InvoiceKsef : public FakturaTest {
protected:
    void SetUp() override {
        FakturaTest::SetUp();
        sql("UPDATE konfiguracja SET nip = '778-140-25-69', adres = 'ul. Polna 1', "
            "kod = '90-002'");
    }
    // The invoice stored and written as a KSeF file; the file's text.
    std::string storeAndExport() {
        storeSimple();
        EXPECT_GT(tab->curdata->id, 0);
        sql("UPDATE konfiguracja SET p_mode = 3");
        const std::string path = dir.file("faktura.xml");
        seam::answer_file_panel(path);
        press(9);
        return readFile(path);
    }
    void typeNumber(const std::string& n) {
        page(0);
        typeInto(tab->ksefField, n);
        save();
    }
    KsefRecord record() { return ksefRecord(*db, tab->curdata->id); }
};

TEST_F(InvoiceKsef, TheNumberIsCheckedAndKeptWithTheFilesHash) {
    const std::string file = storeAndExport();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(kwt::AccessibleName(tab->ksefField), "Nr KSeF");

    struct Wrong {
        std::string number;
        const char* says;
    };
    const std::vector<Wrong> wrong = {
        {"7781402569-20060315-0A0B0C0D0E0F", "Numer KSeF ma niepoprawną postać."},
        {"7781402569/20060315/0A0B0C0D0E0F/3C", "Numer KSeF ma niepoprawną postać."},
        {"5260001246-20060315-0A0B0C0D0E0F-9D", "Numer KSeF nie należy do tej firmy"},
        {"7781402569-20060315-0A0B0C0D0E0F-3C", "Numer KSeF ma błędne znaki kontrolne"},
        {"7781402569-20060315-0A0B0C0D0E0E-46", "Numer KSeF ma błędne znaki kontrolne"},
    };
    for (const Wrong& w : wrong) {
        SCOPED_TRACE(w.number);
        seam::reset();
        answer({"OK"});
        typeNumber(w.number);
        ASSERT_EQ(alertTexts().size(), 1u);
        EXPECT_EQ(alertTexts()[0].rfind(w.says, 0), 0u) << alertTexts()[0];
        EXPECT_EQ(host->CurrentFocus(), tab->ksefField);
        // Refused, it stays in the form as typed.
        EXPECT_EQ(std::string(tab->ksefField->Text()), w.number);
        EXPECT_TRUE(tab->dirty);
        EXPECT_EQ(record().numer, "");
    }

    seam::reset();
    std::string pasted = " " + kNumber + " ";
    std::transform(pasted.begin(), pasted.end(), pasted.begin(),
                   [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c; });
    typeNumber(pasted);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(std::string(tab->ksefField->Text()), kNumber);
    EXPECT_FALSE(tab->dirty);
    EXPECT_EQ(record().numer, kNumber);
    EXPECT_EQ(record().skrot, sha256Base64url(file));

    // Shown again with its invoice.
    press(5);
    EXPECT_EQ(std::string(tab->ksefField->Text()), "");
    ASSERT_TRUE(kwt::PickRow(tab->list, 0));
    kwt::ProcessMessages();
    EXPECT_EQ(std::string(tab->ksefField->Text()), kNumber);
}

TEST_F(InvoiceKsef, ANumberNeedsTheFileWrittenFirst) {
    storeSimple();
    answer({"OK"});
    typeNumber(kNumber);
    ASSERT_EQ(alertTexts().size(), 1u);
    EXPECT_EQ(alertTexts()[0], "Nie zapisano pliku KSeF (XML) tej faktury w obecnej postaci.\n"
                               "Numer KSeF wpisuje się po wysłaniu tego pliku do KSeF.");
    EXPECT_FALSE(record().found);
}

TEST_F(InvoiceKsef, ChangingASentInvoiceAsksAndTakDropsTheNumber) {
    storeAndExport();
    typeNumber(kNumber);
    ASSERT_EQ(record().numer, kNumber);

    // A payment is not a change of the invoice that was sent.
    click(tab->but_paid);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_EQ(record().numer, kNumber);

    const std::string question = "Ta faktura ma numer KSeF: została wysłana do KSeF.\n"
                                 "Po tej zmianie nie będzie zgodna z fakturą wysłaną\n"
                                 "(wysłaną fakturę poprawia się fakturą korygującą).\n"
                                 "Zapisanie zmian usunie numer KSeF tej faktury.\nKontynuować?";
    page(0);
    typeInto(general(F::MIEJSCE), "Kraków");
    answer({"Nie"});
    save();
    ASSERT_EQ(alertTexts(), (std::vector<std::string>{question}));
    EXPECT_TRUE(tab->dirty);
    EXPECT_EQ(one("SELECT miejsce_wystawienia FROM faktura"), "Łódź");
    EXPECT_EQ(record().numer, kNumber);

    seam::reset();
    answer({"Tak"});
    save();
    ASSERT_EQ(alertTexts(), (std::vector<std::string>{question}));
    EXPECT_FALSE(tab->dirty);
    EXPECT_EQ(one("SELECT miejsce_wystawienia FROM faktura"), "Kraków");
    EXPECT_FALSE(record().found);
    EXPECT_EQ(std::string(tab->ksefField->Text()), "");

    // F9 on an unchanged invoice stores nothing new and asks nothing.
    seam::reset();
    seam::answer_file_panel(dir.file("nowa.xml"));
    press(9);
    EXPECT_TRUE(alertTexts().empty());
    EXPECT_TRUE(record().found);
}

TEST_F(InvoiceKsef, TheGeneralPageWithTheNumberIsTidy) {
    storeAndExport();
    typeNumber(kNumber);
    page(0);
    shelltest::expectTidyLayout(host);
    // The whole number is visible in its field.
    const kw::Rect f = tab->ksefField->Bounds();
    EXPECT_LE(tab->ksefField->Divider() + kw::plain_font().StringWidth(kNumber.c_str()) + 6,
              f.Width());
    shelltest::shoot(host, "tabFaktura_ksef.png");
}

TEST_F(FakturaTest, ABuyersNipWithAWrongChecksumIsQuestioned) {
    buyerBySymbol("ALFA");
    addLine("KL", "1");
    page(0);
    typeInto(general(F::FORMA), "gotówką");
    typeInto(buyer(F::ONIP), "725-000-01-06");
    answer({"Nie"});
    save();
    ASSERT_EQ(alertTexts(), (std::vector<std::string>{
                                "Numer NIP 725-000-01-06 jest niepoprawny.\nKontynuować?"}));
    EXPECT_EQ(host->CurrentFocus(), buyer(F::ONIP));
    EXPECT_EQ(count("faktura"), 0);
    // Typed with the prefix and blanks it is the same valid number: no question.
    kw::testing::reset();
    typeInto(buyer(F::ONIP), "PL 725 000 01 05");
    answer({"Uaktualnij fakturę"});
    save();
    EXPECT_EQ(count("faktura"), 1);
    for (const std::string& t : alertTexts()) {
        EXPECT_EQ(t.find("Numer NIP"), std::string::npos) << t;
    }
}

class FirmaNip : public TabTest {
protected:
    void SetUp() override {
        TabTest::SetUp();
        tab = host->build<tabFirma>(db);
        kwt::ShowAndActivate(host);
    }
    kw::TextControl* field(const char* name) { return kwt::Find<kw::TextControl>(host, name); }
    tabFirma* tab = nullptr;
};

TEST_F(FirmaNip, AContractorsNipWithAWrongChecksumIsQuestionedLast) {
    const char* names[] = {"tfd0", "tfd1", "tfd2", "tfd3", "tfd4", "tfd7", "tfd8", "tfd10"};
    const char* texts[] = {"Gamma",    "GAM",           "ul. Krzywa 2", "00-001",
                           "Warszawa", "778-140-25-68", "012345678",    "11 2222"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        typeInto(field(names[i]), texts[i]);
    }
    answer({"Nie"});
    kwt::Click(kwt::Find<kw::Button>(host, "tf_but_save"));
    kwt::ProcessMessages();
    ASSERT_EQ(alertTexts(), (std::vector<std::string>{
                                "Numer NIP 778-140-25-68 jest niepoprawny.\nKontynuować?"}));
    EXPECT_EQ(host->CurrentFocus(), field("tfd7"));
    EXPECT_EQ(one("SELECT COUNT(*) FROM firma"), "0");

    answer({"Tak"});
    kwt::Click(kwt::Find<kw::Button>(host, "tf_but_save"));
    kwt::ProcessMessages();
    EXPECT_EQ(one("SELECT nip FROM firma"), "778-140-25-68");
}

} // namespace
