/*
 * Builds a fixed-size prompt with one field and an OK button, and turns a press of OK into a
 * single message to the asker. The constructor lays out the controls, gives the field the focus
 * and shows the window; after that only the OK message is handled here, and the rest goes to the
 * base class. Closing the window in another way sends no reply, so the asker can't count on
 * getting one.
 */
#include "dialogs/dialNumber.h"
#include "messages/messages.h"

namespace {
using namespace msg::common;
using namespace msg::number;
} // namespace

// The reply is addressed to target's looper, not to target itself, so it is the looper that must
// handle replyCode. A null target is accepted and leaves the messenger with a null looper.
dialNumber::dialNumber(const char* title, const char* label, const char* value, uint32_t replyCode,
                       kw::Handler* target)
    : kw::Window(kw::Rect(120, 120, 400, 220), title, kw::B_TITLED_WINDOW_LOOK,
                 kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      target_(target != nullptr ? target->Looper() : nullptr), replyCode_(replyCode) {
    background_ = new kw::View(Bounds(), "numberView", kw::B_FOLLOW_ALL_SIDES, 0);
    background_->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(background_);

    kw::Rect fieldFrame(35, 20, 240, 20 + kw::TextControl::PreferredHeight());
    field_ = new kw::TextControl(fieldFrame, "numberSymbol", label, value,
                                 new kw::Message(kChanged), kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP,
                                 kw::B_WILL_DRAW | kw::B_NAVIGABLE);
    field_->SetDivider(kw::plain_font().StringWidth(label) + 5);
    background_->AddChild(field_);

    ok_ = new kw::Button(kw::Rect(190, 55, 240, 80), "numberButok", "OK", new kw::Message(kOk),
                         kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP, kw::B_WILL_DRAW | kw::B_NAVIGABLE);
    background_->AddChild(ok_);
    ok_->ResizeToPreferred();
    // Keep the button's right edge where the field ends, whatever the font makes its width.
    ok_->MoveTo(fieldFrame.right - ok_->Bounds().Width(), fieldFrame.bottom + 12);
    SetDefaultButton(ok_);

    field_->MakeFocus(true);
    Show();
}

dialNumber::~dialNumber() = default;

void dialNumber::MessageReceived(kw::Message* message) {
    if (message->what != kOk) {
        kw::Window::MessageReceived(message);
        return;
    }
    kw::Message reply(replyCode_);
    reply.AddString(msg::field::kValue, field_->Text());
    target_.SendMessage(reply);
    Quit();
}
