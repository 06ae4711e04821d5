// kwito_bench_window FILE DAYS: opens the receivables window ("Należności") on FILE, fills it
// with the invoices overdue by DAYS and prints one line:
//     rows R fill F ms drawn D ms bridge B
// F is the fill itself, D until every event it caused was handled, B 1 when an accessibility
// bridge was serving the window. Used by kwito_bench, which runs it with and without the bridge.
//
// kwito_bench_window --purchases FILE: opens "Faktury zakupu" on FILE and prints one line:
//     rows R open O ms keystroke K ms all A ms unpaid U ms bridge B
// O is the window made with every kept invoice listed, K the slowest keystroke of a search
// typed letter by letter (the list filled again each time), A the search emptied (every row
// listed again), U "niezapłacone" turned on.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/database.h"
#include "ksefui/winZakupy.h"
#include "messages/messages.h"
#include "platform/kit.h"
#include "reports/dialNaleznosci.h"

namespace {

using Clock = std::chrono::steady_clock;
using msg::bench::kDrawn;
using msg::bench::kFill;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

class BenchApp : public kw::Application {
public:
    BenchApp(Database* db, std::string days)
        : kw::Application("application/x-vnd.kwitomat-bench"), db_(db), days_(std::move(days)) {}

    void ReadyToRun() override {
        window_ = new dialNaleznosci(db_);
        window_->daysAgo->SetText(days_.c_str());
        // Let the window appear (and a bridge announce it) before the fill is timed.
        PostMessage(kFill);
    }
    void MessageReceived(kw::Message* message) override {
        if (message->what == kFill) {
            start_ = Clock::now();
            window_->DoFind();
            fill_ = msSince(start_);
            rows_ = window_->list->CountItems();
            PostMessage(kDrawn);
        } else if (message->what == kDrawn) {
            std::printf("rows %d fill %.1f ms drawn %.1f ms bridge %d\n", rows_, fill_,
                        msSince(start_), kw::accessibility_active() ? 1 : 0);
            std::fflush(stdout);
            PostMessage(kw::B_QUIT_REQUESTED);
        } else {
            kw::Application::MessageReceived(message);
        }
    }

private:
    Database* db_;
    std::string days_;
    dialNaleznosci* window_ = nullptr;
    Clock::time_point start_;
    double fill_ = 0;
    int rows_ = 0;
};

class PurchasesApp : public kw::Application {
public:
    explicit PurchasesApp(Database* db)
        : kw::Application("application/x-vnd.kwitomat-bench"), db_(db) {}

    void ReadyToRun() override { PostMessage(kFill); }
    void MessageReceived(kw::Message* message) override {
        if (message->what != kFill) {
            kw::Application::MessageReceived(message);
            return;
        }
        Clock::time_point start = Clock::now();
        auto* w = new winZakupy(db_, "");
        const double open = msSince(start);
        const int rows = w->list->CountItems();
        double slowest = 0;
        const std::string typed = "spółka łąka";
        for (std::size_t n = 1; n <= typed.size(); ++n) {
            if ((static_cast<unsigned char>(typed[n - 1]) & 0xc0) == 0x80 ||
                (n < typed.size() && (static_cast<unsigned char>(typed[n]) & 0xc0) == 0x80)) {
                continue; // only whole letters are typed
            }
            w->search->SetText(typed.substr(0, n).c_str());
            start = Clock::now();
            w->applyFilter();
            slowest = std::max(slowest, msSince(start));
        }
        // Emptied again: every row back in the list.
        w->search->SetText("");
        start = Clock::now();
        w->applyFilter();
        const double all = msSince(start);
        w->unpaid->SetValue(kw::B_CONTROL_ON);
        start = Clock::now();
        w->applyFilter();
        const double unpaid = msSince(start);
        std::printf("rows %d open %.1f ms keystroke %.1f ms all %.1f ms unpaid %.1f ms bridge %d\n",
                    rows, open, slowest, all, unpaid, kw::accessibility_active() ? 1 : 0);
        std::fflush(stdout);
        PostMessage(kw::B_QUIT_REQUESTED);
    }

private:
    Database* db_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--purchases") {
        std::string error;
        std::unique_ptr<Database> db = Database::open(argv[2], &error);
        if (!db) {
            std::fprintf(stderr, "%s: %s\n", argv[2], error.c_str());
            return 1;
        }
        PurchasesApp app(db.get());
        app.Run();
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: kwito_bench_window FILE DAYS | --purchases FILE\n");
        return 2;
    }
    std::string error;
    std::unique_ptr<Database> db = Database::open(argv[1], &error);
    if (!db) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    BenchApp app(db.get(), argv[2]);
    app.Run();
    return 0;
}
