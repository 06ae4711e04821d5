#pragma once

// Helpers shared by the tests of the application shell and its dialogs (header only, so the
// tabs and dialogs test programs can include it too).

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/lifecycle.h"
#include "db_dump.h"
#include "platform/testing/gui.h"

namespace shelltest {

// The four characters of a code, for traces.
inline std::string nameOf(uint32_t code) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        name += static_cast<char>((code >> shift) & 0xff);
    }
    return name;
}

using kwitotest::dumpDatabase;

inline std::string dumpFile(const std::string& path) {
    std::string error;
    std::unique_ptr<Database> db = Database::open(path, &error);
    return db ? dumpDatabase(*db) : "cannot open: " + error;
}

// Creates the program's file at path with the schema, then runs the statements on it.
inline void prepareFile(const std::string& path, const std::vector<std::string>& statements) {
    OpenedDatabase opened = openDatabase(path);
    ASSERT_TRUE(opened.db) << opened.error;
    for (const std::string& sql : statements) {
        std::string error;
        ASSERT_EQ(opened.db->exec(sql, &error), SQLITE_OK) << sql << ": " << error;
    }
    closeDatabase(opened.db);
}

using kwitotest::damageFile;
using kwitotest::fileBytes;

// One value of the configuration row, read from the file itself.
inline std::string configValue(const std::string& path, const std::string& column) {
    std::string error;
    std::unique_ptr<Database> db = Database::open(path, &error);
    if (!db) {
        return "cannot open: " + error;
    }
    return db->firstCell("SELECT " + column + " FROM konfiguracja WHERE zrobiona = 1");
}

// The open windows with that title.
inline std::vector<kw::Window*> windowsTitled(const std::string& title) {
    std::vector<kw::Window*> found;
    for (kw::Window* w : kwt::Windows()) {
        if (w->Title() == title) {
            found.push_back(w);
        }
    }
    return found;
}

// Quits every window that is still open.
inline void closeAllWindows() {
    // By token: a window may close others as it goes (the main window its KSeF windows).
    std::vector<kw::uint64> tokens;
    for (kw::Window* w : kwt::Windows()) {
        tokens.push_back(w->Token());
    }
    for (const kw::uint64 token : tokens) {
        if (auto* w = dynamic_cast<kw::Window*>(kw::handler_for_token(token))) {
            w->Lock();
            w->Quit();
        }
    }
    kwt::ProcessMessages();
}

inline bool overlaps(const kw::Rect& a, const kw::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Fails for every shown view that reaches out of its parent, and for shown siblings that
// overlap: what a user sees as clipped or covered controls.
inline void expectTidyLayout(const kw::View* parent) {
    std::vector<const kw::View*> shown;
    for (kw::int32 i = 0; i < parent->CountChildren(); ++i) {
        const kw::View* child = parent->ChildAt(i);
        if (!child->IsHidden()) {
            shown.push_back(child);
        }
    }
    const kw::Rect bounds = parent->Bounds();
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const kw::Rect f = shown[i]->Frame();
        EXPECT_TRUE(f.left >= bounds.left && f.top >= bounds.top && f.right <= bounds.right &&
                    f.bottom <= bounds.bottom)
            << '"' << shown[i]->Name() << "\" reaches out of \"" << parent->Name() << '"';
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(overlaps(f, shown[j]->Frame()))
                << '"' << shown[i]->Name() << "\" overlaps \"" << shown[j]->Name() << '"';
        }
        expectTidyLayout(shown[i]);
    }
}

inline void expectTidyLayout(const kw::Window* window) {
    const kw::Rect bounds = window->Bounds();
    for (kw::int32 i = 0; i < window->CountChildren(); ++i) {
        const kw::View* top = window->ChildAt(i);
        const kw::Rect f = top->Frame();
        EXPECT_TRUE(f.left >= 0 && f.top >= 0 && f.right <= bounds.right &&
                    f.bottom <= bounds.bottom)
            << '"' << top->Name() << "\" reaches out of the window";
        expectTidyLayout(top);
    }
}

// A view of one tab of the main window (0 invoices, 1 goods, 2 contractors) by name. The
// invoice tab's buyer and header fields carry some of the contractors tab's names, so a
// look-up in the whole window would find the invoice tab's field first.
template <typename T = kw::View>
inline T* inTab(const kw::Window* window, int index, const char* name) {
    auto* tabs = dynamic_cast<kw::TabView*>(window->FindView("tabView"));
    kw::View* page = tabs != nullptr ? tabs->ViewForTab(index) : nullptr;
    kw::View* found = page != nullptr ? page->FindView(name) : nullptr;
    T* view = dynamic_cast<T*>(found);
    if (view == nullptr) {
        kwt::ReportFailure(std::string("no view \"") + name + "\" of that kind in tab " +
                           std::to_string(index));
    }
    return view;
}

// Grabs the window into the screenshot folder.
inline void shoot(const kw::Window* window, const std::string& name) {
    EXPECT_TRUE(kwt::Grab(window, kwt::ShotPath(name)));
}

} // namespace shelltest
