#pragma once

// A database file of its own for each test, invoices stored through the program's store, and
// the windows closed afterwards.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "data/convert.h"
#include "data/database.h"
#include "data/lifecycle.h"
#include "data/records.h"
#include "db_fixture.h"
#include "fixed_clock.h"
#include "invoice_builder.h"
#include "platform/testing/gui.h"
#include "shell_support.h"

namespace reporttest {

// Rate ids of a fresh file.
constexpr int kVat0 = 1;
constexpr int kVat7 = 3;
constexpr int kVat22 = 4;

struct Line {
    std::string nazwa;
    std::string netto;
    std::string ilosc;
    int vatid = kVat22;
    std::string rabat = "0.00";
};

struct Invoice {
    std::string number;
    std::string buyer;
    std::string due; // termin_zaplaty
    std::string paid = "";
    std::vector<Line> lines;
    std::string sale = ""; // data_sprzedazy; the due date when empty
};

class ReportTest : public kwitotest::DbTest {
protected:
    void TearDown() override {
        shelltest::closeAllWindows();
        EXPECT_EQ(kw::seam::pending_alert_answers(), 0) << "scripted answers left unused";
        closeDatabase(db);
    }

    int addContractor(const std::string& name, const std::string& symbol) {
        firmadat f(db.get());
        f.nazwa = name;
        f.symbol = symbol;
        f.odbiorca = true;
        EXPECT_EQ(f.commit(), SQLITE_OK) << f.dbErrMsg;
        return f.id;
    }

    int addInvoice(const Invoice& inv) {
        fakturadat f(db.get());
        f.nazwa = inv.number;
        f.onazwa = inv.buyer;
        f.termin_zaplaty = inv.due;
        f.data_sprzedazy = inv.sale.empty() ? inv.due : inv.sale;
        f.data_wystawienia = f.data_sprzedazy;
        f.zapl_kwota = inv.paid;
        std::vector<kwitotest::LineSpec> lines;
        for (const Line& l : inv.lines) {
            lines.push_back({l.nazwa, "", l.ilosc, "szt.", l.netto, l.rabat, l.vatid});
        }
        return kwitotest::storeTestInvoice(*db, f, lines);
    }

    // The local date n days before today (negative: after).
    static std::string daysAgo(int n) { return daysagostring(n); }

    // Today is 15 March 2006, noon, for every test.
    kwitotest::FixedClock clock{2006, 3, 15};
};

using Rows = std::vector<std::vector<std::string>>;

} // namespace reporttest
