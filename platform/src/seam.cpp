/*
 * Keeps the scripted answers and the records that let alerts, file panels and page setups run
 * without a person at the screen. The seam functions queue answers ahead of time and read back
 * what was shown, while the hooks functions take those answers and add the records. Both sides
 * meet in a single state object made on first use. Answers are taken in the order they were
 * queued, and an empty queue is reported as no answer, so the caller decides what happens then.
 */
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/src/private.h"

namespace kw {

namespace {

// The record vectors only grow until reset() clears them, while the queues are used up as dialogs
// run.
struct SeamState {
    std::deque<detail::hooks::AlertAnswer> alertAnswers;
    std::vector<seam::AlertRecord> alerts;
    std::deque<std::string> panelAnswers; // "" : cancel
    std::vector<seam::PanelRecord> panels;
    std::deque<bool> pageSetups;
    int32 pageSetupsShown = 0;
    std::string printOutput;
    std::string alertGrab;
    bool recordPages = false;
    std::vector<seam::PrintedPage> pages;
    std::function<void(const std::string&)> failure;
};

SeamState& state() {
    static SeamState s;
    return s;
}

} // namespace

namespace seam {

void answer_alert(int32 index) {
    state().alertAnswers.push_back({index, ""});
}

void answer_alert(const std::string& buttonLabel) {
    // An empty label is stored as one space, so the entry still has a non-empty label beside index
    // -1 and differs from the entry made for Escape.
    state().alertAnswers.push_back({-1, buttonLabel.empty() ? std::string(" ") : buttonLabel});
}

void answer_alert_escape() {
    state().alertAnswers.push_back({-1, "", true});
}

const std::vector<AlertRecord>& alerts() {
    return state().alerts;
}

int32 pending_alert_answers() {
    return static_cast<int32>(state().alertAnswers.size());
}

void answer_file_panel(const std::string& path) {
    if (path.empty()) {
        cancel_file_panel();
        return;
    }
    state().panelAnswers.push_back(path);
}

void cancel_file_panel() {
    state().panelAnswers.push_back("");
}

const std::vector<PanelRecord>& file_panels() {
    return state().panels;
}

int32 pending_file_panel_answers() {
    return static_cast<int32>(state().panelAnswers.size());
}

void answer_page_setup(bool confirm) {
    state().pageSetups.push_back(confirm);
}

void set_print_output(const std::string& pdfPath) {
    state().printOutput = pdfPath;
}

std::string print_output() {
    if (!state().printOutput.empty()) {
        return state().printOutput;
    }
    return detail::ss(QDir::tempPath()) + "/kwitomat-test-print.pdf";
}

int32 page_setups_shown() {
    return state().pageSetupsShown;
}

void record_printed_pages(bool on) {
    state().recordPages = on;
}

const std::vector<PrintedPage>& printed_pages() {
    return state().pages;
}

void grab_next_alert(const std::string& pngPath) {
    state().alertGrab = pngPath;
}

void set_failure_handler(std::function<void(const std::string&)> handler) {
    state().failure = std::move(handler);
}

// The print path and the failure handler stay as they were; a caller that wants them changed sets
// them itself.
void reset() {
    SeamState& s = state();
    s.alertAnswers.clear();
    s.alerts.clear();
    s.panelAnswers.clear();
    s.panels.clear();
    s.pageSetups.clear();
    s.pageSetupsShown = 0;
    s.alertGrab.clear();
    s.recordPages = false;
    s.pages.clear();
}

bool is_unattended() {
    // Only the first character counts, so both "1" and "10" turn this on, and the platform is then
    // not asked.
    if (const char* e = std::getenv("KWITO_UNATTENDED"); e != nullptr && *e == '1') {
        return true;
    }
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace seam

namespace detail::hooks {

std::optional<AlertAnswer> take_alert_answer() {
    auto& q = state().alertAnswers;
    if (q.empty()) {
        return std::nullopt;
    }
    AlertAnswer a = q.front();
    q.pop_front();
    return a;
}

void record_alert(const seam::AlertRecord& record) {
    state().alerts.push_back(record);
}

// Reading the path clears it, so one request covers one alert at most.
std::string take_alert_grab() {
    std::string s = state().alertGrab;
    state().alertGrab.clear();
    return s;
}

// An empty string inside the optional is a queued cancel, while nullopt means that nothing was
// queued. Callers must test the optional, not the string.
std::optional<std::string> take_panel_answer() {
    auto& q = state().panelAnswers;
    if (q.empty()) {
        return std::nullopt;
    }
    std::string a = q.front();
    q.pop_front();
    return a;
}

void record_panel(const seam::PanelRecord& record) {
    state().panels.push_back(record);
}

std::optional<bool> take_page_setup_answer() {
    auto& q = state().pageSetups;
    if (q.empty()) {
        return std::nullopt;
    }
    bool a = q.front();
    q.pop_front();
    return a;
}

void count_page_setup() {
    ++state().pageSetupsShown;
}

bool recording_pages() {
    return state().recordPages;
}

void record_page(const seam::PrintedPage& page) {
    state().pages.push_back(page);
}

// Returns to the caller in both cases unless the handler throws, so callers must still finish
// their own work after it.
void fail(const std::string& message) {
    if (state().failure) {
        state().failure(message);
    } else {
        std::fprintf(stderr, "kwitomat: %s\n", message.c_str());
    }
}

} // namespace detail::hooks

} // namespace kw
