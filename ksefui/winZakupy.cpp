/*
 * Lists the purchase invoices kept in the database, filters and sorts them, and starts the
 * fetching of new ones from KSeF. The records live in model_, each with one Row in rows_, and the
 * list view only points at the rows that pass the filter. reload() rebuilds all three, while
 * applyFilter() only chooses again among the existing rows. A fetch runs in job_ and reports back
 * by messages, so the views are changed in MessageReceived() and not by the job. updateButtons()
 * follows each change of selection or of the job's state.
 */
#include "ksefui/winZakupy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>

#include "data/clock.h"
#include "data/database.h"
#include "data/dates.h"
#include "data/purchase.h"
#include "ksefui/dialZaplata.h"
#include "ksefui/fetchjob.h"
#include "ksefui/winZakupPokaz.h"
#include "messages/messages.h"

namespace {

using namespace msg::zakupy;
namespace field = msg::field;

constexpr float kMargin = 10;
constexpr float kGap = 6;
// Counts the current month, so the oldest one offered is 35 months back.
constexpr int kMonthsOffered = 36;

// The order must match kColumns, and kNet, kVat and kGross must stay next to each other, because
// Row reckons with kNet + c.
enum Column { kKsef, kNumber, kSeller, kNip, kIssued, kNet, kVat, kGross, kDue, kPaidOn, kFault };

struct ColumnDef {
    const char* title;
    const char* widest; // the longest text the column is made wide enough for
};
// The window's most width when the screen's is not known: a laptop's 1280 less the frame.
constexpr float kMostWidth = 1240;
// Amounts of ten years of a business: up to a hundred million with the currency beside.
const ColumnDef kColumns[] = {
    {"Nr KSeF", "9999999999-20261231-DDDDDDDDDDDD-DD"},
    {"Numer", "FA/2026/12/99999"},
    {"Sprzedawca", "Przedsiębiorstwo Handlowe"},
    {"NIP", "9999999999"},
    {"Data wyst.", "2026-12-31"},
    {"Netto", "-99999999.99 EUR"},
    {"VAT", "-99999999.99 EUR"},
    {"Brutto", "-99999999.99 EUR"},
    {"Termin", "2026-12-31"},
    {"Zapłacono", "2026-12-31"},
    // The last column takes the rest of the width; a reason longer than that is cut with "…"
    // and can be widened.
    {"Błąd pliku", "plik niezgodny"},
};

// The month that lies the given number of months before t, in local time, as "YYYY-MM". From March
// 2026 with back 5: 2 - 5 = -3, plus 12 is 9 in the year 2025, so "2025-10".
std::string monthOf(std::time_t t, int back) {
    std::tm tm{};
    localtime_r(&t, &tm);
    int month = tm.tm_mon - back;
    int year = tm.tm_year + 1900;
    // A loop and not a single step, as back may reach over several years.
    while (month < 0) {
        month += 12;
        --year;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", year, month + 1);
    return buf;
}

// Writes the moment in UTC, so a local midnight may fall on the day before: the start of January
// 2026 in Poland gives "2025-12-31T23:00:00.000+00:00".
std::string isoUtc(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000+00:00", &tm);
    return buf;
}

// The length and the dash are checked before sscanf, which alone would also take "2026-1" or text
// after the month. The outputs may be written even when the answer is false.
bool readMonth(const std::string& m, int* year, int* month) {
    return m.size() == 7 && m[4] == '-' && std::sscanf(m.c_str(), "%4d-%2d", year, month) == 2 &&
           *year >= 2000 && *year <= 9999 && *month >= 1 && *month <= 12;
}

std::time_t localMonthStart(int year, int month) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    // Days count from 1; the zero left by the initialisation would mean the last day of the
    // previous month.
    tm.tm_mday = 1;
    // Lets mktime find out whether summer time holds on that day, so months on both sides of the
    // clock change start at local midnight.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Złoty amounts stay bare and an amount not stated stays empty, without a lone currency code.
std::string withCurrency(const std::string& amount, const std::string& currency) {
    if (amount.empty() || currency.empty() || currency == "PLN") {
        return amount;
    }
    return amount + " " + currency;
}

} // namespace

// Turns two chosen months into moments in UTC, from the start of the first to the start of the
// month after the last. When that end still lies ahead, isoTo is left empty. On false neither
// output is touched.
bool monthRange(const std::string& from, const std::string& to, std::string* isoFrom,
                std::string* isoTo) {
    int fy = 0;
    int fm = 0;
    int ty = 0;
    int tm = 0;
    // Comparing the months as text is enough, since both have passed readMonth() and are year
    // first with the same length.
    if (!readMonth(from, &fy, &fm) || !readMonth(to, &ty, &tm) || from > to) {
        return false;
    }
    *isoFrom = isoUtc(localMonthStart(fy, fm));
    // The end is the first moment of the following month, so December goes over to January:
    // "2026-12" ends where 2027-01 starts.
    const std::time_t end = tm == 12 ? localMonthStart(ty + 1, 1) : localMonthStart(ty, tm + 1);
    *isoTo = end > kwClock::now() ? std::string() : isoUtc(end);
    return true;
}

// The key makes a plain byte comparison follow the Polish alphabet: "lato" becomes "l0a0t0o0" and
// "łan" becomes "l1a0n0", so ł comes after all words in l and still before m.
std::string polishSortKey(const std::string& text) {
    // Each letter as its base letter and its place after it ("a0" a, "a1" ą; "z1" ź, "z2" ż),
    // anything else as itself and "0".
    static const struct {
        const char* utf8;
        char base;
        char place;
    } kPolish[] = {{"ą", 'a', '1'}, {"ć", 'c', '1'}, {"ę", 'e', '1'},
                   {"ł", 'l', '1'}, {"ń", 'n', '1'}, {"ó", 'o', '1'},
                   {"ś", 's', '1'}, {"ź", 'z', '1'}, {"ż", 'z', '2'}};
    // Lowered first, so capitals sort with small letters and the table needs only the small ones.
    const std::string lower = polishLower(text);
    std::string key;
    key.reserve(lower.size() * 2);
    for (std::size_t i = 0; i < lower.size();) {
        bool done = false;
        for (const auto& p : kPolish) {
            // Each letter of the table takes two bytes in UTF-8. At the end of the text compare()
            // simply uses what is left, so a single last byte does not match.
            if (lower.compare(i, 2, p.utf8) == 0) {
                key += p.base;
                key += p.place;
                i += 2;
                done = true;
                break;
            }
        }
        if (!done) {
            // Other letters of more than one byte pass through byte by byte, each byte with its
            // "0".
            key += lower[i++];
            key += '0';
        }
    }
    return key;
}

// A listed invoice: its texts, and what it sorts by (amounts as numbers, the seller in
// Polish order).
class winZakupy::Row : public kw::EasyItem {
public:
    // The index says which record of the model this row shows; it stays right however the list is
    // sorted or filtered.
    Row(const PurchaseRecord& r, int index) : model(index) {
        SetColumnContent(kKsef, r.ksefNumber);
        SetColumnContent(kNumber, r.number);
        SetColumnContent(kSeller, r.sellerName);
        SetColumnContent(kNip, r.sellerNip);
        SetColumnContent(kIssued, r.issueDate);
        // In the order of the columns, so that c serves the column, grosze and known alike.
        const std::string* amounts[] = {&r.net, &r.vat, &r.gross};
        for (int c = 0; c < 3; ++c) {
            SetColumnContent(kNet + c, withCurrency(*amounts[c], r.currency), true, true);
            long long g = 0;
            // Text that cannot be read as an amount counts as 0 when sorting; known tells only
            // whether the file stated anything at all.
            grosze[c] = amountGrosze(*amounts[c], &g) ? g : 0;
            known[c] = !amounts[c]->empty();
        }
        SetColumnContent(kDue, r.dueDate);
        // A paid invoice with no date kept says "tak". Sorted as text, the dates come first, then
        // "nie", then "tak".
        SetColumnContent(kPaidOn, r.paid ? (r.paidOn.empty() ? "tak" : r.paidOn) : "nie");
        SetColumnContent(kFault, r.failure);
        // Made once here, because compare() may be called many times for each row in one sort.
        sellerKey = polishSortKey(r.sellerName);
    }

    // The list's sort function: negative, zero or positive for a before, equal to or after b.
    // Amounts are compared by number alone, so 100 EUR and 100 PLN are equal here.
    static int compare(const kw::ListItem* a, const kw::ListItem* b, kw::int32 column) {
        const auto* x = static_cast<const Row*>(a);
        const auto* y = static_cast<const Row*>(b);
        if (column >= kNet && column <= kGross) {
            const int c = column - kNet;
            // An amount the file does not state sorts before every amount.
            if (x->known[c] != y->known[c]) {
                return x->known[c] ? 1 : -1;
            }
            // Compared and not subtracted, as the difference of two long long values need not fit
            // in the int returned.
            return x->grosze[c] < y->grosze[c] ? -1 : (x->grosze[c] > y->grosze[c] ? 1 : 0);
        }
        if (column == kSeller) {
            return x->sellerKey.compare(y->sellerKey);
        }
        // The other columns sort by the text shown; for dates written year first that is also the
        // order in time.
        return std::strcmp(x->ColumnText(column), y->ColumnText(column));
    }

    int model; // the row's index in the list model
    // Net, VAT and gross as whole grosze, so sorting has no rounding to deal with.
    long long grosze[3] = {0, 0, 0};
    bool known[3] = {false, false, false};
    std::string sellerKey;
};

// Measures the texts and controls first, then fixes the window's size, then places everything, and
// loads the data last.
winZakupy::winZakupy(Database* db, std::string dataFolder)
    : kw::Window(kw::Rect(60, 40, 1000, 720), "Faktury zakupu", kw::B_TITLED_WINDOW_LOOK,
                 kw::B_NORMAL_WINDOW_FEEL, 0),
      db_(db), folder_(std::move(dataFolder)) {
    // Made before anything else, because reload() below ends in updateButtons(), which asks the
    // job whether it is running. The messenger brings the job's reports to this window.
    job_ = std::make_unique<ksefui::FetchJob>(db_, folder_, kw::Messenger(this));
    const kw::Font font = kw::plain_font();
    const float row = kw::TextControl::PreferredHeight();
    // The width of a control's label, used both for its divider and in the width of the whole
    // control.
    auto label = [&](const char* s) { return std::ceil(font.StringWidth(s)) + 8; };

    // The columns decide the width: each as wide as its widest text.
    float columnsWidth = 0;
    std::vector<float> widths;
    for (const ColumnDef& c : kColumns) {
        const float w =
            std::ceil(std::max(font.StringWidth(c.title), font.StringWidth(c.widest))) + 24;
        widths.push_back(w);
        columnsWidth += w;
    }

    // The buttons, at their preferred sizes.
    auto button = [](const char* name, const char* text, uint32_t what) {
        auto* b = new kw::Button(kw::Rect(0, 0, 10, 10), name, text, new kw::Message(what));
        b->ResizeToPreferred();
        return b;
    };
    but_fetch = button("zakButFetch", "Pobierz z KSeF", kFetch);
    but_cancel = button("zakButCancel", "Anuluj", kCancel);
    but_show = button("zakButShow", "Pokaż", kShow);
    but_xml = button("zakButXml", "Zapisz XML…", kSaveXml);
    but_paid = button("zakButPaid", "Zapłacono…", kPaid);
    const float buttonHeight = std::max(row, but_fetch->Bounds().Height());

    // Top line: the search and the unpaid filter. Second line: the range of a fetch.
    const float searchLabel = label("Szukaj");
    const float searchWidth =
        searchLabel + std::ceil(font.StringWidth("Przedsiębiorstwo Handlowe")) + 20;
    unpaid = new kw::CheckBox(kw::Rect(0, 0, 10, 10), "zakNiezaplacone", "niezapłacone",
                              new kw::Message(kUnpaid));
    unpaid->ResizeToPreferred();
    const float dueLabel = label("z terminem do");
    const float dueWidth = dueLabel + std::ceil(font.StringWidth("2026-12-31")) + 20;

    // Both menus stay empty until fillMonths(); their fields are therefore sized by the longest
    // choice to come.
    auto* fromMenu = new kw::PopUpMenu("[wybierz]");
    auto* toMenu = new kw::PopUpMenu("[wybierz]");
    const float fromLabel = label("Pobierz od miesiąca");
    const float fromWidth =
        fromLabel + std::ceil(font.StringWidth("nowe od ostatniego pobrania")) + 50;
    const float toLabel = label("do miesiąca");
    const float toWidth = toLabel + std::ceil(font.StringWidth("2026-12")) + 50;

    const float firstLine =
        kMargin + searchWidth + kGap + unpaid->Bounds().Width() + kGap + dueWidth + kMargin;
    const float secondLine = kMargin + fromWidth + kGap + toWidth + kGap +
                             but_fetch->Bounds().Width() + kGap + but_cancel->Bounds().Width() +
                             kMargin;
    const float bottomLine = kMargin + but_show->Bounds().Width() + but_xml->Bounds().Width() +
                             but_paid->Bounds().Width() + 2 * kGap + kMargin;
    // The controls decide the least width; the columns widen the window only up to what the
    // screen shows (a laptop's when it is not known), beyond that the list scrolls sideways.
    const float controlsWidth = std::max({Bounds().Width(), firstLine, secondLine, bottomLine});
    const kw::Rect screen = kw::Screen().Frame();
    const float most = screen.IsValid() && screen.Width() > 0 ? screen.Width() - 80 : kMostWidth;
    // With columns needing 1500 and a screen of 1280, most is 1200 and the window gets 1200. If
    // the controls alone need more than that, they win.
    const float width =
        std::ceil(std::max(controlsWidth, std::min(columnsWidth + 24 + 2 * kMargin, most)));
    const float height = Bounds().Height();
    ResizeTo(width, height);

    // Made after ResizeTo(), so it starts at the final size and its children's resizing modes work
    // from there.
    auto* root = new kw::View(Bounds(), "zakView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    root->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(root);

    float y = kMargin;
    search = new kw::TextControl(kw::Rect(kMargin, y, kMargin + searchWidth, y + row), "zakSzukaj",
                                 "Szukaj", "", new kw::Message(kSearch));
    search->SetDivider(searchLabel);
    // The same message for a change as for the field's own action, so the list is filtered while
    // the user types.
    search->SetModificationMessage(new kw::Message(kSearch));
    root->AddChild(search);
    float x = kMargin + searchWidth + kGap;
    unpaid->MoveTo(x, y + (row - unpaid->Bounds().Height()) / 2);
    root->AddChild(unpaid);
    x += unpaid->Bounds().Width() + kGap;
    // Sends what the check box sends, since both only lead to applyFilter().
    dueBy = new kw::TextControl(kw::Rect(x, y, x + dueWidth, y + row), "zakTermin", "z terminem do",
                                "", new kw::Message(kUnpaid));
    dueBy->SetDivider(dueLabel);
    dueBy->SetModificationMessage(new kw::Message(kUnpaid));
    root->AddChild(dueBy);

    y += std::max(row, buttonHeight) + kGap;
    fromMonth = new kw::MenuField(kw::Rect(kMargin, y, kMargin + fromWidth, y + row),
                                  "zakOdMiesiaca", "Pobierz od miesiąca", fromMenu);
    fromMonth->SetDivider(fromLabel);
    root->AddChild(fromMonth);
    x = kMargin + fromWidth + kGap;
    toMonth = new kw::MenuField(kw::Rect(x, y, x + toWidth, y + row), "zakDoMiesiaca",
                                "do miesiąca", toMenu);
    toMonth->SetDivider(toLabel);
    root->AddChild(toMonth);
    x += toWidth + kGap;
    for (kw::Button* b : {but_fetch, but_cancel}) {
        b->MoveTo(x, y + (row - b->Bounds().Height()) / 2);
        root->AddChild(b);
        x += b->Bounds().Width() + kGap;
    }
    const float listTop = y + std::max(row, buttonHeight) + kGap;

    // Along the bottom: the commands, above them the progress, the status and the totals.
    const float buttonTop = height - kMargin - buttonHeight;
    x = kMargin;
    for (kw::Button* b : {but_show, but_xml, but_paid}) {
        b->MoveTo(x, buttonTop);
        b->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_BOTTOM);
        root->AddChild(b);
        x += b->Bounds().Width() + kGap;
    }
    const float barHeight = kw::StatusBar::PreferredHeight();
    const float barTop = buttonTop - kGap - barHeight;
    // The bottom part is placed upwards from the buttons: the progress bar, then the status, then
    // the totals.
    progress = new kw::StatusBar(kw::Rect(kMargin, barTop, width - kMargin, barTop + barHeight),
                                 "zakPostep", "", kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM);
    root->AddChild(progress);
    const float statusTop = barTop - kGap - row;
    status = new kw::StringView(kw::Rect(kMargin, statusTop, width - kMargin, statusTop + row),
                                "zakStatus", "", kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM);
    root->AddChild(status);
    const float totalsTop = statusTop - kGap - row;
    totals = new kw::StringView(kw::Rect(kMargin, totalsTop, width - kMargin, totalsTop + row),
                                "zakRazem", "", kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM);
    root->AddChild(totals);

    // Made last, because it takes the height left between the fetch controls and the totals.
    list = new kw::ColumnListView(kw::Rect(kMargin, listTop, width - kMargin, totalsTop - kGap),
                                  "zakLista", kw::B_FOLLOW_ALL_SIDES,
                                  kw::B_WILL_DRAW | kw::B_FRAME_EVENTS | kw::B_NAVIGABLE,
                                  kw::B_SINGLE_SELECTION_LIST);
    for (std::size_t c = 0; c < std::size(kColumns); ++c) {
        // widths was filled from kColumns in the same order, so one index serves both.
        list->AddColumn(new kw::ListColumn(kColumns[c].title, widths[c],
                                           kw::CLV_SORT_KEYABLE | kw::CLV_HEADER_TRUNCATE, 20));
    }
    list->SetSortFunction(&Row::compare);
    list->SetSelectionMessage(new kw::Message(kListSelect));
    list->SetInvocationMessage(new kw::Message(kShow));
    list->SetLayoutKey("zakLista");
    root->AddChild(list);

    fillMonths();
    // Needs the list, the totals, the status and the buttons to exist, as it writes to all of
    // them.
    reload();
    search->MakeFocus(true);
    Show();
}

// The order matters: the job ends first, since it reports to this window, then the list lets go of
// the rows, and only then are they freed.
winZakupy::~winZakupy() {
    job_.reset(); // stops after the invoice being kept, before the views go
    list->MakeEmpty();
    rows_.clear();
    kw::Looper* looper = nullptr;
    // An open invoice window is closed along with this one, as it uses the same database pointer.
    // One already gone gives no target and is passed over.
    if (view_.Target(&looper) != nullptr && looper->Lock()) {
        looper->Quit();
    }
}

void winZakupy::fillMonths() {
    const std::time_t now = kwClock::now();
    // Each item carries its month in the message; label and key differ only for the first choice,
    // whose key is empty.
    auto add = [](kw::Menu* menu, uint32_t what, const std::string& label, const std::string& key,
                  bool marked) {
        auto* m = new kw::Message(what);
        m->AddString(field::kFilter, key.c_str());
        auto* item = new kw::MenuItem(label.c_str(), m);
        item->SetMarked(marked);
        menu->AddItem(item);
    };
    kw::Menu* from = fromMonth->Menu();
    kw::Menu* to = toMonth->Menu();
    from->RemoveItems(0, from->CountItems());
    to->RemoveItems(0, to->CountItems());
    add(from, kFromMonth, "nowe od ostatniego pobrania", "", true);
    // Set by hand to agree with the item marked below, as marking an item here does not go through
    // MessageReceived().
    to_ = monthOf(now, 0);
    for (int back = 0; back < kMonthsOffered; ++back) {
        const std::string m = monthOf(now, back);
        add(from, kFromMonth, m, m, false);
        add(to, kToMonth, m, m, back == 0);
    }
    // An end month has a meaning only with a chosen first month; updateButtons() enables the menu
    // again then.
    toMonth->SetEnabled(false);
}

void winZakupy::reload() {
    // Copied as text, because selected() points into the model that is replaced below.
    const std::string keep = selected() != nullptr ? selected()->ksefNumber : std::string();
    // The list points at the rows, so it is emptied before they are freed.
    list->MakeEmpty();
    rows_.clear();
    std::string err;
    model_ = std::make_unique<PurchaseList>(listPurchases(*db_, &err));
    if (!err.empty()) {
        status->SetText("Nie można odczytać faktur zakupu: " + err);
    }
    rows_.reserve(static_cast<std::size_t>(model_->size()));
    for (int i = 0; i < model_->size(); ++i) {
        // Row i stands for record i of the model; applyFilter() relies on the two having the same
        // index.
        rows_.push_back(std::make_unique<Row>(model_->row(i), i));
    }
    applyFilter();
    // If the invoice is gone or hidden by the filter, nothing is selected.
    if (!keep.empty()) {
        selectNumber(keep);
    }
}

// Asks the model which records pass and shows their existing rows, without reading the database.
// Emptying the list drops the selection, so a caller who wants it kept selects again by number.
void winZakupy::applyFilter() {
    PurchaseFilter f;
    f.text = search->Text();
    f.unpaidOnly = unpaid->Value() == kw::B_CONTROL_ON;
    const std::string due = dueBy->Text();
    // The date counts only together with "niezapłacone". One that cannot be read, such as a
    // half-typed one, is left out of the filter.
    if (f.unpaidOnly && due.find_first_not_of(' ') != std::string::npos) {
        if (const std::optional<CivilDate> d = parsedate(due)) {
            f.dueBy = formatDate(*d);
        }
    }
    const std::vector<int>& listed = model_->apply(f);
    // All rows in one change of the list, never one by one.
    list->MakeEmpty();
    std::vector<kw::ListItem*> shown;
    shown.reserve(listed.size());
    for (const int i : listed) {
        // Only the pointer goes to the list; rows_ goes on owning the row.
        shown.push_back(rows_[static_cast<std::size_t>(i)].get());
    }
    list->AddItems(shown);

    std::string text = "Wyświetlone faktury: " + std::to_string(listed.size());
    // One group of sums for each currency, since amounts in different currencies cannot be added;
    // an empty code is shown as "bez waluty".
    for (const auto& [currency, s] : model_->totals()) {
        text += "; " + (currency.empty() ? std::string("bez waluty") : currency) + ": netto " +
                groszeAmount(s.net) + ", VAT " + groszeAmount(s.vat) + ", brutto " +
                groszeAmount(s.gross);
    }
    totals->SetText(text);
    updateButtons();
}

// The KSeF numbers as the list stands now, after filter and sorting.
std::vector<std::string> winZakupy::shownNumbers() const {
    std::vector<std::string> out;
    for (kw::int32 i = 0; i < list->CountItems(); ++i) {
        out.emplace_back(static_cast<Row*>(list->ItemAt(i))->Text(kKsef));
    }
    return out;
}

// Looks only among the rows shown. False means the invoice is not there, and the selection is left
// alone.
bool winZakupy::selectNumber(const std::string& ksefNumber) {
    for (kw::int32 i = 0; i < list->CountItems(); ++i) {
        if (static_cast<Row*>(list->ItemAt(i))->Text(kKsef) == ksefNumber) {
            list->Select(i);
            list->ScrollToSelection();
            updateButtons();
            return true;
        }
    }
    return false;
}

// The pointer leads into model_ and is good only until the next reload(). Null when nothing is
// selected or the window is still being built.
const PurchaseRecord* winZakupy::selected() const {
    if (list == nullptr || model_ == nullptr) {
        return nullptr;
    }
    const kw::int32 i = list->CurrentSelection();
    if (i < 0) {
        return nullptr;
    }
    // The position on the screen is not the index in the model: the list may be filtered and
    // sorted, so the row's own index is used.
    return &model_->row(static_cast<Row*>(list->ItemAt(i))->model);
}

// Null when no invoice window was opened or it has been closed since; the messenger notices that,
// where a kept pointer would not.
kw::Window* winZakupy::viewWindow() const {
    kw::Looper* looper = nullptr;
    return dynamic_cast<kw::Window*>(view_.Target(&looper));
}

bool winZakupy::busy() const {
    return job_->running();
}

void winZakupy::updateButtons() {
    const bool running = busy();
    const bool chosen = selected() != nullptr;
    but_fetch->SetEnabled(!running);
    but_cancel->SetEnabled(running);
    fromMonth->SetEnabled(!running);
    // The end month waits both for the job to end and for a first month to be chosen.
    toMonth->SetEnabled(!running && !from_.empty());
    but_show->SetEnabled(chosen);
    but_xml->SetEnabled(chosen);
    but_paid->SetEnabled(chosen);
}

// True only when a job was started; otherwise the status line says why not.
bool winZakupy::fetch() {
    if (busy()) {
        status->SetText("Trwa pobieranie: poczekaj na jego koniec albo naciśnij „Anuluj”.");
        return false;
    }
    std::string from;
    std::string to;
    // With no first month chosen both limits stay empty, which is how the job is asked for the
    // invoices new since the last fetch.
    if (!from_.empty() && !monthRange(from_, to_, &from, &to)) {
        status->SetText("Miesiąc początkowy musi być przed końcowym albo taki sam.");
        return false;
    }
    progress->Reset();
    // A stand-by scale until the first report brings the real total.
    progress->SetMaxValue(1);
    progress->SetTo(0, "Łączenie z KSeF…");
    status->SetText("");
    job_->start(from, to);
    // After start(), so that busy() already holds and "Anuluj" becomes available.
    updateButtons();
    return true;
}

void winZakupy::show() {
    const PurchaseRecord* r = selected();
    if (r == nullptr) {
        return;
    }
    // Read afresh from the database, so an invoice removed since the list was loaded is noticed.
    const PurchaseRecord full = purchaseByNumber(*db_, r->ksefNumber);
    if (full.id < 0) {
        status->SetText("Tej faktury nie ma już w bazie danych.");
        return;
    }
    // At most one invoice window is kept open from here: the earlier one is locked and closed
    // before the new one is made.
    if (kw::Window* open = viewWindow()) {
        open->Lock();
        open->Quit();
    }
    kw::Window* w = winZakupPokaz::Open(db_, full);
    // Open() has already told the reason when it gives null.
    if (w != nullptr) {
        view_ = kw::Messenger(w);
    }
}

void winZakupy::saveXml() {
    const PurchaseRecord* r = selected();
    if (r != nullptr) {
        winZakupPokaz::SaveXml(*db_, r->ksefNumber);
    }
}

void winZakupy::askPaid() {
    const PurchaseRecord* r = selected();
    if (r != nullptr) {
        // The dialog gets this window to answer to; the answer is taken up under kPaySet.
        new dialZaplata(r->ksefNumber, r->number, r->paid, r->paidOn, this);
    }
}

// An empty date means the invoice is unpaid again. The database is written first, and if that
// fails the model and the row stay as they were.
void winZakupy::storePaid(const std::string& ksefNumber, const std::string& date) {
    std::string err;
    if (setPurchasePaid(*db_, ksefNumber, date, &err) != SQLITE_OK) {
        (new kw::Alert("Kwitomat", ("Nie zapisano zapłaty faktury zakupu.\n" + err).c_str(), "OK",
                       nullptr, nullptr, kw::B_WIDTH_AS_USUAL, kw::B_STOP_ALERT))
            ->Go();
        return;
    }
    status->SetText(date.empty()
                        ? "Faktura " + ksefNumber + " jest znów niezapłacona."
                        : "Zapisano zapłatę faktury " + ksefNumber + " z dnia " + date + ".");
    // The one row changes; the others need not be read again.
    for (const std::unique_ptr<Row>& row : rows_) {
        if (row->Text(kKsef) == ksefNumber) {
            // Both have to change: the filter works on the model, the list shows the row's text.
            model_->setPaid(row->model, !date.empty(), date);
            row->SetColumnContent(kPaidOn, date.empty() ? "nie" : date);
            break;
        }
    }
    // With "niezapłacone" ticked, an invoice just paid drops out here, and selectNumber() then
    // finds nothing to select.
    applyFilter();
    selectNumber(ksefNumber);
}

void winZakupy::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kSearch:
    case kUnpaid:
        applyFilter();
        break;
    case kFromMonth:
    case kToMonth: {
        std::string key;
        message->FindString(field::kFilter, &key);
        (message->what == kFromMonth ? from_ : to_) = key;
        updateButtons();
        break;
    }
    case kListSelect:
        updateButtons();
        break;
    case kFetch:
        fetch();
        break;
    case kCancel:
        if (busy()) {
            // This only asks the job to stop; its end still comes as kFinished. The button goes
            // off at once, so the request is made once.
            job_->cancel();
            but_cancel->SetEnabled(false);
            status->SetText("Pobieranie zostanie przerwane po fakturze, która jest w drodze.");
        }
        break;
    case kShow:
        show();
        break;
    case kSaveXml:
        saveXml();
        break;
    case kPaid:
        askPaid();
        break;
    case kPaySet: {
        std::string number;
        std::string date;
        message->FindString(field::kText, &number);
        message->FindString(field::kValue, &date);
        storePaid(number, date);
        break;
    }
    case kProgress: {
        kw::int32 done = 0;
        kw::int32 total = 0;
        message->FindInt32(field::kDone, &done);
        message->FindInt32(field::kTotal, &total);
        // At least 1, so a fetch that finds nothing does not give the bar an empty scale.
        progress->SetMaxValue(static_cast<float>(std::max(1, total)));
        progress->SetTo(
            static_cast<float>(done),
            ("Pobrano " + std::to_string(done) + " z " + std::to_string(total)).c_str());
        break;
    }
    case kFinished: {
        std::string text;
        message->FindString(field::kText, &text);
        // The thread is waited for before reload(), whose updateButtons() asks whether the job is
        // still running.
        job_->join();
        progress->SetTo(progress->MaxValue(), "Koniec pobierania");
        reload();
        status->SetText(text);
        // Completes a closing that QuitRequested() had put off.
        if (closing_) {
            Quit();
        }
        break;
    }
    default:
        kw::Window::MessageReceived(message);
        break;
    }
}

bool winZakupy::QuitRequested() {
    // Closed during a fetch: out of sight at once, the fetch stops after the invoice on its
    // way, and the window quits when the thread has ended.
    if (busy()) {
        job_->cancel();
        closing_ = true;
        Hide();
        // Refusing here keeps the hidden window alive to receive the job's last message.
        return false;
    }
    return true;
}
