#pragma once

// Fetching the purchase invoices (the company as buyer, Podmiot2) from KSeF: the metadata
// query by permanent storage date, restricted to the high-water mark, paged in ascending
// order; each invoice downloaded by its KSeF number, its SHA-256 compared with what KSeF
// states, parsed and validated, and kept in its own transaction together with the moved mark.
// A kill at any moment therefore loses nothing (the mark never passes an invoice not kept)
// and duplicates nothing (the KSeF number is unique; what is listed again is skipped).
//
// Runs on whatever thread calls it; it touches the database only through the shared
// connection.

#include <atomic>
#include <functional>
#include <string>

#include "data/purchase.h"
#include "ksef/client.h"

class Database;

namespace ksef {

// The kept mark of the incremental fetch (ksef_ustawienia "zakupy_znacznik"): the moment up
// to which every purchase invoice is kept; "" before the first fetch.
std::string purchaseMark(Database& db);

// The fields of the list read from an FA(3) file. ok == false, with the Polish reason, when
// the file is not well-formed XML or not an FA(3) invoice.
struct PurchaseFields {
    bool ok = false;
    std::string reason;
    std::string number, sellerName, sellerNip, buyerNip, issueDate, net, vat, gross, currency, kind,
        dueDate;
};
PurchaseFields readPurchaseFields(const std::string& xml);

struct FetchProgress {
    int done = 0;  // invoices listed and settled (kept or already kept)
    int total = 0; // invoices listed so far
    std::string message;
};

struct FetchOptions {
    // A chosen range (ISO moments of permanent storage); the mark is then neither read nor
    // moved. Empty: incremental, from the mark, or for the first fetch three months back.
    std::string from;
    std::string to;
    std::function<void(const FetchProgress&)> progress;
    // Looked at before each invoice; the invoice being kept still ends.
    const std::atomic<bool>* cancel = nullptr;
    // The schema check of a file: "" when valid, else the reason. Unset: only well-formedness
    // and the FA(3) root are checked.
    std::function<std::string(const std::string& xml)> validate;
    int pageSize = 100;
    // The moment "now", ISO; default the program's clock.
    std::string now;
};

struct FetchResult {
    int kept = 0;    // new invoices kept
    int skipped = 0; // listed again, already kept
    int faulty = 0;  // kept with a reason (not parsed, not valid, hash not matching)
    bool cancelled = false;
    Failure failure; // the fetch could not go on
};

// The client must be authenticated.
FetchResult fetchPurchases(Database& db, Client& client, const FetchOptions& options = {});

// The validation against the FA(3) schema of a folder (schemat.xsd and catalog.xml), with
// libxml2 and never the network. The schema is compiled once.
class Fa3Schema {
public:
    explicit Fa3Schema(const std::string& folder);
    ~Fa3Schema();
    Fa3Schema(const Fa3Schema&) = delete;
    Fa3Schema& operator=(const Fa3Schema&) = delete;
    bool loaded() const { return schema_ != nullptr; }
    const std::string& loadError() const { return loadError_; }
    // "" when valid, else the Polish reason with libxml2's first message.
    std::string check(const std::string& xml) const;

private:
    void* schema_ = nullptr;
    std::string loadError_;
};

// The folder of the FA(3) schema the program ships: share/kwitomat/fa3 beside the folder of
// the running program (installed, or the build tree), else the build tree's copy; "" when
// neither holds schemat.xsd.
std::string fa3SchemaFolder();
// The schema of that folder, compiled on first use and kept for the process.
const Fa3Schema& shippedFa3Schema();

} // namespace ksef
