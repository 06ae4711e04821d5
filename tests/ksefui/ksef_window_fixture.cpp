#include "ksef_window_fixture.h"

#include <gtest/gtest.h>

#include "data/ksef.h"
#include "data/records.h"
#include "ksef/secret.h"
#include "ksefui/ksefjob.h"
#include "shell_support.h"

namespace kwitotest {

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

void KsefWindowTest::SetUp() {
    std::string why;
    standin = StandIn::get(&why);
    if (standin == nullptr) {
        // Skipping only leaves SetUp early, with w and tab still null, so a derived SetUp must
        // check for it before touching them.
        GTEST_SKIP() << "No stand-in of KSeF: " << why;
    }
    ASSERT_EQ(standin->reset(), "");
    standin->control("config", R"({"processingPolls": 1})");
    ksefui::KsefJob::setUseSecretService(false);
    ksefui::KsefJob::setConfigHook([](ksef::ClientConfig& c) {
        c.timeoutMs = 10000;
        c.sleep = [](long) {};
    });
    shelltest::prepareFile(
        env.databasePath(),
        {"UPDATE konfiguracja SET nazwa = 'Przedsiębiorstwo „Żółw” Sp. z o.o.',"
         " adres = 'ul. Piotrkowska 1', kod = '90-001', miejscowosc = 'Łódź',"
         " nip = '778-140-25-69', f_wystawil = 'Jan Kowalski', p_mode = 0",
         "INSERT INTO firma (id, nazwa, symbol, adres, kod, miejscowosc, nip, regon, bank,"
         " konto, odbiorca, dostawca, aktywny, zablokowany) VALUES (1, 'Alfa Sp. z o.o.',"
         " 'ALFA', 'ul. Długa 5', '90-002', 'Łódź', '526-025-02-74', '123456785',"
         " 'PKO BP', '61 1090 1014 0000 0712 1981 2874', 1, 0, 1, 0)",
         "INSERT INTO towar (id, nazwa, symbol, pkwiu, jm, usluga, vatid, netto, rabat,"
         " magazyn, magzmiana) VALUES (1, 'Klej', 'KL', '20.52', 'szt.', 0, 4, '100.00',"
         " '0.00', '50.00', '2000-01-01')",
         "INSERT INTO ksef_ustawienia VALUES ('srodowisko', '" +
             ksefEnvironmentKey(KsefEnvironment::Custom) + "'), ('adres', '" + standin->base() +
             "'), ('certyfikat_ca', '" + standin->caFile() + "')"});
    w = new KwitoMainWindow("Kwitomat");
    ASSERT_EQ(w->startupStatus(), 0);
    kwt::ShowAndActivate(w);
    tab = static_cast<tabFaktura*>(w->tabAt(KwitoMainWindow::kInvoices));
}

void KsefWindowTest::TearDown() {
    shelltest::closeAllWindows();
    ksefui::KsefJob::setConfigHook({});
    // GoogleTest runs TearDown after a skipped SetUp too, and the pointer is null then.
    if (standin != nullptr) {
        EXPECT_EQ(standin->violations(), "");
    }
}

void KsefWindowTest::keepToken(const std::string& token) {
    std::string error;
    ASSERT_TRUE(ksef::TokenStore(ksefui::folderOf(env.databasePath()), false)
                    .save(StandIn::nip(), token, &error))
        << error;
}

void KsefWindowTest::click(kw::Control* control) {
    ASSERT_TRUE(kwt::Click(control));
    kwt::ProcessMessages();
}

// Uses EXPECT throughout, since a fatal assertion cannot stand in a function returning int. A
// failed step therefore does not stop the writing, and callers check the id for being above zero
// where they depend on it.
int KsefWindowTest::writeInvoice(const std::string& quantity) {
    click(tab->but_new);
    kwt::PressFunctionKey(w, 10);
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::PickMenuField(tab->firmaField, "ALFA"));
    kwt::PressFunctionKey(w, 11);
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::PickMenuField(tab->towarField, "KL"));
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::Type(tab->towarFields[tabFaktura::TILOSC], quantity, kwt::Commit::FocusOut));
    click(tab->but_psave);
    kwt::PressFunctionKey(w, 10);
    kwt::ProcessMessages();
    EXPECT_TRUE(kwt::Type(tab->fields[tabFaktura::FORMA], "przelew", kwt::Commit::FocusOut));
    click(tab->but_save);
    EXPECT_FALSE(tab->dirty);
    return tab->curdata->id;
}

} // namespace kwitotest
