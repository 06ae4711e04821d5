#include "bench/ksefbench.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/lifecycle.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "ksef/client.h"
#include "ksef/sending.h"
#include "launcher.h"

namespace fs = std::filesystem;

namespace {

constexpr int kInvoices = 100;

double since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

bool benchKsefSending(const std::string& folder) {
    std::string why;
    kwitotest::StandIn* standin = kwitotest::StandIn::get(&why);
    if (standin == nullptr) {
        std::printf("KSeF sending: not measured (%s)\n", why.c_str());
        return false;
    }
    const std::string path = folder + "/ksef.db";
    // A log left by an earlier run must go together with the main file, or SQLite could take it
    // for the log of the new one.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::remove(path + suffix);
    }
    OpenedDatabase opened = openDatabase(path);
    if (!opened.db) {
        std::printf("KSeF sending: cannot create %s\n", path.c_str());
        return false;
    }
    Database& db = *opened.db;
    db.run("UPDATE konfiguracja SET nazwa = 'Sklep', nip = ?1, adres = 'ul. Długa 1',"
           " kod = '00-950', miejscowosc = 'Łódź'",
           {kwitotest::StandIn::nip()});
    db.exec("INSERT INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (6, '23%', 23, 1)");
    ksefSetSetting(db, "srodowisko", ksefEnvironmentKey(KsefEnvironment::Custom));
    ksefSetSetting(db, "adres", standin->base());
    ksefSetSetting(db, "certyfikat_ca", standin->caFile());

    std::vector<int> ids;
    const std::string today = kwClock::today();
    for (int i = 1; i <= kInvoices; ++i) {
        fakturadat f(&db);
        f.nazwa = "FV " + std::to_string(i) + "/BENCH";
        f.miejsce_wystawienia = "Łódź";
        f.data_wystawienia = today;
        f.data_sprzedazy = today;
        f.sposob_zaplaty = "przelew";
        f.termin_zaplaty = today;
        f.onazwa = "Odbiorca";
        f.oadres = "ul. Krótka 2";
        f.okod = "05-077";
        f.omiejscowosc = "Warszawa";
        f.onip = "526-000-12-46";
        // The header is committed first because the line, the XML and the batch all refer to the
        // invoice by f.id.
        f.commit();
        pozfaklist lines(&db);
        auto* d = new pozfakdata;
        d->nazwa = "Towar";
        d->ilosc = "1.00";
        d->jm = "szt.";
        // Net prices run from 11.00 for the first invoice to 110.00 for the hundredth, so the
        // files differ in more than their number.
        d->netto = std::to_string(10 + i) + ".00";
        d->rabat = "0.00";
        d->vatid = 6;
        lines.addlast(d);
        lines.setlp();
        lines.commit(f.id);
        std::string error;
        const std::string xml = ksef::makeKsefFile(db, f.id, &error);
        if (xml.empty()) {
            std::printf("KSeF sending: %s\n", error.c_str());
            return false;
        }
        ksefKeepFile(db, f.id, xml);
        ids.push_back(f.id);
    }

    ksef::ClientConfig config = ksef::clientConfigFrom(db);
    // No pause between polls, so that idle waiting does not count as the program's own time.
    config.pollIntervalMs = 0;
    ksef::Client client(config);
    const auto t0 = std::chrono::steady_clock::now();
    if (const ksef::Failure f = client.authenticate(kwitotest::StandIn::token())) {
        std::printf("KSeF sending: %s\n", f.message.c_str());
        return false;
    }
    const double auth = since(t0);
    standin->reset(); // the stand-in's time from here on
    // Copied by value as a snapshot: the counters run on from the sign-in, so the batch's share is
    // the later figure minus this one.
    const ksef::ClientStats afterAuth = client.stats();
    const auto t1 = std::chrono::steady_clock::now();
    const ksef::BatchResult result = ksef::sendBatch(db, client, ids);
    const double total = since(t1);
    const ksef::ClientStats& s = client.stats();
    const nlohmann::json state = nlohmann::json::parse(standin->control("state"));
    const double server = state["serverSeconds"].get<double>();
    const double network = s.networkSeconds - afterAuth.networkSeconds;
    // With 2.0 s in total and 1.5 s on the network, 0.5 s is left, printed as 500 ms or 5 ms per
    // invoice.
    const double own = total - network;
    std::printf("\nKSeF: %d invoices in one sesja to the stand-in (%d accepted, %d requests)\n",
                kInvoices, result.accepted, s.requests - afterAuth.requests);
    std::printf("%-34s %10.3f ms\n", "authentication", auth * 1000);
    std::printf("%-34s %10.3f ms  (%.3f ms per invoice)\n", "whole batch", total * 1000,
                total * 1000 / kInvoices);
    std::printf("%-34s %10.3f ms  (%.3f ms per invoice)\n", "the program's own time", own * 1000,
                own * 1000 / kInvoices);
    std::printf("%-34s %10.3f ms  (%.3f ms per invoice; the rest of the requests' time is "
                "TLS and the wire)\n",
                "the stand-in's processing", server * 1000, server * 1000 / kInvoices);
    // db refers to the object released here, so nothing below may use it.
    opened.db.reset();
    // The figures are printed even if some invoices were refused, but the result is then false.
    return result.accepted == kInvoices;
}
