#pragma once

// The invoice tab in a host window, on a file with a company, two contractors and a few goods,
// on 15 March 2006.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "data/database.h"
#include "fixed_clock.h"
#include "tab_host.h"
#include "tabs/tabFaktura.h"

namespace kwitotest {

class FakturaTest : public TabTest {
protected:
    void SetUp() override {
        TabTest::SetUp();
        sql("UPDATE konfiguracja SET nazwa = 'Moja Firma', miejscowosc = 'Łódź', "
            "f_wystawil = 'Jan Kowalski', paydays = 14");
        sql("INSERT INTO firma (id, nazwa, symbol, adres, kod, miejscowosc, telefon, email, nip, "
            "regon, bank, konto, odbiorca, dostawca, aktywny, zablokowany) VALUES "
            "(1, 'Alfa Sp. z o.o.', 'ALFA', 'ul. Długa 5', '90-001', 'Łódź', '42 123', 'a@a.pl', "
            "'725-000-01-05', '470000001', 'PKO BP', '11 2222 3333', 1, 0, 1, 0)");
        sql("INSERT INTO firma (id, nazwa, symbol, adres, kod, miejscowosc, aktywny) VALUES "
            "(2, 'Beta', 'BETA', 'ul. Krótka 1', '00-001', 'Warszawa', 1)");
        // Stock changed long ago, so that sales of today are compared with it.
        sql("INSERT INTO towar (id, nazwa, symbol, pkwiu, jm, usluga, vatid, netto, rabat, "
            "magazyn, magzmiana) VALUES "
            "(1, 'Klej', 'KL', '20.52', 'szt.', 0, 4, '100.00', '10.00', '5.00', '2000-01-01'),"
            "(2, 'Montaż', 'MO', '45.21', 'godz.', 1, 4, '50.00', '0.00', '0.00', '2000-01-01'),"
            "(3, 'Farba O''Brien', 'FA', '20.30', 'l', 0, 3, '20.00', '0.00', '10.00', "
            "'2000-01-01')");
        tab = host->build<tabFaktura>(db.get());
        kwt::ShowAndActivate(host);
    }

    kw::TextControl* general(int index) { return tab->fields[static_cast<size_t>(index)]; }
    kw::TextControl* buyer(int index) { return tab->buyer[static_cast<size_t>(index)]; }
    kw::TextControl* line(int index) { return tab->towarFields[static_cast<size_t>(index)]; }
    std::string value(int index) { return tab->values[static_cast<size_t>(index)]->Text(); }
    void click(kw::Control* control) {
        ASSERT_TRUE(kwt::Click(control));
        kwt::ProcessMessages();
    }
    void press(int n) {
        kwt::PressFunctionKey(host, n);
        kwt::ProcessMessages();
    }
    void pick(kw::MenuField* field, const char* label) {
        ASSERT_TRUE(kwt::PickMenuField(field, label));
        kwt::ProcessMessages();
    }
    // Shows a page: 0 the general data, 1 the lines.
    void page(int index) {
        press(index == 0 ? 10 : 11);
        ASSERT_EQ(tab->pages->Selection(), index);
    }
    // Picks the buyer by symbol.
    void buyerBySymbol(const char* symbol) {
        page(0);
        pick(tab->firmaField, symbol);
    }
    // Puts a line into the editor by symbol with a quantity and stores it with "Zapisz".
    void addLine(const char* symbol, const std::string& quantity) {
        page(1);
        pick(tab->towarField, symbol);
        typeInto(line(tabFaktura::TILOSC), quantity);
        click(tab->but_psave);
    }
    void save() { click(tab->but_save); }
    int count(const std::string& table, const std::string& where = "1") {
        return std::stoi(one("SELECT COUNT(*) FROM " + table + " WHERE " + where));
    }
    std::string stock(const std::string& name) {
        return one("SELECT magazyn FROM towar WHERE nazwa = '" + name + "'");
    }
    // A complete invoice for Alfa with one line of Klej, stored.
    void storeSimple(const std::string& quantity = "2") {
        buyerBySymbol("ALFA");
        addLine("KL", quantity);
        page(0);
        typeInto(general(tabFaktura::FORMA), "gotówką");
        save();
    }

    // Today is 2006-03-15 for the tab; fixed before the tab exists.
    FixedClock clock{2006, 3, 15};
    tabFaktura* tab = nullptr;
};

} // namespace kwitotest
