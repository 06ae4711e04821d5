#pragma once

// The tab "Towary [F3]": the catalogue of goods and services, with the price calculator.

#include <array>
#include <utility>
#include <vector>

#include "tabbase/kwitoTab.h"

class towardat;

class tabTowar : public kwitoTab {
public:
    tabTowar(kw::TabView* tabView, Database* db, kw::Handler* target);
    ~tabTowar() override;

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
    // Rebuilds the VAT menu from the active rates.
    void RefreshVatSymbols();

    // Positions in data (name, symbol, PKWiU code, unit) and in prices.
    enum { NAZWA, SYMBOL, PKWIU, JM };
    enum { NETTO, ZAKUPU, MARZA, RABAT, KURS, CLO };

    kw::Button* but_new = nullptr;
    kw::Button* but_del = nullptr;
    kw::Button* but_restore = nullptr;
    kw::Button* but_save = nullptr;
    kw::Button* but_sell = nullptr;
    kw::Button* but_marza = nullptr;
    kw::Button* but_import = nullptr;
    kw::ColumnListView* list = nullptr;
    std::array<kw::Box*, 4> boxes{};
    std::array<kw::TextControl*, 4> data{};
    std::array<kw::TextControl*, 6> prices{};
    kw::TextControl* magazyn = nullptr;
    kw::CheckBox* usluga = nullptr;
    // Goods of annex 15 of the VAT act (split payment).
    kw::CheckBox* zal15 = nullptr;
    kw::StringView* dodany = nullptr;
    kw::StringView* brutto = nullptr;
    kw::StringView* magzmiana = nullptr;
    kw::TextView* notatki = nullptr;
    kw::MenuField* vatField = nullptr;
    kw::PopUpMenu* vatMenu = nullptr;
    kw::MenuField* unitField = nullptr;
    // One per item of the VAT menu, in menu order: the item and its rate id.
    std::vector<std::pair<kw::MenuItem*, int>> vatEntries;
    towardat* curdata = nullptr;

private:
    void buildForm(kw::Rect area);
    kw::Point needed_;
    // updateTab() without the title: prices, VAT marks, stock and the gross price.
    void refreshCard();
    // validateDecimal that keeps a minus sign, for the fields that may be negative.
    std::string signedDecimal(const std::string& text);
    // Runs a calculator button; a price it changed changes the card.
    void calculate(void (tabTowar::*button)());
    void sellingPrice();
    void importPrice();
    void margin();
};
