#pragma once

// Sending to KSeF off the windows' thread. A job authenticates with the kept token and runs a
// batch (or only asks about what is "w toku") on a std::thread of its own; what it learns goes
// back to a window as messages through a kw::Messenger, which the kit queues for the window's
// looper from any thread. A window that went away meanwhile is skipped by the messenger.

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ksef/client.h"
#include "platform/kit.h"

class Database;

namespace ksefui {

class KsefJob {
public:
    // dataFolder: where the token's file lies when no secret store runs (the database's
    // folder). target gets msg::ksefwin::kProgress and, at the end, kFinished (with
    // field::kUnreachable when KSeF could not be reached: no network, timeouts, 5xx after
    // the retries).
    KsefJob(Database* db, std::string dataFolder, kw::Messenger target);
    // Asks the thread to stop after the invoice being sent and waits for it.
    ~KsefJob();
    KsefJob(const KsefJob&) = delete;
    KsefJob& operator=(const KsefJob&) = delete;

    // Sends these invoices in one sesja (after asking about what is "w toku"); with no ids
    // only asks about what is "w toku". False when a job is already running.
    bool start(std::vector<int> invoiceIds);
    // The invoice being sent still ends; nothing after it leaves.
    void cancel() { cancel_ = true; }
    bool running() const { return running_; }
    // Waits for the thread to end (the window does it when kFinished arrives).
    void join();

    // The client's settings before use (tests make the waits instant); default none.
    static void setConfigHook(std::function<void(ksef::ClientConfig&)> hook);
    // Whether the token is looked for in the desktop's secret store first (default yes).
    static void setUseSecretService(bool use);
    static bool useSecretService();

private:
    void run(std::vector<int> ids);

    Database* db_;
    std::string folder_;
    kw::Messenger target_;
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> running_{false};
};

// The settings of this database as the client wants them, with the test hook applied.
ksef::ClientConfig jobConfig(Database& db);

// Authenticates the client with the token kept for config.nip (the secret store or the file in
// dataFolder); no failure when it succeeded, else why (a missing token, or KSeF's answer). The
// token is wiped after use.
ksef::Failure signIn(ksef::Client& client, const ksef::ClientConfig& config,
                     const std::string& dataFolder);

// "Sprawdź połączenie" on a thread: authenticates with token (or the kept one when empty)
// and posts msg::ksefset::kChecked with the Polish answer to target. The thread is detached
// from nothing: the caller keeps it and joins it.
std::thread checkConnectionAsync(ksef::ClientConfig config, std::string token,
                                 kw::Messenger target);

// The folder of a database file, where the token's file is kept.
std::string folderOf(const std::string& databasePath);

} // namespace ksefui
