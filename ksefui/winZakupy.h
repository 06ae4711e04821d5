#pragma once

// "Podsumowania" → "Faktury zakupu": the purchase invoices fetched from KSeF. A search line
// filters as one types (seller, NIP, number, amount), "niezapłacone" with an optional due
// date keeps what is still to pay, the totals are of what is listed, per currency. A file that
// did not parse or validate is listed with its reason. "Pobierz z KSeF" fetches on a thread
// of its own (the new ones since the last fetch, or a chosen range of months) with a progress
// bar and "Anuluj"; "Pokaż" opens the readable view, "Zapisz XML…" writes the kept file,
// "Zapłacono…" records the payment with its date (or takes it back). One per main window.

#include <memory>
#include <string>
#include <vector>

#include "data/purchaselist.h"
#include "platform/kit.h"

class Database;

namespace ksefui {
class FetchJob;
}

class winZakupy : public kw::Window {
public:
    winZakupy(Database* db, std::string dataFolder);
    ~winZakupy() override;

    void MessageReceived(kw::Message* message) override;
    bool QuitRequested() override;

    // Reads the kept invoices again and lists them under the filter.
    void reload();
    // Lists the kept rows under the filter typed now, and the totals of what is listed.
    void applyFilter();
    // Starts a fetch of the range chosen; false (and why in the status line) when one runs.
    bool fetch();
    bool busy() const;
    // The KSeF numbers of the listed rows, in their shown order.
    std::vector<std::string> shownNumbers() const;
    // Selects the row of that KSeF number; false when it is not listed.
    bool selectNumber(const std::string& ksefNumber);
    // The open view of an invoice ("Pokaż"), while it lives.
    kw::Window* viewWindow() const;

    kw::TextControl* search = nullptr;
    kw::CheckBox* unpaid = nullptr;
    kw::TextControl* dueBy = nullptr;
    kw::MenuField* fromMonth = nullptr;
    kw::MenuField* toMonth = nullptr;
    kw::Button* but_fetch = nullptr;
    kw::Button* but_cancel = nullptr;
    kw::Button* but_show = nullptr;
    kw::Button* but_xml = nullptr;
    kw::Button* but_paid = nullptr;
    kw::ColumnListView* list = nullptr;
    kw::StringView* totals = nullptr;
    kw::StringView* status = nullptr;
    kw::StatusBar* progress = nullptr;

private:
    class Row;
    void fillMonths();
    const PurchaseRecord* selected() const;
    void updateButtons();
    void show();
    void saveXml();
    void askPaid();
    void storePaid(const std::string& ksefNumber, const std::string& date);

    Database* db_;
    std::string folder_;
    std::unique_ptr<ksefui::FetchJob> job_;
    std::unique_ptr<PurchaseList> model_;
    std::vector<std::unique_ptr<Row>> rows_; // one per kept invoice, made once per reload
    std::string from_;                       // YYYY-MM, "" for the new ones since the last fetch
    std::string to_;                         // YYYY-MM
    kw::Messenger view_;
    bool closing_ = false; // closed during a fetch: quits when it ends
};

// The ISO moments of a range of months (YYYY-MM, local time): the first moment of `from`
// and the first of the month after `to`, "" for a month that has not ended yet. False when
// a month is not one or from comes after to.
bool monthRange(const std::string& from, const std::string& to, std::string* isoFrom,
                std::string* isoTo);

// A key that orders text as the list's Polish order does (ą after a, ł after l, letter case
// ignored) by plain byte comparison.
std::string polishSortKey(const std::string& text);
