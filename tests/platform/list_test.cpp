/*
 * Checks a column list and its rows: sorting, column widths, selection and invocation messages,
 * row ownership and large fills. A small fixture opens a window with a two-column list, adds rows
 * and reads back the texts of a column in their current order. Tests click headers and rows
 * through the kwt helpers, then compare texts, the sort key or the recorded codes. The rows belong
 * to the tests and not to the list, so they are taken out of it and deleted by the code that made
 * them.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>
#include <QWidget>

#include "platform/src/private.h"
#include "platform/testing/gui.h"
#include "recorder.h"

using namespace kw;

namespace {

// A row of a record list: the database id and two texts.
class Row : public EasyItem {
public:
    // The id stays with the row wherever sorting puts it, so a test can tell which row it got
    // back.
    Row(int32 rowId, const char* a, const char* b) : EasyItem(0, false, false, 20), id(rowId) {
        SetColumnContent(0, a, true, false);
        SetColumnContent(1, b, true, false);
    }
    int32 id;
};

// Keeps the rows it adds in its own vector as well as in the list, because emptying the list does
// not delete them.
struct ListWindow {
    RecordingWindow* w = new RecordingWindow("list", Rect(100, 100, 500, 400));
    ColumnListView* list = new ColumnListView(Rect(10, 10, 380, 280), "list");
    std::vector<Row*> rows;

    // The flags let a test change how a column behaves: 0xC00 in place of 0xC01 makes it ignore
    // header clicks.
    explicit ListWindow(uint32 flags0 = 0xC01, uint32 flags1 = 0xC01) {
        list->AddColumn(new ListColumn("Symbol", 100, flags0, 20));
        list->AddColumn(new ListColumn("Nazwa", 150, flags1, 20));
        // Header clicks sort with the same comparison that the first test calls directly.
        list->SetSortFunction(&EasyItem::CompareItems);
        list->SetSelectionMessage(new Message(code("TFLS")));
        list->SetInvocationMessage(new Message(code("TFLI")));
        w->AddChild(list);
        kwt::ShowAndActivate(w);
    }
    ~ListWindow() {
        // The list lets go of all the rows in one step before they are deleted.
        list->MakeEmpty();
        for (Row* r : rows) {
            delete r;
        }
    }
    void add(std::initializer_list<std::pair<const char*, const char*>> texts) {
        for (auto [a, b] : texts) {
            // Ids count from 1, so the row at index 1 of an unsorted list has id 2. They come from
            // the size of the vector and stay unique only while nothing is erased from it.
            rows.push_back(new Row(static_cast<int32>(rows.size()) + 1, a, b));
            list->AddItem(rows.back());
        }
    }
    // Reads one column from top to bottom in the current row order. The index is not checked, so
    // it must be below the number of columns.
    std::vector<std::string> column(int c) const {
        std::vector<std::string> out;
        for (const auto& r : kwt::ListTexts(list)) {
            out.push_back(r[static_cast<size_t>(c)]);
        }
        return out;
    }
};

using Strings = std::vector<std::string>;

} // namespace

TEST(ListSorting, EasyItemComparisonFollowsPolishAlphabeticalOrder) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"Ac", "Ąb", -1}, // Ą is a letter of its own after A, not an accented A
        {"Cz", "Ća", -1},
        {"Lz", "Łaba", -1},
        {"Nz", "Ńa", -1},
        {"Oz", "Óa", -1},
        {"Sz", "Śa", -1},
        {"Ez", "Ęa", -1},
        {"Zz", "Źa", -1},
        {"Źz", "Ża", -1},
        {"Łódź", "Lwów", 1},     // Ł after the whole of L
        {"żaba", "Zebra", 1},    // Ż last
        {"Młotek", "MŁOTEK", 0}, // case ignored for Polish letters too
        {"abc", "ABD", -1},
        {"same", "SAME", 0},
        {"10.00", "9.00", -1}, // digits compare as characters
        {"", "x", 0},          // a row without text compares as equal
        {"a", "ab", -1},
    };
    for (const Case& c : cases) {
        Row ra(1, c.a, "");
        Row rb(2, c.b, "");
        const int r = EasyItem::CompareItems(&ra, &rb, 0);
        // Only the sign of the comparison matters, so it is reduced to -1, 0 or 1: a result of -17
        // gives 0 - 1 = -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        // Sorting needs a comparison that turns round with its arguments, so the swapped call must
        // give the opposite sign, and equal must stay equal.
        const int back = EasyItem::CompareItems(&rb, &ra, 0);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(ListSorting, AHeaderClickSortsByTheWholePolishAlphabetAndKeepsEqualRowsInOrder) {
    ListWindow l;
    // The second column numbers the rows as they were added, which shows the order kept by rows
    // that compare equal: "Azot" is 13 and "AZOT" is 14.
    l.add({{"Żuraw", "1"},
           {"zenit", "2"},
           {"Ćwiek", "3"},
           {"cebula", "4"},
           {"Łuk", "5"},
           {"lampa", "6"},
           {"Ósemka", "7"},
           {"osa", "8"},
           {"Śruba", "9"},
           {"sito", "10"},
           {"Źdźbło", "11"},
           {"ąs", "12"},
           {"Azot", "13"},
           {"AZOT", "14"},
           {"Ęka", "15"},
           {"ex", "16"},
           {"Ńa", "17"},
           {"nuta", "18"}});
    kwt::ClickHeader(l.list, 0);
    EXPECT_EQ(l.column(0),
              (Strings{"Azot", "AZOT", "ąs", "cebula", "Ćwiek", "ex", "Ęka", "lampa", "Łuk", "nuta",
                       "Ńa", "osa", "Ósemka", "sito", "Śruba", "zenit", "Źdźbło", "Żuraw"}));
    EXPECT_EQ(l.column(1)[0], "13") << "rows that compare equal keep their order";
    EXPECT_EQ(l.column(1)[1], "14");
    kwt::ClickHeader(l.list, 0);
    EXPECT_EQ(l.column(0).front(), "Żuraw") << "a second click reverses";
    // Turning the sorted list upside down would leave "Azot" last. "AZOT" at the end shows that
    // equal rows keep their order in the descending sort too.
    EXPECT_EQ(l.column(0).back(), "AZOT");
}

TEST(ListSorting, RowsStayInInsertionOrderUntilAHeaderIsClicked) {
    ListWindow l;
    l.add({{"9.00", "b"}, {"10.00", "C"}, {"abc", "a"}, {"ABB", "d"}});
    // A sort key of -1 means that no column sorts the list.
    EXPECT_EQ(l.list->SortKey(), -1);
    EXPECT_EQ(l.column(0), (Strings{"9.00", "10.00", "abc", "ABB"}));
    kwt::ClickHeader(l.list, 0);
    EXPECT_EQ(l.list->SortKey(), 0);
    EXPECT_EQ(l.column(0), (Strings{"10.00", "9.00", "ABB", "abc"}));
    kwt::ClickHeader(l.list, 0);
    EXPECT_EQ(l.column(0), (Strings{"abc", "ABB", "9.00", "10.00"})) << "second click reverses";
    // Another column starts ascending, although the last sort on the first column was descending.
    kwt::ClickHeader(l.list, 1);
    EXPECT_EQ(l.column(1), (Strings{"a", "b", "C", "d"}));
}

TEST(ListSorting, RowsAddedAfterSortingGoToTheirPlace) {
    ListWindow l;
    l.add({{"b", ""}, {"d", ""}});
    kwt::ClickHeader(l.list, 0);
    // With a sort key set, each new row goes to its sorted place; "A" comes first because case is
    // ignored.
    l.add({{"c", ""}, {"A", ""}, {"e", ""}});
    EXPECT_EQ(l.column(0), (Strings{"A", "b", "c", "d", "e"}));
    l.list->SetSortKey(-1);
    // Sorted, "a0" would stand between "A" and "b", so finding it last proves that it was
    // appended.
    l.add({{"a0", ""}});
    EXPECT_EQ(l.column(0).back(), "a0") << "without a key rows are appended";
}

TEST(ListSorting, AColumnWithoutTheSortFlagIgnoresHeaderClicks) {
    ListWindow l(0xC00, 0xC01);
    l.add({{"2", "x"}, {"1", "y"}});
    kwt::ClickHeader(l.list, 0);
    EXPECT_EQ(l.list->SortKey(), -1);
    EXPECT_EQ(l.column(0), (Strings{"2", "1"}));
    // Gives the list a valid key first, to show that the click on the other column neither changes
    // nor clears it.
    kwt::ClickHeader(l.list, 1);
    kwt::ClickHeader(l.list, 0);
    EXPECT_EQ(l.list->SortKey(), 1) << "a click on the unsortable column keeps the key";
}

TEST(ListColumns, AHiddenColumnHoldsTextButIsNotShown) {
    auto* w = new RecordingWindow;
    auto* list = new ColumnListView(Rect(10, 10, 380, 200), "listUnpaid");
    list->AddColumn(new ListColumn("Numer", 67, 0xC01, 20));
    list->AddColumn(new ListColumn("Nazwa odbiorcy", 240, 0xC21, 20));
    list->AddColumn(new ListColumn("Dni", 60, 0xC01, 20));
    w->AddChild(list);
    kwt::ShowAndActivate(w);
    EXPECT_FALSE(list->ColumnAt(1)->IsShown());
    EXPECT_TRUE(list->ColumnAt(2)->IsShown());
    Row r(1, "1/03/2006", "Firma A");
    // The last argument aligns the text to the right, as IsRightAligned confirms below.
    r.SetColumnContent(2, "31", true, true);
    list->AddItem(&r);
    EXPECT_EQ(kwt::ListTexts(list)[0], (Strings{"1/03/2006", "Firma A", "31"}));
    EXPECT_TRUE(r.IsRightAligned(2));
    // ClickHeader reports a test failure for a hidden column; the macro expects that failure and
    // catches it.
    EXPECT_NONFATAL_FAILURE(kwt::ClickHeader(list, 1), "shows no column");
    // No gap where the hidden column would be, also after showing and hiding it again.
    auto* header = static_cast<QTreeWidget*>(list->Impl()->widget)->header();
    // The third column starts where the first ends, at 67. With the hidden one shown it moves to
    // 67 + 240 = 307.
    EXPECT_EQ(header->sectionViewportPosition(2), 67);
    list->ColumnAt(1)->SetShown(true);
    EXPECT_EQ(header->sectionViewportPosition(2), 67 + 240);
    list->ColumnAt(1)->SetShown(false);
    EXPECT_EQ(header->sectionViewportPosition(2), 67);
    // Hiding keeps the column's width, so showing it again brings back the same layout.
    EXPECT_FLOAT_EQ(list->ColumnAt(1)->Width(), 240);
    // The row is a local variable, so the list gives it up before it goes out of scope.
    list->MakeEmpty();
}

TEST(ListColumns, TheLastColumnFillsTheListAndColumnsWidenByDragging) {
    ListWindow l;
    l.add({{"S1", "Przedsiębiorstwo Handlowe"}});
    kwt::ProcessMessages();
    EXPECT_EQ(l.list->ColumnAt(0)->Width(), 100) << "the given width is the starting width";
    EXPECT_EQ(kwt::ColumnsRight(l.list), kwt::RowAreaWidth(l.list)) << "no blank strip at right";
    // Width() reports the given width even while the column is drawn wider. The columns ask for
    // 100 + 150 = 250 in a list 370 wide, and the last one is stretched over the rest.
    EXPECT_EQ(l.list->ColumnAt(1)->Width(), 150) << "the last column keeps its own width";

    // The list grows with its window: the last column takes the new room.
    l.list->SetResizingMode(B_FOLLOW_ALL_SIDES);
    l.w->ResizeBy(200, 0);
    kwt::ProcessMessages();
    EXPECT_EQ(kwt::ColumnsRight(l.list), kwt::RowAreaWidth(l.list));
    EXPECT_EQ(l.list->ColumnAt(0)->Width(), 100);

    // Dragging the first column's edge widens it; the last one still reaches the edge.
    ASSERT_TRUE(kwt::DragColumnEdge(l.list, 0, 60));
    kwt::ProcessMessages();
    EXPECT_EQ(l.list->ColumnAt(0)->Width(), 160);
    EXPECT_EQ(kwt::ColumnsRight(l.list), kwt::RowAreaWidth(l.list));

    // A narrow list never squeezes the last column below its given width: it scrolls instead.
    l.w->ResizeBy(-380, 0);
    kwt::ProcessMessages();
    // The list is now 370 + 200 - 380 = 190 wide, less than the 160 + 150 = 310 its columns need.
    // The last column falls back to its 150 and the row area ends before the columns do.
    EXPECT_EQ(kwt::ColumnsRight(l.list), 160 + 150);
    EXPECT_GT(kwt::ColumnsRight(l.list), kwt::RowAreaWidth(l.list));
}

TEST(ListMessages, AClickSelectsADoubleClickOrEnterInvokes) {
    ListWindow l;
    l.add({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    kwt::PickRow(l.list, 1);
    kwt::ProcessMessages();
    EXPECT_EQ(l.w->codes, (std::vector<uint32>{code("TFLS")}));
    EXPECT_EQ(l.list->CurrentSelection(), 1);
    EXPECT_EQ(static_cast<Row*>(l.list->ItemAt(l.list->CurrentSelection()))->id, 2);

    l.w->codes.clear();
    // The third argument makes it a double click. The row is selected already, so only the
    // invocation is sent.
    kwt::PickRow(l.list, 1, true);
    kwt::ProcessMessages();
    EXPECT_EQ(l.w->codes, (std::vector<uint32>{code("TFLI")})) << "same row: no new selection";

    l.w->codes.clear();
    // Down moves the selection from row 1 to row 2 and sends TFLS; Return then invokes the row
    // just reached.
    kwt::PressListKey(l.list, Qt::Key_Down);
    kwt::PressListKey(l.list, Qt::Key_Return);
    kwt::ProcessMessages();
    EXPECT_EQ(l.w->codes, (std::vector<uint32>{code("TFLS"), code("TFLI")}));
    EXPECT_EQ(l.list->CurrentSelection(), 2);
}

TEST(ListMessages, DeselectAllAndEmptyingSayTheSelectionChanged) {
    ListWindow l;
    l.add({{"a", "1"}, {"b", "2"}});
    l.list->Select(0);
    kwt::ProcessMessages();
    // Selecting from code sends the message too, so it is let through and dropped before the step
    // under test.
    l.w->codes.clear();
    l.list->DeselectAll();
    kwt::ProcessMessages();
    EXPECT_EQ(l.w->codes, (std::vector<uint32>{code("TFLS")}));
    EXPECT_EQ(l.list->CurrentSelection(), -1);
    l.list->DeselectAll(); // nothing selected: nothing changes, nothing is sent
    // Gives MakeEmpty a selection to lose, which is what makes it send the message.
    l.list->Select(1);
    kwt::ProcessMessages();
    l.w->codes.clear();
    l.list->MakeEmpty();
    kwt::ProcessMessages();
    EXPECT_EQ(l.w->codes, (std::vector<uint32>{code("TFLS")}));
    EXPECT_EQ(l.list->CountItems(), 0);
}

TEST(ListItems, RemovingAndDeletingRowsKeepsTheListConsistent) {
    ListWindow l;
    l.add({{"a", ""}, {"b", ""}, {"c", ""}});
    EXPECT_EQ(l.list->IndexOf(l.rows[2]), 2);
    // RemoveItem hands the row back without deleting it. It stays in the fixture's vector and is
    // deleted there.
    EXPECT_EQ(l.list->RemoveItem(1), l.rows[1]);
    EXPECT_EQ(l.list->IndexOf(l.rows[1]), -1);
    // The rows below move up to close the gap: "c" goes from index 2 to index 1.
    EXPECT_EQ(l.list->ItemAt(1), l.rows[2]);
    EXPECT_EQ(l.list->ItemAt(5), nullptr);
    EXPECT_EQ(l.list->RemoveItem(-1), nullptr);
    delete l.rows[0]; // a row deleted while listed leaves the list
    // Erasing the pointer keeps the fixture from deleting the row a second time. The vector now
    // holds "b" and "c", so rows[1] below is "c", the one row still listed.
    l.rows.erase(l.rows.begin());
    EXPECT_EQ(l.list->CountItems(), 1);
    EXPECT_FALSE(l.list->AddItem(nullptr));
    EXPECT_FALSE(l.list->AddItem(l.rows[1])) << "a row is in one list once";
    // Changing the text of a listed row shows in the list without adding it again.
    l.rows[1]->SetColumnContent(0, "zmienione");
    EXPECT_EQ(l.column(0), (Strings{"zmienione"}));
}

// ---- big lists: the view (and through it a screen reader) hears of a whole fill once ----

TEST(ListBulk, FillingSortingAndEmptyingABigListTellTheViewOnceEach) {
    ListWindow l;
    // Set before the fill, so AddItems has to sort the rows as it takes them in.
    l.list->SetSortKey(0, true);
    std::vector<Row*> rows;
    std::vector<ListItem*> items;
    for (int i = 0; i < 5000; ++i) {
        // 7919 and 5000 share no factor, so each number from 0 to 4999 comes up exactly once, in
        // scattered order: i = 1 gives 2919 and i = 2 gives 838.
        const std::string symbol = "S" + std::to_string((i * 7919) % 5000);
        rows.push_back(new Row(i, symbol.c_str(), i % 2 == 0 ? "Łódź" : "Kraków"));
        items.push_back(rows.back());
    }
    // The view learns of changes through this model's signals, so counting them counts how often
    // it is told. A block of rows added together raises one signal, not one for each row.
    QAbstractItemModel* model = static_cast<QTreeWidget*>(l.list->Impl()->widget)->model();
    int inserted = 0;
    int removed = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, [&] { ++inserted; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, [&] { ++removed; });

    // Sorted by the key as rows added one by one would be; a row already in a list and a null
    // are left out.
    items.push_back(nullptr);
    items.push_back(rows[3]);
    // The result is false because two entries were left out, yet the other 5000 rows are in the
    // list.
    EXPECT_FALSE(l.list->AddItems(items));
    EXPECT_LE(inserted, 2);
    ASSERT_EQ(l.list->CountItems(), 5000);
    for (int32 i = 0; i + 1 < l.list->CountItems(); ++i) {
        ASSERT_LE(EasyItem::CompareItems(l.list->ItemAt(i), l.list->ItemAt(i + 1), 0), 0) << i;
    }
    EXPECT_EQ(l.column(0).front(), "S0");
    EXPECT_EQ(l.list->IndexOf(rows[0]), 0);

    // Reversed by a header click, keeping the selected row selected.
    l.list->Select(l.list->IndexOf(rows[10]));
    inserted = removed = 0;
    ASSERT_TRUE(kwt::ClickHeader(l.list, 0));
    EXPECT_LE(inserted + removed, 2);
    // Symbols compare as text and no number goes beyond 4999, so "S999" is the highest, above
    // "S4999".
    EXPECT_EQ(l.column(0).front(), "S999");
    // The selection belongs to the row and not to its index, which the new order has changed.
    EXPECT_TRUE(rows[10]->IsSelected());

    // Emptied in one go; the rows are the caller's again and can go into another fill.
    inserted = removed = 0;
    l.list->MakeEmpty();
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(l.list->CountItems(), 0);
    EXPECT_EQ(rows[10]->Owner(), nullptr);
    EXPECT_FALSE(rows[10]->IsSelected());
    l.list->SetSortKey(-1);
    // By symbol, rows[1] (S2919) would come before rows[2] (S838). Getting "Łódź" first shows that
    // without a key the given order is kept.
    EXPECT_TRUE(l.list->AddItems({rows[2], rows[1]}));
    EXPECT_EQ(l.column(1), (std::vector<std::string>{"Łódź", "Kraków"})) << "in the order given";
    // These rows are not in the fixture's vector, so the test itself empties the list and deletes
    // them.
    l.list->MakeEmpty();
    for (Row* r : rows) {
        delete r;
    }
}
