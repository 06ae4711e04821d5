#pragma once

// The base of the editing tabs of the main window (and of the report and settings windows,
// which use it without a tab view): the save question, the SQL helpers, and the record list.

#include <initializer_list>
#include <string>
#include <vector>

#include "data/database.h"
#include "platform/kit.h"

class Database;
class dbdat;

class kwitoTab {
public:
    // tabView may be null: then no view and no tab are made.
    kwitoTab(kw::TabView* tabView, Database* db, kw::Handler* target);
    virtual ~kwitoTab();
    kwitoTab(const kwitoTab&) = delete;
    kwitoTab& operator=(const kwitoTab&) = delete;

    // Messages of the tab's controls, handed on by the main window. The base handles the
    // editing commands (handleEditingCommand) and ignores the rest.
    virtual void MessageReceived(kw::Message* message);
    // Offers to store unsaved changes. False when the user chose "Anuluj", or chose "Tak" and
    // the card could not be stored (a check or the engine refused it), or (without "Anuluj")
    // pressed Escape or the close box: the changes are still in the form.
    virtual bool CommitCurdata(bool allowCancel);
    // Whether the tab holds anything not stored that CommitCurdata offers: the card when dirty.
    virtual bool hasChanges() const { return dirty; }
    // Validates the form and stores the current record.
    virtual void DoCommitCurdata();
    // Checks the form, alerting on the first failure.
    virtual bool validateTab();
    // Form → record.
    virtual void curdataFromTab();
    // Record → form; ends with updateTab().
    virtual void curdataToTab();
    // Refreshes what follows from the form: computed fields, enabled controls, the title.
    virtual void updateTab();

    // Once the window has its first size: the record list widens with the window and what
    // stands to its right (the form) keeps to the right edge. Laid out before, a form built
    // wider than the tab would move out of sight when the window grows to fit it.
    virtual void listFollowsWidth();

    // The first cell of a one-column query, "" for no row, NULL or an error.
    std::string execSQL(const std::string& sql);
    std::string execSQL(const std::string& sql, const SqlParams& params);
    // The typed number as a non-negative decimal with two places, "" when it is not a number.
    std::string validateDecimal(const std::string& text);
    // A date as YYYY-MM-DD; today when the text is not a date.
    std::string validateDate(const std::string& text);

    kw::Handler* target = nullptr;
    kw::View* view = nullptr;
    kw::Tab* tab = nullptr;
    Database* dbData = nullptr;
    std::string dbErrMsg;
    bool dirty = false;

protected:
    // Posts a notification to the looper of target.
    void notify(uint32_t what);
    void notify(const kw::Message& message);

    // A button of the given name, label and message code in parent (the tab's view when null),
    // at its preferred size; the caller places it.
    kw::Button* addButton(const char* name, const char* label, uint32_t what,
                          kw::View* parent = nullptr);
    // The card's commands along the bottom edge of the tab's view, at y: those of left in a
    // row from the left edge, gap apart, following the bottom left; right at the right edge,
    // following the bottom right. Returns the width the row needs.
    float placeCommandRow(std::initializer_list<kw::Button*> left, kw::Button* right, float y,
                          float gap);

    // The record list of a tab: single selection, two sortable columns, standard sorting, and
    // the tab's selection and invocation codes. Added to the tab's view.
    kw::ColumnListView* makeRecordList(kw::Rect frame, uint32_t selectionCode,
                                       uint32_t invocationCode, const char* title0 = "Symbol",
                                       float width0 = 54, const char* title1 = "Nazwa",
                                       float width1 = 100);
    // Empties the list (deleting its rows) and fills it with one tab2ListItem per row of the
    // query, whose three columns are the id and the two texts. The tab deletes the rows when
    // it goes, so the list must live at least as long as the tab.
    void fillRecordList(kw::ColumnListView* list, const std::string& query,
                        const SqlParams& params = {});
    // The id of the selected row, or -1 when no row is selected.
    static int selectedRecordId(const kw::ColumnListView* list);

    // The message codes of a tab's editing commands. F5, F6 and F8 act as new, restore and
    // delete in every tab.
    struct EditingCodes {
        uint32_t newRecord;
        uint32_t restore;
        uint32_t remove;
        uint32_t save;
        uint32_t fieldChanged;
        uint32_t listSelection;
        uint32_t listInvocation;
    };

    // The protocol the editing tabs share. A tab names its record, its list, the first field
    // of its form and its command codes once they exist; the operations below then work on
    // them.
    void setEditing(dbdat* record, kw::ColumnListView* list, kw::View* firstField,
                    const EditingCodes& codes);
    // Carries out an editing command: new, restore, delete, save, a field changed (the card
    // becomes changed, then updateTab) or a row chosen. False for any other message, which
    // the tab handles itself.
    bool handleEditingCommand(kw::Message* message);
    // New record: after the save question, an empty card with the focus on its first field.
    virtual void newRecord();
    // Save: form → record, store, record → form.
    virtual void saveFromForm();
    // A row of the list was selected or invoked: load it, after the save question.
    void rowChosen();
    // After the save question, the record with that id is loaded into the form.
    virtual void ChangedSelection(int id);
    // Reloads the stored record into the form, dropping unsaved changes; nothing for a new one.
    virtual void DoFetchCurdata();
    // Deletes the current record and shows an empty card. The base does nothing.
    virtual void DoDeleteCurdata();
    // The first half of DoCommitCurdata: checks the form (validateTab) and stores the record.
    // When the engine refuses, the user is told why and the card stays as typed and changed.
    // True when the record was stored.
    bool storeCurdata();

    // Whether another record than currentId (-1: a new one) holds value in column of table,
    // compared as the database compares text.
    bool takenByOther(const char* table, const char* column, const std::string& value,
                      int currentId);

    // A modal alert titled "Kwitomat"; returns the pressed button's index.
    static int alert(const std::string& text, const char* button0, const char* button1 = nullptr,
                     const char* button2 = nullptr, kw::alert_type type = kw::B_WARNING_ALERT);
    // The checks of validateTab: a refused check alerts with "OK", puts the focus on the field
    // to correct (none when null) and gives false; a check the user may override asks "Tak" or
    // "Nie" and gives true for "Tak", else puts the focus on the field.
    bool refuse(const char* text, kw::View* field);
    bool askToGoOn(const char* text, kw::View* field);
    // Puts the focus on a field to correct. A tab whose form spans pages first shows the page
    // that holds it: a focus in a hidden page would leave the user looking for it.
    virtual void focusField(kw::View* field);

private:
    // The lists this tab filled with its rows; the rows are the tab's to delete.
    std::vector<kw::ColumnListView*> filledLists_;
    dbdat* editRecord_ = nullptr;
    kw::ColumnListView* editList_ = nullptr;
    kw::View* firstField_ = nullptr;
    EditingCodes codes_{};
};

// One row of a record list: the record's id and two text columns.
class tab2ListItem : public kw::EasyItem {
public:
    tab2ListItem(int32_t id, const std::string& col0, const std::string& col1);
    ~tab2ListItem() override;

    int32_t id;
};
