/*
 * Shows a list with columns on top of a QTreeWidget used as a flat table. Each ListItem in a list
 * is tied to one Row: the item points to its row and its list, the row points back and asks the
 * item for its text whenever it is drawn. Adding and removing must keep these links in step,
 * because lookup, selection and sorting all go through them. The list owns its columns and
 * messages but not its items, which go back to the caller when removed. Selecting or activating a
 * row posts a copy of a preset message to the target, and column widths can be kept in the
 * preferences under a layout key.
 */
#include <QCollator>
#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "platform/src/private.h"

namespace kw {

namespace detail {

namespace {

// One shown row; its texts come from the ListItem each time they are drawn.
class Row : public QTreeWidgetItem {
public:
    // UserType marks the row as ours, which is what row_of checks before it casts.
    explicit Row(ListItem* i) : QTreeWidgetItem(UserType), item(i) {}
    ListItem* item;

    // Roles not listed here give an empty value, which leaves the choice to Qt's defaults.
    QVariant data(int column, int role) const override {
        if (item == nullptr) {
            return {};
        }
        switch (role) {
        case Qt::DisplayRole:
            return qs(item->ColumnText(column));
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                static_cast<int>((item->IsRightAligned(column) ? Qt::AlignRight : Qt::AlignLeft) |
                                 Qt::AlignVCenter));
        case Qt::SizeHintRole:
            // Height is rounded up so that a fractional minimum such as 17.2 gives 18 pixels. The
            // width of -1 sets no wish of its own.
            if (item->MinHeight() > 0) {
                return QSize(-1, static_cast<int>(std::ceil(item->MinHeight())));
            }
            return {};
        default:
            return {};
        }
    }
    // Makes the view ask data() again; emitDataChanged is protected, so the list needs this way
    // in.
    void changed() { emitDataChanged(); }
};

} // namespace

struct ListImpl : ViewImpl {
    ListImpl() : ViewImpl(new QTreeWidget) {
        tree()->setRootIsDecorated(false);
        tree()->setItemsExpandable(false);
        // Qt then measures one row and uses its height for all, which is quick but makes differing
        // minimum heights pointless.
        tree()->setUniformRowHeights(true);
        tree()->setSelectionMode(QAbstractItemView::SingleSelection);
        tree()->setSelectionBehavior(QAbstractItemView::SelectRows);
        tree()->setEditTriggers(QAbstractItemView::NoEditTriggers);
        tree()->setTextElideMode(Qt::ElideRight);
        tree()->setAllColumnsShowFocus(true);
        tree()->header()->setSectionsClickable(true);
        tree()->header()->setSectionsMovable(false);
        tree()->header()->setSortIndicatorShown(false);
        // Columns start at the widths they were given and can be dragged wider; the last one
        // takes the rest of the list's width (never less than it was given).
        tree()->header()->setStretchLastSection(true);
        tree()->header()->setHighlightSections(false);
    }
    QTreeWidget* tree() const { return static_cast<QTreeWidget*>(widget); }
};

} // namespace detail

namespace {
// Declared early because ListColumn::SetShown needs it ahead of the list code.
void name_by_titles(const ColumnListView* list);
} // namespace

// ---- ListColumn ----

ListColumn::ListColumn(const char* title, float width, uint32 flags, float minWidth)
    : title_(detail::str(title)), width_(std::isfinite(width) ? std::max(0.0f, width) : 20.0f),
      minWidth_(std::isfinite(minWidth) ? std::max(0.0f, minWidth) : 0.0f), flags_(flags) {
    // The minimum wins over the width: 10 with a minimum of 30 gives 30. An infinite or NaN width
    // has become 20 by now, and a negative one 0.
    width_ = std::max(width_, minWidth_);
}

ListColumn::~ListColumn() = default;

// Before the column is in a list only the number is stored; AddColumn applies it later. Widths
// that are not finite are ignored.
void ListColumn::SetWidth(float width) {
    if (!std::isfinite(width)) {
        return;
    }
    width_ = std::max(width, minWidth_);
    if (owner_ != nullptr) {
        static_cast<detail::ListImpl*>(owner_->Impl())
            ->tree()
            ->setColumnWidth(index_, static_cast<int>(std::lround(width_)));
    }
}

// The flag is changed before the header is told, because the resize handler asks IsShown and must
// already see a column being hidden as hidden.
void ListColumn::SetShown(bool shown) {
    flags_ = shown ? (flags_ & ~CLV_HIDDEN) : (flags_ | CLV_HIDDEN);
    if (owner_ != nullptr) {
        static_cast<detail::ListImpl*>(owner_->Impl())
            ->tree()
            ->header()
            ->setSectionHidden(index_, !shown);
        name_by_titles(owner_);
    }
}

// ---- ListItem ----

ListItem::ListItem(uint32 outlineLevel, bool, bool, float minHeight)
    : outlineLevel_(outlineLevel), minHeight_(std::isfinite(minHeight) ? minHeight : 0) {}

// An item may be deleted while listed: it takes its own row out first, so the list is not left
// with a row pointing to a dead item.
ListItem::~ListItem() {
    if (owner_ != nullptr) {
        owner_->RemoveItem(this);
    }
}

const char* ListItem::ColumnText(int32) const {
    return "";
}

bool ListItem::IsRightAligned(int32) const {
    return false;
}

bool ListItem::IsSelected() const {
    return row_ != nullptr && static_cast<QTreeWidgetItem*>(row_)->isSelected();
}

void ListItem::Changed() {
    if (owner_ != nullptr) {
        owner_->ItemChanged(this);
    }
}

// ---- EasyItem ----

EasyItem::EasyItem(uint32 outlineLevel, bool superitem, bool expanded, float minHeight)
    : ListItem(outlineLevel, superitem, expanded, minHeight) {}

EasyItem::~EasyItem() = default;

// Grows the cells as needed: column 3 on a new item makes four cells, with 0 to 2 empty. A
// negative column or one above 1000 is ignored, which bounds that growth.
void EasyItem::SetColumnContent(int32 column, const char* text, bool truncate, bool rightJustify) {
    if (column < 0 || column > 1000) {
        return;
    }
    if (static_cast<size_t>(column) >= cells_.size()) {
        cells_.resize(static_cast<size_t>(column) + 1);
    }
    cells_[static_cast<size_t>(column)] = Cell{detail::str(text), truncate, rightJustify};
    Changed();
}

// The pointer refers to the cell's own text, so it lasts only until the cells are changed or the
// item is deleted. A column without a cell gives "".
const char* EasyItem::GetColumnContentText(int32 column) const {
    if (column < 0 || static_cast<size_t>(column) >= cells_.size()) {
        return "";
    }
    return cells_[static_cast<size_t>(column)].text.c_str();
}

const char* EasyItem::ColumnText(int32 column) const {
    return GetColumnContentText(column);
}

bool EasyItem::IsRightAligned(int32 column) const {
    return column >= 0 && static_cast<size_t>(column) < cells_.size() &&
           cells_[static_cast<size_t>(column)].right;
}

bool EasyItem::IsTruncated(int32 column) const {
    return column >= 0 && static_cast<size_t>(column) < cells_.size() &&
           cells_[static_cast<size_t>(column)].truncate;
}

namespace {

// Polish alphabetical order (ą after a, ł after l, ż last), letter case ignored. The collator
// carries its own locale data, so it does not depend on the locales the system has installed.
const QCollator& polish_collator() {
    // Built once on first use and shared, since a sort calls it for each comparison.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Polish, QLocale::Poland)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

} // namespace

int EasyItem::CompareItems(const ListItem* a, const ListItem* b, int32 keyColumn) {
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    const char* ta = a->ColumnText(keyColumn);
    const char* tb = b->ColumnText(keyColumn);
    if (ta == nullptr || tb == nullptr || *ta == '\0' || *tb == '\0') {
        return 0;
    }
    return polish_collator().compare(detail::qs(ta), detail::qs(tb));
}

// ---- ColumnListView ----

struct ColumnListView::Private {
    // The position in this vector equals the column's index_ and its header section number.
    std::vector<std::unique_ptr<ListColumn>> columns;
    std::unique_ptr<kw::Message> selectionMessage;
    std::unique_ptr<kw::Message> invocationMessage;
    // The target is kept as a token and looked up at each use, so no pointer to a handler that may
    // be deleted is held.
    uint64 targetToken = 0;
    bool hasTarget = false;
    CompareFunc compare = &EasyItem::CompareItems;
    // -1 means unsorted: new items then go to the end.
    int32 sortKey = -1;
    bool ascending = true;
    bool quiet = false;    // no selection messages while rows are rearranged
    std::string layoutKey; // where the column widths are kept, "" for nowhere
};

namespace {

QTreeWidget* tree_of(const ColumnListView* l) {
    return static_cast<detail::ListImpl*>(l->Impl())->tree();
}

// Null for a null item or a foreign kind of row, so callers check the result instead of the type.
detail::Row* row_of(QTreeWidgetItem* item) {
    return item != nullptr && item->type() == QTreeWidgetItem::UserType
               ? static_cast<detail::Row*>(item)
               : nullptr;
}

// Must run again whenever a column is added, shown or hidden. Columns with an empty title are left
// out.
void name_by_titles(const ColumnListView* list) {
    // A list has no label of its own: its shown column titles name it ("Symbol, Nazwa").
    QStringList titles;
    for (int32 i = 0; i < list->CountColumns(); ++i) {
        const ListColumn* c = list->ColumnAt(i);
        if (c->IsShown() && *c->Title() != '\0') {
            titles << detail::qs(c->Title());
        }
    }
    tree_of(list)->setAccessibleName(titles.join(QLatin1String(", ")));
}

} // namespace

ColumnListView::ColumnListView(Rect frame, const char* name, uint32 resizingMode, uint32 flags,
                               list_view_type type, bool horizontalScroll, bool verticalScroll,
                               border_style border)
    : View(std::make_unique<detail::ListImpl>(), frame, name, resizingMode, flags),
      d_(std::make_unique<Private>()) {
    QTreeWidget* tree = tree_of(this);
    // A new QTreeWidget starts with one column; the count must begin at 0 to match the empty
    // column vector.
    tree->setColumnCount(0);
    tree->setSelectionMode(type == B_MULTIPLE_SELECTION_LIST ? QAbstractItemView::ExtendedSelection
                                                             : QAbstractItemView::SingleSelection);
    tree->setHorizontalScrollBarPolicy(horizontalScroll ? Qt::ScrollBarAsNeeded
                                                        : Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollBarPolicy(verticalScroll ? Qt::ScrollBarAsNeeded
                                                    : Qt::ScrollBarAlwaysOff);
    tree->setFrameShape(border == B_NO_BORDER ? QFrame::NoFrame : QFrame::StyledPanel);
    // The tree is the connection's context object, so the connection goes when the tree does.
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [this] {
        if (!d_->quiet && d_->selectionMessage != nullptr) {
            Handler* t = Target();
            if (t != nullptr && t->Looper() != nullptr) {
                // When the target is the looper itself, no separate handler is named. The same
                // form is used wherever this list posts.
                t->Looper()->PostMessage(d_->selectionMessage.get(),
                                         t == t->Looper() ? nullptr : t);
            }
        }
    });
    QObject::connect(tree, &QTreeWidget::itemActivated, tree,
                     [this](QTreeWidgetItem*, int) { Invoke(); });
    QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree, [this](int section) {
        ListColumn* c = ColumnAt(section);
        if (c != nullptr && c->IsSortable()) {
            // A second click on the sorted column reverses it; a click on another sortable column
            // starts ascending.
            if (d_->sortKey == section) {
                SetSortKey(section, !d_->ascending);
            } else {
                SetSortKey(section, true);
            }
        } else {
            // A click on a column that does not sort leaves the order and the marker alone.
            SetSortKey(d_->sortKey, d_->ascending);
        }
    });
    QObject::connect(
        tree->header(), &QHeaderView::sectionResized, tree, [this](int section, int, int size) {
            ListColumn* c = ColumnAt(section);
            // Hiding a column resizes it to 0 on the way; widening it back to its minimum
            // then would leave a blank gap where the hidden column was.
            if (c == nullptr || !c->IsShown()) {
                return;
            }
            // Setting the width here raises this signal again, but the second pass cannot loop.
            // With a minimum of 30.5 a size of 25 is below 30, is set to 31, and 31 passes the
            // test and is stored.
            if (size < static_cast<int>(c->MinWidth())) {
                tree_of(this)->setColumnWidth(section, static_cast<int>(std::ceil(c->MinWidth())));
            } else if (!isLastShown(section)) {
                // The last column only shows the rest of the row; it keeps its own width.
                c->width_ = static_cast<float>(size);
            }
        });
}

// Searches from the right, skipping hidden columns. False for every column when none is shown.
bool ColumnListView::isLastShown(int32 column) const {
    for (int32 c = CountColumns() - 1; c >= 0; --c) {
        if (ColumnAt(c)->IsShown()) {
            return c == column;
        }
    }
    return false;
}

// Saves the widths while the columns still exist, then unties every item, so items that outlive
// the list do not reach back to it.
ColumnListView::~ColumnListView() {
    if (!d_->layoutKey.empty()) {
        // The widths given or dragged; the last shown column only takes the rest of the row.
        std::string widths;
        for (int32 c = 0; c < CountColumns(); ++c) {
            // Three columns give a text like "80 120 60", in column order and with hidden columns
            // included, so that positions match when SetLayoutKey reads it.
            widths += (c > 0 ? " " : "") + std::to_string(std::lround(ColumnAt(c)->Width()));
        }
        set_preference("kolumny/" + d_->layoutKey, widths);
    }
    // The rows belong to whoever added them; they only lose their list.
    QTreeWidget* tree = tree_of(this);
    // Taking out a selected row changes the selection; without this, closing the list would post
    // selection messages.
    d_->quiet = true;
    while (tree->topLevelItemCount() > 0) {
        auto* row = row_of(tree->takeTopLevelItem(0));
        if (row != nullptr && row->item != nullptr) {
            row->item->owner_ = nullptr;
            row->item->row_ = nullptr;
        }
        delete row;
    }
}

// On true the list owns the column. On false, for null or a column already in a list, ownership
// has not moved.
bool ColumnListView::AddColumn(ListColumn* column) {
    if (column == nullptr || column->owner_ != nullptr) {
        return false;
    }
    QTreeWidget* tree = tree_of(this);
    column->owner_ = this;
    column->index_ = CountColumns();
    // The column is stored before the header is changed, because header signals raised from here
    // on look it up by section number.
    d_->columns.emplace_back(column);
    tree->setColumnCount(CountColumns());
    QTreeWidgetItem* header = tree->headerItem();
    header->setText(column->index_, detail::qs(column->Title()));
    tree->setColumnWidth(column->index_, static_cast<int>(std::lround(column->Width())));
    tree->header()->setSectionHidden(column->index_, !column->IsShown());
    tree->header()->setSectionResizeMode(column->index_, (column->Flags() & CLV_NOT_RESIZABLE) != 0
                                                             ? QHeaderView::Fixed
                                                             : QHeaderView::Interactive);
    name_by_titles(this);
    // The header has a single minimum for all sections, so it is lowered to the smallest one
    // wanted: 30 and a new column's 12 give 12, and a column with 0 gives 1. Each column's own
    // minimum is enforced in the resize handler.
    int least = tree->header()->minimumSectionSize();
    least = std::min(least, static_cast<int>(column->MinWidth()));
    tree->header()->setMinimumSectionSize(std::max(1, least));
    return true;
}

ListColumn* ColumnListView::ColumnAt(int32 index) const {
    if (index < 0 || index >= CountColumns()) {
        return nullptr;
    }
    return d_->columns[static_cast<size_t>(index)].get();
}

int32 ColumnListView::CountColumns() const {
    return static_cast<int32>(d_->columns.size());
}

// Refuses null and items that are already in a list, this one or another. The item stays the
// caller's to delete.
bool ColumnListView::AddItem(ListItem* item) {
    if (item == nullptr || item->owner_ != nullptr) {
        return false;
    }
    int32 index = CountItems();
    if (d_->sortKey >= 0 && d_->compare != nullptr) {
        // Into its sorted place, after rows that compare equal.
        int32 lo = 0;
        int32 hi = CountItems();
        // Binary search for the first row that sorts after the item. Adding D to B, D, D, F: the
        // middle is 2, equal, so lo becomes 3; then F at 3 is greater, so hi becomes 3 and D goes
        // in at 3. This relies on the rows being in order already.
        while (lo < hi) {
            const int32 mid = (lo + hi) / 2;
            int c = d_->compare(item, ItemAt(mid), d_->sortKey);
            // Turning the sign round lets the same search work on a descending list.
            if (!d_->ascending) {
                c = -c;
            }
            if (c < 0) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        index = lo;
    }
    return AddItem(item, index);
}

// Puts the item exactly where asked, even in a sorted list; only an index out of range is moved to
// the nearest end.
bool ColumnListView::AddItem(ListItem* item, int32 index) {
    if (item == nullptr || item->owner_ != nullptr) {
        return false;
    }
    index = std::clamp<int32>(index, 0, CountItems());
    auto* row = new detail::Row(item);
    item->owner_ = this;
    item->row_ = row;
    tree_of(this)->insertTopLevelItem(index, row);
    return true;
}

// Unusable entries are skipped and the rest still added, so false means that not all went in, not
// that none did. An item listed twice is added once, since its first turn gives it an owner.
bool ColumnListView::AddItems(const std::vector<ListItem*>& items) {
    bool all = true;
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(items.size()));
    for (ListItem* item : items) {
        if (item == nullptr || item->owner_ != nullptr) {
            all = false;
            continue;
        }
        auto* row = new detail::Row(item);
        item->owner_ = this;
        item->row_ = row;
        rows.append(row);
    }
    if (rows.isEmpty()) {
        return all;
    }
    if (d_->sortKey >= 0 && d_->compare != nullptr) {
        // Sorted with the others: taken out and put back in order, one change each way.
        QTreeWidget* tree = tree_of(this);
        QList<QTreeWidgetItem*> shown = tree->invisibleRootItem()->takeChildren();
        tree->addTopLevelItems(shown + rows);
        SortItems();
    } else {
        tree_of(this)->addTopLevelItems(rows);
    }
    return all;
}

// Checks the owner first, so an item of another list is refused and left alone.
bool ColumnListView::RemoveItem(ListItem* item) {
    if (item == nullptr || item->owner_ != this) {
        return false;
    }
    return RemoveItem(IndexOf(item)) != nullptr;
}

// Deletes the row but not the item, which is returned with its links cleared and can be added
// again.
ListItem* ColumnListView::RemoveItem(int32 index) {
    if (index < 0 || index >= CountItems()) {
        return nullptr;
    }
    QTreeWidget* tree = tree_of(this);
    auto* row = row_of(tree->takeTopLevelItem(index));
    if (row == nullptr) {
        return nullptr;
    }
    ListItem* item = row->item;
    row->item = nullptr;
    delete row;
    if (item != nullptr) {
        item->owner_ = nullptr;
        item->row_ = nullptr;
    }
    return item;
}

// Unties the items without deleting them; callers that want them deleted use DeleteAllItems.
void ColumnListView::MakeEmpty() {
    // Has to be read before the rows go. It decides whether a single message reports the lost
    // selection at the end, in place of those kept quiet in between.
    const bool hadSelection = CurrentSelection() >= 0;
    d_->quiet = true;
    // All rows in one change, not one per row (a screen reader hears of each).
    const QList<QTreeWidgetItem*> rows = tree_of(this)->invisibleRootItem()->takeChildren();
    for (QTreeWidgetItem* taken : rows) {
        detail::Row* row = row_of(taken);
        if (row != nullptr && row->item != nullptr) {
            row->item->owner_ = nullptr;
            row->item->row_ = nullptr;
            row->item = nullptr;
        }
        delete taken;
    }
    d_->quiet = false;
    if (hadSelection && d_->selectionMessage != nullptr) {
        Handler* t = Target();
        if (t != nullptr && t->Looper() != nullptr) {
            t->Looper()->PostMessage(d_->selectionMessage.get(), t == t->Looper() ? nullptr : t);
        }
    }
}

// The items are copied out first, as the list no longer knows them once emptied. Emptying before
// deleting also means that no item's destructor has to look up and remove its own row.
void ColumnListView::DeleteAllItems() {
    std::vector<ListItem*> items = Items();
    MakeEmpty();
    for (ListItem* item : items) {
        delete item;
    }
}

int32 ColumnListView::CountItems() const {
    return tree_of(this)->topLevelItemCount();
}

// An index out of range gives null, since the tree has no row there.
ListItem* ColumnListView::ItemAt(int32 index) const {
    auto* row = row_of(tree_of(this)->topLevelItem(index));
    return row != nullptr ? row->item : nullptr;
}

int32 ColumnListView::IndexOf(const ListItem* item) const {
    if (item == nullptr || item->owner_ != this) {
        return -1;
    }
    return tree_of(this)->indexOfTopLevelItem(static_cast<QTreeWidgetItem*>(item->row_));
}

// A snapshot in the order shown, so callers may change the list while going through it.
std::vector<ListItem*> ColumnListView::Items() const {
    std::vector<ListItem*> items;
    for (int32 i = 0; i < CountItems(); ++i) {
        items.push_back(ItemAt(i));
    }
    return items;
}

// Row number of the index-th selected row, counted from the top. With rows 2 and 5 selected, 0
// gives 2, 1 gives 5 and 2 gives -1.
int32 ColumnListView::CurrentSelection(int32 index) const {
    int32 seen = 0;
    for (int32 i = 0; i < CountItems(); ++i) {
        if (tree_of(this)->topLevelItem(i)->isSelected()) {
            if (seen == index) {
                return i;
            }
            ++seen;
        }
    }
    return -1;
}

void ColumnListView::Select(int32 index, bool extend) {
    QTreeWidgetItem* item = tree_of(this)->topLevelItem(index);
    if (item == nullptr) {
        return;
    }
    if (!extend) {
        // Clearing the old selection posts nothing of its own; the blocker ends with this block,
        // so the selection made below is reported.
        const QSignalBlocker block(tree_of(this));
        tree_of(this)->clearSelection();
    }
    tree_of(this)->setCurrentItem(item);
    item->setSelected(true);
}

void ColumnListView::Deselect(int32 index) {
    if (QTreeWidgetItem* item = tree_of(this)->topLevelItem(index)) {
        item->setSelected(false);
    }
}

void ColumnListView::DeselectAll() {
    if (CurrentSelection() >= 0) {
        tree_of(this)->clearSelection();
    }
}

bool ColumnListView::IsItemSelected(int32 index) const {
    QTreeWidgetItem* item = tree_of(this)->topLevelItem(index);
    return item != nullptr && item->isSelected();
}

void ColumnListView::ScrollToSelection() {
    // With nothing selected the index is -1, for which the tree has no row, and nothing scrolls.
    if (QTreeWidgetItem* item = tree_of(this)->topLevelItem(CurrentSelection())) {
        tree_of(this)->scrollToItem(item);
    }
}

void ColumnListView::ScrollToItem(int32 index) {
    if (QTreeWidgetItem* item = tree_of(this)->topLevelItem(index)) {
        tree_of(this)->scrollToItem(item);
    }
}

// Call it after the columns are added, as only columns present now get their kept widths. The same
// key is used again when the list is destroyed.
void ColumnListView::SetLayoutKey(const char* key) {
    d_->layoutKey = detail::str(key);
    if (d_->layoutKey.empty()) {
        return;
    }
    // Widths as numbers separated by blanks; anything else found there is left alone.
    const QStringList kept = detail::qs(preference("kolumny/" + d_->layoutKey))
                                 .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int32 c = 0; c < CountColumns() && c < static_cast<int32>(kept.size()); ++c) {
        bool ok = false;
        const int width = kept[c].toInt(&ok);
        // A bad entry costs only its own column: "80 x 120" sets the first and third and leaves
        // the second as it was. The minimum width still applies in SetWidth.
        if (ok && width > 0 && width <= 4000) {
            ColumnAt(c)->SetWidth(static_cast<float>(width));
        }
    }
}

// Takes ownership and deletes the message set before; null turns selection messages off.
void ColumnListView::SetSelectionMessage(kw::Message* message) {
    d_->selectionMessage.reset(message);
}

void ColumnListView::SetInvocationMessage(kw::Message* message) {
    d_->invocationMessage.reset(message);
}

kw::Message* ColumnListView::SelectionMessage() const {
    return d_->selectionMessage.get();
}

kw::Message* ColumnListView::InvocationMessage() const {
    return d_->invocationMessage.get();
}

// Null goes back to the default, the window the list is in at the time of posting.
status_t ColumnListView::SetTarget(Handler* target) {
    d_->hasTarget = target != nullptr;
    d_->targetToken = target != nullptr ? target->Token() : 0;
    return B_OK;
}

// May be null, for a list outside any window for instance, so callers check the result before
// posting.
Handler* ColumnListView::Target() const {
    if (d_->hasTarget) {
        return handler_for_token(d_->targetToken);
    }
    return Window();
}

// B_BAD_VALUE means that no message was set, B_BAD_HANDLER that there is nowhere to send it;
// otherwise the result is that of the posting.
status_t ColumnListView::Invoke() {
    if (d_->invocationMessage == nullptr) {
        return B_BAD_VALUE;
    }
    Handler* t = Target();
    if (t == nullptr || t->Looper() == nullptr) {
        return B_BAD_HANDLER;
    }
    return t->Looper()->PostMessage(d_->invocationMessage.get(), t == t->Looper() ? nullptr : t);
}

// Rows are not sorted again until SortItems or SetSortKey runs. With null, sorting is off and new
// items go to the end.
void ColumnListView::SetSortFunction(CompareFunc compare) {
    d_->compare = compare;
}

void ColumnListView::SetSortKey(int32 column, bool ascending) {
    QHeaderView* header = tree_of(this)->header();
    // A column out of range, such as -1, switches sorting off; the rows stay in their present
    // order and the direction is remembered.
    if (column < 0 || column >= CountColumns()) {
        d_->sortKey = -1;
        header->setSortIndicatorShown(false);
        return;
    }
    d_->sortKey = column;
    d_->ascending = ascending;
    header->setSortIndicatorShown(true);
    // This only draws the arrow; the order itself comes from SortItems.
    header->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    SortItems();
}

int32 ColumnListView::SortKey() const {
    return d_->sortKey;
}

bool ColumnListView::IsSortAscending() const {
    return d_->ascending;
}

// Needs a sort column, a compare function and at least two rows. The same Row objects are put
// back, so the items' links stay valid.
void ColumnListView::SortItems() {
    if (d_->sortKey < 0 || d_->compare == nullptr || CountItems() < 2) {
        return;
    }
    QTreeWidget* tree = tree_of(this);
    std::vector<ListItem*> selected;
    std::vector<ListItem*> items = Items();
    // Noted now because rows lose their selection when they leave the tree; it is restored after
    // they are back.
    for (ListItem* item : items) {
        if (item->IsSelected()) {
            selected.push_back(item);
        }
    }
    const int32 key = d_->sortKey;
    const bool asc = d_->ascending;
    CompareFunc compare = d_->compare;
    // Descending reverses the test, not the finished list, so rows that compare equal keep their
    // present order in both directions.
    std::stable_sort(items.begin(), items.end(), [&](const ListItem* a, const ListItem* b) {
        const int c = compare(a, b, key);
        return asc ? c < 0 : c > 0;
    });
    d_->quiet = true;
    {
        const QSignalBlocker block(tree);
        // Out and back in order in one change each way: the model tells the view (and a
        // screen reader) twice, not twice per row.
        static_cast<void>(tree->invisibleRootItem()->takeChildren());
        QList<QTreeWidgetItem*> rows;
        rows.reserve(static_cast<qsizetype>(items.size()));
        for (ListItem* item : items) {
            rows.append(static_cast<QTreeWidgetItem*>(item->row_));
        }
        tree->addTopLevelItems(rows);
        for (ListItem* item : selected) {
            static_cast<QTreeWidgetItem*>(item->row_)->setSelected(true);
        }
    }
    d_->quiet = false;
    tree->viewport()->update();
}

// Called through ListItem::Changed after an item's texts change. It redraws the row but does not
// move it, so a changed sort text needs SortItems.
void ColumnListView::ItemChanged(ListItem* item) {
    if (item != nullptr && item->row_ != nullptr) {
        static_cast<detail::Row*>(static_cast<QTreeWidgetItem*>(item->row_))->changed();
    }
}

} // namespace kw
