// A stored invoice whose content changed no longer matches its KSeF file; a change of what
// the file does not hold keeps it.

#include <functional>
#include <gtest/gtest.h>

#include "invoice/contentchange.h"

namespace {

using invoice::Document;

// PKWiU, unit and discount are the same for each line, so a case that changes one of them differs
// from sent() in that alone.
pozfakdata line(const char* nazwa, const char* ilosc, const char* netto, int vatid) {
    pozfakdata d;
    d.nazwa = nazwa;
    d.pkwiu = "10.61.21";
    d.ilosc = ilosc;
    d.jm = "kg";
    d.netto = netto;
    d.rabat = "0.00";
    d.vatid = vatid;
    return d;
}

// Builds a new document on each call, so changing one copy cannot reach the other side of the
// comparison.
Document sent() {
    Document d;
    d.id = 7;
    d.header.nazwa = "FV 7/12/2026";
    d.header.miejsce_wystawienia = "Łódź";
    d.header.data_wystawienia = "2026-12-22";
    d.header.data_sprzedazy = "2026-12-21";
    d.header.termin_zaplaty = "2027-01-05";
    d.header.sposob_zaplaty = "przelewem";
    d.header.wystawil = "Józef Żak";
    d.header.srodek_transportu = "własny";
    d.buyer.nazwa = "Spółdzielnia „Łąka”";
    d.buyer.adres = "ul. Długa 12/3";
    d.buyer.kod = "05-077";
    d.buyer.miejscowosc = "Warszawa";
    // Written with dashes on purpose: the case "buyer's NIP" has the same ten digits without them
    // and still counts as a change, because this field is compared as text.
    d.buyer.nip = "526-000-12-46";
    d.buyer.telefon = "22 765 43 21";
    // The lines differ in name, quantity, price and rate, so swapping them is a real change of
    // content, and the order counts.
    d.lines = {line("Mąka", "2.00", "4.50", 3), line("Cukier", "1.00", "3.20", 6)};
    return d;
}

TEST(ContentChanged, WhatTheFileHoldsCountsPaymentAndNotesDoNot) {
    struct Case {
        const char* name;
        std::function<void(Document&)> change;
        bool changed;
    };
    // Amounts are compared by value, not by spelling: "2" equals "2.00", "4,5" equals "4.50" and
    // an empty discount equals "0.00". Texts count as written, so emptying the PKWiU is a change.
    // A new field of the document needs a case here on whichever side of the rule it falls.
    const std::vector<Case> cases = {
        {"nothing", [](Document&) {}, false},
        {"number", [](Document& d) { d.header.nazwa = "FV 8/12/2026"; }, true},
        {"place of issue", [](Document& d) { d.header.miejsce_wystawienia = "Kraków"; }, true},
        {"issue date", [](Document& d) { d.header.data_wystawienia = "2026-12-23"; }, true},
        {"sale date", [](Document& d) { d.header.data_sprzedazy = "2026-12-20"; }, true},
        {"due date", [](Document& d) { d.header.termin_zaplaty = "2027-01-06"; }, true},
        {"form of payment", [](Document& d) { d.header.sposob_zaplaty = "gotówką"; }, true},
        {"buyer's name", [](Document& d) { d.buyer.nazwa = "Łąka"; }, true},
        {"buyer's street", [](Document& d) { d.buyer.adres = "ul. Krótka 1"; }, true},
        {"buyer's postcode", [](Document& d) { d.buyer.kod = "05-078"; }, true},
        {"buyer's town", [](Document& d) { d.buyer.miejscowosc = "Wesoła"; }, true},
        {"buyer's NIP", [](Document& d) { d.buyer.nip = "5260001246"; }, true},
        {"payment made",
         [](Document& d) {
             // A payment is usually entered after the invoice was sent, so it must not part the
             // invoice from its file.
             d.header.zapl_kwota = "12.34";
             d.header.zapl_dnia = "2026-12-30";
         },
         false},
        {"notes", [](Document& d) { d.header.uwagi = "Zapłacono gotówką"; }, false},
        {"issued by", [](Document& d) { d.header.wystawil = "Anna Nowak"; }, false},
        {"transport", [](Document& d) { d.header.srodek_transportu = "kurier"; }, false},
        {"buyer's phone", [](Document& d) { d.buyer.telefon = "22 000 00 00"; }, false},
        {"quantity written otherwise", [](Document& d) { d.lines[0].ilosc = "2"; }, false},
        {"price written with a comma", [](Document& d) { d.lines[0].netto = "4,5"; }, false},
        {"no discount written as empty", [](Document& d) { d.lines[0].rabat = ""; }, false},
        {"quantity", [](Document& d) { d.lines[0].ilosc = "3.00"; }, true},
        {"price", [](Document& d) { d.lines[1].netto = "3.21"; }, true},
        {"discount", [](Document& d) { d.lines[1].rabat = "5.00"; }, true},
        {"line name", [](Document& d) { d.lines[1].nazwa = "Cukier trzcinowy"; }, true},
        {"PKWiU", [](Document& d) { d.lines[1].pkwiu = ""; }, true},
        {"unit", [](Document& d) { d.lines[1].jm = "szt."; }, true},
        {"rate", [](Document& d) { d.lines[1].vatid = 7; }, true},
        {"a line more", [](Document& d) { d.lines.push_back(line("Sól", "1", "1", 6)); }, true},
        {"a line less", [](Document& d) { d.lines.pop_back(); }, true},
        {"lines swapped", [](Document& d) { std::swap(d.lines[0], d.lines[1]); }, true},
        {"all lines gone", [](Document& d) { d.lines.clear(); }, true},
    };
    for (const Case& c : cases) {
        // Each case starts from an unchanged copy, so changes do not add up from one case to the
        // next.
        Document now = sent();
        c.change(now);
        // EXPECT lets the remaining cases run after a failure, and the name tells which one
        // failed. Asking in both directions matters for "a line more" and "a line less": a
        // comparison that walked only one side's lines would miss one of them.
        EXPECT_EQ(invoice::contentChanged(sent(), now), c.changed) << c.name;
        // The rule looks the same way in both directions.
        EXPECT_EQ(invoice::contentChanged(now, sent()), c.changed) << c.name << " (reversed)";
    }
}

} // namespace
