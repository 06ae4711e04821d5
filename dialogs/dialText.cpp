/*
 * Runs a modal question as a plain function call. Ask keeps the Answer on its own stack, passes
 * its address to the window and waits until the window's looper is gone; the window fills the
 * Answer on OK and leaves it untouched otherwise. The window writes through that bare pointer, so
 * Ask must not return while the window lives.
 */
#include "dialogs/dialText.h"

#include <algorithm>
#include <cmath>

#include "messages/messages.h"
#include "tabbase/formbuilder.h"

namespace {
using namespace msg::common;
using namespace msg::text;
constexpr float kMargin = 10;
constexpr kw::bigtime_t kWaitSlice = 10000; // 10 ms
} // namespace

// given tells an OK on an empty field, which returns an empty string, from a cancelled prompt,
// which returns nothing.
struct dialText::Answer {
    kw::sem_id done = -1;
    bool given = false;
    std::string text;
};

dialText::dialText(const char* title, const char* label, const std::string& initial,
                   const char* hint, Answer* answer)
    : kw::Window(kw::Rect(140, 140, 620, 240), title, kw::B_TITLED_WINDOW_LOOK,
                 kw::B_MODAL_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      answer_(answer) {
    // Wide enough for the label, the hint and some forty characters of text at the font in use.
    const kw::Font font = kw::plain_font();
    const float divider = form::naturalDivider(label);
    const float text = std::max(font.StringWidth("MMMMMMMMMMMMMMMMMMMMMMMMMMMMMM"),
                                hint != nullptr ? font.StringWidth(hint) + 10 : 0.0f);
    // With a divider of 60 and a text width of 450 this gives 20 + 60 + 450 = 530, wider than the
    // 480 of the starting frame, so the window grows; a smaller sum keeps 480.
    const float width = std::max(Bounds().Width(), std::ceil(2 * kMargin + divider + text));
    ResizeTo(width, Bounds().Height());
    auto* background = new kw::View(Bounds(), "textView", kw::B_FOLLOW_ALL_SIDES, 0);
    background->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(background);
    const float h = kw::TextControl::PreferredHeight();
    field_ =
        form::addTextField(background, kw::Rect(kMargin, kMargin, width - kMargin, kMargin + h),
                           "textField", label, kChanged);
    field_->SetDivider(divider);
    field_->SetText(initial);
    float below = kMargin + h;
    if (hint != nullptr) {
        const float hintHeight = h;
        auto* help = new kw::StringView(kw::Rect(kMargin + field_->Divider(), below + 4,
                                                 width - kMargin, below + 4 + hintHeight),
                                        "textHint", hint, kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP);
        background->AddChild(help);
        below += 4 + hintHeight;
    }
    kw::Button* ok = form::addButton(background, "textButok", "OK", kOk);
    kw::Button* cancel = form::addButton(background, "textButcancel", "Anuluj", kCancel);
    const float bw = std::max(ok->Bounds().Width(), cancel->Bounds().Width());
    const float bh = ok->Bounds().Height();
    const float top = below + 2 * kMargin;
    ok->ResizeTo(bw, bh);
    cancel->ResizeTo(bw, bh);
    // Both buttons have the width of the wider one. At width 480 and bw 75, OK starts at 395 and
    // Anuluj at 310, ending at 385, one margin before OK.
    ok->MoveTo(width - kMargin - bw, top);
    cancel->MoveTo(width - 2 * kMargin - 2 * bw, top);
    SetDefaultButton(ok);
    ResizeTo(width, top + bh + kMargin);
    field_->MakeFocus(true);
}

void dialText::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kOk:
        // The answer must be complete before Quit, because Ask reads it as soon as it finds the
        // looper gone.
        answer_->given = true;
        answer_->text = field_->Text();
        Quit();
        return;
    case kCancel:
        Quit();
        return;
    default:
        kw::Window::MessageReceived(message);
    }
}

bool dialText::QuitRequested() {
    return true;
}

std::optional<std::string> dialText::Ask(const char* title, const char* label,
                                         const std::string& initial, const char* hint) {
    Answer answer;
    answer.done = kw::create_sem(0, "text_sem");
    if (answer.done < 0) {
        return std::nullopt;
    }
    auto* window = new dialText(title, label, initial, hint, &answer);
    // Made before Show, since from then on the window may delete itself at any moment and its
    // pointer can no longer be relied on.
    const kw::Messenger watch(window, window);
    window->Show();
    // The window goes away by OK, "Anuluj", Escape or its close box; its looper is then gone.
    while (watch.IsValid()) {
        kw::acquire_sem_etc(answer.done, 1, kw::B_RELATIVE_TIMEOUT, kWaitSlice);
    }
    kw::delete_sem(answer.done);
    if (!answer.given) {
        return std::nullopt;
    }
    return answer.text;
}
