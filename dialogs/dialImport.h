#pragma once

// Copies the lines of a stored invoice into the invoice being edited: lines of a new name are
// appended, for a name already there the user adds the quantities, skips the line or takes
// the imported quantity.

#include <functional>
#include <string>

#include "platform/kit.h"

class Database;
class pozfaklist;
struct pozfakdata;

class dialImport : public kw::Window {
public:
    // Gives the lines of the invoice being edited, or null when the invoice tab has meanwhile
    // moved on to another invoice. Called only while target's window is locked.
    using LinesOfInvoice = std::function<pozfaklist*()>;

    // Lists every stored invoice except currentId (-1: the edited invoice is not stored). The
    // lines are reached, and 'RQFT' is posted, through target (the main window), which must
    // outlive whatever lines() returns. The caller shows the window; it deletes itself when
    // it closes.
    dialImport(Database* db, int currentId, LinesOfInvoice lines, kw::Handler* target);
    ~dialImport() override;

    void MessageReceived(kw::Message* message) override;

    // Merges the chosen invoice's lines; false when no invoice is chosen.
    bool commit();

    kw::ColumnListView* list = nullptr;
    Database* dbData;
    std::string dbErrMsg;

private:
    // One imported line whose name is already on the invoice: the user's answer applied.
    void merge(pozfaklist& lines, pozfakdata& current, const pozfakdata& imported);

    LinesOfInvoice lines_;
    kw::uint64 targetToken_;
};
