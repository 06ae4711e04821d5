/*
 * Asks a question in a modal box with one to three buttons and returns the index of the one
 * chosen. The constructor gathers the labels, the setters adjust text and keys, and Go then builds
 * the dialog, obtains an answer, records it and destroys the object. The answer comes from a
 * scripted reply if there is one, from the Escape choice when running unattended, and otherwise
 * from the user.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include "platform/src/private.h"

namespace kw {

namespace {

QMessageBox::Icon icon_of(alert_type type) {
    switch (type) {
    case B_INFO_ALERT:
    case B_IDEA_ALERT:
        return QMessageBox::Information;
    case B_WARNING_ALERT:
        return QMessageBox::Warning;
    case B_STOP_ALERT:
        return QMessageBox::Critical;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

Alert::Alert(const char* title, const char* text, const char* button0, const char* button1,
             const char* button2, button_width width, alert_type type)
    : title_(detail::str(title)), text_(detail::str(text)), width_(width), type_(type) {
    // Null labels are skipped, so an answer counts only the buttons that exist: with "Tak", null,
    // "Nie" the last one is index 1, not 2.
    for (const char* b : {button0, button1, button2}) {
        if (b != nullptr) {
            buttons_.emplace_back(b);
        }
    }
    // Go takes the last button as its default, so the list must not be empty.
    if (buttons_.empty()) {
        buttons_.emplace_back("OK");
    }
    // One key per button at the same index; 0 means no shortcut.
    shortcuts_.assign(buttons_.size(), 0);
}

Alert::~Alert() = default;

void Alert::SetShortcut(int32 index, char key) {
    if (index >= 0 && index < static_cast<int32>(shortcuts_.size())) {
        shortcuts_[static_cast<size_t>(index)] = key;
    }
}

void Alert::SetEscapeAnswersNothing() {
    escapeAnswersNothing_ = true;
}

void Alert::SetText(const char* text) {
    text_ = detail::str(text);
}

// Deletes the alert before returning, so it must come from new and must not be touched after this
// call.
int32 Alert::Go() {
    init_kit();
    const int32 last = static_cast<int32>(buttons_.size()) - 1;
    seam::AlertRecord record{title_, text_, buttons_, static_cast<int32>(type_), last, false};

    // The dialog as it would be shown.
    QMessageBox box;
    box.setWindowTitle(detail::qs(title_));
    box.setTextFormat(Qt::PlainText);
    box.setText(detail::qs(text_));
    box.setIcon(icon_of(type_));
    std::vector<QPushButton*> buttons;
    for (const std::string& label : buttons_) {
        buttons.push_back(box.addButton(detail::qs(label), QMessageBox::ActionRole));
    }
    int widest = 0;
    for (QPushButton* b : buttons) {
        widest = std::max(widest, b->sizeHint().width());
    }
    // Only the minimum width is set, so a long label can still make its button wider.
    for (QPushButton* b : buttons) {
        if (width_ == B_WIDTH_FROM_WIDEST || width_ == B_WIDTH_FIXED) {
            b->setMinimumWidth(widest);
        } else if (width_ == B_WIDTH_AS_USUAL) {
            b->setMinimumWidth(std::max(75, b->sizeHint().width()));
        }
    }
    // Enter presses the last button, and so do Escape and the close box, unless a shortcut
    // names another one.
    QPushButton* escape = buttons[buttons.size() - 1];
    QPushButton* enter = escape;
    // If two buttons carry the same key, the later one wins. Keys other than Escape and Enter
    // change nothing here.
    for (size_t i = 0; i < shortcuts_.size(); ++i) {
        if (shortcuts_[i] == B_ESCAPE) {
            escape = buttons[i];
        } else if (shortcuts_[i] == B_ENTER) {
            enter = buttons[i];
        }
    }
    if (escapeAnswersNothing_) {
        // A hidden button takes Escape and the close box, and is none of the answers.
        escape = box.addButton(QString(), QMessageBox::RejectRole);
        escape->hide();
    }
    box.setDefaultButton(enter);
    box.setEscapeButton(escape);
    const auto indexOf = [&](QAbstractButton* b) {
        auto it = std::find(buttons.begin(), buttons.end(), b);
        return it == buttons.end() ? B_ALERT_ESCAPED : static_cast<int32>(it - buttons.begin());
    };

    int32 answer = indexOf(escape);
    // A scripted reply is read in the order escape, label, index. One that matches no button is
    // reported as a failure and then counts as Escape, so the caller still gets a usable answer.
    if (auto scripted = detail::hooks::take_alert_answer()) {
        record.scripted = true;
        answer = scripted->index;
        if (scripted->escape) {
            answer = indexOf(escape);
        } else if (!scripted->label.empty()) {
            auto it = std::find(buttons_.begin(), buttons_.end(), scripted->label);
            answer = it == buttons_.end() ? -1 : static_cast<int32>(it - buttons_.begin());
            if (answer < 0) {
                detail::hooks::fail("alert \"" + text_ + "\" has no button \"" + scripted->label +
                                    "\"");
                answer = indexOf(escape);
            }
        } else if (answer < 0 || answer > last) {
            detail::hooks::fail("alert \"" + text_ + "\" has no button " + std::to_string(answer));
            answer = indexOf(escape);
        }
        const std::string shot = detail::hooks::take_alert_grab();
        if (!shot.empty()) {
            box.show();
            QApplication::processEvents();
            box.grab().save(detail::qs(shot));
            box.hide();
        }
    } else if (seam::is_unattended()) {
        detail::hooks::fail("alert nobody answered: \"" + title_ + "\": \"" + text_ + "\"");
    } else {
        box.exec();
        // When no answer button was clicked, the result is that of the Escape button.
        const int32 i = indexOf(box.clickedButton());
        answer = i >= 0 ? i : indexOf(escape);
    }
    record.answer = answer;
    detail::hooks::record_alert(record);
    // From here on only locals may be used; answer is one.
    delete this;
    return answer;
}

} // namespace kw
