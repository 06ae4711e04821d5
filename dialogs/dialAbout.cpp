#include "dialogs/dialAbout.h"

#include <algorithm>
#include <cstddef>

// The 32-pixel rendering of the program's SVG icon, built in (dialogs/CMakeLists.txt).
extern const unsigned char kwitomatIconPng[];
extern const std::size_t kwitomatIconPngSize;

namespace {

// Shared by the view and the text field, so the field does not stand out from its background.
constexpr kw::rgb_color kLightGrey = {216, 216, 216, 255};
constexpr kw::rgb_color kStripGrey = {184, 184, 184, 255};
constexpr float kStripRight = 33;
constexpr kw::Point kIconAt = {21, 10};
constexpr float kTextLeft = 65;
constexpr float kSmallSize = 10;

float lineHeight(const kw::Font& font) {
    return font.LineHeight();
}

float ascent(const kw::Font& font) {
    kw::font_height h;
    font.GetHeight(&h);
    return h.ascent;
}

kw::Font smallFont() {
    kw::Font f = kw::plain_font();
    f.SetSize(kSmallSize);
    return f;
}

} // namespace

AboutView::AboutView(kw::Rect frame)
    : kw::View(frame, "AboutView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW),
      icon_(std::make_unique<kw::Bitmap>(32, 32)) {
    SetViewColor(kLightGrey);
}

AboutView::~AboutView() = default;

// The strip ends at 33 and the icon, 32 wide from 21, before 55, so an update starting further
// right touches neither.
void AboutView::Draw(kw::Rect updateRect) {
    if (updateRect.left > 55) {
        return;
    }
    SetHighColor(kStripGrey);
    FillRect(kw::Rect(0, 0, kStripRight, Bounds().Height()));
    DrawBitmap(icon_.get(), kIconAt);
}

// Copies the area both bitmaps have in common: a larger icon is cropped, a smaller one leaves the
// remaining pixels as they were. Null changes nothing.
void AboutView::SetIcon(const kw::Bitmap* icon) {
    if (icon == nullptr) {
        return;
    }
    const int32_t w = std::min(icon->Width(), icon_->Width());
    const int32_t h = std::min(icon->Height(), icon_->Height());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            icon_->SetPixel(x, y, icon->PixelAt(x, y));
        }
    }
    Invalidate();
}

dialAbout::dialAbout(const char* title)
    : kw::Window(kw::Rect(100, 100, 430, 280), title, kw::B_FLOATING_WINDOW_LOOK,
                 kw::B_MODAL_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE | kw::B_NOT_ZOOMABLE) {
    view_ = new AboutView(Bounds());
    AddChild(view_);

    const float width = Bounds().Width();
    const kw::Font bold = kw::bold_font();
    const kw::Font small = smallFont();

    name_ = new kw::StringView(kw::Rect(kTextLeft, 10, width - 5, 10 + lineHeight(bold)),
                               "applicationNameSV", "");
    name_->SetFont(bold);
    view_->AddChild(name_);

    // Starts at the name's own place; SetApplicationName moves it to the right of the name.
    version_ = new kw::StringView(kw::Rect(kTextLeft, 10, width - 5, 10 + lineHeight(small)),
                                  "versionNumberSV", "");
    version_->SetFont(small);
    view_->AddChild(version_);

    // Each top comes from the frame of the view above, so the views must be created in this order.
    const float copyrightTop = name_->Frame().bottom + 4;
    copyright_ = new kw::StringView(
        kw::Rect(kTextLeft, copyrightTop, width - 5, copyrightTop + lineHeight(small)),
        "copyrightStringSV", "");
    copyright_->SetFont(small);
    view_->AddChild(copyright_);

    const float textTop = copyright_->Frame().bottom + 10;
    text_ = new kw::TextView(kw::Rect(kTextLeft, textTop, width - 10, Bounds().Height() - 10),
                             "textTV", kw::Rect());
    text_->SetFont(small);
    text_->SetViewColor(kLightGrey);
    text_->MakeEditable(false);
    text_->MakeSelectable(false);
    text_->SetWordWrap(true);
    view_->AddChild(text_);

    // The temporary bitmap may go after this line, since the view has copied its pixels.
    SetIcon(kwitomatIcon().get());
    CenterOnScreen();
}

dialAbout::~dialAbout() = default;

// With a name 80 wide the version starts at 65 + 80 + 5 = 150. With ascents of 12 and 9 and the
// name at 10, its top is 13.
void dialAbout::SetApplicationName(const char* name) {
    name_->SetText(name);
    const kw::Font bold = name_->GetFont();
    const kw::Font small = version_->GetFont();
    // The version follows the name on its line, sharing its baseline.
    const float nameWidth = bold.StringWidth(name);
    name_->ResizeTo(nameWidth + 1, name_->Bounds().Height());
    const float left = kTextLeft + nameWidth + 5;
    const float top = name_->Frame().top + ascent(bold) - ascent(small);
    version_->MoveTo(left, top);
    // A name that reaches the right edge would make the width negative; it stops at 0.
    version_->ResizeTo(std::max(Bounds().Width() - 5 - left, 0.0f), lineHeight(small));
}

void dialAbout::SetVersionNumber(const char* version) {
    version_->SetText(version);
}

void dialAbout::SetCopyrightString(const char* copyright) {
    copyright_->SetText(copyright);
}

void dialAbout::SetText(const char* text) {
    text_->SetText(text);
}

void dialAbout::SetIcon(const kw::Bitmap* icon) {
    view_->SetIcon(icon);
}

bool dialAbout::QuitRequested() {
    return true;
}

// Never returns null: when the built-in picture gives no bitmap, a new one of 32 by 32 takes its
// place, so the constructor can pass the result on unchecked.
std::unique_ptr<kw::Bitmap> kwitomatIcon() {
    auto icon = kw::bitmap_from_png(kwitomatIconPng, kwitomatIconPngSize);
    return icon != nullptr ? std::move(icon) : std::make_unique<kw::Bitmap>(32, 32);
}
