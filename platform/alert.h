#pragma once

// Alerts: a modal message with up to three buttons.
//
//     int32 answer = (new kw::Alert("Kwitomat", "Zapisać zmiany?", "Tak", "Nie", "Anuluj",
//                                   kw::B_WIDTH_AS_USUAL, kw::B_IDEA_ALERT))->Go();
//
// Go shows the alert, waits for a button and returns its 0-based index; the alert deletes
// itself. Enter presses the last button, as does Escape or closing the alert, unless
// SetShortcut or SetEscapeAnswersNothing says otherwise. In tests the answer is scripted
// (platform/testing.h).

#include <string>
#include <vector>

#include "platform/support.h"

namespace kw {

// What Go returns for Escape or the close box when they press no button.
constexpr int32 B_ALERT_ESCAPED = -1;

enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT = 1,
    B_IDEA_ALERT = 2,
    B_WARNING_ALERT = 3,
    B_STOP_ALERT = 4,
};

class Alert {
public:
    Alert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
          const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
          alert_type type = B_INFO_ALERT);
    ~Alert();
    Alert(const Alert&) = delete;
    Alert& operator=(const Alert&) = delete;

    // Shows the alert modally and returns the index of the pressed button. Deletes the alert.
    int32 Go();

    // Key that presses button index, besides a click: B_ESCAPE, B_ENTER or a character.
    void SetShortcut(int32 index, char key);
    // Escape and the close box press no button: Go returns B_ALERT_ESCAPED, for a question
    // where every button is a real choice and none may be taken by accident.
    void SetEscapeAnswersNothing();
    void SetText(const char* text);

    const std::string& Title() const { return title_; }
    const std::string& Text() const { return text_; }
    const std::vector<std::string>& Buttons() const { return buttons_; }
    alert_type Type() const { return type_; }
    button_width ButtonWidth() const { return width_; }

private:
    std::string title_;
    std::string text_;
    std::vector<std::string> buttons_;
    std::vector<char> shortcuts_;
    bool escapeAnswersNothing_ = false;
    button_width width_;
    alert_type type_;
};

} // namespace kw
