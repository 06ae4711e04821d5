/*
 * Fetches purchase invoices on a worker thread and turns the outcome into one Polish sentence.
 * start() launches run(), which reads the settings, signs in, fetches and posts messages to
 * target_. The atomics cancel_ and running_ carry state between the owner's thread and the worker.
 */
#include "ksefui/fetchjob.h"

#include <utility>

#include "ksefui/ksefjob.h"
#include "messages/messages.h"

namespace ksefui {

std::string fetchSummary(const ksef::FetchResult& r) {
    std::string out = "Nowe: " + std::to_string(r.kept) +
                      ", już zapisane: " + std::to_string(r.skipped) +
                      ", z błędem: " + std::to_string(r.faulty) + ".";
    // Failure is tested before cancellation, so a result with both reports the failure; the counts
    // follow either way.
    if (r.failure) {
        return "Pobieranie przerwane: " + r.failure.message + " " + out;
    }
    if (r.cancelled) {
        return "Pobieranie anulowano. " + out;
    }
    return "Pobrano faktury zakupu. " + out;
}

FetchJob::FetchJob(Database* db, std::string dataFolder, kw::Messenger target)
    : db_(db), folder_(std::move(dataFolder)), target_(target) {}

FetchJob::~FetchJob() {
    cancel_ = true;
    join();
}

void FetchJob::join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool FetchJob::start(std::string from, std::string to) {
    if (running_) {
        return false;
    }
    // running_ may be false while the finished thread is still joinable, and assigning over a
    // joinable std::thread terminates the program.
    join();
    cancel_ = false;
    running_ = true;
    thread_ = std::thread(&FetchJob::run, this, std::move(from), std::move(to));
    return true;
}

void FetchJob::run(std::string from, std::string to) {
    using namespace msg::zakupy;
    namespace field = msg::field;
    auto finish = [this](const std::string& text) {
        kw::Message m(kFinished);
        m.AddString(field::kText, text.c_str());
        // Cleared before the message goes out, so whoever handles kFinished can start the next
        // fetch.
        running_ = false;
        target_.SendMessage(&m);
    };
    const ksef::ClientConfig config = jobConfig(*db_);
    if (config.nip.empty()) {
        finish("Wpisz NIP firmy w „Opcje” → „Dane firmy”, zanim pobierzesz faktury z KSeF.");
        return;
    }
    ksef::Client client(config);
    if (const ksef::Failure refused = signIn(client, config, folder_)) {
        finish("Nie pobrano faktur zakupu: " + refused.message);
        return;
    }
    ksef::FetchOptions options;
    options.from = std::move(from);
    options.to = std::move(to);
    // The fetch gets a pointer, so cancel() called later from another thread is seen while it
    // runs.
    options.cancel = &cancel_;
    options.validate = [](const std::string& xml) { return ksef::shippedFa3Schema().check(xml); };
    options.progress = [this](const ksef::FetchProgress& p) {
        kw::Message m(kProgress);
        m.AddInt32(field::kDone, p.done);
        m.AddInt32(field::kTotal, p.total);
        m.AddString(field::kText, p.message.c_str());
        target_.SendMessage(&m);
    };
    finish(fetchSummary(ksef::fetchPurchases(*db_, client, options)));
}

} // namespace ksefui
