#pragma once

// A list of rows in columns with titles, on a real item view with its own scroll bars.
//
// Rows are ListItem objects (EasyItem for rows of text columns); the list does not own them:
// whoever adds a row deletes it after taking it out (RemoveItem, MakeEmpty). Rows stand in the
// order they were added until the user clicks the header of a sortable column, which makes that
// column the sort key (a second click reverses the order); later rows go to their sorted place.
// Columns start at their given widths, can be dragged wider by their header's edge, and the last
// shown column takes the rest of the list's width.
// The selection message goes out whenever the selection changes, the invocation message on a
// double click or Enter; both to the target (by default the window), without extra fields.

#include <memory>
#include <string>
#include <vector>

#include "platform/view.h"

namespace kw {

// Column flags.
constexpr uint32 CLV_SORT_KEYABLE = 0x00000001;
constexpr uint32 CLV_NOT_MOVABLE = 0x00000002;
constexpr uint32 CLV_NOT_RESIZABLE = 0x00000004;
constexpr uint32 CLV_LOCK_AT_BEGINNING = 0x00000008;
constexpr uint32 CLV_LOCK_AT_END = 0x00000010;
constexpr uint32 CLV_HIDDEN = 0x00000020;
constexpr uint32 CLV_MERGE_WITH_RIGHT = 0x00000040;
constexpr uint32 CLV_LOCK_WITH_RIGHT = 0x00000080;
constexpr uint32 CLV_EXPANDER = 0x00000100;
constexpr uint32 CLV_PUSH_PASS = 0x00000200;
constexpr uint32 CLV_HEADER_TRUNCATE = 0x00000400;
constexpr uint32 CLV_TELL_ITEMS_WIDTH = 0x00000800;
constexpr uint32 CLV_RIGHT_JUSTIFIED = 0x00001000;

enum list_view_type { B_SINGLE_SELECTION_LIST = 0, B_MULTIPLE_SELECTION_LIST = 1 };

class ColumnListView;

class ListColumn {
public:
    ListColumn(const char* title, float width, uint32 flags = CLV_SORT_KEYABLE,
               float minWidth = 20);
    virtual ~ListColumn();

    const char* Title() const { return title_.c_str(); }
    // The width given or dragged; the last shown column is drawn wider when the list has room.
    float Width() const { return width_; }
    void SetWidth(float width);
    float MinWidth() const { return minWidth_; }
    uint32 Flags() const { return flags_; }
    bool IsShown() const { return (flags_ & CLV_HIDDEN) == 0; }
    void SetShown(bool shown);
    bool IsSortable() const { return (flags_ & CLV_SORT_KEYABLE) != 0; }
    ColumnListView* Owner() const { return owner_; }

private:
    friend class ColumnListView;
    std::string title_;
    float width_;
    float minWidth_;
    uint32 flags_;
    ColumnListView* owner_ = nullptr;
    int32 index_ = -1;
};

class ListItem {
public:
    explicit ListItem(uint32 outlineLevel = 0, bool superitem = false, bool expanded = false,
                      float minHeight = 0);
    virtual ~ListItem();
    ListItem(const ListItem&) = delete;
    ListItem& operator=(const ListItem&) = delete;

    // The text of a column ("" when it has none); the list shows and sorts by it.
    virtual const char* ColumnText(int32 column) const;
    // Whether the column's text is right-aligned.
    virtual bool IsRightAligned(int32 column) const;

    bool IsSelected() const;
    uint32 OutlineLevel() const { return outlineLevel_; }
    float MinHeight() const { return minHeight_; }
    ColumnListView* Owner() const { return owner_; }

protected:
    // Tells the list that the texts changed.
    void Changed();

private:
    friend class ColumnListView;
    uint32 outlineLevel_;
    float minHeight_;
    ColumnListView* owner_ = nullptr;
    void* row_ = nullptr;
};

// A row of text columns.
class EasyItem : public ListItem {
public:
    explicit EasyItem(uint32 outlineLevel = 0, bool superitem = false, bool expanded = false,
                      float minHeight = 0);
    ~EasyItem() override;

    // truncate: cut with an ellipsis to the column width; rightJustify: align right.
    void SetColumnContent(int32 column, const char* text, bool truncate = true,
                          bool rightJustify = false);
    void SetColumnContent(int32 column, const std::string& text, bool truncate = true,
                          bool rightJustify = false) {
        SetColumnContent(column, text.c_str(), truncate, rightJustify);
    }
    const char* GetColumnContentText(int32 column) const;
    std::string Text(int32 column) const { return GetColumnContentText(column); }

    const char* ColumnText(int32 column) const override;
    bool IsRightAligned(int32 column) const override;
    bool IsTruncated(int32 column) const;

    // The standard comparison: the texts of the key column in Polish alphabetical order
    // (A Ą B C Ć … L Ł … Z Ź Ż), letter case ignored. Digits compare as characters, so "10.00"
    // comes before "9.00". A row without text in that column compares as equal.
    static int CompareItems(const ListItem* a, const ListItem* b, int32 keyColumn);

private:
    struct Cell {
        std::string text;
        bool truncate = true;
        bool right = false;
    };
    std::vector<Cell> cells_;
};

// Negative when a goes before b.
using CompareFunc = int (*)(const ListItem* a, const ListItem* b, int32 keyColumn);

class ColumnListView : public View {
public:
    // The frame includes the header and the scroll bars.
    ColumnListView(Rect frame, const char* name,
                   uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM,
                   uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE,
                   list_view_type type = B_SINGLE_SELECTION_LIST, bool horizontalScroll = true,
                   bool verticalScroll = true, border_style border = B_FANCY_BORDER);
    ~ColumnListView() override;

    // The list owns its columns.
    bool AddColumn(ListColumn* column);
    ListColumn* ColumnAt(int32 index) const;
    int32 CountColumns() const;

    bool AddItem(ListItem* item);
    bool AddItem(ListItem* item, int32 index);
    // Adds many rows at once (after the others, or to their sorted places when the list has a
    // sort key), telling the view and a screen reader once instead of once per row; rows that
    // are null or already in a list are skipped. False when any was skipped.
    bool AddItems(const std::vector<ListItem*>& items);
    bool RemoveItem(ListItem* item);
    ListItem* RemoveItem(int32 index);
    // Takes every row out (without deleting them).
    void MakeEmpty();
    // Takes every row out and deletes it.
    void DeleteAllItems();
    int32 CountItems() const;
    bool IsEmpty() const { return CountItems() == 0; }
    ListItem* ItemAt(int32 index) const;
    int32 IndexOf(const ListItem* item) const;
    // Rows in their shown order.
    std::vector<ListItem*> Items() const;

    // The index of the index-th selected row, or -1.
    int32 CurrentSelection(int32 index = 0) const;
    void Select(int32 index, bool extend = false);
    void Deselect(int32 index);
    void DeselectAll();
    bool IsItemSelected(int32 index) const;
    void ScrollToSelection();
    // Brings row index into view (the last row for the newest of a list in date order).
    void ScrollToItem(int32 index);

    // The column widths the user leaves are kept in the preferences (platform/preferences.h)
    // under this key when the list goes, and the widths kept there are taken back now.
    void SetLayoutKey(const char* key);

    // Messages are owned by the list.
    void SetSelectionMessage(kw::Message* message);
    void SetInvocationMessage(kw::Message* message);
    kw::Message* SelectionMessage() const;
    kw::Message* InvocationMessage() const;
    status_t SetTarget(Handler* target);
    Handler* Target() const;
    // Posts the invocation message (what a double click does).
    status_t Invoke();

    void SetSortFunction(CompareFunc compare);
    // -1: no sort key (rows in the order added). Sorting by a column sorts at once.
    void SetSortKey(int32 column, bool ascending = true);
    int32 SortKey() const;
    bool IsSortAscending() const;
    void SortItems();

    // Called when a row is added, removed or its text changes.
    void ItemChanged(ListItem* item);

private:
    bool isLastShown(int32 column) const;

    struct Private;
    std::unique_ptr<Private> d_;
    friend class ListItem;
};

} // namespace kw
