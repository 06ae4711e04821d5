/*
 * Signs in to KSeF and sends batches of invoices on a worker thread, and also checks a connection
 * on a thread of its own. KsefJob::start() launches run(), which builds the settings with
 * jobConfig(), authenticates through signIn() and then either sends the given invoices or asks
 * about pending ones. Results go back to the target as messages. The settings hook and the secret
 * store switch belong to the whole process, so every job shares them.
 */
#include "ksefui/ksefjob.h"

#include <mutex>
#include <utility>

#include "data/database.h"
#include "ksef/secret.h"
#include "ksef/sending.h"
#include "messages/messages.h"

namespace ksefui {

namespace {

// The statics inside these functions are built on first use, which C++ makes thread-safe, so no
// order of start-up matters.
std::mutex& hookMutex() {
    static std::mutex m;
    return m;
}
std::function<void(ksef::ClientConfig&)>& hook() {
    static std::function<void(ksef::ClientConfig&)> h;
    return h;
}
std::atomic<bool>& secretService() {
    static std::atomic<bool> use{true};
    return use;
}

// The token leaves memory as zeros, not as a freed copy.
void wipe(std::string& s) {
    // volatile keeps the compiler from dropping the writes as useless. They must come before
    // clear(), which sets size() to 0.
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) {
        p[i] = 0;
    }
    s.clear();
}

// No network, a timeout, 5xx after the retries (KSeF announcing itself unavailable): not a
// refusal, and not KSeF limiting requests (429), which answers soon again.
bool unreachable(const ksef::Failure& f) {
    // A transient 503 gives true, a transient 429 gives false, and so does a result without
    // failure.
    return f && f.transient && f.httpStatus != 429;
}

// A failure replaces the counts altogether. Otherwise zero counts of pending and unsent are left
// out: 3 accepted, 1 rejected, 0 pending and 2 problems give "Przyjęte: 3, odrzucone: 1,
// niewysłane: 2."
std::string summary(const ksef::BatchResult& r) {
    if (r.failure) {
        return r.failure.message;
    }
    std::string out =
        "Przyjęte: " + std::to_string(r.accepted) + ", odrzucone: " + std::to_string(r.rejected);
    if (r.pending > 0) {
        out += ", w toku: " + std::to_string(r.pending);
    }
    if (!r.problems.empty()) {
        out += ", niewysłane: " + std::to_string(r.problems.size());
    }
    out += ".";
    if (r.cancelled) {
        out = "Wysyłanie przerwano. " + out;
    }
    return out;
}

} // namespace

void KsefJob::setConfigHook(std::function<void(ksef::ClientConfig&)> h) {
    std::lock_guard<std::mutex> lock(hookMutex());
    hook() = std::move(h);
}

void KsefJob::setUseSecretService(bool use) {
    secretService() = use;
}

bool KsefJob::useSecretService() {
    return secretService();
}

ksef::ClientConfig jobConfig(Database& db) {
    ksef::ClientConfig c = ksef::clientConfigFrom(db);
    // Held while the hook runs, so the hook must not call setConfigHook() or jobConfig() itself:
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(hookMutex());
    if (hook()) {
        hook()(c);
    }
    return c;
}

std::string folderOf(const std::string& databasePath) {
    const std::size_t slash = databasePath.rfind('/');
    // "/dane/firma.db" gives "/dane"; a bare "firma.db" gives ".", the current folder.
    return slash == std::string::npos ? "." : databasePath.substr(0, slash);
}

KsefJob::KsefJob(Database* db, std::string dataFolder, kw::Messenger target)
    : db_(db), folder_(std::move(dataFolder)), target_(target) {}

KsefJob::~KsefJob() {
    cancel_ = true;
    join();
}

void KsefJob::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool KsefJob::start(std::vector<int> invoiceIds) {
    if (running_) {
        return false;
    }
    join();
    cancel_ = false;
    // Set before the thread exists; set afterwards, it could overwrite the false of a run that
    // ended at once.
    running_ = true;
    thread_ = std::thread(&KsefJob::run, this, std::move(invoiceIds));
    return true;
}

void KsefJob::run(std::vector<int> ids) {
    using namespace msg::ksefwin;
    namespace field = msg::field;
    auto finish = [this](const std::string& text, int accepted, bool away = false) {
        kw::Message m(kFinished);
        m.AddString(field::kText, text.c_str());
        m.AddInt32(field::kDone, accepted);
        m.AddBool(field::kUnreachable, away);
        // Lowered before kFinished is sent, so the window already finds the job idle when it
        // refreshes its buttons.
        running_ = false;
        target_.SendMessage(&m);
    };
    const ksef::ClientConfig config = jobConfig(*db_);
    if (config.nip.empty()) {
        finish("Wpisz NIP firmy w „Opcje” → „Dane firmy”, zanim wyślesz fakturę do KSeF.", 0);
        return;
    }
    ksef::Client client(config);
    if (const ksef::Failure refused = signIn(client, config, folder_)) {
        finish(refused.message, 0, unreachable(refused));
        return;
    }
    auto progress = [this](const ksef::BatchProgress& p) {
        kw::Message m(kProgress);
        m.AddInt32(field::kDone, p.done);
        m.AddInt32(field::kTotal, p.total);
        m.AddInt32(field::kInvoiceId, p.invoiceId);
        m.AddString(field::kText, p.message.c_str());
        target_.SendMessage(&m);
    };
    ksef::BatchResult result;
    // An empty list is a request of its own, not a batch of nothing. Callers that filter their ids
    // must stop when none remain, or they would start this query instead.
    if (ids.empty()) {
        result = ksef::resumePending(*db_, client, progress);
    } else {
        ksef::SendOptions options;
        options.progress = progress;
        options.cancel = &cancel_;
        result = ksef::sendBatch(*db_, client, ids, options);
    }
    // No network, timeouts, 5xx after the retries: KSeF could not be reached.
    finish(summary(result), result.accepted, unreachable(result.failure));
}

ksef::Failure signIn(ksef::Client& client, const ksef::ClientConfig& config,
                     const std::string& dataFolder) {
    ksef::TokenStore store(dataFolder, KsefJob::useSecretService());
    std::string error;
    std::optional<std::string> token = store.load(config.nip, &error);
    if (!token || token->empty()) {
        ksef::Failure f;
        // An empty error means that no token was kept; a filled one means that reading it failed,
        // and its text is passed on.
        f.message = error.empty()
                        ? "Nie zapisano tokenu KSeF: wpisz go w „Opcje” → „Ustawienia KSeF”."
                        : "Nie można odczytać tokenu KSeF: " + error;
        return f;
    }
    // The answer is held in a variable so that the token can be wiped before returning, whether or
    // not KSeF accepted it.
    const ksef::Failure auth = client.authenticate(*token);
    wipe(*token);
    return auth;
}

std::thread checkConnectionAsync(ksef::ClientConfig config, std::string token,
                                 kw::Messenger target) {
    // The lambda owns its copies, so the caller's may go before the thread ends. It is mutable
    // because wipe() changes the captured token.
    return std::thread([config = std::move(config), token = std::move(token), target]() mutable {
        ksef::Client client(config);
        const std::string answer = client.checkConnection(token);
        wipe(token);
        kw::Message m(msg::ksefset::kChecked);
        m.AddString(msg::field::kText, answer.c_str());
        target.SendMessage(&m);
    });
}

} // namespace ksefui
