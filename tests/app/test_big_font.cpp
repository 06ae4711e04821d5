// Every window built under a bigger system font: nothing reaches out of its parent, and
// labels, fields and buttons are as big as their text needs.

#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "app/KwitoMainWindow.h"
#include "data/records.h"
#include "dialogs/dialAbout.h"
#include "dialogs/dialCalendar.h"
#include "dialogs/dialFirma.h"
#include "dialogs/dialImport.h"
#include "dialogs/dialNumber.h"
#include "dialogs/dialSymbol.h"
#include "dialogs/dialVat.h"
#include "ksefui/dialZaplata.h"
#include "ksefui/winZakupy.h"
#include "reports/dialNaleznosci.h"
#include "reports/dialNalodb.h"
#include "reports/dialStat.h"
#include "shell_support.h"
#include "tabbase/kwitoTab.h"
#include "temp_env.h"

namespace {

// Climbs from v to its topmost parent and puts each name in front of the path, so a failure
// message reads from the outside in. A view without a name shows as "?": a "list" in a nameless
// box in "tabView" gives "tabView/?/list". The slash is left out while the path is still empty,
// and a null v gives an empty string.
std::string where(const kw::View* v) {
    std::string path;
    for (; v != nullptr; v = v->Parent()) {
        path =
            std::string(v->Name() != nullptr ? v->Name() : "?") + (path.empty() ? "" : "/") + path;
    }
    return path;
}

// The left and top edges must hold exactly, while the right and bottom ones may pass the parent by
// half a unit. With b.right at 100, a child ending at 100.5 passes and one ending at 101 fails; a
// child starting at -0.1 fails.
bool inside(const kw::Rect& f, const kw::Rect& b) {
    return f.left >= b.left && f.top >= b.top && f.right <= b.right + 0.5f &&
           f.bottom <= b.bottom + 0.5f;
}

// Recursively: each view within its parent, and each text-bearing control big enough.
void expectReadable(const kw::View* view) {
    // Texts are measured in the view's own font, so a control with a font of its own is held to
    // that one and not to its parent's.
    const kw::Font font = view->GetFont();
    if (auto* tc = dynamic_cast<const kw::TextControl*>(view)) {
        // A std::string can't be built from a null pointer, so a missing label becomes an empty
        // one, and the divider is then not checked.
        const std::string label = tc->Label() != nullptr ? tc->Label() : "";
        if (!label.empty()) {
            EXPECT_GE(tc->Divider(), font.StringWidth(label)) << where(view) << " label cut";
        }
        EXPECT_GE(tc->Bounds().Height(), kw::TextControl::PreferredHeight())
            << where(view) << " field too low";
        // A field scrolls a long text; it must still show a price's worth of it.
        EXPECT_GE(tc->Bounds().Width() - tc->Divider(), font.StringWidth("0000.00"))
            << where(view) << " field too narrow";
    } else if (auto* b = dynamic_cast<const kw::Button*>(view)) {
        const std::string label = b->Label() != nullptr ? b->Label() : "";
        // Two units of slack: a label 80 wide passes in a button of 78 and fails in one of 77.
        EXPECT_GE(b->Bounds().Width(), font.StringWidth(label) - 2) << where(view);
        EXPECT_GE(b->Bounds().Height(), font.LineHeight()) << where(view);
    } else if (auto* sv = dynamic_cast<const kw::StringView*>(view)) {
        // Four units of slack here: a text 80 wide still passes in a view of 76.
        EXPECT_GE(sv->Bounds().Width() + 4, font.StringWidth(sv->Text())) << where(view);
        EXPECT_GE(sv->Bounds().Height(), font.LineHeight()) << where(view);
    }
    // A child's Frame is compared with its parent's Bounds, not with the parent's Frame, which
    // lies in the grandparent's coordinates.
    const kw::Rect bounds = view->Bounds();
    for (kw::int32 i = 0; i < view->CountChildren(); ++i) {
        const kw::View* child = view->ChildAt(i);
        EXPECT_TRUE(inside(child->Frame(), bounds)) << where(child) << " reaches out";
        expectReadable(child);
    }
}

// Checks each top view against the window, then walks either its three tabs or, where it holds no
// "tabView", the whole tree below it. FindView may find nothing; the cast then gives null and the
// second branch is taken.
void expectReadable(const kw::Window* window) {
    for (kw::int32 i = 0; i < window->CountChildren(); ++i) {
        const kw::View* top = window->ChildAt(i);
        EXPECT_TRUE(inside(top->Frame(), window->Bounds())) << where(top) << " reaches out";
        // Every tab must fit.
        if (auto* tabs = dynamic_cast<const kw::TabView*>(top->FindView("tabView"))) {
            // The tabs are fetched by index and checked without being selected, so a tab hidden
            // behind another is measured too.
            for (int t : {KwitoMainWindow::kInvoices, KwitoMainWindow::kGoods,
                          KwitoMainWindow::kContractors}) {
                const kw::View* tab = tabs->ViewForTab(t);
                // A failed ASSERT returns from this function only; the calling test goes on and
                // still reaches its Unlock.
                ASSERT_NE(tab, nullptr);
                EXPECT_TRUE(inside(tab->Frame(), tabs->ContainerView()->Bounds()));
                expectReadable(tab);
            }
        } else {
            expectReadable(top);
        }
    }
}

// One window to build. The name becomes part of the test's name and of the screenshot's file name,
// so it must be unique and made of letters, digits and underscores, as gtest demands.
struct Case {
    const char* name;
    std::function<kw::Window*(Database*)> open;
};

// The tests pick an entry by its index here, and the range of indices follows the array's size, so
// a new entry is tested without further changes.
const Case kCases[] = {
    {"main", [](Database*) -> kw::Window* { return new KwitoMainWindow("Kwitomat"); }},
    {"dialFirma", [](Database* db) -> kw::Window* { return new dialFirma("Kwitomat", db, true); }},
    {"dialSymbol",
     [](Database* db) -> kw::Window* {
         auto* record = new firmadat(db);
         record->nazwa = "Przedsiębiorstwo Produkcyjno-Handlowe";
         return new dialSymbol(db, false, record, nullptr);
     }},
    {"dialNumber",
     [](Database*) -> kw::Window* {
         return new dialNumber("Liczba drukowanych kopii", "Liczba kopii", "17", kw::code("TEST"),
                               nullptr);
     }},
    {"dialImport",
     [](Database* db) -> kw::Window* { return new dialImport(db, -1, nullptr, nullptr); }},
    {"dialCalendar",
     [](Database*) -> kw::Window* { return new dialCalendar("2006-09-30", nullptr, 0, nullptr); }},
    {"dialAbout",
     [](Database*) -> kw::Window* {
         // The name and version are set before the window is handed back, so the check measures
         // the final texts.
         auto* d = new dialAbout("O programie");
         d->SetApplicationName("Kwitomat");
         d->SetVersionNumber("0.5");
         return d;
     }},
    {"dialVat", [](Database* db) -> kw::Window* { return new dialVat(db, nullptr); }},
    {"dialNaleznosci", [](Database* db) -> kw::Window* { return new dialNaleznosci(db); }},
    {"dialNalodb",
     [](Database* db) -> kw::Window* {
         // The customer is committed first because Open is given only the database and the name,
         // not the record.
         firmadat customer(db);
         customer.nazwa = "Przedsiębiorstwo Produkcyjno-Handlowe";
         customer.symbol = "PPH";
         customer.commit();
         return dialNalodb::Open(db, customer.nazwa);
     }},
    {"dialStat", [](Database* db) -> kw::Window* { return new dialStat(db, nullptr); }},
    {"winZakupy", [](Database* db) -> kw::Window* { return new winZakupy(db, ""); }},
    {"dialZaplata",
     [](Database*) -> kw::Window* {
         return new dialZaplata("5265877635-20260215-0123456789AB-5C", "FV/2026/02/150", true,
                                "2026-03-10", nullptr);
     }},
};

// The parameter is a pair: the points added to the font and the index into kCases.
class BigFont : public ::testing::TestWithParam<std::tuple<float, int>> {
protected:
    void SetUp() override {
        shelltest::prepareFile(env.databasePath(), {"UPDATE konfiguracja SET nazwa = 'Firma'"});
        std::string error;
        db = Database::open(env.databasePath(), &error);
        ASSERT_TRUE(db) << error;
    }
    // The windows were given a raw pointer to the database, so they are closed before it is
    // released.
    void TearDown() override {
        shelltest::closeAllWindows();
        db.reset();
    }
    kwitotest::TempEnv env;
    std::unique_ptr<Database> db;
};

using BigFontMain = BigFont;

TEST_P(BigFont, TheWindowFitsItsText) {
    const auto [points, index] = GetParam();
    const Case& c = kCases[index];
    SCOPED_TRACE(std::string(c.name) + " +" + std::to_string(points) + " pt");
    // Must stand before c.open(), so that the window is built under the bigger font, and must live
    // until the check and the screenshot are done.
    kwt::BiggerFont bigger(points);
    kw::Window* w = c.open(db.get());
    ASSERT_NE(w, nullptr);
    kwt::ShowAndActivate(w);
    ASSERT_TRUE(w->Lock());
    expectReadable(w);
    w->Unlock();
    kwt::Grab(w, kwt::ShotPath(std::string("bigfont_") + c.name + ".png"));
}

// A wider window widens the record lists; the forms keep to the right edge, whole, also under
// a bigger font (the window first grew to fit them).
TEST_F(BigFontMain, AWiderWindowWidensTheLists) {
    // This test is a TEST_F and has no parameter to read, so it loops over the font sizes itself.
    for (float points : {0.0f, 3.0f}) {
        SCOPED_TRACE("+" + std::to_string(points) + " pt");
        kwt::BiggerFont bigger(points);
        auto* w = new KwitoMainWindow("Kwitomat");
        kwt::ShowAndActivate(w);
        ASSERT_TRUE(w->Lock());
        auto* tabs = dynamic_cast<kw::TabView*>(w->FindView("tabView"));
        ASSERT_NE(tabs, nullptr);
        const int editing[] = {KwitoMainWindow::kGoods, KwitoMainWindow::kContractors};
        std::vector<float> before;
        for (int t : editing) {
            // The widths are kept in the order of editing, so before[k] belongs to editing[k]
            // after the resize.
            before.push_back(tabs->ViewForTab(t)->FindView("list")->Bounds().Width());
        }
        const float dw = 300;
        w->ResizeBy(dw, 200);
        expectReadable(w);
        for (std::size_t k = 0; k < std::size(editing); ++k) {
            const kw::View* list = tabs->ViewForTab(editing[k])->FindView("list");
            // The list must take the whole 300: one that was 250 wide has to be 550, which leaves
            // the form beside it no wider than before.
            EXPECT_FLOAT_EQ(list->Bounds().Width(), before[k] + dw) << editing[k];
        }
        w->Unlock();
        for (int t : editing) {
            ASSERT_TRUE(w->Lock());
            tabs->Select(t);
            w->Unlock();
            kwt::Grab(w, kwt::ShotPath("wide_tab" + std::to_string(t) + "_plus" +
                                       std::to_string(static_cast<int>(points)) + ".png"));
        }
        // Closed inside the loop, so that the next size starts with no window left from this one.
        shelltest::closeAllWindows();
    }
}

// Two sizes times the thirteen entries of kCases give 26 tests; Range leaves out its upper end.
INSTANTIATE_TEST_SUITE_P(Windows, BigFont,
                         ::testing::Combine(::testing::Values(2.0f, 3.0f),
                                            ::testing::Range(0,
                                                             static_cast<int>(std::size(kCases)))),
                         [](const auto& param) {
                             // Gives names such as "dialVat_plus2". The cast drops fractions, so
                             // sizes of 2.0 and 2.5 would yield the same name, which gtest
                             // rejects.
                             return std::string(kCases[std::get<1>(param.param)].name) + "_plus" +
                                    std::to_string(static_cast<int>(std::get<0>(param.param)));
                         });

} // namespace
