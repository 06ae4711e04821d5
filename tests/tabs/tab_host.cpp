/*
 * Runs one editing tab inside a real window and gives tests the means to drive it. A message first
 * passes DispatchMessage, which may rewrite it, and then reaches MessageReceived, which either
 * records it as a notification or hands it to the tab and the base window. SetUp has to create the
 * window before a test builds a tab in it, and TearDown quits the window before draining the
 * message queue. Typing and focus helpers drain the queue too, so a test sees the state after
 * posted messages have run.
 */
#include "tab_host.h"

#include "first_rates.h"

#include <QtCore/qnamespace.h>

#include "data/database.h"
#include "messages/messages.h"

namespace kwitotest {

namespace {
constexpr uint32_t kNotes[] = {msg::common::kNewTitle, msg::common::kContractorsChanged,
                               msg::common::kGoodsChanged};
} // namespace

TabHost::TabHost()
    : kw::Window(kw::Rect(100, 100, 900, 700), "Kwitomat", kw::B_DOCUMENT_WINDOW,
                 kw::B_OUTLINE_RESIZE) {
    auto* background = new kw::View(Bounds(), "mainView", kw::B_FOLLOW_ALL_SIDES, 0);
    background->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(background);
    kw::Rect frame = Bounds();
    frame.top = kw::MenuBar::PreferredHeight();
    tabView = new kw::TabView(frame, "tabView", kw::B_WIDTH_AS_USUAL, kw::B_FOLLOW_ALL_SIDES);
    background->AddChild(tabView);
}

TabHost::~TabHost() = default;

void TabHost::DispatchMessage(kw::Message* message, kw::Handler* handler) {
    // Has to come before the base call, which passes the message on; a change made afterwards
    // would reach no handler.
    kw::turn_function_key_into_command(message);
    kw::Window::DispatchMessage(message, handler);
}

void TabHost::MessageReceived(kw::Message* message) {
    for (uint32_t what : kNotes) {
        if (message->what == what) {
            // The message is copied, and the return keeps notifications from both the tab and the
            // base window.
            notes_.push_back(*message);
            return;
        }
    }
    if (tab_) {
        tab_->MessageReceived(message);
    }
    kw::Window::MessageReceived(message);
}

int TabHost::count(uint32_t what) const {
    int n = 0;
    for (const kw::Message& m : notes_) {
        n += m.what == what ? 1 : 0;
    }
    return n;
}

std::string TabHost::lastTitle() const {
    for (auto it = notes_.rbegin(); it != notes_.rend(); ++it) {
        if (it->what == msg::common::kNewTitle) {
            return it->GetString(msg::field::kTitle, "<none>");
        }
    }
    return "<none>";
}

void TabTest::SetUp() {
    DbTest::SetUp();
    // A fatal assertion only leaves the function it is in, so without this check the next line
    // could dereference a null db.
    if (HasFatalFailure()) {
        return;
    }
    kwitotest::useFirstRates(*db);
    host = new TabHost();
}

void TabTest::TearDown() {
    EXPECT_EQ(kw::testing::pending_alert_answers(), 0) << "an alert answer was never used";
    if (host != nullptr) {
        host->Quit();
        host = nullptr;
    }
    kwt::ProcessMessages();
}

void TabTest::typeInto(kw::TextControl* field, const std::string& text) {
    ASSERT_NE(field, nullptr);
    kwt::Type(field, text, kwt::Commit::FocusOut, true);
    kwt::ProcessMessages();
}

void TabTest::answer(std::initializer_list<const char*> buttons) {
    for (const char* b : buttons) {
        kw::testing::answer_alert(std::string(b));
    }
}

std::vector<std::string> TabTest::alertTexts() {
    std::vector<std::string> texts;
    for (const auto& a : kw::testing::alerts()) {
        texts.push_back(a.text);
    }
    return texts;
}

std::vector<std::string> TabTest::focusChain(kw::View* start, int count) {
    std::vector<std::string> names;
    start->MakeFocus(true);
    for (int i = 0; i < count; ++i) {
        // The name is read before Tab is pressed, so the first entry is where the focus starts.
        kw::View* focus = host->CurrentFocus();
        names.emplace_back(focus != nullptr ? focus->Name() : "(none)");
        kwt::PressKey(host, Qt::Key_Tab);
        kwt::ProcessMessages();
    }
    return names;
}

} // namespace kwitotest
