#pragma once

// Fetching the purchase invoices off the window's thread: a job authenticates with the kept
// token and runs ksef::fetchPurchases on a std::thread of its own, validating every file
// against the FA(3) schema the program ships. Progress and the end go back to the window as
// msg::zakupy::kProgress and kFinished through a kw::Messenger.

#include <atomic>
#include <string>
#include <thread>

#include "ksef/fetching.h"
#include "platform/kit.h"

class Database;

namespace ksefui {

// What the end of a fetch tells the user: new, already kept, faulty; or why it stopped.
std::string fetchSummary(const ksef::FetchResult& r);

class FetchJob {
public:
    FetchJob(Database* db, std::string dataFolder, kw::Messenger target);
    // Asks the thread to stop after the invoice being kept and waits for it.
    ~FetchJob();
    FetchJob(const FetchJob&) = delete;
    FetchJob& operator=(const FetchJob&) = delete;

    // from/to: a range of permanent storage moments (ISO), or both "" for the incremental
    // fetch. False when a fetch is running already.
    bool start(std::string from, std::string to);
    void cancel() { cancel_ = true; }
    bool running() const { return running_; }
    void join();

private:
    void run(std::string from, std::string to);

    Database* db_;
    std::string folder_;
    kw::Messenger target_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
};

} // namespace ksefui
