/*
 * Asks for the payment date of one purchase invoice and sends the answer to the handler that
 * opened the window, storing nothing itself. The constructor builds and shows everything; after
 * that MessageReceived handles the two answering buttons. Both end in the same kPaySet message, in
 * which an empty date means not paid, and then the window quits. Cancelling goes through the base
 * class and sends no answer.
 */
#include "ksefui/dialZaplata.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/clock.h"
#include "data/dates.h"
#include "messages/messages.h"

namespace {
using namespace msg::zakupy;
constexpr float kMargin = 12;
constexpr float kGap = 8;
} // namespace

dialZaplata::dialZaplata(std::string ksefNumber, const std::string& number, bool paid,
                         const std::string& paidOn, kw::Handler* target)
    : kw::Window(kw::Rect(160, 160, 560, 300), "Zapłacono", kw::B_TITLED_WINDOW_LOOK,
                 kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      target_(target), ksefNumber_(std::move(ksefNumber)) {
    const kw::Font font = kw::plain_font();
    const float row = kw::TextControl::PreferredHeight();
    // Uses the member, since the parameter ksefNumber was moved from in the initialiser list.
    const std::string what = "Faktura " + number + " (" + ksefNumber_ + ")";
    but_paid = new kw::Button(kw::Rect(0, 0, 10, 10), "zapButPaid", "Zapłacono",
                              new kw::Message(kPayStore));
    but_undo = new kw::Button(kw::Rect(0, 0, 10, 10), "zapButUndo", "Niezapłacona",
                              new kw::Message(kPayUndo));
    but_cancel = new kw::Button(kw::Rect(0, 0, 10, 10), "zapButCancel", "Anuluj",
                                new kw::Message(kw::B_QUIT_REQUESTED));
    float buttons = 0;
    float buttonHeight = 0;
    for (kw::Button* b : {but_paid, but_undo, but_cancel}) {
        b->ResizeToPreferred();
        buttons += b->Bounds().Width() + kGap;
        buttonHeight = std::max(buttonHeight, b->Bounds().Height());
    }
    const float width =
        std::ceil(std::max({Bounds().Width(), font.StringWidth(what.c_str()) + 2 * kMargin + 4,
                            buttons + 2 * kMargin}));
    // The size is settled before root is created from Bounds(). With a row of 20 and buttons of 24
    // the height is 12 + 20 + 8 + 20 + 16 + 24 + 12 = 112.
    const float height = kMargin + row + kGap + row + 2 * kGap + buttonHeight + kMargin;
    ResizeTo(width, height);

    auto* root = new kw::View(Bounds(), "zapView", kw::B_FOLLOW_ALL_SIDES, 0);
    root->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(root);
    root->AddChild(new kw::StringView(kw::Rect(kMargin, kMargin, width - kMargin, kMargin + row),
                                      "zapFaktura", what.c_str()));
    const char* label = "Data zapłaty";
    const float top = kMargin + row + kGap;
    const float divider = std::ceil(font.StringWidth(label)) + 8;
    // A paid invoice offers its stored date for correction; an unpaid one, or a paid one without a
    // date, offers today.
    date = new kw::TextControl(
        kw::Rect(kMargin, top, kMargin + divider + std::ceil(font.StringWidth("2026-12-31")) + 40,
                 top + row),
        "zapData", label, paid && !paidOn.empty() ? paidOn.c_str() : kwClock::today().c_str(),
        nullptr);
    date->SetDivider(divider);
    root->AddChild(date);
    float x = width - kMargin;
    const float buttonTop = height - kMargin - buttonHeight;
    // Placed from the right edge leftwards, so the screen shows them in reverse: "Zapłacono",
    // "Niezapłacona", "Anuluj".
    for (kw::Button* b : {but_cancel, but_undo, but_paid}) {
        x -= b->Bounds().Width();
        b->MoveTo(x, buttonTop);
        root->AddChild(b);
        x -= kGap;
    }
    but_undo->SetEnabled(paid);
    SetDefaultButton(but_paid);
    date->MakeFocus(true);
    Show();
}

void dialZaplata::MessageReceived(kw::Message* message) {
    if (message->what != kPayStore && message->what != kPayUndo) {
        kw::Window::MessageReceived(message);
        return;
    }
    // Stays empty for "Niezapłacona", so whatever stands in the date field is not checked in that
    // case.
    std::string day;
    if (message->what == kPayStore) {
        const std::optional<CivilDate> d = parsedate(date->Text());
        if (!d) {
            (new kw::Alert("Kwitomat",
                           ("„" + std::string(date->Text()) +
                            "” nie jest datą. Wpisz datę zapłaty jako RRRR-MM-DD albo "
                            "DD.MM.RRRR.")
                               .c_str(),
                           "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL, kw::B_WARNING_ALERT))
                ->Go();
            date->MakeFocus(true);
            return;
        }
        // Whichever accepted form was typed, the receiver gets the one that formatDate writes.
        day = formatDate(*d);
    }
    kw::Message reply(kPaySet);
    reply.AddString(msg::field::kText, ksefNumber_.c_str());
    reply.AddString(msg::field::kValue, day.c_str());
    // Sent before Quit(), while the window and its members still exist.
    target_.SendMessage(&reply);
    Quit();
}
