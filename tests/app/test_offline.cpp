// The main window and invoices issued without KSeF: the warning at start about the offline
// invoices whose deadline has come, the offline certificate taken from files in "Ustawienia
// KSeF" (its details shown, its key kept outside the database, the password typed masked),
// and the shown invoice issued offline in the mode chosen, with the deadline it gives.

#include <QtCore/QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>

#include "app/KwitoMainWindow.h"
#include "command.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "data/lifecycle.h"
#include "invoice_builder.h"
#include "ksefui/dialKsefUstawienia.h"
#include "ksefui/dialOfflineMode.h"
#include "platform/testing/gui.h"
#include "print/invoicePrinter.h"
#include "shell_support.h"
#include "tabbase/kwitoTab.h"
#include "temp_env.h"

namespace {

namespace seam = kw::seam;
using shelltest::closeAllWindows;
using shelltest::prepareFile;

using kwitotest::run;

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string, so a
// search in it finds nothing.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opening the window is left to each test, because the rows and certificate files it needs must be
// written first. The alerts pile up in the seam from SetUp to the end of a test, so the tests
// count them and reach for the newest by its index. Answers to alerts and file panels are lined up
// before the click that brings them up.
class OfflineWindow : public ::testing::Test {
protected:
    // The recorded alerts and prepared answers are shared by all tests, so each test has to start
    // from an empty state.
    void SetUp() override { seam::reset(); }
    void TearDown() override { closeAllWindows(); }
    // Builds the window but does not show it. A test can still prepare an answer between this and
    // Present(), which is when the warning about due invoices comes.
    KwitoMainWindow* open() {
        auto* w = new KwitoMainWindow("Kwitomat");
        kwt::ProcessMessages();
        return w;
    }
    // "Opcje" → "Certyfikat offline KSeF…" opens the certificate's section of the settings.
    dialKsefUstawienia* certificateSection(KwitoMainWindow* w) {
        EXPECT_TRUE(kwt::PickMenu(w, {"Opcje", "Certyfikat offline KSeF…"}));
        kwt::ProcessMessages();
        // The menu command gives no window back, so the dialog is found by its type among the open
        // ones. Null means it did not open, which the callers check before using it.
        for (kw::Window* found : kwt::Windows()) {
            if (auto* d = dynamic_cast<dialKsefUstawienia*>(found)) {
                return d;
            }
        }
        return nullptr;
    }
    // A failed assertion here leaves only this method and not the test, so the checks after the
    // call still run.
    void click(kw::Control* control) {
        ASSERT_TRUE(kwt::Click(control));
        kwt::ProcessMessages();
    }
    // All the texts since the last reset, in the order they appeared, so one comparison checks
    // both the wording and the number of alerts.
    std::vector<std::string> alertTexts() {
        std::vector<std::string> out;
        for (const auto& a : seam::alerts()) {
            out.push_back(a.text);
        }
        return out;
    }
    kwitotest::TempEnv env;
};

// Four invoices cover the cases: 1 is overdue, 2 is due today, 3 has a deadline far ahead and 4 is
// overdue but already has a KSeF number. Only 1 and 2 may be named.
TEST_F(OfflineWindow, TheStartWarnsOfOfflineInvoicesDueTodayOrLate) {
    // Taken from the program's own clock and used both in the row and in the expected text, so the
    // case of a deadline today holds on whatever day the test runs.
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
    // Has to be in place before Present(), since the warning comes up while the window is being
    // shown.
    seam::answer_alert("OK");
    w->Present();
    kwt::ProcessMessages();
    // One alert names both invoices, each with its own deadline; it is not one alert per invoice.
    EXPECT_EQ(alertTexts(),
              (std::vector<std::string>{"Faktury offline do wysłania do KSeF: FV 1/2026 (termin "
                                        "2026-01-05), FV 2/2026 (termin " +
                                        today + ")"}));
}

// No answer is prepared, since no alert is expected with no offline invoice waiting.
TEST_F(OfflineWindow, NothingDueNoWarning) {
    prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    w->Present();
    kwt::ProcessMessages();
    EXPECT_TRUE(seam::alerts().empty());
}

// Takes the certificate section through its states in order: empty, two refusals, a load from
// PKCS#12, a replacement from PEM, then the removal. Each step builds on the one before, and the
// expected number of alerts grows from 1 to 4.
TEST_F(OfflineWindow, TheCertificateAndItsKeyFileAreCheckedShownAndKept) {
    // The number is stored with hyphens on purpose: the name of the key file below must hold its
    // digits only.
    prepareFile(env.databasePath(),
                {"UPDATE konfiguracja SET nazwa = 'Firma', nip = '778-140-25-69'"});
    const std::string dir = env.home();
    const std::string cert = dir + "/offline.pem";
    const std::string key = dir + "/offline.key";
    const std::string auth = dir + "/auth.pem";
    const std::string p12 = dir + "/offline.p12";
    // An elliptic curve key on P-256, left without a password, in a file apart from the
    // certificate. The key usage nonRepudiation belongs to the type the program accepts for
    // offline invoices.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30"
        " -subj '/CN=Jan Kowalski/serialNumber=TINPL-7781402569' -addext"
        " 'keyUsage=critical,nonRepudiation' -keyout '" +
        key + "' -out '" + cert + "' 2>/dev/null");
    // The key usage digitalSignature is what the program is to refuse as type Authentication. The
    // key and the certificate go to the same path, so one file holds both.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30"
        " -subj '/CN=Jan Kowalski' -addext 'keyUsage=critical,digitalSignature' -keyout '" +
        auth + "' -out '" + auth + "' 2>/dev/null");
    // The same certificate in a PKCS#12 file under a password.
    run("openssl pkcs12 -export -inkey '" + key + "' -in '" + cert + "' -out '" + p12 +
        "' -passout 'pass:Tajne hasło 1' 2>/dev/null");
    // openssl prints one line, such as "serial=0A1B" and a line end. The prefix has 7 characters
    // and the line end is at position 11, so 4 characters are cut out: "0A1B".
    std::string serial = run("openssl x509 -noout -serial -in '" + cert + "'");
    // Checks that the text starts with the prefix. If openssl failed, the cut below would work on
    // something else, so the test stops here.
    ASSERT_EQ(serial.rfind("serial=", 0), 0u) << serial;
    serial = serial.substr(7, serial.find('\n') - 7);
    // The key is kept beside the database in a file named after the digits of the tax number, so
    // one folder can hold keys of several companies.
    const std::string keptKey =
        std::filesystem::path(env.databasePath()).parent_path() / "klucz-offline-ksef-7781402569";

    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    w->Present();
    kwt::ProcessMessages();
    dialKsefUstawienia* d = certificateSection(w);
    ASSERT_NE(d, nullptr);
    // The empty state: the text says what cannot be done yet, and there is nothing to remove.
    EXPECT_EQ(std::string(d->certDetails->Text()),
              "Nie wczytano certyfikatu: faktur nie można wystawiać offline.");
    EXPECT_FALSE(d->but_certRemove->IsEnabled());
    EXPECT_TRUE(d->certPassword->IsTypingHidden());
    // Lists the inputs that a screen reader could not name; there must be none.
    EXPECT_EQ(kwt::UnnamedInputs(d), std::vector<std::string>{});
    EXPECT_EQ(kwt::AccessibleName(d->certPassword), "Hasło");

    // An Authentication certificate in one file with its key: refused, nothing kept.
    seam::answer_file_panel(auth);
    // The path prepared for the file panel must end up in the field, because loading works from
    // that field.
    click(d->but_certFile);
    EXPECT_EQ(std::string(d->certFile->Text()), auth);
    seam::answer_alert("OK");
    click(d->but_certLoad);
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_NE(seam::alerts()[0].text.find("typu Authentication"), std::string::npos)
        << seam::alerts()[0].text;
    // A refusal must leave nothing behind: neither the key file nor the certificate in the
    // settings.
    EXPECT_FALSE(std::filesystem::exists(keptKey));
    EXPECT_EQ(ksefSetting(*w->dbData, "certyfikat_offline"), "");

    // The PKCS#12 file without its password: refused with the focus on the password; typed
    // masked, it opens.
    seam::answer_file_panel(p12);
    click(d->but_certFile);
    seam::answer_alert("OK");
    click(d->but_certLoad);
    ASSERT_EQ(seam::alerts().size(), 2u);
    EXPECT_NE(seam::alerts()[1].text.find("hasło"), std::string::npos) << seam::alerts()[1].text;
    // The focus goes where the missing input belongs, so the user can type at once.
    EXPECT_TRUE(d->certPassword->IsFocus());
    EXPECT_FALSE(std::filesystem::exists(keptKey));
    // Only the password is added; the file chosen before the refusal is still in its field and is
    // not picked again.
    ASSERT_TRUE(kwt::Type(d->certPassword, "Tajne hasło 1"));
    seam::answer_alert("OK");
    click(d->but_certLoad);
    // Success is reported by an alert as well, so it needs an answer like the refusals did.
    ASSERT_EQ(seam::alerts().size(), 3u);
    std::string shown = seam::alerts()[2].text;
    EXPECT_NE(shown.find("Wczytano certyfikat KSeF typu Offline."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Numer seryjny: " + serial), std::string::npos) << shown;
    // The password is not kept in the window.
    EXPECT_EQ(std::string(d->certPassword->Text()), "");
    // The serial number comes from openssl and not from the program, so the details are checked
    // against an independent reading.
    EXPECT_NE(std::string(d->certDetails->Text()).find("Numer seryjny: " + serial),
              std::string::npos)
        << d->certDetails->Text();
    // With a certificate in place the same button offers to replace it, and removing becomes
    // possible.
    EXPECT_EQ(std::string(d->but_certLoad->Label()), "Zastąp certyfikat");
    EXPECT_TRUE(d->but_certRemove->IsEnabled());
    EXPECT_TRUE(kwt::Grab(d, kwt::ShotPath("ksef_settings_offline_certificate.png")));

    // Replaced by the PEM certificate with its key in a file of its own.
    seam::answer_file_panel(cert);
    click(d->but_certFile);
    seam::answer_file_panel(key);
    // The key has its own button and panel. Each answer is given just before its click, so the two
    // paths cannot be swapped.
    click(d->but_keyFile);
    seam::answer_alert("OK");
    click(d->but_certLoad);
    ASSERT_EQ(seam::alerts().size(), 4u);
    shown = seam::alerts()[3].text;
    EXPECT_NE(shown.find("Wczytano certyfikat KSeF typu Offline."), std::string::npos) << shown;
    EXPECT_NE(shown.find("CN=Jan Kowalski"), std::string::npos) << shown;
    struct stat st {};
    ASSERT_EQ(::stat(keptKey.c_str(), &st), 0);
    // The mask drops the bits for the file type. What is left must be 0600: the owner reads and
    // writes, nobody else does anything.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string pem = readAll(keptKey);
    // Skips the first line of the PEM text, its header, and takes 40 characters of the encoded
    // body to look for in the database.
    const std::string keyLine = pem.substr(pem.find('\n') + 1, 40);
    EXPECT_EQ(readAll(env.databasePath()).find(keyLine), std::string::npos);
    // SQLite may still hold recent writes in the -wal file before they reach the main one, so both
    // are searched. If there is no such file, readAll gives an empty string and the check holds.
    EXPECT_EQ(readAll(env.databasePath() + "-wal").find(keyLine), std::string::npos);

    // Removed after asking: Escape keeps it, "Usuń" takes certificate and key away.
    seam::answer_alert_escape();
    click(d->but_certRemove);
    // Escape counts as a no: the key file has to be there still.
    EXPECT_TRUE(std::filesystem::exists(keptKey));
    seam::answer_alert("Usuń");
    click(d->but_certRemove);
    // Key file, setting and text are all back in the state the dialog started with.
    EXPECT_FALSE(std::filesystem::exists(keptKey));
    EXPECT_EQ(ksefSetting(*w->dbData, "certyfikat_offline"), "");
    EXPECT_EQ(std::string(d->certDetails->Text()),
              "Nie wczytano certyfikatu: faktur nie można wystawiać offline.");
}

// Issues one invoice offline from start to end: refused without a certificate, the chooser
// cancelled, the deadlines compared for each mode, the invoice issued, a second attempt turned
// down, and the preview opened.
TEST_F(OfflineWindow, TheShownInvoiceIsIssuedOfflineWithItsDeadlineAndBothCodes) {
    const std::string today = kwClock::today();
    {
        // The inner block lets go of this connection before the main window opens the same file.
        OpenedDatabase opened = openDatabase(env.databasePath());
        ASSERT_TRUE(opened.db) << opened.error;
        Database& db = *opened.db;
        db.run("UPDATE konfiguracja SET nazwa = ?1, regon = '123456785', nip = '778-140-25-69',"
               " adres = 'ul. Źródlana 5', kod = '00-950', miejscowosc = 'Łódź'",
               {"Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o."});
        // The id 6 is the one the invoice's only item refers to below.
        db.exec("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (6, '23%', 23, 1)");
        // All its dates are today, so each deadline expected later can be counted from today.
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
        // The first invoice in a new database gets the id 1, which the checks below use
        // throughout.
        kwitotest::storeTestInvoice(db, f, {{"Towar", "", "1.00", "szt.", "100.00", "0.00", 6}});
    }
    const std::string cert = env.home() + "/offline.pem";
    // The key is written to one file and the certificate to another, which is then appended to the
    // first. The append runs only if openssl succeeded. This time the key is RSA, so both kinds of
    // key are covered by the file.
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Jan Kowalski' -addext"
        " 'keyUsage=critical,nonRepudiation' -keyout '" +
        cert + "' -out '" + cert + ".crt' 2>/dev/null && cat '" + cert + ".crt' >> '" + cert + "'");
    KwitoMainWindow* w = open();
    ASSERT_EQ(w->startupStatus(), 0);
    w->Present();
    kwt::ProcessMessages();

    // Without a certificate: the reason, nothing marked, no mode asked.
    auto* list = dynamic_cast<kw::ColumnListView*>(
        w->tabAt(KwitoMainWindow::kInvoices)->view->FindView("list"));
    ASSERT_NE(list, nullptr);
    // The menu command works on the invoice that is shown, so the row has to be picked first.
    ASSERT_TRUE(kwt::PickRow(list, 0));
    kwt::ProcessMessages();
    seam::answer_alert("OK");
    ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "Wystaw offline…"}));
    kwt::ProcessMessages();
    ASSERT_EQ(seam::alerts().size(), 1u);
    EXPECT_NE(seam::alerts()[0].text.find("Nie wczytano certyfikatu KSeF typu Offline"),
              std::string::npos)
        << seam::alerts()[0].text;
    // The refusal must come before anything is written for the invoice.
    EXPECT_FALSE(offlineRecord(*w->dbData, 1).found);

    // One PEM file holding both: no key file needed.
    dialKsefUstawienia* d = certificateSection(w);
    ASSERT_NE(d, nullptr);
    // Only one file panel is answered, since the key is found in the same file as the certificate.
    seam::answer_file_panel(cert);
    click(d->but_certFile);
    seam::answer_alert("OK");
    click(d->but_certLoad);
    ASSERT_EQ(seam::alerts().size(), 2u);
    EXPECT_NE(seam::alerts()[1].text.find("Wczytano"), std::string::npos) << seam::alerts()[1].text;
    click(d->but_save);

    // The mode asked, each with the deadline it gives before anything is confirmed; the
    // chooser cancelled marks nothing.
    // Looks for the chooser for a while; *ended once it acted or gave up.
    auto whenChooserShown = [](std::function<void(dialOfflineMode*)> act) {
        auto ended = std::make_shared<bool>(false);
        // The function holds a pointer to itself so that it can start the next timer, which would
        // keep it alive for good. Both exits therefore clear it, and they set the flag first,
        // because clearing destroys the captured values.
        auto poll = std::make_shared<std::function<void(int)>>();
        *poll = [act, poll, ended](int left) {
            for (kw::Window* found : kwt::Windows()) {
                if (auto* c = dynamic_cast<dialOfflineMode*>(found)) {
                    act(c);
                    *ended = true;
                    *poll = nullptr; // breaks the cycle
                    return;
                }
            }
            // The count starts at 100 and drops by one every 10 milliseconds, so after about a
            // second without a chooser the search gives up.
            if (left == 0) {
                *ended = true;
                *poll = nullptr;
                return;
            }
            // Waits by a new timer and not in a loop, so the event loop stays free to open the
            // chooser.
            QTimer::singleShot(10, [poll, left] {
                // Calling an empty std::function throws, so a timer that fires after the clearing
                // must do nothing.
                if (*poll) {
                    (*poll)(left - 1);
                }
            });
        };
        QTimer::singleShot(10, [poll] { (*poll)(100); });
        return ended;
    };
    bool asked = false;
    // The action writes to a local variable by reference, so it must have run or given up before
    // the test ends.
    whenChooserShown([&](dialOfflineMode* c) {
        asked = true;
        kwt::Click(c->but_cancel);
    });
    ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "Wystaw offline…"}));
    kwt::ProcessMessages();
    EXPECT_TRUE(asked);
    // Still the two alerts from before: cancelling is silent and leaves no record.
    EXPECT_EQ(seam::alerts().size(), 2u);
    EXPECT_FALSE(offlineRecord(*w->dbData, 1).found);

    // A day that differs from today, so a deadline counted from the wrong one of the two shows up.
    const std::string endOfOutage = workingDaysAfter(today, 3);
    // An empty end means the date field is left blank. An empty says means that no deadline can be
    // given and the hint is expected in its place.
    struct Case {
        const char* mode;
        // Points into endOfOutage for some cases, so that string must outlive the table and stay
        // unchanged.
        const char* end;
        std::string says;
    };
    // If today is a Monday with no holidays near, the outage ends on Thursday. Unavailability then
    // gives Tuesday with a blank end and Friday with the date; failure gives Wednesday of next
    // week, or Monday of the week after that. The last case is the one confirmed, so its order in
    // the table matters.
    const Case cases[] = {
        {"offline24 – z wyboru sprzedawcy", "", workingDaysAfter(today, 1)},
        // Unavailability: the next working day after its end, or after the issue date.
        {"offline – ogłoszona niedostępność KSeF", "", workingDaysAfter(today, 1)},
        {"offline – ogłoszona niedostępność KSeF", endOfOutage.c_str(),
         workingDaysAfter(endOfOutage, 1)},
        // Failure: seven working days.
        {"tryb awaryjny – ogłoszona awaria KSeF", "", workingDaysAfter(today, 7)},
        {"tryb awaryjny – ogłoszona awaria KSeF", "31.02.2027", ""},
        {"tryb awaryjny – ogłoszona awaria KSeF", endOfOutage.c_str(),
         workingDaysAfter(endOfOutage, 7)},
    };
    asked = false;
    whenChooserShown([&](dialOfflineMode* c) {
        asked = true;
        EXPECT_EQ(kwt::MenuFieldText(c->tryb), "offline24 – z wyboru sprzedawcy");
        // The first mode is the seller's own choice and has no outage, so there is no end date to
        // enter.
        EXPECT_FALSE(c->koniec->IsEnabled());
        EXPECT_EQ(kwt::UnnamedInputs(c), std::vector<std::string>{});
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.mode) + " / " + k.end);
            EXPECT_TRUE(kwt::PickMenuField(c->tryb, k.mode));
            kwt::ProcessMessages();
            // A blank end is typed as well, which clears the date left by the case before. Nothing
            // is committed, so the deadline has to follow the typing itself.
            if (c->koniec->IsEnabled()) {
                EXPECT_TRUE(kwt::Type(c->koniec, k.end, kwt::Commit::None));
                kwt::ProcessMessages();
            }
            const std::string shown = c->termin->Text();
            if (k.says.empty()) {
                EXPECT_EQ(shown, "Koniec niedostępności: wpisz datę RRRR-MM-DD albo zostaw puste.");
            } else {
                EXPECT_EQ(shown, "Termin przesłania do KSeF: " + k.says);
            }
        }
        shelltest::expectTidyLayout(c);
        EXPECT_TRUE(kwt::Grab(c, kwt::ShotPath("ksef_offline_mode.png")));
        // Confirms what the last case left in the chooser: the failure mode with endOfOutage as
        // its end.
        kwt::Click(c->but_ok);
    });
    seam::answer_alert("OK");
    ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "Wystaw offline…"}));
    kwt::ProcessMessages();
    EXPECT_TRUE(asked);
    ASSERT_EQ(seam::alerts().size(), 3u);
    // Seven working days counted from the end of the outage and not from the date of issue.
    const std::string deadline = workingDaysAfter(endOfOutage, 7);
    EXPECT_NE(seam::alerts()[2].text.find("Wystawienie offline (tryb awaryjny)"), std::string::npos)
        << seam::alerts()[2].text;
    EXPECT_NE(seam::alerts()[2].text.find("FV 9/2026: termin przesłania do KSeF " + deadline),
              std::string::npos)
        << seam::alerts()[2].text;
    // Read back from the database, so the mode and the deadline are checked as stored and not only
    // as shown.
    const OfflineRecord rec = offlineRecord(*w->dbData, 1);
    ASSERT_TRUE(rec.found);
    EXPECT_EQ(rec.mode, OfflineMode::Awaria);
    EXPECT_EQ(rec.termin, deadline);
    // Both records of the invoice must hold the same skrot, or they would speak of different
    // contents.
    EXPECT_EQ(rec.skrot, ksefRecord(*w->dbData, 1).skrot);
    // The tax number was stored with hyphens but stands in the link as digits only. Just the
    // beginning is compared, since the rest depends on the certificate made for this run.
    EXPECT_EQ(rec.link.rfind("https://qr.ksef.mf.gov.pl/certificate/Nip/7781402569/7781402569/", 0),
              0u)
        << rec.link;

    // Issued once: told so without asking the mode; its codes stay as printed.
    asked = false;
    // The action is there only to close the chooser if it wrongly appears; otherwise the test
    // would be left with it open.
    const std::shared_ptr<bool> ended = whenChooserShown([&](dialOfflineMode* c) {
        asked = true;
        kwt::Click(c->but_cancel);
    });
    seam::answer_alert("OK");
    ASSERT_TRUE(kwt::PickMenu(w, {"Dokument", "Wystaw offline…"}));
    // Waits until the search has given up, about a second. Without this, asked could be false only
    // because nobody had looked yet. It ends in any case, since both exits of the search set the
    // flag.
    while (!*ended) {
        kwt::ProcessMessages();
    }
    EXPECT_FALSE(asked);
    ASSERT_EQ(seam::alerts().size(), 4u);
    EXPECT_NE(seam::alerts()[3].text.find("Jest już wystawiona offline (tryb awaryjny, termin " +
                                          deadline + ")."),
              std::string::npos)
        << seam::alerts()[3].text;
    // The second attempt must not make a new link, because a printed invoice already carries the
    // first one.
    EXPECT_EQ(offlineRecord(*w->dbData, 1).link, rec.link);

    // The preview shows both codes.
    invoicePrinter printer(w->dbData);
    auto* preview = printer.preview(1);
    ASSERT_NE(preview, nullptr);
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::Grab(preview, kwt::ShotPath("ksef_offline_preview.png")));
    // Closed here while the printer object and the database it was given still exist.
    kwt::CloseWindow(preview);
}

} // namespace
