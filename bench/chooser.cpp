// kwito_bench_chooser FILE TEXT: opens a window with the buyer's symbol field of the invoice
// tab filled from FILE's contractors (symbol, the name beside it), clicks it, so that its
// chooser opens, types TEXT into the search line a key at a time and prints one line:
//     items N open O ms keys K1 K2 ... ms slowest S ms shown R bridge B
// O is the click until the chooser is drawn, each K a key until the narrowed list is drawn,
// R the rows left, B 1 when an accessibility bridge was serving the window. Used by
// kwito_bench, which runs it with and without the bridge.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "messages/messages.h"
#include "platform/kit.h"
#include "platform/testing.h"

namespace {

using Clock = std::chrono::steady_clock;
using msg::bench::kPick;
using msg::bench::kType;

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80 || out.empty()) {
            out.emplace_back();
        }
        out.back() += c;
    }
    return out;
}

class BenchApp : public kw::Application {
public:
    BenchApp(Database* db, std::string text)
        : kw::Application("application/x-vnd.kwitomat-bench"), db_(db), text_(std::move(text)) {}

    void ReadyToRun() override {
        window_ = new kw::Window(kw::Rect(100, 100, 500, 200), "Symbol", kw::B_TITLED_WINDOW,
                                 kw::B_NOT_RESIZABLE);
        auto* menu = new kw::PopUpMenu("[wybierz]");
        // The register as the invoice tab reads it for its buyer's symbol field.
        const Table rows =
            db_->query("SELECT id, symbol, nazwa FROM firma WHERE aktywny = 1 ORDER BY id");
        for (int r = 1; r <= rows.rows; ++r) {
            auto* item = new kw::MenuItem(rows.at(r, 1).c_str(), new kw::Message(kPick));
            item->SetDetail(rows.at(r, 2).c_str());
            menu->AddItem(item);
        }
        items_ = menu->CountItems();
        field_ = new kw::MenuField(kw::Rect(10, 10, 300, 34), "tfmsymbol", "Symbol", menu);
        window_->AddChild(field_);
        window_->Show();
        // Let the window appear (and a bridge announce it) before anything is timed.
        PostMessage(kType);
    }
    void MessageReceived(kw::Message* message) override {
        if (message->what != kType) {
            kw::Application::MessageReceived(message);
            return;
        }
        const auto opened = Clock::now();
        if (!kw::seam::click_menu_field(field_)) {
            std::printf("items %d: no chooser opened\n", items_);
            PostMessage(kw::B_QUIT_REQUESTED);
            return;
        }
        const double open = msSince(opened);
        std::string keys;
        double slowest = 0;
        for (const std::string& key : characters(text_)) {
            const auto typed = Clock::now();
            kw::seam::type_in_chooser(key);
            const double ms = msSince(typed);
            slowest = std::max(slowest, ms);
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, " %.1f", ms);
            keys += buffer;
        }
        const int shown = kw::seam::chooser_rows_shown();
        kw::seam::close_chooser();
        std::printf("items %d open %.1f ms keys%s ms slowest %.1f ms shown %d bridge %d\n", items_,
                    open, keys.c_str(), slowest, shown, kw::accessibility_active() ? 1 : 0);
        std::fflush(stdout);
        PostMessage(kw::B_QUIT_REQUESTED);
    }

private:
    Database* db_;
    std::string text_;
    kw::Window* window_ = nullptr;
    kw::MenuField* field_ = nullptr;
    int items_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kwito_bench_chooser FILE TEXT\n");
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
