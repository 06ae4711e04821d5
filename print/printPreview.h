#pragma once

// "Podgląd wydruku": the printed invoice on screen, page by page, drawn by the same code as the
// printout, on the paper and margins of the page setup.

#include "invoice/document.h"
#include "platform/kit.h"

class Database;
class printView;

// The scale at which a page of `paper` is shown whole under a button bar `bar` high: 1, or
// smaller (at least 0.3) on a screen not big enough for it.
float previewScale(const kw::Rect& paper, float bar, float gap);

class printPreview : public kw::Window {
public:
    // settings: the page setup (copied), or null for the default page.
    printPreview(invoice::Document document, Database* db, int copyNumber, int copyKind,
                 const kw::Message* settings);
    // The same of a page already made (a correction's); the window owns it.
    printPreview(printView* page, const kw::Message* settings);
    ~printPreview() override;

    void MessageReceived(kw::Message* message) override;

    printView* Page() const { return page_; }
    kw::int32 CountPages() const { return pages_; }
    void ShowPage(kw::int32 page);

private:
    printView* page_ = nullptr;
    kw::StringView* counter_ = nullptr;
    kw::Button* previous_ = nullptr;
    kw::Button* next_ = nullptr;
    kw::int32 pages_ = 1;
};
