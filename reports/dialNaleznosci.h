#pragma once

// "Należności": the invoices overdue by at least a number of days and not paid in full, with
// what was paid and what is still owed. Marks one or all of them paid, and opens the
// receivables of a row's customer. The window deletes itself when it closes; several may be
// open at once.

#include <string>

#include "platform/kit.h"
#include "tabbase/kwitoTab.h"

// One overdue invoice: number, buyer, days since the due date, paid, remaining.
class tab5ListItem : public kw::EasyItem {
public:
    tab5ListItem(int32_t id, const std::string& customerName, const std::string& number,
                 const std::string& days, const std::string& paid, const std::string& remaining);
    ~tab5ListItem() override;

    int32_t id;
    std::string customerName;
    std::string amountLeft; // the amount, negative for a refund due (shown as "zwrot …")
};

class dialNaleznosci : public kw::Window, public kwitoTab {
public:
    // Builds and shows the window; the list stays empty until the first search.
    explicit dialNaleznosci(Database* db);
    ~dialNaleznosci() override;

    void MessageReceived(kw::Message* message) override;

    // Fills the list with the invoices overdue by the typed number of days.
    void DoFind();
    // Records full payment of the invoice in that row; false when it could not be stored.
    bool DoPayFor(int row);
    // Every listed invoice paid, all or none.
    bool DoPayForAll();
    // Opens the receivables window of the row's customer.
    void DoShowNaleznosciOdb(int row);

    kw::View* contentView = nullptr;
    kw::Button* butFind = nullptr;
    kw::Button* butWho = nullptr;
    kw::Button* butPay = nullptr;
    kw::Button* butPayAll = nullptr;
    kw::TextControl* daysAgo = nullptr;
    kw::ColumnListView* list = nullptr;
    // The last customer window opened from here, while it lives.
    kw::Messenger customerWindow;

private:
    tab5ListItem* rowAt(int row) const;
    // The payment statement for one row; its result code.
    int payRow(const tab5ListItem* item);
    // Tells the other windows that invoices were paid here ('RQPU'), so that an invoice open
    // in the invoice tab takes the payment instead of writing its old amount back.
    void announcePaid();
};
