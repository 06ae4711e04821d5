#pragma once

// "Zapłacono" of a purchase invoice: the date of the payment (today unless it was paid
// already), stored with "Zapłacono"; "Niezapłacona" takes a payment back. The answer goes to
// the asking window as msg::zakupy::kPaySet (field::kText the KSeF number, field::kValue the
// date, "" for not paid). A date that is not one is refused with a message, the window stays.

#include <string>

#include "platform/kit.h"

class dialZaplata : public kw::Window {
public:
    // Builds and shows the window; it deletes itself when it closes.
    dialZaplata(std::string ksefNumber, const std::string& number, bool paid,
                const std::string& paidOn, kw::Handler* target);

    void MessageReceived(kw::Message* message) override;

    kw::TextControl* date = nullptr;
    kw::Button* but_paid = nullptr;
    kw::Button* but_undo = nullptr;
    kw::Button* but_cancel = nullptr;

private:
    kw::Messenger target_;
    std::string ksefNumber_;
};
