#pragma once

// "Wykaz należności: " and a customer's name: the customer's unpaid invoices (days since the
// due date, paid, remaining) beside the paid ones (gross totals), with what is overdue, what
// is unpaid in all and what was paid. Built once when it opens; the window deletes itself when
// it closes, and several may be open at once, also for the same customer.

#include <string>

#include "platform/kit.h"
#include "tabbase/kwitoTab.h"

class dialNalodb : public kw::Window, public kwitoTab {
public:
    // Opens and shows the window of the contractor of exactly that name; null (and no window)
    // when no contractor has it.
    static dialNalodb* Open(Database* db, const std::string& customerName);
    ~dialNalodb() override;

    void MessageReceived(kw::Message* message) override;

    kw::View* contentView = nullptr;
    kw::Button* butClose = nullptr;
    kw::Box* boxUnpaid = nullptr;
    kw::Box* boxPaid = nullptr;
    kw::StringView* sumOverdue = nullptr;
    kw::StringView* sumUnpaid = nullptr;
    kw::StringView* sumPaid = nullptr;
    kw::ColumnListView* listUnpaid = nullptr;
    kw::ColumnListView* listPaid = nullptr;
    int customerId = 0;
    std::string customerName;

private:
    dialNalodb(Database* db, int id, const std::string& name);
    void build();
    void fill();
};
