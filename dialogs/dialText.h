#pragma once

// A small window that asks for one line of text and waits for the answer: "OK" gives the text,
// "Anuluj", Escape or the close box give nothing. The event loop runs while it waits, so the
// other windows go on.

#include <optional>
#include <string>

#include "platform/kit.h"

class dialText : public kw::Window {
public:
    // hint, when given, is a line of help under the field ("Na przykład: …").
    static std::optional<std::string> Ask(const char* title, const char* label,
                                          const std::string& initial, const char* hint = nullptr);

    void MessageReceived(kw::Message* message) override;
    bool QuitRequested() override;

private:
    struct Answer;
    dialText(const char* title, const char* label, const std::string& initial, const char* hint,
             Answer* answer);

    Answer* answer_; // outlives the window
    kw::TextControl* field_;
};
