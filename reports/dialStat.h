#pragma once

// "Miesięczna statystyka sprzedaży": every product sold in one calendar month (by date of
// sale), with the quantity and the net value, ordered by value; products sold in quantities
// up to a threshold are hidden. The month's net and VAT totals cover every line. The window
// changes no data, deletes itself when it closes, and several may be open at once.

#include <string>

#include "platform/kit.h"
#include "tabbase/kwitoTab.h"

// The month names, January first, as the menu and the title show them.
extern const char* const miesiace[12];

// One product of the month: name, quantity, net value.
class tab3ListItem : public kw::EasyItem {
public:
    tab3ListItem(const std::string& name, const std::string& quantity, const std::string& net);
    ~tab3ListItem() override;
};

class dialStat : public kw::Window, public kwitoTab {
public:
    // Builds and shows the window on the current month; the list stays empty until the first
    // search.
    dialStat(Database* db, kw::Handler* parent);
    // The window's title before the first search.
    static constexpr const char* title = "Miesięczna statystyka sprzedaży";
    ~dialStat() override;

    void MessageReceived(kw::Message* message) override;
    bool QuitRequested() override;

    void DoFind();

    kw::Handler* parentHandler = nullptr;
    kw::View* contentView = nullptr;
    kw::Button* butFind = nullptr;
    kw::ColumnListView* list = nullptr;
    kw::PopUpMenu* monthMenu = nullptr;
    kw::TextControl* yearField = nullptr;
    kw::TextControl* minQtyField = nullptr;
    kw::StringView* sumNet = nullptr;
    kw::StringView* sumVat = nullptr;
    int month = 1;

private:
    // The field's number rounded to a whole number by the engine; 0 for what is not a number.
    void roundField(kw::TextControl* field);
};
