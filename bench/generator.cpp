/*
 * Fills an open database with made-up contractors, goods and invoices, in amounts set by Options
 * and with values drawn from a seeded generator. One transaction covers the set-up: VAT rates, the
 * seller's data, contractors and goods. The last two also stay in memory, where the invoice loop
 * picks its buyers and line items. Invoices then follow month by month, each month in its own
 * transaction, and an invoice is stored with its lines before its payment is worked out from them.
 * Failures leave through one lambda that hands back the message and the counts so far.
 */
#include "bench/generator.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <tuple>
#include <vector>

#include "data/database.h"
#include "data/fakturastore.h"
#include "data/pozfak.h"
#include "data/records.h"

namespace kwgen {
namespace {

// A small generator of our own: std::uniform_int_distribution differs between libraries.
class Draw {
public:
    explicit Draw(unsigned seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {}
    // This is the SplitMix64 step: the state moves on by a fixed odd constant and the mixing works
    // on a copy, so the sequence depends on the seed alone. Every draw advances the one shared
    // state, so adding, removing or moving a draw changes all the values drawn after it.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // lo .. hi inclusive
    int between(int lo, int hi) {
        // The span hi - lo + 1 is the divisor, so hi must not be below lo. For between(10, 99) the
        // span is 90, and a remainder of 0 to 89 gives 10 to 99.
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // With 1 to 100 drawn, chance(20) holds for 1 to 20; 0 would never hold and 100 always would.
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <std::size_t N> const char* pick(const std::array<const char*, N>& from) {
        return from[static_cast<std::size_t>(between(0, static_cast<int>(N) - 1))];
    }

private:
    std::uint64_t state_;
};

// Some entries in these tables hold apostrophes and many hold Polish letters, so both turn up in
// the stored names.
constexpr std::array<const char*, 16> kSurnames = {
    "Kowalski",  "Nowak",     "Wiśniewski", "Wójcik",    "Kamiński",  "Lewandowski",
    "Zieliński", "Szymański", "Woźniak",    "Dąbrowski", "Kozłowski", "Jankowski",
    "O'Brien",   "D'Angelo",  "Mazur",      "Krawczyk"};
constexpr std::array<const char*, 10> kKinds = {
    "Hurtownia", "Sklep",       "Zakład",          "P.H.U.",         "Piekarnia",
    "Apteka",    "Kwiaciarnia", "Bar 'Pod Dębem'", "Firma Usługowa", "Spółdzielnia"};
constexpr std::array<const char*, 10> kTowns = {"Kraków",  "Warszawa",    "Łódź",   "Gdańsk",
                                                "Poznań",  "Wrocław",     "Lublin", "Białystok",
                                                "Rzeszów", "Zielona Góra"};
constexpr std::array<const char*, 12> kStreets = {
    "ul. Długa",       "ul. Krótka",        "ul. Źródlana",    "ul. Ogrodowa",
    "ul. Polna",       "ul. Leśna",         "ul. Słoneczna",   "ul. Kościuszki",
    "ul. Mickiewicza", "al. Jerozolimskie", "ul. Żeromskiego", "pl. Wolności"};
constexpr std::array<const char*, 14> kGoods = {
    "Kawa",   "Herbata", "Cukier", "Mąka",    "Olej",        "Papier ksero", "Długopis",
    "Zeszyt", "Śruba",   "Farba",  "Żarówka", "Przedłużacz", "Miód",         "Ręcznik"};
constexpr std::array<const char*, 10> kVariants = {"zwykły",      "extra",     "'Złoty'", "premium",
                                                   "ekologiczny", "d'Arabica", "500 g",   "1 kg",
                                                   "duży",        "mały"};
constexpr std::array<const char*, 5> kServices = {"Transport", "Montaż", "Naprawa",
                                                  "Usługa doradcza", "Szkolenie"};
// The transfer stands twice, so it is picked for about half of the invoices and the other two for
// a quarter each.
constexpr std::array<const char*, 4> kPayments = {"gotówka", "przelew", "przelew", "karta"};

// Works in whole hundredths to keep floating point out of it: 12345 gives "123.45" and 5 gives
// "0.05". The amount must not be negative, as the remainder would then carry its own minus sign.
std::string money(int grosze) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d.%02d", grosze / 100, grosze % 100);
    return buf;
}

// The fixed width matters to the invoice numbers, which cut the year from position 0 and the month
// from position 5.
std::string isoDate(std::chrono::year_month_day d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return buf;
}

// Going through sys_days counts real days, so month and year ends carry over: 2023-12-25 plus 14
// gives 2024-01-08.
std::string plusDays(std::chrono::year_month_day d, int days) {
    return isoDate(std::chrono::year_month_day{std::chrono::sys_days{d} + std::chrono::days{days}});
}

// The part of a stored article that invoice lines copy, kept so that no line has to read the
// article back.
struct Good {
    std::string nazwa, pkwiu, jm, netto;
    int vatid;
    bool service;
};

} // namespace

int generate(Database& db, const Options& o, Summary* summary, std::string* error) {
    Summary s;
    Draw draw(o.seed);
    // Passes the cause and the counts reached so far to the caller, either of which may be null,
    // and returns rc so that a failing step can leave in one statement. The counts may include
    // invoices of a month that was not yet committed.
    auto fail = [&](int rc, const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        if (summary != nullptr) {
            *summary = s;
        }
        return rc;
    };

    // A guard that is over must be gone before the next one begins.
    auto setup = std::make_unique<Transaction>(db);
    // Today's rates beside those of before; a new file has them already.
    for (const auto& [id, name, rate] :
         {std::tuple{6, "23%", "23"}, std::tuple{7, "8%", "8"}, std::tuple{8, "5%", "5"}}) {
        std::string why;
        // OR IGNORE leaves a rate that is already there as it is. The ids 6, 7 and 8 have to match
        // kRates below, which assigns them to the goods.
        const int rc =
            db.run("INSERT OR IGNORE INTO stawka_vat (id, nazwa, stawka, aktywne) VALUES (?1, "
                   "?2, ?3, 1)",
                   {id, name, rate}, &why);
        if (rc != SQLITE_OK) {
            return fail(rc, why);
        }
    }
    db.run("UPDATE konfiguracja SET nazwa = ?1, adres = ?2, kod = ?3, miejscowosc = ?4, "
           "nip = ?5, f_wystawil = ?6 WHERE zrobiona = 1",
           {"Sklep \"Pod Lipą\" Anna O'Connor", "ul. Rynek 1", "30-001", "Kraków", "676-000-11-22",
            "Anna O'Connor"});

    std::vector<firmadat> firms;
    firms.reserve(static_cast<std::size_t>(o.contractors));
    for (int i = 0; i < o.contractors; ++i) {
        firmadat f(&db);
        // The running number at the end keeps names distinct even when kind and surname repeat.
        f.nazwa = std::string(draw.pick(kKinds)) + " " + draw.pick(kSurnames) + " " +
                  std::to_string(i + 1);
        f.symbol = "K" + std::to_string(i + 1);
        f.adres = std::string(draw.pick(kStreets)) + " " + std::to_string(draw.between(1, 120));
        f.kod = std::to_string(draw.between(10, 99)) + "-" + std::to_string(draw.between(100, 999));
        f.miejscowosc = draw.pick(kTowns);
        f.telefon = std::to_string(draw.between(500000000, 799999999));
        f.nip = std::to_string(draw.between(100, 999)) + "-" +
                std::to_string(draw.between(100, 999)) + "-" +
                std::to_string(draw.between(10, 99)) + "-" + std::to_string(draw.between(10, 99));
        f.odbiorca = true;
        f.dostawca = draw.chance(10);
        const int rc = f.commit();
        if (rc != SQLITE_OK) {
            return fail(rc, f.dbErrMsg);
        }
        // Kept only after a successful commit; invoices copy the buyer's name, address and tax
        // number from here.
        firms.push_back(f);
    }
    s.contractors = o.contractors;

    std::vector<Good> goods;
    // Three of the five places hold id 6, so about 60% of the goods get 23% and about 20% each get
    // 8% and 5%.
    constexpr std::array<int, 5> kRates = {6, 6, 6, 7, 8};
    for (int i = 0; i < o.goods; ++i) {
        towardat t(&db);
        // Articles 1, 13, 25 and so on are services. The unit below tests this first, so at i =
        // 60, which 5 divides too, the unit is still that of a service.
        t.usluga = i % 12 == 0;
        t.nazwa = t.usluga ? std::string(draw.pick(kServices)) + " nr " + std::to_string(i + 1)
                           : std::string(draw.pick(kGoods)) + " " + draw.pick(kVariants) + " " +
                                 std::to_string(i + 1);
        t.symbol = "T" + std::to_string(i + 1);
        t.pkwiu = std::to_string(draw.between(10, 99)) + "." + std::to_string(draw.between(10, 99));
        t.jm = t.usluga ? "usł." : (i % 5 == 0 ? "kg" : "szt.");
        // Prices run from 0.50 to 2500.00.
        t.netto = money(draw.between(50, 250000));
        t.zakupu = t.netto;
        t.marza = "0";
        t.rabat = "0";
        t.kurs = "1";
        t.clo = "0";
        t.vatid = kRates[static_cast<std::size_t>(draw.between(0, 4))];
        t.magazyn = o.startStock;
        const int rc = t.commit();
        if (rc != SQLITE_OK) {
            return fail(rc, t.dbErrMsg);
        }
        goods.push_back({t.nazwa, t.pkwiu, t.jm, t.netto, t.vatid, t.usluga});
    }
    s.goods = o.goods;
    if (const int rc = setup->commit(); rc != SQLITE_OK) {
        return fail(rc, db.lastError());
    }
    // Destroys the finished guard here, since otherwise it would live until the function returns
    // and overlap the first month's transaction.
    setup.reset();

    using namespace std::chrono;
    for (int m = 0; m < o.months; ++m) {
        // Adding months carries into the following years: m = 14 from 2023 gives March 2024.
        const year_month ym = year{o.firstYear} / January + months{m};
        Transaction month(db);
        // Numbering starts again each month, so the third invoice of March 2024 is "3/03/2024".
        int number = 0;
        for (unsigned d = 1; d <= static_cast<unsigned>((ym / last).day()); ++d) {
            const year_month_day day = ym / d;
            const weekday wd{sys_days{day}};
            if (wd == Saturday || wd == Sunday) {
                continue;
            }
            // Spreads the day's count around the average: 5 per day gives 2 to 7 invoices, and 1
            // per day gives 0 or 1.
            const int count = draw.between(o.invoicesPerDay / 2, o.invoicesPerDay * 3 / 2);
            for (int n = 0; n < count; ++n) {
                // At least one contractor must exist once an invoice is due, as an empty list
                // would make the range 0 to -1; the goods picked below need the same.
                const firmadat& buyer = firms[static_cast<std::size_t>(
                    draw.between(0, static_cast<int>(firms.size()) - 1))];
                fakturadat h(&db);
                h.nazwa = std::to_string(++number) + "/" + isoDate(day).substr(5, 2) + "/" +
                          isoDate(day).substr(0, 4);
                h.data_wystawienia = isoDate(day);
                h.data_sprzedazy = isoDate(day);
                h.miejsce_wystawienia = "Kraków";
                h.wystawil = "Anna O'Connor";
                h.sposob_zaplaty = draw.pick(kPayments);
                h.srodek_transportu = draw.chance(50) ? "własny" : "";
                h.termin_zaplaty = plusDays(day, draw.chance(70) ? 14 : 30);
                h.onazwa = buyer.nazwa;
                h.oadres = buyer.adres;
                h.okod = buyer.kod;
                h.omiejscowosc = buyer.miejscowosc;
                h.otelefon = buyer.telefon;
                h.onip = buyer.nip;
                pozfaklist lines(&db);
                const int lineCount = draw.between(1, 10);
                for (int l = 0; l < lineCount; ++l) {
                    const Good& g = goods[static_cast<std::size_t>(
                        draw.between(0, static_cast<int>(goods.size()) - 1))];
                    auto* line = new pozfakdata;
                    line->nazwa = g.nazwa;
                    line->pkwiu = g.pkwiu;
                    line->jm = g.jm;
                    line->vatid = g.vatid;
                    line->netto = g.netto;
                    line->rabat = draw.chance(20) ? std::to_string(draw.between(1, 15)) : "0";
                    // Goods sold by weight get 0.10 to 25.00, the others a whole number from 1 to
                    // 20.
                    line->ilosc = g.jm == "kg" ? money(draw.between(10, 2500))
                                               : std::to_string(draw.between(1, 20));
                    lines.addlast(line);
                }
                lines.setlp();
                std::string why;
                int rc = storeInvoice(h, lines, &why);
                if (rc != SQLITE_OK) {
                    return fail(rc, why);
                }
                // Most are paid in full some days later, some in part, some not at all.
                const int fate = draw.between(1, 100);
                // 1 to 80 pays in full, 81 to 90 pays half, and 91 to 100 leaves the payment
                // fields untouched.
                if (fate <= 90) {
                    // Sums the lines just stored under h.id, so it must come after storeInvoice.
                    // DECROUND is applied to the discounted price, the line's net, the line's
                    // gross and the sum. A price of 10.00 with 10% off, 3 pieces and 23% VAT goes
                    // 9.00, 27.00, 33.21.
                    const std::string gross = db.firstCell(
                        "SELECT DECROUND(SUM(DECROUND(DECROUND(DECROUND(p.netto*(100-p.rabat)/"
                        "100.0)*p.ilosc)*(100+s.stawka)/100.0))) FROM pozycjafakt AS p, "
                        "stawka_vat AS s WHERE p.fakturaid = ?1 AND p.vatid = s.id",
                        {h.id});
                    h.zapl_kwota =
                        fate <= 80 ? gross : db.firstCell("SELECT DECROUND((0+?1)/2)", {gross});
                    h.zapl_dnia = plusDays(day, draw.between(0, 40));
                    // Commits the header once more, now that it carries the amount and day of
                    // payment.
                    rc = h.commit();
                    if (rc != SQLITE_OK) {
                        return fail(rc, h.dbErrMsg);
                    }
                }
                ++s.invoices;
                s.lines += lineCount;
                // Days are visited in rising order, so the last assignment is the latest day that
                // has an invoice.
                s.lastDay = isoDate(day);
            }
        }
        if (const int rc = month.commit(); rc != SQLITE_OK) {
            return fail(rc, db.lastError());
        }
    }
    if (summary != nullptr) {
        *summary = s;
    }
    return SQLITE_OK;
}

} // namespace kwgen
