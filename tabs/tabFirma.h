#pragma once

// The tab "Kontrahenci [F4]": the register of contractors.

#include <array>

#include "tabbase/kwitoTab.h"

class firmadat;

class tabFirma : public kwitoTab {
public:
    tabFirma(kw::TabView* tabView, Database* db, kw::Handler* target);
    ~tabFirma() override;

    // The least size of the tab's view that shows the form unclipped at the current font;
    // the main window grows to it.
    kw::Point NeededSize() const { return needed_; }

    void MessageReceived(kw::Message* message) override;
    void DoCommitCurdata() override;
    bool validateTab() override;
    void curdataFromTab() override;
    void curdataToTab() override;
    void updateTab() override;

    void RefreshIndexList();
    void DoDeleteCurdata() override;

    // Positions of the form's controls in controls.
    enum Field {
        NAZWA,
        SYMBOL,
        ADRES,
        KOD,
        MIEJSCOWOSC,
        TELEFON,
        EMAIL,
        NIP,
        REGON,
        BANK,
        KONTO,
        ODBIORCA,
        DOSTAWCA,
        AKTYWNY,
        ZABLOKOWANY,
        // Kept beside the contractor's row.
        KRAJ,
        PRYWATNA,
        FIELD_COUNT
    };
    static constexpr int kTextFields = ODBIORCA;

    kw::Button* but_new = nullptr;
    kw::Button* but_del = nullptr;
    kw::Button* but_restore = nullptr;
    kw::Button* but_save = nullptr;
    kw::Button* but_payment = nullptr;
    kw::ColumnListView* list = nullptr;
    std::array<kw::Box*, 4> boxes{};
    std::array<kw::Control*, FIELD_COUNT> controls{};
    firmadat* curdata = nullptr;

private:
    void buildForm(kw::Rect area);
    kw::Point needed_;
    kw::TextControl* text(int field) const;
    kw::CheckBox* check(int field) const;
};
