/*
 * Brings purchase invoices from KSeF into the database and checks files against the FA(3) schema.
 * fetchPurchases cuts the time range into windows; window pages through the metadata list of one
 * of them and hands the entries to keep, which downloads, hashes, reads, optionally validates and
 * stores. Fetcher carries the state they share: result, progress and the flag that ends the
 * windows early. A false return from keep or window stops the run, with the cause already in
 * result. A file that fails a check is still stored, with its reason; a failed call or database
 * write ends the fetch.
 */
#include "ksef/fetching.h"

#include <cstring>
#include <filesystem>
#include <libxml/catalog.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlschemas.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <vector>

#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "ksef/crypto.h"
#include "ksef/fa3xml.h"

namespace ksef {

using nlohmann::json;

namespace {

constexpr const char* kMarkKey = "zakupy_znacznik";
// A query may span three months; shorter windows stay clear of the edge in every zone.
constexpr long kWindowSeconds = 31L * 24 * 3600;

// Written in UTC with the offset spelled out and the milliseconds fixed at zero: 0 gives
// "1970-01-01T00:00:00.000+00:00".
std::string isoOf(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000+00:00", &tm);
    return buf;
}

std::string localDateTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[24];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::time_t threeMonthsBefore(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    // The month may go negative or the day may not exist; timegm normalises both. January (0)
    // becomes -3, October of the year before, and 31 May becomes 31 February, which is 3 March, or
    // 2 March in a leap year.
    tm.tm_mon -= 3;
    return timegm(&tm);
}

std::string str(const json& j, const char* key) {
    if (j.is_object()) {
        const auto it = j.find(key);
        if (it != j.end() && it->is_string()) {
            return it->get<std::string>();
        }
    }
    return {};
}

// An amount of KSeF's metadata (a JSON number) in two decimals.
std::string amountOf(const json& j, const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_number()) {
        return {};
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", j[key].get<double>());
    // A tiny negative such as -0.001 rounds to "-0.00"; the sign is dropped so that zero has one
    // spelling.
    return std::strcmp(buf, "-0.00") == 0 ? "0.00" : buf;
}

// A decimal of the file in grosze; false for anything but digits with at most two decimals.
bool grosze(const std::string& text, long long* out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long whole = 0;
    int digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // Up to 16 digits pass and the 17th is refused, so whole stays below 10^16 and the later
        // multiplication by 100 fits in a long long.
        if (digits > 15) {
            return false;
        }
        whole = whole * 10 + (text[i] - '0');
    }
    long long cents = 0;
    int decimals = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals) {
            cents = cents * 10 + (text[i] - '0');
        }
    }
    // Text left over, such as the comma in "12,50", refuses the whole amount, and so does empty
    // text. One side of the point may be missing: ".5" is 50 grosze and "5." is 500.
    if (i != text.size() || (digits == 0 && decimals == 0) || decimals > 2) {
        return false;
    }
    // Pads to two decimals: for "-12.5" whole is 12 and cents 5, one turn makes cents 50, and the
    // result is -1250.
    while (decimals++ < 2) {
        cents *= 10;
    }
    *out = (negative ? -1 : 1) * (whole * 100 + cents);
    return true;
}

// The sign is split off before dividing, because -5 / 100 is 0 and would lose it: -5 gives "-0.05"
// and -1205 gives "-12.05".
std::string groszeText(long long g) {
    const bool negative = g < 0;
    const unsigned long long a =
        negative ? static_cast<unsigned long long>(-g) : static_cast<unsigned long long>(g);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", negative ? "-" : "", a / 100, a % 100);
    return buf;
}

// libxml2's messages of one validation, collected.
void collect(void* ctx, xmlErrorPtr error) {
    auto* out = static_cast<std::string*>(ctx);
    // Only the first message is kept, since out is no longer empty after it. ctx must point to a
    // string that is empty at the start and outlives the libxml2 call.
    if (error != nullptr && error->message != nullptr && out->empty()) {
        *out = "wiersz " + std::to_string(error->line) + ": " + error->message;
        while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) {
            out->pop_back();
        }
    }
}

} // namespace

std::string purchaseMark(Database& db) {
    return ksefSetting(db, kMarkKey);
}

// The text fields are filled before the amounts are judged, so a result with ok false may still
// carry a number, dates and names; net, vat and gross are then left empty.
PurchaseFields readPurchaseFields(const std::string& xml) {
    using fa3::at;
    PurchaseFields f;
    const fa3::Doc doc = fa3::parse(xml, &f.reason);
    const xmlNode* root = doc != nullptr ? fa3::invoiceRoot(doc, &f.reason) : nullptr;
    if (root == nullptr) {
        return f;
    }
    // Not null here: invoiceRoot accepts a root only when it has this child.
    const xmlNode* fa = fa3::child(root, "Fa");
    f.number = at(fa, {"P_2"});
    f.issueDate = at(fa, {"P_1"});
    f.currency = at(fa, {"KodWaluty"});
    f.kind = at(fa, {"RodzajFaktury"});
    f.sellerNip = at(root, {"Podmiot1", "DaneIdentyfikacyjne", "NIP"});
    f.sellerName = at(root, {"Podmiot1", "DaneIdentyfikacyjne", "Nazwa"});
    f.buyerNip = at(root, {"Podmiot2", "DaneIdentyfikacyjne", "NIP"});
    f.dueDate = at(fa, {"Platnosc", "TerminPlatnosci", "Termin"});
    static const char* const kNet[] = {"P_13_1",   "P_13_2",   "P_13_3",   "P_13_4", "P_13_5",
                                       "P_13_6_1", "P_13_6_2", "P_13_6_3", "P_13_7", "P_13_8",
                                       "P_13_9",   "P_13_10",  "P_13_11"};
    static const char* const kVat[] = {"P_14_1", "P_14_2", "P_14_3", "P_14_4", "P_14_5"};
    bool readable = true;
    // A sum of the fields present; "" when the file states none (a simplified invoice).
    auto sum = [&](const auto& names) {
        long long total = 0;
        bool any = false;
        for (const char* n : names) {
            const std::string t = at(fa, {n});
            long long g = 0;
            if (!t.empty()) {
                // grosze stands left of && so that it runs for each field even after a failure.
                // One unreadable amount leaves g at 0 but spoils the whole reading, so a partial
                // sum is never returned as good.
                readable = grosze(t, &g) && readable;
                total += g;
                any = true;
            }
        }
        // Keeps "not stated" apart from a stated zero: no field gives "", a field of "0" gives
        // "0.00", and "100.00" with "23.5" gives "123.50".
        return any ? groszeText(total) : std::string();
    };
    const std::string net = sum(kNet);
    const std::string vat = sum(kVat);
    long long gross = 0;
    // Unlike the net and VAT fields this one is required: a missing P_15 reads as "", which grosze
    // refuses.
    readable = grosze(at(fa, {"P_15"}), &gross) && readable;
    if (!readable) {
        f.reason = "plik nie zawiera czytelnych kwot faktury (P_13, P_14, P_15)";
        return f;
    }
    f.net = net;
    f.vat = vat;
    f.gross = groszeText(gross);
    f.ok = true;
    return f;
}

// Doesn't throw on a schema that fails to load: schema_ stays null, loadError_ says why, and check
// then answers with that reason for any file.
Fa3Schema::Fa3Schema(const std::string& folder) {
    if (folder.empty()) {
        loadError_ = "nie znaleziono schematu FA(3) wśród plików programu";
        return;
    }
    // The catalog maps the schemas' web addresses to the folder; nothing from the network.
    static std::once_flag once;
    // The catalog and the entity loader are global to the process, so this runs for the first
    // non-empty folder only. It must come before the schema is parsed, which is when the imported
    // addresses are looked up.
    std::call_once(once, [&] {
        xmlInitParser();
        xmlLoadCatalog((folder + "/catalog.xml").c_str());
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    });
    xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt((folder + "/schemat.xsd").c_str());
    if (ctxt == nullptr) {
        loadError_ = "nie można odczytać schematu FA(3) z " + folder;
        return;
    }
    // collect puts the first libxml2 message straight into loadError_; the general text below is
    // used only when none came.
    xmlSchemaSetParserStructuredErrors(ctxt, collect, &loadError_);
    schema_ = xmlSchemaParse(ctxt);
    // The compiled schema doesn't depend on the parser context, so the context can go whether or
    // not parsing succeeded.
    xmlSchemaFreeParserCtxt(ctxt);
    if (schema_ == nullptr && loadError_.empty()) {
        loadError_ = "schemat FA(3) z " + folder + " nie daje się skompilować";
    }
}

Fa3Schema::~Fa3Schema() {
    if (schema_ != nullptr) {
        xmlSchemaFree(static_cast<xmlSchemaPtr>(schema_));
    }
}

std::string Fa3Schema::check(const std::string& xml) const {
    if (schema_ == nullptr) {
        return "nie sprawdzono zgodności ze schematem FA(3): " + loadError_;
    }
    std::string out;
    const fa3::Doc doc = fa3::parse(xml, &out);
    if (doc == nullptr) {
        return out;
    }
    // collect writes only into an empty string, so anything left from parsing would hide the first
    // validation message.
    out.clear();
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(static_cast<xmlSchemaPtr>(schema_));
    xmlSchemaSetValidStructuredErrors(v, collect, &out);
    const int rc = xmlSchemaValidateDoc(v, doc.get());
    xmlSchemaFreeValidCtxt(v);
    // Only 0 means valid. A positive code (errors in the document) and a negative one (a failure
    // inside libxml2) both lead to the refusal below.
    if (rc == 0) {
        return {};
    }
    return "plik niezgodny ze schematem FA(3)" + (out.empty() ? std::string() : " (" + out + ")");
}

std::string fa3SchemaFolder() {
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Two levels up from the program file: /opt/app/bin/prog gives
        // /opt/app/share/kwitomat/fa3. When the link can't be read, this candidate is left out.
        candidates.push_back(exe.parent_path().parent_path() / "share" / "kwitomat" / "fa3");
    }
#ifdef KWITO_FA3_BUILD_DIR
    candidates.emplace_back(KWITO_FA3_BUILD_DIR);
#endif
    for (const std::filesystem::path& p : candidates) {
        // Both files must be there, since Fa3Schema loads the catalog as well as the schema; a
        // folder with only one of them is passed over.
        if (std::filesystem::is_regular_file(p / "schemat.xsd", ec) &&
            std::filesystem::is_regular_file(p / "catalog.xml", ec)) {
            return p.lexically_normal().string();
        }
    }
    return {};
}

const Fa3Schema& shippedFa3Schema() {
    // A local static is built once even when threads race to it. A failed load is kept just the
    // same, so a schema added later is seen only after a restart.
    static const Fa3Schema schema(fa3SchemaFolder());
    return schema;
}

namespace {

// The state of one run. It is filled by position in fetchPurchases, so adding or reordering fields
// means changing that line too. The references must outlive the run.
struct Fetcher {
    Database& db;
    Client& client;
    const FetchOptions& options;
    bool incremental;
    FetchResult result;
    FetchProgress progress;
    bool reachedHwm = false;

    void report(const std::string& message) {
        progress.message = message;
        if (options.progress) {
            options.progress(progress);
        }
    }

    bool cancelled() const { return options.cancel != nullptr && options.cancel->load(); }

    // Downloads, checks and keeps one listed invoice; false when the fetch must stop.
    bool keep(const json& meta) {
        const std::string number = str(meta, "ksefNumber");
        const std::string stored = str(meta, "permanentStorageDate");
        // The number goes into the request's path: only the characters a KSeF number has.
        if ((number.size() != 35 && number.size() != 36) ||
            number.find_first_not_of("0123456789ABCDEF-") != std::string::npos) {
            result.failure.message =
                "Odpowiedź KSeF jest nieczytelna (nieprawidłowy numer KSeF faktury).";
            return false;
        }
        if (purchaseKept(db, number)) {
            // An invoice already kept still moves the mark, so a repeated listing advances without
            // downloading anything.
            ++result.skipped;
            return moveMark(stored);
        }
        const std::string stated = str(meta, "invoiceHash");
        HttpResponse r;
        std::string reason;
        // A missing or differing hash earns one more download. If the second try fails too, the
        // loop ends with reason set and the file is stored with it; a failed call, by contrast,
        // stops the fetch at once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (Failure f = client.call("GET", "/invoices/ksef/" + number, {}, &r,
                                        {"Accept: application/xml"})) {
                result.failure = f;
                return false;
            }
            const std::string have = sha256Base64(r.body);
            const auto header = r.headers.find("x-ms-meta-hash");
            // The hash from the list comes first, then the download's own header. The key is in
            // lower case because CurlTransport stores header names that way.
            const std::string told = !stated.empty()             ? stated
                                     : header != r.headers.end() ? header->second
                                                                 : std::string();
            reason.clear();
            if (told.empty()) {
                reason = "KSeF nie podał skrótu SHA-256 pliku";
            } else if (have != told) {
                reason = "skrót SHA-256 pobranego pliku (" + have +
                         ") nie zgadza się ze skrótem podanym przez KSeF (" + told + ")";
            } else {
                break;
            }
        }
        PurchaseRecord p;
        p.ksefNumber = number;
        p.file = r.body;
        p.hash = stated;
        p.stored = stored;
        p.fetched = localDateTime(kwClock::now());
        const PurchaseFields f = readPurchaseFields(r.body);
        if (f.ok) {
            p.number = f.number;
            p.sellerName = f.sellerName;
            p.sellerNip = f.sellerNip;
            p.issueDate = f.issueDate;
            p.net = f.net;
            p.vat = f.vat;
            p.gross = f.gross;
            p.currency = f.currency;
            p.kind = f.kind;
            p.dueDate = f.dueDate;
        } else {
            // What KSeF lists stands in for what the file does not say.
            const json seller = meta.value("seller", json::object());
            p.number = str(meta, "invoiceNumber");
            p.sellerName = str(seller, "name");
            p.sellerNip = str(seller, "nip");
            p.issueDate = str(meta, "issueDate");
            p.net = amountOf(meta, "netAmount");
            p.vat = amountOf(meta, "vatAmount");
            p.gross = amountOf(meta, "grossAmount");
            p.currency = str(meta, "currency");
            p.kind = str(meta, "invoiceType");
        }
        // The first reason wins, in the order hash, fields, schema. The validator is therefore not
        // run on a file that already has a reason.
        if (reason.empty() && !f.ok) {
            reason = f.reason;
        }
        if (reason.empty() && options.validate) {
            reason = options.validate(r.body);
        }
        p.failure = reason;
        std::string err;
        Database::Transaction t(db);
        // rc carries the outcome from step to step: a transaction that didn't start or a failed
        // insert skips both the mark and the commit and ends in the failure below.
        int rc = t.active() ? storePurchase(db, p, &err) : SQLITE_ERROR;
        // A constraint error counts as a duplicate only when the number is now found; any other
        // broken constraint is a real failure. The mark stays put here and is moved by a later
        // invoice or by the end of the window.
        if (rc == SQLITE_CONSTRAINT && purchaseKept(db, number)) {
            ++result.skipped; // kept meanwhile by another fetch
            return true;
        }
        if (rc == SQLITE_OK && incremental && !stored.empty()) {
            rc = ksefSetSetting(db, kMarkKey, stored, &err);
        }
        if (rc == SQLITE_OK) {
            rc = t.commit();
        }
        if (rc != SQLITE_OK) {
            result.failure.message = "Nie udało się zapisać faktury zakupu " + number +
                                     " w bazie danych: " + (err.empty() ? db.lastError() : err);
            return false;
        }
        ++result.kept;
        // Faulty invoices are a part of kept, not an addition to it.
        if (!reason.empty()) {
            ++result.faulty;
        }
        return true;
    }

    // Does nothing and succeeds for a chosen range or an empty date, so callers can return its
    // result directly.
    bool moveMark(const std::string& to) {
        if (!incremental || to.empty()) {
            return true;
        }
        std::string err;
        if (ksefSetSetting(db, kMarkKey, to, &err) != SQLITE_OK) {
            result.failure.message = "Nie udało się zapisać znacznika pobierania: " + err;
            return false;
        }
        return true;
    }

    // One window of permanent storage dates, every page; `to` "" up to the high-water mark.
    bool window(std::string from, const std::string& to) {
        // Counts pages of the current query, so it must go back to 0 whenever from changes.
        int page = 0;
        for (;;) {
            json range = {{"dateType", "PermanentStorage"},
                          {"from", from},
                          {"restrictToPermanentStorageHwmDate", true}};
            if (!to.empty()) {
                range["to"] = to;
            }
            const json rq = {{"subjectType", "Subject2"}, {"dateRange", range}};
            HttpResponse r;
            if (Failure f = client.call(
                    "POST",
                    "/invoices/query/metadata?sortOrder=Asc&pageOffset=" + std::to_string(page) +
                        "&pageSize=" + std::to_string(options.pageSize),
                    rq.dump(), &r)) {
                result.failure = f;
                return false;
            }
            // With exceptions off, broken JSON gives a discarded value that is not an object, so
            // it meets the same failure as a wrong shape.
            const json j = json::parse(r.body, nullptr, false);
            if (!j.is_object() || !j.contains("invoices") || !j["invoices"].is_array()) {
                result.failure.message = "Odpowiedź KSeF jest nieczytelna (lista faktur).";
                result.failure.transient = true;
                return false;
            }
            progress.total += static_cast<int>(j["invoices"].size());
            report("Pobieranie faktur zakupu z KSeF…");
            std::string last;
            for (const json& meta : j["invoices"]) {
                // Looked at between invoices only, so one that has begun is stored and committed
                // before the run stops.
                if (cancelled()) {
                    result.cancelled = true;
                    return false;
                }
                if (!keep(meta)) {
                    return false;
                }
                last = str(meta, "permanentStorageDate");
                ++progress.done;
                report("Pobrano " + std::to_string(progress.done) + " z " +
                       std::to_string(progress.total));
            }
            const bool hasMore = j.value("hasMore", false);
            const bool truncated = j.value("isTruncated", false);
            // Pages are used up before truncation is considered, since last must be the date of
            // the final entry of the whole query. Entries with that same date that are listed
            // again are skipped by keep.
            if (hasMore) {
                ++page;
                continue;
            }
            if (truncated && !last.empty()) {
                // The query's limit was reached: a new one from the last date kept.
                from = last;
                page = 0;
                continue;
            }
            // A window ends at its end, or earlier at the HWM: what is past the mark may still
            // change, so the next windows wait for the next fetch.
            const std::string hwm = str(j, "permanentStorageHwmDate");
            // Compared as moments, not text, because the two may be written differently. With a
            // window ending 1 March and a high-water mark of 20 February, the mark moves to 20
            // February and no further window is asked for.
            if (!to.empty() && !hwm.empty() && parseIsoTime(hwm) < parseIsoTime(to)) {
                reachedHwm = true;
                return moveMark(hwm);
            }
            // A closed window was covered to its end, so the mark moves there even if it listed
            // nothing; an open one moves it to the high-water mark, or not at all when none was
            // given.
            return moveMark(to.empty() ? hwm : to);
        }
    }
};

} // namespace

FetchResult fetchPurchases(Database& db, Client& client, const FetchOptions& options) {
    const bool incremental = options.from.empty();
    Fetcher f{db, client, options, incremental, {}, {}, false};
    const std::time_t now = options.now.empty() ? kwClock::now() : parseIsoTime(options.now);
    std::string from = options.from;
    if (incremental) {
        from = purchaseMark(db);
        if (from.empty()) {
            from = isoOf(threeMonthsBefore(now));
        }
    }
    // Used only to measure the windows; the first query sends from as it was written, so a
    // fraction of a second in the mark is not lost.
    std::time_t start = parseIsoTime(from);
    const std::time_t end = options.to.empty() ? now : parseIsoTime(options.to);
    // A result of 0 is taken as an unreadable date, and the run ends before KSeF is asked
    // anything.
    if (start == 0 || end == 0) {
        f.result.failure.message = "Nieprawidłowy zakres dat pobierania.";
        return f.result;
    }
    // Adjoining windows: each begins where the previous ended.
    std::string windowFrom = from;
    bool going = true;
    // A range of 70 days gives two closed windows of 31 days and leaves 8 for the call after the
    // loop; 31 days or less go straight to that call.
    while (going && !f.reachedHwm && end - start > kWindowSeconds) {
        const std::string windowTo = isoOf(start + kWindowSeconds);
        going = f.window(windowFrom, windowTo);
        windowFrom = windowTo;
        start += kWindowSeconds;
    }
    if (going && !f.reachedHwm) {
        // The last window passes the caller's own end. When that is empty the query has no upper
        // bound and runs to the high-water mark, not merely to now.
        f.window(windowFrom, options.to);
    }
    f.report(f.result.cancelled ? "Przerwano pobieranie." : "Pobieranie zakończone.");
    return f.result;
}

} // namespace ksef
