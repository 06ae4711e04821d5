#pragma once

// Invoices of the program sent to the stand-in of KSeF: a fresh database with the company of
// the stand-in's NIP, the settings pointing at the stand-in ("Własny adres" with its CA), and
// clients whose waits are recorded instead of slept.

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "ksef/client.h"
#include "ksef/sending.h"
#include "launcher.h"

namespace kwitotest {

class KsefTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings of this database, with the waits recorded in `waits`.
    ksef::ClientConfig config();
    // An authenticated client (the test fails when authentication does not succeed).
    std::unique_ptr<ksef::Client> client(ksef::ClientConfig c);
    std::unique_ptr<ksef::Client> client() { return client(config()); }

    // Stores an invoice of one line, numbered and dated as given, and keeps its FA(3) file as
    // the program's export writes it. Returns its id.
    int storeInvoice(const std::string& number, const std::string& issueDate);
    // Stores a correction of the stored invoice issued on date: its one line's price cut from
    // 100.00 to 90.00. Returns its id (0 when refused, the test failing).
    int storeCorrection(int invoiceId, const std::string& date);
    // The FA(3) file of a stored invoice as the export writes it now.
    std::string fileOf(int id);

    nlohmann::json state();
    // Each accepted invoice of the stand-in whose number is given, as it reports them.
    std::vector<nlohmann::json> acceptedByKsef(const std::string& invoiceNumber);
    void script(const nlohmann::json& faults);
    // The date `days` from today, YYYY-MM-DD.
    static std::string dayFromToday(int days);

    StandIn* standin = nullptr;
    std::vector<long> waits;
};

} // namespace kwitotest
