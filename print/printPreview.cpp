#include "print/printPreview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "print/printView.h"

namespace {

constexpr uint32_t kPrevious = kw::code("PVPR");
constexpr uint32_t kNext = kw::code("PVNX");
constexpr float kGap = 10;
constexpr float kBar = 40;

} // namespace

printPreview::printPreview(int invoiceId, Database* db, int copyNumber, int copyKind,
                           const kw::Message* settings)
    : kw::Window(kw::Rect(60, 40, 700, 900), "Podgląd wydruku", kw::B_TITLED_WINDOW, 0) {
    // The paper and its printable part as the print job sees them.
    kw::PrintJob job("Podgląd wydruku");
    if (settings != nullptr) {
        job.SetSettings(new kw::Message(*settings));
    }
    const kw::Rect paper = job.PaperRect();
    const kw::Rect printable = job.PrintableRect();

    // The whole page in view: smaller on a screen that is not tall enough for it.
    float scale = 1;
    const kw::Rect screen = kw::Screen().Frame();
    if (screen.IsValid() && screen.Height() > 0) {
        scale = std::min({1.0f, (screen.Height() - 80 - kBar - 2 * kGap) / paper.Height(),
                          (screen.Width() - 40 - 2 * kGap) / paper.Width()});
        scale = std::max(scale, 0.3f);
    }
    const float pageWidth = std::round(paper.Width() * scale);
    const float pageHeight = std::round(paper.Height() * scale);
    const float width = std::max(pageWidth, 440.0f) + 2 * kGap;

    // The window first takes its size, so that its views keep theirs.
    ResizeTo(width, pageHeight + kBar + 2 * kGap);
    auto* back = new kw::View(Bounds(), "pv_back", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    back->SetViewColor(128, 128, 128);
    AddChild(back);

    previous_ = new kw::Button(kw::Rect(kGap, kGap, kGap + 130, kGap + 24), "pv_prev",
                               "Poprzednia strona", new kw::Message(kPrevious));
    next_ = new kw::Button(kw::Rect(kGap + 140, kGap, kGap + 270, kGap + 24), "pv_next",
                           "Następna strona", new kw::Message(kNext));
    counter_ =
        new kw::StringView(kw::Rect(kGap + 280, kGap + 2, kGap + 420, kGap + 22), "pv_page", "");
    auto* close = new kw::Button(kw::Rect(width - kGap - 100, kGap, width - kGap, kGap + 24),
                                 "pv_close", "Zamknij", new kw::Message(kw::B_QUIT_REQUESTED));
    back->AddChild(previous_);
    back->AddChild(next_);
    back->AddChild(counter_);
    back->AddChild(close);

    page_ = new printView(invoiceId, db, copyNumber, settings, copyKind);
    page_->ResizeTo(pageWidth, pageHeight);
    page_->MoveTo((width - pageWidth) / 2, kBar + kGap);
    page_->SetScale(scale);
    page_->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP);
    page_->SetViewColor(255, 255, 255);
    page_->SetPageRect(printable);
    back->AddChild(page_);
    pages_ = page_->CountPages(printable);

    ShowPage(0);
}

printPreview::~printPreview() = default;

void printPreview::ShowPage(kw::int32 page) {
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
    default:
        kw::Window::MessageReceived(message);
    }
}
