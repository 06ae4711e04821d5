/*
 * Exercises the platform layer with input it should survive and with ordinary use of files and
 * paths. The first test passes nulls, NaN, infinities and out-of-range indexes to windows, views,
 * menus, lists and file calls, and expects an error code, a neutral value or no effect. The path
 * tests follow the translation of the old home folder and then write, read and probe real files in
 * a temporary folder, including cases that must fail. The last one starts the kit and checks its
 * language.
 */
#include <QCoreApplication>
#include <QLocale>
#include <cmath>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/src/private.h"
#include "platform/testing/gui.h"
#include "recorder.h"
#include "temp_env.h"

using namespace kw;

// Null pointers, impossible numbers and misuse are answered with an error or ignored; none of
// them may bring the program down.
TEST(BadInput, NullsAndNonsenseAreIgnored) {
    // Neither NaN nor infinity may survive in a frame: later geometry would be computed from them.
    // The resize and move further down try the same on a live window.
    auto* w = new RecordingWindow("bad", Rect(NAN, 0, INFINITY, 10));
    EXPECT_TRUE(w->Frame().IsValid());
    w->AddChild(nullptr);
    EXPECT_FALSE(w->RemoveChild(nullptr));
    EXPECT_EQ(w->FindView(nullptr), nullptr);
    EXPECT_EQ(w->ChildAt(-1), nullptr);
    EXPECT_EQ(w->PostMessage(static_cast<const Message*>(nullptr)), B_BAD_VALUE);
    w->SetTitle(nullptr);
    EXPECT_STREQ(w->Title(), "");
    w->ResizeTo(NAN, 100);
    w->MoveTo(INFINITY, 0);
    w->SetDefaultButton(nullptr);

    auto* v = new View(Rect(10, 10, 5, 5), nullptr); // right < left
    w->AddChild(v);
    // A view that became its own child would make the tree a loop, and walking it would never end.
    v->AddChild(v); // itself
    w->AddChild(v); // again: stays where it is
    EXPECT_EQ(w->CountChildren(), 1);
    v->ResizeTo(-50, NAN);
    v->MoveTo(NAN, 3);
    EXPECT_TRUE(v->Frame().IsValid());
    v->DrawString(nullptr); // outside Draw: nothing happens
    v->StrokeLine(Point(0, 0), Point(5, 5));
    v->DrawBitmap(nullptr, Point(0, 0));
    v->SetFontSize(-3);
    // A negative size must not reach the font; some positive size stays in force.
    EXPECT_GT(v->GetFont().Size(), 0);

    auto* tc = new TextControl(Rect(0, 0, 100, 20), nullptr, nullptr, nullptr, nullptr);
    w->AddChild(tc);
    tc->SetText(nullptr);
    EXPECT_STREQ(tc->Text(), "");
    tc->SetDivider(NAN);
    EXPECT_EQ(tc->Invoke(), B_BAD_VALUE) << "no message: nothing to send";

    auto* menu = new PopUpMenu(nullptr);
    EXPECT_FALSE(menu->AddItem(static_cast<MenuItem*>(nullptr)));
    EXPECT_FALSE(menu->AddItem(static_cast<Menu*>(nullptr)));
    EXPECT_EQ(menu->ItemAt(3), nullptr);
    EXPECT_EQ(menu->RemoveItem(7), nullptr);
    EXPECT_EQ(menu->FindItem(static_cast<const char*>(nullptr)), nullptr);
    auto* item = new MenuItem(static_cast<const char*>(nullptr), nullptr);
    menu->AddItem(item);
    // The menu already holds the item; taking it a second time would leave two entries for one
    // object.
    EXPECT_FALSE(menu->AddItem(item)) << "an item is in one menu once";
    EXPECT_EQ(item->Invoke(), B_BAD_VALUE);
    auto* field = new MenuField(Rect(0, 30, 100, 50), "f", nullptr, menu);
    w->AddChild(field);
    auto* empty = new MenuField(Rect(0, 60, 100, 80), "g", "x", nullptr);
    w->AddChild(empty);
    // Given no menu, the field makes one of its own, so callers can use Menu() without a check.
    EXPECT_NE(empty->Menu(), nullptr);

    auto* list = new ColumnListView(Rect(0, 90, 100, 190), "l");
    w->AddChild(list);
    EXPECT_FALSE(list->AddColumn(nullptr));
    list->SetSortKey(9);
    // The list has no columns, so key 9 is refused and -1, meaning no sorting, stays.
    EXPECT_EQ(list->SortKey(), -1);
    list->Select(4);
    EXPECT_EQ(list->CurrentSelection(), -1);
    EasyItem row;
    row.SetColumnContent(-1, "x");
    row.SetColumnContent(3, nullptr);
    EXPECT_STREQ(row.GetColumnContentText(99), "");
    // A null item compares as equal, so a sort that meets one leaves it alone instead of reading
    // through it.
    EXPECT_EQ(EasyItem::CompareItems(nullptr, &row, 0), 0);

    auto* tabs = new TabView(Rect(0, 200, 100, 290), "t");
    w->AddChild(tabs);
    tabs->Select(3);
    EXPECT_EQ(tabs->Selection(), -1);
    EXPECT_EQ(tabs->RemoveTab(0), nullptr);
    tabs->AddTab(nullptr);
    // Unlike the null child or menu item above, a null view still makes a tab, and the first tab
    // added becomes the selected one.
    EXPECT_EQ(tabs->Selection(), 0);

    Path p(static_cast<const char*>(nullptr));
    EXPECT_EQ(p.InitCheck(), B_NO_INIT);
    EXPECT_EQ(p.String(), nullptr);
    Entry e(static_cast<const entry_ref*>(nullptr));
    EXPECT_FALSE(e.Exists());
    EXPECT_EQ(read_file(nullptr, nullptr), B_BAD_VALUE);
    EXPECT_EQ(write_file("", ""), B_BAD_VALUE);

    Messenger nobody;
    EXPECT_FALSE(nobody.IsValid());
    EXPECT_EQ(nobody.SendMessage(1), B_BAD_HANDLER);
    EXPECT_EQ(acquire_sem_etc(-5, 1, B_RELATIVE_TIMEOUT, 10), B_BAD_SEM_ID);
    // A count of 0 is refused before the semaphore matters, whereas -5 above is rejected as an id.
    EXPECT_EQ(acquire_sem_etc(1, 0, 0, 0), B_BAD_VALUE);

    seam::answer_alert(0);
    EXPECT_EQ((new Alert(nullptr, nullptr, nullptr))->Go(), 0) << "an alert without buttons has OK";
    EXPECT_EQ(seam::alerts().back().buttons, (std::vector<std::string>{"OK"}));
    kwt::ProcessMessages();
}

TEST(Paths, TheBeosHomeFolderIsTheUsersHome) {
    const std::string home = home_directory();
    // Only whole path components are replaced: /boot/home and what lies under it move to the
    // user's home, while /boot/homework merely begins with the same letters and stays. Null gives
    // an empty text.
    struct Case {
        const char* given;
        std::string expected;
    } cases[] = {
        {"/boot/home/vatszablon.html", home + "/vatszablon.html"},
        {"/boot/home/", home + "/"},
        {"/boot/home", home},
        {"/boot/homework", "/boot/homework"},
        {"~/x", home + "/x"},
        {"/tmp/a", "/tmp/a"},
        {nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(translate_path(c.given), c.expected) << (c.given ? c.given : "null");
    }
    // The folder is translated when the path is built from two parts, so the parent taken from it
    // is already the real folder.
    Path p("/boot/home/config/share", "kwitomat.db");
    EXPECT_EQ(std::string(p.String()), home + "/config/share/kwitomat.db");
    EXPECT_STREQ(p.Leaf(), "kwitomat.db");
    Path parent;
    ASSERT_EQ(p.GetParent(&parent), B_OK);
    EXPECT_EQ(std::string(parent.String()), home + "/config/share");
}

TEST(Paths, FilesCanBeWrittenReadAndTested) {
    kwitotest::TempDir dir;
    const std::string f = dir.file("faktura.txt");
    EXPECT_FALSE(path_exists(f.c_str()));
    ASSERT_EQ(write_file(f.c_str(), "Faktura VAT\nŁódź\n"), B_OK);
    std::string back;
    ASSERT_EQ(read_file(f.c_str(), &back), B_OK);
    EXPECT_EQ(back, "Faktura VAT\nŁódź\n");
    EXPECT_TRUE(is_file(f.c_str()));
    EXPECT_FALSE(is_directory(f.c_str()));
    Entry e;
    entry_ref folder(dir.path());
    // The entry is put together from a reference to the folder and a name within it.
    ASSERT_EQ(e.SetTo(&folder, "faktura.txt"), B_OK);
    EXPECT_TRUE(e.Exists());
    EXPECT_STREQ(e.Name(), "faktura.txt");
    EXPECT_EQ(create_directory(dir.file("a/b/c").c_str()), B_OK);
    // The parent a/b exists because creating a/b/c made the missing folders on the way.
    EXPECT_TRUE(is_directory(dir.file("a/b").c_str()));
    EXPECT_EQ(read_file(dir.file("none").c_str(), &back), B_ENTRY_NOT_FOUND);
}

// A read or write that cannot be done is never reported as done.
TEST(Paths, FilesThatCannotBeReadOrWrittenGiveErrors) {
    kwitotest::TempDir dir;
    // A folder takes the name of the template, so the path exists but is no file. Reading it must
    // fail and leave the caller's string as it was.
    ASSERT_EQ(create_directory(dir.file("szablon.html").c_str()), B_OK);
    std::string back = "untouched";
    EXPECT_EQ(read_file(dir.file("szablon.html").c_str(), &back), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(back, "untouched");
    EXPECT_NE(write_file(dir.file("szablon.html").c_str(), "x"), B_OK);

    const std::string empty = dir.file("pusty.html");
    ASSERT_EQ(write_file(empty.c_str(), ""), B_OK);
    EXPECT_EQ(read_file(empty.c_str(), &back), B_OK);
    EXPECT_EQ(back, "");

    // /dev/full takes the open and refuses the bytes.
    if (path_exists("/dev/full")) {
        // 100000 bytes are more than a usual stream buffer holds, so the refusal comes while
        // writing. The short text fits in the buffer, and its failure shows only when that is
        // flushed, which is why the result of the flush must be checked too.
        EXPECT_EQ(write_file("/dev/full", std::string(100000, 'x')), B_ERROR);
        EXPECT_EQ(write_file("/dev/full", "krótko"), B_ERROR) << "refused at the flush";
    }
}

TEST(Look, StandardDialogsSpeakPolish) {
    // Has to come first: the translations and the default locale checked below are set up by it.
    init_kit();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Anuluj");
    EXPECT_EQ(QLocale().language(), QLocale::Polish);
}
