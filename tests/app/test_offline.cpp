// The main window and invoices issued without KSeF: the warning at start about the offline
// invoices whose deadline has come, and the offline certificate taken from files through
// "Opcje", its details shown and its key kept outside the database.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "app/KwitoMainWindow.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "data/lifecycle.h"
#include "invoice_builder.h"
#include "platform/testing/gui.h"
#include "print/invoicePrinter.h"
#include "shell_support.h"
#include "tabbase/kwitoTab.h"
#include "temp_env.h"

namespace {

namespace seam = kw::seam;
using shelltest::closeAllWindows;
using shelltest::prepareFile;

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
            out.append(buf, n);
        }
        pclose(p);
    }
    return out;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class OfflineWindow : public ::testing::Test {
protected:
    void SetUp() override { seam::reset(); }
    void TearDown() override { closeAllWindows(); }
    KwitoMainWindow* open() {
        auto* w = new KwitoMainWindow("Kwitomat");
        kwt::ProcessMessages();
        return w;
    }
    std::vector<std::string> alertTexts() {
        std::vector<std::string> out;
        for (const auto& a : seam::alerts()) {
            out.push_back(a.text);
        }
        return out;
    }
    kwitotest::TempEnv env;
};

TEST_F(OfflineWindow, TheStartWarnsOfOfflineInvoicesDueTodayOrLate) {
    const std::string today = kwClock::today();
    prepareFile(env.databasePath(),
                {"UPDATE konfiguracja SET nazwa = 'Firma', nip = '7781402569'",
                 "INSERT INTO faktura (id, nazwa, data_wystawienia) VALUES"
                 " (1, 'FV 1/2026', '2026-01-02'), (2, 'FV 2/2026', '2026-01-02'),"
                 " (3, 'FV 3/2026', '2026-01-02'), (4, 'FV 4/2026', '2026-01-02')",
                 "INSERT INTO ksef_offline (fakturaid, tryb, termin) VALUES"
                 " (1, 'offline24', '2026-01-05'), (2, 'awaria', '" +
                     today +
                     "'),"
                     " (3, 'offline24', '2999-01-01'), (4, 'offline24', '2026-01-05')",
                 // Numbered meanwhile: no longer waiting.
                 "INSERT INTO ksef_faktura (fakturaid, numer, skrot, plik) VALUES"
                 " (4, '7781402569-20260105-0A0B0C0D0E0F-3C', 'h', '<Faktura/>')"});
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    seam::answer_alert("OK");
    w->Present();
    kwt::ProcessMessages();
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"Faktury offline do wysłania do KSeF: FV 1/2026 (termin "
                                        "2026-01-05), FV 2/2026 (termin " +
                                        today + ")"}));
}

TEST_F(OfflineWindow, NothingDueNoWarning) {
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    w->Present();
    kwt::ProcessMessages();
    EXPECT_TRUE(seam::alerts().empty());
}

TEST_F(OfflineWindow, TheCertificateAndItsKeyFileAreCheckedShownAndKept) {
    prepareFile(env.databasePath(),
                {"UPDATE konfiguracja SET nazwa = 'Firma', nip = '778-140-25-69'"});
    const std::string dir = env.home();
    const std::string cert = dir + "/offline.pem";
    const std::string key = dir + "/offline.key";
    const std::string auth = dir + "/auth.pem";
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30"
        " -subj '/CN=Jan Kowalski/serialNumber=TINPL-7781402569' -addext"
        " 'keyUsage=critical,nonRepudiation' -keyout '" +
        key + "' -out '" + cert + "' 2>/dev/null");
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30"
        " -subj '/CN=Jan Kowalski' -addext 'keyUsage=critical,digitalSignature' -keyout '" +
        auth + "' -out '" + auth + "' 2>/dev/null");
    std::string serial = run("openssl x509 -noout -serial -in '" + cert + "'");
    ASSERT_EQ(serial.rfind("serial=", 0), 0u) << serial;
    serial = serial.substr(7, serial.find('\n') - 7);

    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    w->Present();
    kwt::ProcessMessages();

    // An Authentication certificate in one file with its key: refused, nothing kept.
    seam::answer_file_panel(auth);
    seam::answer_alert("OK");
    ASSERT_TRUE(kwt::PickMenu(w, {"Opcje", "Certyfikat offline KSeF…"}));
    kwt::ProcessMessages();
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_NE(seam::alerts()[0].text.find("typu Authentication"), std::string::npos)
        << seam::alerts()[0].text;
    EXPECT_FALSE(std::filesystem::exists(dir + "/klucz-offline-ksef-7781402569"));

    // The certificate, then its key asked for.
    seam::answer_file_panel(cert);
    seam::answer_file_panel(key);
    seam::answer_alert("OK");
    ASSERT_TRUE(kwt::PickMenu(w, {"Opcje", "Certyfikat offline KSeF…"}));
    kwt::ProcessMessages();
    ASSERT_EQ(seam::alerts().size(), 2u);
    const std::string shown = seam::alerts()[1].text;
    EXPECT_NE(shown.find("Wczytano certyfikat KSeF typu Offline."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Numer seryjny: " + serial), std::string::npos) << shown;
    EXPECT_NE(shown.find("CN=Jan Kowalski"), std::string::npos) << shown;
    const std::string keptKey =
        std::filesystem::path(env.databasePath()).parent_path() / "klucz-offline-ksef-7781402569";
    struct stat st {};
    ASSERT_EQ(::stat(keptKey.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string pem = readAll(keptKey);
    const std::string keyLine = pem.substr(pem.find('\n') + 1, 40);
    EXPECT_EQ(readAll(env.databasePath()).find(keyLine), std::string::npos);
    EXPECT_EQ(readAll(env.databasePath() + "-wal").find(keyLine), std::string::npos);
}

TEST_F(OfflineWindow, TheShownInvoiceIsIssuedOfflineWithItsDeadlineAndBothCodes) {
    const std::string today = kwClock::today();
    {
        OpenedDatabase opened = openDatabase(env.databasePath());
        ASSERT_TRUE(opened.db) << opened.error;
        Database& db = *opened.db;
        db.run("UPDATE konfiguracja SET nazwa = ?1, regon = '123456785', nip = '778-140-25-69',"
               " adres = 'ul. Źródlana 5', kod = '00-950', miejscowosc = 'Łódź'",
               {"Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o."});
        db.exec("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (6, '23%', 23, 1)");
        fakturadat f(&db);
        f.nazwa = "FV 9/2026";
        f.miejsce_wystawienia = "Łódź";
        f.data_wystawienia = today;
        f.data_sprzedazy = today;
        f.sposob_zaplaty = "przelew";
        f.termin_zaplaty = today;
        f.onazwa = "Spółdzielnia Mleczarska „Łąka”";
        f.oadres = "ul. Długa 12/3";
        f.okod = "05-077";
        f.omiejscowosc = "Warszawa-Wesoła";
        f.onip = "526-000-12-46";
        kwitotest::storeTestInvoice(db, f, {{"Towar", "", "1.00", "szt.", "100.00", "0.00", 6}});
    }
    const std::string cert = env.home() + "/offline.pem";
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Jan Kowalski' -addext"
        " 'keyUsage=critical,nonRepudiation' -keyout '" +
        cert + "' -out '" + cert + ".crt' 2>/dev/null && cat '" + cert + ".crt' >> '" + cert + "'");
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    w->Present();
    kwt::ProcessMessages();

    // Without a certificate: the reason, nothing marked.
    auto* list = dynamic_cast<kw::ColumnListView*>(
        w->tabAt(KwitoMainWindow::kInvoices)->view->FindView("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(kwt::PickRow(list, 0));
    kwt::ProcessMessages();
    seam::answer_alert("OK");
    ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "Wystaw offline (offline24)"}));
    kwt::ProcessMessages();
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_NE(seam::alerts()[0].text.find("Nie wczytano certyfikatu KSeF typu Offline"),
              std::string::npos)
        << seam::alerts()[0].text;
    EXPECT_FALSE(offlineRecord(*w->dbData, 1).found);

    // One PEM file holding both: no second question.
    seam::answer_file_panel(cert);
    seam::answer_alert("OK");
    ASSERT_TRUE(kwt::PickMenu(w, {"Opcje", "Certyfikat offline KSeF…"}));
    kwt::ProcessMessages();
    ASSERT_EQ(seam::alerts().size(), 2u);
    EXPECT_NE(seam::alerts()[1].text.find("Wczytano"), std::string::npos) << seam::alerts()[1].text;

    seam::answer_alert("OK");
    ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "Wystaw offline (offline24)"}));
    kwt::ProcessMessages();
    ASSERT_EQ(seam::alerts().size(), 3u);
    const std::string deadline = workingDaysAfter(today, 1);
    EXPECT_NE(seam::alerts()[2].text.find("Termin przesłania do KSeF: " + deadline + "."),
              std::string::npos)
        << seam::alerts()[2].text;
    const OfflineRecord rec = offlineRecord(*w->dbData, 1);
    ASSERT_TRUE(rec.found);
    EXPECT_EQ(rec.skrot, ksefRecord(*w->dbData, 1).skrot);
    EXPECT_EQ(rec.link.rfind("https://qr.ksef.mf.gov.pl/certificate/Nip/7781402569/7781402569/", 0),
              0u)
        << rec.link;

    // The preview shows both codes.
    invoicePrinter printer(w->dbData);
    auto* preview = printer.preview(1);
    ASSERT_NE(preview, nullptr);
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::Grab(preview, kwt::ShotPath("ksef_offline_preview.png")));
    kwt::CloseWindow(preview);
}

} // namespace
