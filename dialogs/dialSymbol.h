#pragma once

// Asks for the symbol of a contractor or product met on an invoice under a new name, stores the
// record under that symbol and tells the main window which list to reload.

#include <memory>
#include <string>

#include "platform/kit.h"

class Database;
class dbdat;

class dialSymbol : public kw::Window {
public:
    // record is a firmadat (isTowar false) or a towardat (isTowar true) that is not stored yet;
    // the window owns it from here on. The caller shows the window; it deletes itself when it
    // closes.
    dialSymbol(Database* db, bool isTowar, dbdat* record, kw::Handler* target);
    ~dialSymbol() override;

    void MessageReceived(kw::Message* message) override;
    bool QuitRequested() override;

    // Checks the typed symbol and stores the record under it; false (and the reason shown in
    // the window) when the symbol is empty or taken.
    bool commit();

    kw::Handler* target;
    Database* dbData;
    std::string dbErrMsg;
    bool isTowar;

private:
    std::string* recordName() const;
    std::string* recordSymbol() const;

    kw::uint64 targetToken_;
    std::unique_ptr<dbdat> record_;
    kw::TextControl* symbol_ = nullptr;
    kw::StringView* error_ = nullptr;
};
