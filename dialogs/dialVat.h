#pragma once

// "Stawki VAT": the active VAT rates, by percentage. A rate is added with a name and a
// percentage, renamed, or retired; it is never deleted and its percentage never changes once
// stored, so goods and invoices that use it keep their meaning. Each rate has its kind for
// KSeF ("Rodzaj w KSeF") and an exempt one its legal basis; both may change. Closing the window
// tells the main window, whose tabs then rebuild their VAT menus. The window deletes itself when it
// closes.

#include <string>
#include <utility>
#include <vector>

#include "platform/kit.h"
#include "tabbase/kwitoTab.h"

class dialVat : public kw::Window, public kwitoTab {
public:
    // Builds and shows the window; target gets 'RQVU' when it closes.
    dialVat(Database* db, kw::Handler* target);
    ~dialVat() override;

    void MessageReceived(kw::Message* message) override;
    bool QuitRequested() override;

    // An empty form for a new rate.
    void makeNewStawka();
    void RefreshIndexList();
    void ChangedSelection(int id);
    // The percentage shown as the engine writes it; editable only for a new rate.
    void updateTab() override;

    kw::Box* box = nullptr;
    kw::Button* but_new = nullptr;
    kw::Button* but_save = nullptr;
    kw::Button* but_del = nullptr;
    kw::ColumnListView* list = nullptr;
    int32_t curid = -1;
    kw::TextControl* nazwa = nullptr;
    kw::TextControl* stawka = nullptr;
    kw::MenuField* rodzaj = nullptr;
    kw::TextControl* podstawa = nullptr;
    std::string kind; // the code of the kind chosen, "" for none

private:
    void showKind();
    void store();
    void retire();
    void emptyForm();

    kw::uint64 targetToken_ = 0;
    std::vector<std::pair<kw::MenuItem*, std::string>> kindItems_;
};
