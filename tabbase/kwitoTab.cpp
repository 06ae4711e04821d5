/*
 * Runs the editing cycle of one card: list row to record, record to form, form back to record and
 * into the database. Control messages enter through MessageReceived and are matched with the codes
 * given to setEditing, which must be called before editing commands have an effect. The dirty flag
 * ties the steps together: a changed field sets it, a successful store, a reload or an empty card
 * clears it, and CommitCurdata asks its question only while it is set. Derived tabs override the
 * empty hooks that move data between form and record.
 */
#include "tabbase/kwitoTab.h"

#include <algorithm>

#include "data/convert.h"
#include "data/database.h"
#include "data/records.h"
#include "data/sqlhelpers.h"
#include "tabbase/formbuilder.h"
#include "tabbase/notstored.h"

namespace {
constexpr float kListMinWidth = 20;
constexpr uint32_t kSortableColumn = 0xC01;
} // namespace

// With a null tabView only target and dbData are set; view and tab stay null, so placeCommandRow,
// which uses view directly, needs a real tab view.
kwitoTab::kwitoTab(kw::TabView* tabView, Database* db, kw::Handler* handler)
    : target(handler), dbData(db) {
    if (tabView == nullptr) {
        return;
    }
    kw::Rect frame = tabView->ContainerView()->Bounds();
    frame.InsetBy(5, 10);
    view = new kw::View(frame, "tab", kw::B_FOLLOW_ALL_SIDES, 0);
    view->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    tab = new kw::Tab(view);
    tabView->AddTab(view, tab);
}

// In a class that derives from kw::Window first and kwitoTab second, such as dialStat, C++
// destroys the kwitoTab part first, so the lists still exist when their rows are deleted.
kwitoTab::~kwitoTab() {
    // Lists do not own their rows; the views themselves go with the window afterwards.
    for (kw::ColumnListView* list : filledLists_) {
        list->DeleteAllItems();
    }
}

void kwitoTab::MessageReceived(kw::Message* message) {
    handleEditingCommand(message);
}

// True means the caller may replace the card. After "Nie" the flag is still set, and it is the
// caller's next step, an empty card or a reload, that clears it.
bool kwitoTab::CommitCurdata(bool allowCancel) {
    if (!dirty) {
        return true;
    }
    auto* question =
        new kw::Alert("Kwitomat", "Zapisać zmiany w aktualnej karcie?", "Tak", "Nie",
                      allowCancel ? "Anuluj" : nullptr, kw::B_WIDTH_AS_USUAL, kw::B_IDEA_ALERT);
    if (!allowCancel) {
        // Without "Anuluj" every button is a real choice, and Escape would press "Nie" and
        // drop the card: there it answers nothing, and the caller does not go on.
        question->SetEscapeAnswersNothing();
    }
    switch (question->Go()) {
    case 0:
        // The record must take the form's values first, because storeCurdata commits the record
        // and not the fields.
        curdataFromTab();
        DoCommitCurdata();
        // A refused check has shown its alert and stored nothing: the caller must not go on,
        // or the card the user asked to keep would be replaced and lost.
        return !dirty;
    case 1:
        return true;
    default: // "Anuluj", or Escape where it answers nothing
        return false;
    }
}

void kwitoTab::DoCommitCurdata() {}
bool kwitoTab::validateTab() {
    return true;
}
void kwitoTab::curdataFromTab() {}
void kwitoTab::curdataToTab() {}
void kwitoTab::updateTab() {}

// The leading :: reaches the free function; without it the name would resolve to the members of
// this class. An error's text is left in dbErrMsg.
std::string kwitoTab::execSQL(const std::string& sql) {
    return ::execSQL(*dbData, sql, &dbErrMsg);
}

std::string kwitoTab::execSQL(const std::string& sql, const SqlParams& params) {
    return ::execSQL(*dbData, sql, params, &dbErrMsg);
}

std::string kwitoTab::validateDecimal(const std::string& text) {
    return ::validateDecimal(*dbData, text, &dbErrMsg);
}

std::string kwitoTab::validateDate(const std::string& text) {
    return ::validateDate(*dbData, text, &dbErrMsg);
}

void kwitoTab::notify(uint32_t what) {
    notify(kw::Message(what));
}

// The message is posted, not handled here, so the target deals with it later in its own looper. It
// is dropped when there is no target or the target belongs to no looper.
void kwitoTab::notify(const kw::Message& message) {
    if (target == nullptr) {
        return;
    }
    if (kw::Looper* looper = target->Looper()) {
        looper->PostMessage(message, target);
    }
}

kw::Button* kwitoTab::addButton(const char* name, const char* label, uint32_t what,
                                kw::View* parent) {
    return form::addButton(parent != nullptr ? parent : view, name, label, what);
}

// Buttons of 80 and 90 on the left with gap 10 bring x to 190, and a right button of 70 makes the
// result 260. In a narrower view the right button would run into the left ones, so the caller can
// use the result as a minimum width.
float kwitoTab::placeCommandRow(std::initializer_list<kw::Button*> left, kw::Button* right, float y,
                                float gap) {
    float x = 0;
    for (kw::Button* b : left) {
        b->MoveTo(x, y);
        b->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_BOTTOM);
        x += b->Bounds().Width() + gap;
    }
    right->MoveTo(view->Bounds().right - right->Bounds().Width(), y);
    right->SetResizingMode(kw::B_FOLLOW_RIGHT | kw::B_FOLLOW_BOTTOM);
    return x + right->Bounds().Width();
}

void kwitoTab::listFollowsWidth() {
    if (view == nullptr || editList_ == nullptr) {
        return;
    }
    constexpr uint32_t kHorizontal = kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_H_CENTER;
    const float listRight = editList_->Frame().right;
    for (kw::int32 i = 0; i < view->CountChildren(); ++i) {
        kw::View* child = view->ChildAt(i);
        // The command row under the list and the form keeps its place at the bottom left.
        const bool inForm = (child->ResizingMode() & kw::B_FOLLOW_TOP) != 0;
        if (child != editList_ && inForm && child->Frame().left >= listRight) {
            // The horizontal bits are cleared before the right one is set, or a child that
            // followed the left would be tied to both edges. Its vertical bits stay as they were.
            child->SetResizingMode((child->ResizingMode() & ~kHorizontal) | kw::B_FOLLOW_RIGHT);
        }
    }
    editList_->SetResizingMode(editList_->ResizingMode() | kw::B_FOLLOW_LEFT_RIGHT);
}

// Both codes should be those passed to setEditing, so that handleEditingCommand recognises them.
// The sort function compares easy items, which tab2ListItem rows are. Without a view the list is
// returned unattached.
kw::ColumnListView* kwitoTab::makeRecordList(kw::Rect frame, uint32_t selectionCode,
                                             uint32_t invocationCode, const char* title0,
                                             float width0, const char* title1, float width1) {
    auto* list =
        new kw::ColumnListView(frame, "list", kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP_BOTTOM,
                               kw::B_WILL_DRAW | kw::B_FRAME_EVENTS | kw::B_NAVIGABLE,
                               kw::B_SINGLE_SELECTION_LIST, true, true, kw::B_FANCY_BORDER);
    list->AddColumn(new kw::ListColumn(title0, width0, kSortableColumn, kListMinWidth));
    list->AddColumn(new kw::ListColumn(title1, width1, kSortableColumn, kListMinWidth));
    list->SetSortFunction(&kw::EasyItem::CompareItems);
    list->SetSelectionMessage(new kw::Message(selectionCode));
    list->SetInvocationMessage(new kw::Message(invocationCode));
    if (view != nullptr) {
        view->AddChild(list);
    }
    return list;
}

void kwitoTab::fillRecordList(kw::ColumnListView* list, const std::string& query,
                              const SqlParams& params) {
    // A list is remembered once however often it is refilled, so the destructor visits it once.
    if (std::find(filledLists_.begin(), filledLists_.end(), list) == filledLists_.end()) {
        filledLists_.push_back(list);
    }
    // The old rows go before the query runs: a failed query leaves an empty list and its error in
    // dbErrMsg.
    list->DeleteAllItems();
    Table rows = dbData->query(query, params);
    if (!rows.ok()) {
        dbErrMsg = rows.error;
        return;
    }
    std::vector<kw::ListItem*> items;
    // A negative row count cast to size_t would become a huge reservation, hence the lower bound
    // of 0.
    items.reserve(static_cast<std::size_t>(std::max(rows.rows, 0)));
    // Data rows are numbered from 1 to rows.rows inclusive, while columns start at 0.
    for (int r = 1; r <= rows.rows; ++r) {
        items.push_back(new tab2ListItem(toint(rows.at(r, 0)), rows.at(r, 1), rows.at(r, 2)));
    }
    list->AddItems(items);
}

int kwitoTab::selectedRecordId(const kw::ColumnListView* list) {
    int index = list->CurrentSelection();
    if (index < 0) {
        return -1;
    }
    // A row of another type also gives -1, since the cast then yields null.
    auto* row = dynamic_cast<tab2ListItem*>(list->ItemAt(index));
    return row != nullptr ? row->id : -1;
}

// The pointers are kept but not owned, so the record, list and field must live as long as commands
// can arrive. A null record switches the editing commands off.
void kwitoTab::setEditing(dbdat* record, kw::ColumnListView* list, kw::View* firstField,
                          const EditingCodes& codes) {
    editRecord_ = record;
    editList_ = list;
    firstField_ = firstField;
    codes_ = codes;
}

bool kwitoTab::handleEditingCommand(kw::Message* message) {
    if (editRecord_ == nullptr) {
        return false;
    }
    const uint32_t what = message->what;
    if (what == codes_.newRecord || what == kw::B_F5_KEY) {
        newRecord();
    } else if (what == codes_.restore || what == kw::B_F6_KEY) {
        DoFetchCurdata();
    } else if (what == codes_.remove || what == kw::B_F8_KEY) {
        DoDeleteCurdata();
    } else if (what == codes_.save) {
        saveFromForm();
    } else if (what == codes_.fieldChanged) {
        // Set before updateTab, so that an override can rely on the flag when it enables controls
        // or writes the title.
        dirty = true;
        updateTab();
    } else if (what == codes_.listSelection || what == codes_.listInvocation) {
        rowChosen();
    } else {
        return false;
    }
    return true;
}

void kwitoTab::newRecord() {
    // Asked before anything is cleared: after "Anuluj" or a refused store, the selection, record
    // and form are untouched.
    if (!CommitCurdata(true)) {
        return;
    }
    if (editList_ != nullptr) {
        editList_->DeselectAll();
    }
    if (editRecord_ != nullptr) {
        editRecord_->clear();
    }
    // The form now shows an empty card: whatever was not stored is gone from it, and asking
    // later whether to store that empty card would be a question about nothing.
    dirty = false;
    curdataToTab();
    if (firstField_ != nullptr) {
        firstField_->MakeFocus(true);
    }
}

// The form is refilled after a refused store too, but from the record just filled with the typed
// values, not from the database.
void kwitoTab::saveFromForm() {
    curdataFromTab();
    DoCommitCurdata();
    curdataToTab();
}

void kwitoTab::rowChosen() {
    if (editList_ == nullptr) {
        return;
    }
    const int id = selectedRecordId(editList_);
    if (id >= 0) {
        ChangedSelection(id);
    }
}

void kwitoTab::ChangedSelection(int id) {
    if (editRecord_ != nullptr && CommitCurdata(true)) {
        // The id changes only after the save question, because storing must still write the old
        // card under its own id.
        editRecord_->id = id;
        DoFetchCurdata();
    }
}

// Asks nothing itself; ChangedSelection puts the save question before calling it. A negative id
// marks a record not stored yet, for which there is nothing to read.
void kwitoTab::DoFetchCurdata() {
    if (editRecord_ == nullptr || editRecord_->id < 0) {
        return;
    }
    editRecord_->fetch();
    dirty = false;
    curdataToTab();
}

void kwitoTab::DoDeleteCurdata() {}

// The flag is cleared only after SQLITE_OK, and CommitCurdata reads it to learn whether the store
// succeeded.
bool kwitoTab::storeCurdata() {
    if (editRecord_ == nullptr || !validateTab()) {
        return false;
    }
    const int rc = editRecord_->commit();
    if (rc != SQLITE_OK) {
        // Nothing was stored: the form keeps the card and it stays changed, so that leaving it
        // asks again.
        alertNotStored(rc, editRecord_->dbErrMsg);
        return false;
    }
    dirty = false;
    return true;
}

bool kwitoTab::takenByOther(const char* table, const char* column, const std::string& value,
                            int currentId) {
    // The table and column are the caller's fixed names; only the value varies.
    const std::string sql = std::string("SELECT id FROM ") + table + " WHERE " + column + " = ?1";
    const int found = toint(execSQL(sql, {value}));
    // An id of 0 stands for no match. If the value belongs to record 7, it is taken for a new
    // record (-1) and for record 3, but not for record 7 itself.
    return found != 0 && (currentId < 0 || (currentId > 0 && currentId != found));
}

int kwitoTab::alert(const std::string& text, const char* button0, const char* button1,
                    const char* button2, kw::alert_type type) {
    return (new kw::Alert("Kwitomat", text.c_str(), button0, button1, button2, kw::B_WIDTH_AS_USUAL,
                          type))
        ->Go();
}

// The focus moves after the modal alert is closed, and the constant false lets a check return this
// call's result directly.
bool kwitoTab::refuse(const char* text, kw::View* field) {
    alert(text, "OK");
    focusField(field);
    return false;
}

bool kwitoTab::askToGoOn(const char* text, kw::View* field) {
    // Button 0 is "Tak"; any other result counts as a refusal.
    if (alert(text, "Tak", "Nie") == 0) {
        return true;
    }
    focusField(field);
    return false;
}

void kwitoTab::focusField(kw::View* field) {
    if (field != nullptr) {
        field->MakeFocus(true);
    }
}

// The id is not shown in a column; selectedRecordId reads it back to find the record behind the
// row.
tab2ListItem::tab2ListItem(int32_t rowId, const std::string& col0, const std::string& col1)
    : kw::EasyItem(0, false, false, 20), id(rowId) {
    SetColumnContent(0, col0, true, false);
    SetColumnContent(1, col1, true, false);
}

tab2ListItem::~tab2ListItem() = default;
