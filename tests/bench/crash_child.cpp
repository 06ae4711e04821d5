// Stores invoices in a loop until it is killed: the other side of the crash test. After each
// store that succeeded it writes the invoice's id (4 bytes) to standard output.
//
// kwito_crash_child <database> <seed>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "data/fakturastore.h"
#include "data/lifecycle.h"
#include "data/pozfak.h"
#include "data/records.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        return 2;
    }
    OpenedDatabase opened = openDatabase(argv[1]);
    if (!opened.db) {
        return 1;
    }
    const int goods = std::stoi(opened.db->firstCell("SELECT COUNT(*) FROM towar"));
    std::uint32_t state = static_cast<std::uint32_t>(std::atoi(argv[2])) * 2654435761u + 1;
    auto draw = [&](int n) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    };
    for (;;) {
        fakturadat header(opened.db.get());
        pozfaklist lines(opened.db.get());
        const int count = 1 + draw(6);
        for (int i = 0; i < count; ++i) {
            auto* line = new pozfakdata;
            line->nazwa = "Towar " + std::to_string(1 + draw(goods));
            line->ilosc = std::to_string(1 + draw(5));
            line->netto = "10.00";
            line->rabat = "0";
            line->jm = "szt.";
            line->vatid = 4;
            lines.addlast(line);
        }
        lines.setlp();
        // The number of lines it must have, for the checks after the kill.
        header.uwagi = std::to_string(count);
        header.nazwa = "K/" + std::to_string(draw(1000000));
        header.data_wystawienia = "2026-12-22";
        header.data_sprzedazy = "2026-12-22";
        header.onazwa = "Odbiorca O'Neill";
        if (storeInvoice(header, lines) != SQLITE_OK) {
            return 3;
        }
        const auto id = static_cast<std::uint32_t>(header.id);
        if (write(STDOUT_FILENO, &id, sizeof id) != static_cast<ssize_t>(sizeof id)) {
            return 4;
        }
    }
}
