/*
 * Shows an invoice page in a window, scaled so that the paper fits the screen. Both constructors
 * end in the one that takes a ready page: it measures the paper through a print job, sizes the bar
 * and the window, then counts the pages over the same printable area that the page draws on. From
 * there the buttons' messages lead to ShowPage, which keeps the page, the counter and the buttons
 * in step.
 */
#include "print/printPreview.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "messages/messages.h"
#include "print/printView.h"

namespace {

using namespace msg::common;
using namespace msg::preview;
constexpr float kGap = 10;

} // namespace

float previewScale(const kw::Rect& paper, float bar, float gap) {
    // The whole page in view: smaller on a screen that is not big enough for it.
    float scale = 1;
    const kw::Rect screen = kw::Screen().Frame();
    // Without a usable screen size the scale stays 1.
    if (screen.IsValid() && screen.Height() > 0) {
        // The tightest of three limits wins. Paper of 595 x 842 with a bar of 40 and a gap of 10
        // on a 1280 x 800 screen: the height gives 670 / 842 = 0.80, the width 1220 / 595 = 2.05,
        // so the scale is 0.80.
        scale = std::min({1.0f, (screen.Height() - 80 - bar - gap) / paper.Height(),
                          (screen.Width() - 40 - 2 * gap) / paper.Width()});
        scale = std::max(scale, 0.3f);
    }
    return scale;
}

printPreview::printPreview(invoice::Document document, Database* db, int copyNumber, int copyKind,
                           const kw::Message* settings)
    : printPreview(new printView(std::move(document), db, copyNumber, settings, copyKind),
                   settings) {}

printPreview::printPreview(printView* page, const kw::Message* settings)
    : kw::Window(kw::Rect(60, 40, 700, 900), "Podgląd wydruku", kw::B_TITLED_WINDOW, 0) {
    // The paper and its printable part as the print job sees them.
    kw::PrintJob job("Podgląd wydruku");
    if (settings != nullptr) {
        job.SetSettings(new kw::Message(*settings));
    }
    const kw::Rect paper = job.PaperRect();
    const kw::Rect printable = job.PrintableRect();

    // The buttons at their font's size, in a bar above the page.
    previous_ = new kw::Button(kw::Rect(0, 0, 10, 10), "pv_prev", "Poprzednia strona",
                               new kw::Message(kPrevious));
    next_ = new kw::Button(kw::Rect(0, 0, 10, 10), "pv_next", "Następna strona",
                           new kw::Message(kNext));
    // The long sample text sets the width: ShowPage changes the text later but not the size, so
    // there must be room for three-digit numbers now.
    counter_ = new kw::StringView(kw::Rect(0, 0, 10, 10), "pv_page", "Strona 888 z 888");
    auto* close = new kw::Button(kw::Rect(0, 0, 10, 10), "pv_close", "Zamknij",
                                 new kw::Message(kw::B_QUIT_REQUESTED));
    float barWidth = 0;
    float barHeight = 0;
    for (kw::View* v : std::initializer_list<kw::View*>{previous_, next_, counter_, close}) {
        v->ResizeToPreferred();
        barWidth += v->Frame().Width() + kGap;
        barHeight = std::max(barHeight, v->Frame().Height());
    }
    barWidth += 2 * kGap; // a gap before "Zamknij"
    const float bar = barHeight + 2 * kGap;

    const float scale = previewScale(paper, bar, kGap);
    const float pageWidth = std::round(paper.Width() * scale);
    const float pageHeight = std::round(paper.Height() * scale);
    const float width = std::max(pageWidth, barWidth) + 2 * kGap;

    // The window first takes its size, so that its views keep theirs.
    ResizeTo(width, pageHeight + bar + kGap);
    auto* back = new kw::View(Bounds(), "pv_back", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    back->SetViewColor(128, 128, 128);
    AddChild(back);
    float x = kGap;
    for (kw::View* v : std::initializer_list<kw::View*>{previous_, next_, counter_}) {
        v->MoveTo(x, kGap + (barHeight - v->Frame().Height()) / 2);
        back->AddChild(v);
        x += v->Frame().Width() + kGap;
    }
    // Placed from the right edge, so spare width falls between the counter and this button.
    close->MoveTo(width - kGap - close->Frame().Width(), kGap);
    back->AddChild(close);

    page_ = page;
    page_->ResizeTo(pageWidth, pageHeight);
    page_->MoveTo((width - pageWidth) / 2, bar);
    page_->SetScale(scale);
    page_->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP);
    page_->SetViewColor(255, 255, 255);
    // The printable area goes in unscaled, since the scale is set apart; the count below must use
    // the same rectangle.
    page_->SetPageRect(printable);
    back->AddChild(page_);
    pages_ = page_->CountPages(printable);

    // Only after pages_ is set, because ShowPage limits the number by it.
    ShowPage(0);
}

printPreview::~printPreview() = default;

void printPreview::ShowPage(kw::int32 page) {
    // With 3 pages, 5 becomes 2 and -1 becomes 0; the outer max also gives 0 if there were no
    // pages.
    page = std::max<kw::int32>(0, std::min(page, pages_ - 1));
    page_->SetPage(page);
    page_->Invalidate();
    counter_->SetText("Strona " + std::to_string(page + 1) + " z " + std::to_string(pages_));
    previous_->SetEnabled(page > 0);
    next_->SetEnabled(page + 1 < pages_);
}

void printPreview::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kPrevious:
        ShowPage(page_->Page() - 1);
        break;
    case kNext:
        ShowPage(page_->Page() + 1);
        break;
    // The message of "Zamknij" goes this way to the window itself.
    default:
        kw::Window::MessageReceived(message);
    }
}
