/*
 * Shows one kept purchase invoice as printed pages in a window of its own, and writes its XML to
 * disk. Open() turns the stored file into a view, adds the verification link and hands both to a
 * print page, which the window then uses for display and for printing alike. ShowPage() keeps the
 * page, the counter and the arrow buttons in step, and relies on the page count taken beforehand.
 * SaveXml() needs no window: it looks the invoice up by its KSeF number, so a caller can save
 * without opening the view.
 */
#include "ksefui/winZakupPokaz.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "data/database.h"
#include "data/ksef.h"
#include "data/sha256.h"
#include "dialogs/dialFile.h"
#include "ksef/purchaseview.h"
#include "messages/messages.h"
#include "print/kwitoPrint.h"
#include "print/printPreview.h"
#include "print/printPurchase.h"

namespace {

using namespace msg::zakupy;
using namespace msg::preview;
constexpr float kGap = 10;

// Go() is called on the alert at once; the button pressed does not matter, as there is only one.
void stopAlert(const std::string& text) {
    (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                   kw::B_STOP_ALERT))
        ->Go();
}

// A file name from the invoice's number: letters, digits, "-" and "_" kept.
std::string fileNameOf(const std::string& number) {
    std::string out;
    for (const char c : number) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '-' || c == '_';
        // Works byte by byte: "FA/2026/12/7" gives "FA-2026-12-7", while a Polish letter, two
        // bytes in UTF-8, gives two dashes. A slash left in would read as a folder.
        out += plain ? c : '-';
    }
    return out;
}

} // namespace

kw::Window* winZakupPokaz::Open(Database* db, const PurchaseRecord& record) {
    ksef::PurchaseView view = ksef::readPurchaseView(record.file);
    if (!view.ok) {
        stopAlert("Nie można pokazać faktury " + record.ksefNumber + ": " + view.reason +
                  ".\nPlik jest zapisany; można go zapisać na dysku przyciskiem „Zapisz XML…”.");
        // No window exists at this point, so a caller has to be ready for null.
        return nullptr;
    }
    // KOD I: the environment's host, the seller's NIP, the issue date and the hash of the very
    // bytes kept.
    std::string link;
    // Without the seller's NIP or the issue date the link stays empty and the page is made all the
    // same.
    if (!record.sellerNip.empty() && !record.issueDate.empty()) {
        link = ksefVerifyLink(record.sellerNip, record.issueDate, sha256Base64url(record.file),
                              ksefQrHost(ksefEnvironment(*db)));
    }
    // The view is moved into the page and must not be used after this line.
    auto* page = new purchasePrint(std::move(view), link, record.ksefNumber, nullptr);
    return new winZakupPokaz(db, record, page);
}

bool winZakupPokaz::SaveXml(Database& db, const std::string& ksefNumber) {
    // Read again by number, since the invoice may have gone from the database since it was listed;
    // a negative id means it was not found.
    const PurchaseRecord r = purchaseByNumber(db, ksefNumber);
    if (r.id < 0) {
        stopAlert("Tej faktury nie ma już w bazie danych.");
        return false;
    }
    // The file dialog asks before a file is written over.
    const std::string name = "zakup-" + fileNameOf(r.number.empty() ? r.ksefNumber : r.number) +
                             "-" + r.ksefNumber + ".xml";
    // For number FA/2026/12/7 the name offered is "zakup-FA-2026-12-7-", the KSeF number and
    // ".xml". An invoice without a number has its KSeF number there twice.
    const std::string path =
        dialFile::SaveDialog("Zapisz XML faktury zakupu", nullptr, name.c_str());
    if (path.empty()) {
        return false;
    }
    std::string reason;
    if (!writeFileReplacing(path, r.file, &reason)) {
        stopAlert("Nie udało się zapisać pliku:\n" + path + "\n(" + reason + ")");
        return false;
    }
    return true;
}

// Measures the controls first, derives the page's scale and the window's size from them, and only
// then places everything. The window shows itself at the end.
winZakupPokaz::winZakupPokaz(Database* db, const PurchaseRecord& record, purchasePrint* page)
    : kw::Window(
          kw::Rect(80, 40, 720, 900),
          ("Faktura zakupu " + (record.number.empty() ? record.ksefNumber : record.number)).c_str(),
          kw::B_TITLED_WINDOW, 0),
      db_(db), ksefNumber_(record.ksefNumber), page_(page) {
    // This job prints nothing; it is asked only for the paper's measures.
    kw::PrintJob job("Faktura zakupu");
    const kw::Rect paper = job.PaperRect();
    const kw::Rect printable = job.PrintableRect();

    previous_ = new kw::Button(kw::Rect(0, 0, 10, 10), "zpPrev", "Poprzednia strona",
                               new kw::Message(kPrevious));
    next_ =
        new kw::Button(kw::Rect(0, 0, 10, 10), "zpNext", "Następna strona", new kw::Message(kNext));
    // The sample text gives the counter room for three-digit numbers, as it is sized once and
    // ShowPage() then changes only its text.
    counter_ = new kw::StringView(kw::Rect(0, 0, 10, 10), "zpPage", "Strona 888 z 888");
    but_print =
        new kw::Button(kw::Rect(0, 0, 10, 10), "zpPrint", "Drukuj…", new kw::Message(kPrint));
    but_xml =
        new kw::Button(kw::Rect(0, 0, 10, 10), "zpXml", "Zapisz XML…", new kw::Message(kSaveXml));
    auto* close = new kw::Button(kw::Rect(0, 0, 10, 10), "zpClose", "Zamknij",
                                 new kw::Message(kw::B_QUIT_REQUESTED));
    const std::initializer_list<kw::View*> left = {previous_, next_, counter_, but_print, but_xml};
    float barWidth = 0;
    float barHeight = 0;
    for (kw::View* v : left) {
        v->ResizeToPreferred();
        barWidth += v->Frame().Width() + kGap;
        barHeight = std::max(barHeight, v->Frame().Height());
    }
    close->ResizeToPreferred();
    // The added gaps keep the closing button apart: in the narrowest window it stands 40 from the
    // button on its left.
    barWidth += close->Frame().Width() + 3 * kGap;
    const float bar = barHeight + 2 * kGap;

    const float scale = previewScale(paper, bar, kGap);
    const float pageWidth = std::round(paper.Width() * scale);
    const float pageHeight = std::round(paper.Height() * scale);
    const float width = std::max(pageWidth, barWidth) + 2 * kGap;
    ResizeTo(width, pageHeight + bar + kGap);

    // Takes the window's bounds, so it has to follow ResizeTo().
    auto* back = new kw::View(Bounds(), "zpBack", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    back->SetViewColor(128, 128, 128);
    AddChild(back);
    float x = kGap;
    for (kw::View* v : left) {
        v->MoveTo(x, kGap + (barHeight - v->Frame().Height()) / 2);
        back->AddChild(v);
        x += v->Frame().Width() + kGap;
    }
    close->MoveTo(width - kGap - close->Frame().Width(), kGap);
    back->AddChild(close);

    page_->ResizeTo(pageWidth, pageHeight);
    page_->MoveTo((width - pageWidth) / 2, bar);
    // The scale is the one the page's size was worked out with; the two must change together.
    page_->SetScale(scale);
    page_->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP);
    page_->SetViewColor(255, 255, 255);
    page_->SetPageRect(printable);
    back->AddChild(page_);
    // Counted before ShowPage(), which limits the page number by it.
    pages_ = page_->CountPages(printable);
    ShowPage(0);
    Show();
}

void winZakupPokaz::ShowPage(kw::int32 page) {
    // Out-of-range numbers are brought back, so the arrow commands need no check: with 3 pages, 3
    // becomes 2 and -1 becomes 0. The outer max makes a count of 0 give page 0 too.
    page = std::max<kw::int32>(0, std::min(page, pages_ - 1));
    page_->SetPage(page);
    page_->Invalidate();
    counter_->SetText("Strona " + std::to_string(page + 1) + " z " + std::to_string(pages_));
    previous_->SetEnabled(page > 0);
    next_->SetEnabled(page + 1 < pages_);
}

void winZakupPokaz::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kPrevious:
        ShowPage(page_->Page() - 1);
        break;
    case kNext:
        ShowPage(page_->Page() + 1);
        break;
    case kPrint: {
        // The printout lays the pages out for its own paper; the window then shows them
        // again as they are now.
        const kw::int32 shown = page_->Page();
        page_->Go();
        // A fresh job is asked for the paper, as the page setup may have changed it. The pages are
        // counted again, and ShowPage() limits the old number if there are fewer now.
        kw::PrintJob job("Faktura zakupu");
        page_->SetPageRect(job.PrintableRect());
        pages_ = page_->CountPages(job.PrintableRect());
        ShowPage(shown);
        break;
    }
    case kSaveXml:
        SaveXml(*db_, ksefNumber_);
        break;
    default:
        kw::Window::MessageReceived(message);
        break;
    }
}
