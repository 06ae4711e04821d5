#pragma once

// A small window that asks for one value and sends the typed text back, unchecked, as the
// string msg::field::kValue of a message with the caller's code. The receiver converts it.

#include "platform/kit.h"

class dialNumber : public kw::Window {
public:
    // Builds and shows the window; it deletes itself when it closes.
    dialNumber(const char* title, const char* label, const char* value, uint32_t replyCode,
               kw::Handler* target);
    ~dialNumber() override;

    void MessageReceived(kw::Message* message) override;

private:
    // The asking window may close first; the messenger then sends nowhere.
    kw::Messenger target_;
    uint32_t replyCode_;
    kw::View* background_;
    kw::TextControl* field_;
    kw::Button* ok_;
};
