#pragma once

// A window that hosts one editing tab the way the main window does: 800 × 600 or what the
// tab's form needs, the tab view "tabView" below a menu bar's height, function keys turned
// into their key codes, the tab's notifications recorded and every other message handed to
// the tab.

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "platform/kit.h"
#include "platform/testing.h"
#include "platform/testing/gui.h"
#include "sql_format.h"
#include "tabbase/kwitoTab.h"

namespace kwitotest {

class TabHost : public kw::Window {
public:
    TabHost();
    ~TabHost() override;

    // Builds the tab with this window as its target. A tab that says what its form needs
    // grows the window to it and keeps it from getting smaller, as the main window does.
    template <typename T> T* build(Database* db) {
        auto* t = new T(tabView, db, this);
        tab_.reset(t);
        if constexpr (requires { t->NeededSize(); }) {
            const kw::Point need = t->NeededSize();
            const float dw = std::max(0.0f, std::ceil(need.x - t->view->Bounds().Width()));
            const float dh = std::max(0.0f, std::ceil(need.y - t->view->Bounds().Height()));
            ResizeBy(dw, dh);
            SetSizeLimits(Bounds().Width(), 100000, Bounds().Height(), 100000);
        }
        return t;
    }

    void DispatchMessage(kw::Message* message, kw::Handler* handler) override;
    void MessageReceived(kw::Message* message) override;

    // Notifications posted by the tab since the last clear, oldest first.
    int count(uint32_t what) const;
    std::string lastTitle() const;
    void clearNotes() { notes_.clear(); }

    kw::TabView* tabView = nullptr;

private:
    std::unique_ptr<kwitoTab> tab_;
    std::vector<kw::Message> notes_;
};

// A fresh database and a host window for each test. Scripted alert answers must all be used.
class TabTest : public DbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Types into a text control and leaves it, as a person would.
    static void typeInto(kw::TextControl* field, const std::string& text);
    // Answers the next alerts with these buttons, in order.
    static void answer(std::initializer_list<const char*> buttons);
    // Texts of the alerts shown since the start of the test.
    static std::vector<std::string> alertTexts();
    // The names of the views the focus visits from start on, pressing Tab count - 1 times.
    std::vector<std::string> focusChain(kw::View* start, int count);

    TabHost* host = nullptr;
};

} // namespace kwitotest
