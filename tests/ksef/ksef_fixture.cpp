#include "ksef_fixture.h"

#include <ctime>

#include "data/ksef.h"
#include "data/records.h"
#include "invoice/correction.h"
#include "invoice_builder.h"

namespace kwitotest {

void KsefTest::SetUp() {
    DbTest::SetUp();
    std::string why;
    standin = StandIn::get(&why);
    if (standin == nullptr) {
        GTEST_SKIP() << "No stand-in of KSeF: " << why;
    }
    ASSERT_EQ(standin->reset(), "");
    standin->control("config", R"({"processingPolls": 1})");
    db->run("UPDATE konfiguracja SET nazwa = ?1, regon = '123456785', nip = '778-140-25-69',"
            " adres = 'ul. Źródlana 5', kod = '00-950', miejscowosc = 'Łódź'",
            {"Przedsiębiorstwo Handlowe „Żółw” Sp. z o.o."});
    db->exec("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (6, '23%', 23, 1)");
    ASSERT_EQ(ksefSetSetting(*db, "srodowisko", ksefEnvironmentKey(KsefEnvironment::Custom)),
              SQLITE_OK);
    ASSERT_EQ(ksefSetSetting(*db, "adres", standin->base()), SQLITE_OK);
    ASSERT_EQ(ksefSetSetting(*db, "certyfikat_ca", standin->caFile()), SQLITE_OK);
}

void KsefTest::TearDown() {
    if (standin != nullptr) {
        // Every request of the test conformed to the Ministry's description.
        EXPECT_EQ(standin->violations(), "");
    }
    DbTest::TearDown();
}

ksef::ClientConfig KsefTest::config() {
    ksef::ClientConfig c = ksef::clientConfigFrom(*db);
    c.timeoutMs = 10000;
    // The lambda holds this, so a client made from the config must not wait after the test object
    // is gone.
    c.sleep = [this](long ms) { waits.push_back(ms); };
    return c;
}

std::unique_ptr<ksef::Client> KsefTest::client(ksef::ClientConfig c) {
    auto out = std::make_unique<ksef::Client>(std::move(c));
    const ksef::Failure f = out->authenticate(StandIn::token());
    // EXPECT records the failure without stopping, so the client is returned even when it is not
    // authenticated.
    EXPECT_FALSE(f) << f.message;
    return out;
}

std::string KsefTest::fileOf(int id) {
    std::string error;
    const std::string xml = ksef::makeKsefFile(*db, id, &error);
    EXPECT_EQ(error, "");
    return xml;
}

int KsefTest::storeInvoice(const std::string& number, const std::string& issueDate) {
    fakturadat f(db.get());
    f.nazwa = number;
    f.miejsce_wystawienia = "Łódź";
    f.data_wystawienia = issueDate;
    f.data_sprzedazy = issueDate;
    f.sposob_zaplaty = "przelew";
    f.termin_zaplaty = issueDate;
    f.onazwa = "Spółdzielnia Mleczarska „Łąka”";
    f.oadres = "ul. Długa 12/3";
    f.okod = "05-077";
    f.omiejscowosc = "Warszawa-Wesoła";
    f.onip = "526-000-12-46";
    const int id = storeTestInvoice(*db, f, {{"Towar", "", "1.00", "szt.", "100.00", "0.00", 6}});
    // The file is kept as made now; fileOf(id) called later builds it afresh from the database.
    EXPECT_EQ(ksefKeepFile(*db, id, fileOf(id)), SQLITE_OK);
    return id;
}

int KsefTest::storeCorrection(int invoiceId, const std::string& date) {
    std::string error;
    invoice::Correction c = invoice::startCorrection(*db, invoiceId, date, &error);
    EXPECT_EQ(c.invoice.id, invoiceId) << error;
    // after[0] is changed below, so a refused or empty correction has to return first.
    if (c.invoice.id != invoiceId || c.after.empty()) {
        return 0;
    }
    c.przyczyna = "Rabat posprzedażowy";
    c.after[0].line.netto = "90.00";
    EXPECT_EQ(invoice::storeCorrection(*db, c, &error), SQLITE_OK) << error;
    return c.id > 0 ? c.id : 0;
}

nlohmann::json KsefTest::state() {
    return nlohmann::json::parse(standin->control("state"));
}

// Returns each match, not just the first, so a test can count how often a number was accepted.
std::vector<nlohmann::json> KsefTest::acceptedByKsef(const std::string& invoiceNumber) {
    std::vector<nlohmann::json> out;
    const nlohmann::json s = state();
    for (const auto& i : s["invoices"]) {
        if (i["invoiceNumber"] == invoiceNumber) {
            out.push_back(i);
        }
    }
    return out;
}

void KsefTest::script(const nlohmann::json& faults) {
    standin->control("script", nlohmann::json{{"faults", faults}}.dump());
}

std::string KsefTest::dayFromToday(int days) {
    // Days of 86400 seconds are added to the current time, negative ones for the past, and the
    // date is then read in local time.
    std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

} // namespace kwitotest
