#pragma once

// The own company's data (name, address, tax and bank data, default issuer), kept in the
// configuration row, and whether it uses the cash method (invoicefacts.h). Opened at start-up while
// no name is stored, without a cancel button, and from the menu with one. The window deletes itself
// when it closes.

#include <array>
#include <string>

#include "platform/kit.h"

class Database;

class dialFirma : public kw::Window {
public:
    // The title argument is not used: the window has its own. Builds, loads and shows.
    // replyTo, when given, hears 'RQCU' once the data are stored.
    dialFirma(const char* title, Database* db, bool withCancel, kw::Handler* replyTo = nullptr);
    ~dialFirma() override;

    // Writes the fields to the configuration row; the engine's result code.
    int commit();
    void MessageReceived(kw::Message* message) override;

    Database* dbData;
    std::string dbErrMsg;

private:
    void load();
    // A NIP whose checksum is wrong is kept only when the user says so.
    bool nipChecked();

    kw::View* background_;
    // In the order of a contractor's fields; place 1 (the symbol) stays empty.
    std::array<kw::TextControl*, 11> data_{};
    kw::TextControl* issuer_;
    kw::CheckBox* cashMethod_ = nullptr;
    kw::Messenger replyTo_;
};
