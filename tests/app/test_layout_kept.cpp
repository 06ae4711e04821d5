// How the user leaves the main window is how it opens next time: its size, the column widths
// of its lists; and the invoice list opens on the newest invoices.

#include <QScrollBar>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/KwitoMainWindow.h"
#include "data/paths.h"
#include "platform/src/private.h"
#include "shell_support.h"
#include "tabbase/kwitoTab.h"
#include "temp_env.h"

namespace {

using shelltest::closeAllWindows;
using shelltest::prepareFile;

// Tests start the program several times over the same home folder, so that what one window leaves
// behind is there for the next.
class LayoutKept : public ::testing::Test {
protected:
    void SetUp() override {
        // Row i is dated i days after 1 January 2026: the first is of 2 January and the 120th of 1
        // May.
        prepareFile(env.databasePath(),
                    {"UPDATE konfiguracja SET nazwa = 'Firma'",
                     // 120 invoices, one a day; the newest is the last row of the list.
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                     "120) INSERT INTO faktura (nazwa, data_wystawienia, data_sprzedazy) SELECT "
                     "i || '/2026', DATE('2026-01-01', '+' || i || ' days'), DATE('2026-01-01', "
                     "'+' || i || ' days') FROM n"});
    }
    void TearDown() override { closeAllWindows(); }

    // Checks with EXPECT because a gtest ASSERT can stand only in a function that returns void.
    // The window is shown and its messages processed, so its layout is settled when a test
    // measures it.
    KwitoMainWindow* open() {
        auto* w = new KwitoMainWindow("Kwitomat");
        EXPECT_EQ(w->startupStatus(), 0);
        w->Present();
        kwt::ProcessMessages();
        return w;
    }
    // Null when the view is missing or of another type.
    static kw::ColumnListView* invoiceList(KwitoMainWindow* w) {
        return dynamic_cast<kw::ColumnListView*>(
            w->tabAt(KwitoMainWindow::kInvoices)->view->FindView("list"));
    }

    kwitotest::TempEnv env;
};

TEST_F(LayoutKept, SizeAndColumnWidthsComeBackInThePreferencesFileOnly) {
    KwitoMainWindow* w = open();
    const kw::Rect first = w->Bounds();
    w->ResizeTo(first.Width() + 140, first.Height() + 90);
    kw::ColumnListView* list = invoiceList(w);
    ASSERT_NE(list, nullptr);
    const float column = list->ColumnAt(0)->Width();
    // Moves the column's edge as the user would, by 37; the widths are then compared to within 1,
    // not exactly.
    ASSERT_TRUE(kwt::DragColumnEdge(list, 0, 37));
    kwt::ProcessMessages();
    EXPECT_NEAR(list->ColumnAt(0)->Width(), column + 37, 1);
    // The file is looked at only after the close, when the window has left its layout.
    closeAllWindows();

    // In the program's own settings folder, private, and nowhere else.
    const std::string prefs = preferencesPath();
    EXPECT_EQ(std::filesystem::path(prefs).parent_path(), std::filesystem::path(settingsFolder()));
    struct stat st {};
    ASSERT_EQ(stat(prefs.c_str(), &st), 0) << prefs;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(settingsFolder().c_str(), &st), 0);
    // The mask 0077 picks the bits of the group and of others, all of which must be off; the
    // owner's bits are left open.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the folder is the user's alone";
    // Qt keeps settings of its own in this file, so its absence shows that they didn't go to the
    // user's common configuration.
    EXPECT_FALSE(std::filesystem::exists(env.home() + "/.config/QtProject.conf"));

    w = open();
    EXPECT_FLOAT_EQ(w->Bounds().Width(), first.Width() + 140);
    EXPECT_FLOAT_EQ(w->Bounds().Height(), first.Height() + 90);
    EXPECT_NEAR(invoiceList(w)->ColumnAt(0)->Width(), column + 37, 1);
}

TEST_F(LayoutKept, APreferencesFileOfNonsenseGivesTheFirstLayout) {
    // The first run, with no preferences yet, gives the measures that each bad file must lead back
    // to.
    KwitoMainWindow* w = open();
    const kw::Rect first = w->Bounds();
    const float column = invoiceList(w)->ColumnAt(0)->Width();
    closeAllWindows();
    struct Case {
        const char* size;
        const char* columns;
    };
    // In turn: words and widths out of range, a huge number with NaN and zeros, negative sizes
    // with NaN and infinity, and last, marked by the nulls, a file that can't be parsed.
    for (const Case& c : {Case{"abc", "x -5 99999"}, Case{"1e30 nan", "0 0"},
                          Case{"-400 -300", "nan inf"}, Case{nullptr, nullptr}}) {
        SCOPED_TRACE(c.size != nullptr ? c.size : "a file of no INI at all");
        if (c.size != nullptr) {
            // Written anew for each case, after the previous window has closed and could have
            // saved its own layout.
            kw::set_preference("okno/rozmiar", c.size);
            kw::set_preference("kolumny/faktury/list", c.columns);
        } else {
            kw::set_preferences_file("");
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the window opens.
            std::ofstream(preferencesPath(), std::ios::trunc) << "\x01[\xff\n=\n";
        }
        w = open();
        EXPECT_FLOAT_EQ(w->Bounds().Width(), first.Width());
        EXPECT_FLOAT_EQ(w->Bounds().Height(), first.Height());
        EXPECT_FLOAT_EQ(invoiceList(w)->ColumnAt(0)->Width(), column);
        closeAllWindows();
    }
}

TEST_F(LayoutKept, TheInvoiceListOpensOnTheNewestInvoice) {
    KwitoMainWindow* w = open();
    kw::ColumnListView* list = invoiceList(w);
    ASSERT_EQ(list->CountItems(), 120);
    EXPECT_EQ(kwt::ListTexts(list).back()[0], "120/2026");
    auto* tree = qobject_cast<QTreeWidget*>(list->Impl()->widget);
    ASSERT_NE(tree, nullptr);
    // Rows count from 0, so 119 is the last of the 120.
    const QRect last = tree->visualItemRect(tree->topLevelItem(119));
    EXPECT_TRUE(tree->viewport()->rect().contains(last)) << "the newest row is in view";
    // Without this check a view tall enough for all 120 rows would pass the one above with no
    // scrolling at all.
    EXPECT_FALSE(tree->viewport()->rect().intersects(tree->visualItemRect(tree->topLevelItem(0))))
        << "the list was long enough to scroll";
}

} // namespace
