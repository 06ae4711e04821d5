/*
 * Lists overdue invoices and records their payment. A search turns the typed days into a cutoff
 * date, runs one query and fills the list with rows that carry the invoice's id and amounts. The
 * payment methods write from those rows instead of reading the invoice again, and tell the other
 * windows once the payment is stored. MessageReceived drives it all and searches again after each
 * payment attempt, so the list follows the database.
 */
#include "reports/dialNaleznosci.h"

#include <algorithm>
#include <cmath>

#include "data/clock.h"
#include "data/convert.h"
#include "data/database.h"
#include "messages/messages.h"
#include "reports/dialNalodb.h"
#include "reports/layout.h"
#include "tabbase/notstored.h"

namespace {

using namespace msg::common;
using namespace msg::naleznosci;

constexpr const char* kDaysLabel =
    "Wykaz niezapłaconych faktur, których termin płatności minął więcej niż: ";

using reportlayout::Column;
constexpr Column kColumns[] = {
    {"Numer", 100}, {"Nazwa odbiorcy", 240}, {"Dni", 70}, {"Zapłacono", 100}, {"Pozostało", 96},
};

// The invoices due on or before the cutoff with their gross totals after their corrections,
// what was paid and what remains; only those not paid in full, and the corrected ones whose
// payment now exceeds their gross (a refund due). Amounts are compared as numbers, an empty
// paid amount counting as 0.
std::string overdueQuery() {
    // With a gross of 100 and 40 paid, the invoice is listed with 60 remaining. If 100 was paid
    // and a correction lowers the gross to 80, it is listed with -20; the same overpayment without
    // a correction is left out. The leading 0+ turns stored text into a number before comparing.
    return "SELECT id, nazwa, onazwa, termin_zaplaty, DECROUND(paid), DECROUND((0+brutto)-paid) "
           "FROM (SELECT f.id AS id, f.nazwa AS nazwa, f.onazwa AS onazwa, "
           "f.termin_zaplaty AS termin_zaplaty, 0+IFNULL(f.zapl_kwota, 0) AS paid, (" +
           reportlayout::grossOfInvoiceSql("f.id") + ") AS brutto, " +
           reportlayout::correctedSql("f.id") +
           " AS skorygowana FROM faktura AS f WHERE f.termin_zaplaty <= ?1) "
           "WHERE paid < 0+brutto OR (skorygowana AND paid > 0+brutto) "
           "ORDER BY termin_zaplaty, id";
}

} // namespace

// The columns follow kColumns: the number comes before the buyer, unlike the parameters. payRow
// reads the paid amount back from column 3, so that column must hold the bare amount. Column 4
// shows a formatted text, which is why the raw value is also kept in amountLeft.
tab5ListItem::tab5ListItem(int32_t rowId, const std::string& name, const std::string& number,
                           const std::string& days, const std::string& paid,
                           const std::string& remaining)
    : kw::EasyItem(0, false, false, 20), id(rowId), customerName(name), amountLeft(remaining) {
    SetColumnContent(0, number, true, false);
    SetColumnContent(1, name, true, false);
    SetColumnContent(2, days, true, true);
    SetColumnContent(3, paid, true, true);
    SetColumnContent(4, reportlayout::remainingText(remaining), true, true);
}

tab5ListItem::~tab5ListItem() = default;

dialNaleznosci::dialNaleznosci(Database* db)
    : kw::Window(kw::Rect(120, 120, 760, 600), "Należności", kw::B_TITLED_WINDOW_LOOK,
                 kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      kwitoTab(nullptr, db, nullptr) {
    using namespace reportlayout;
    contentView = new kw::View(Bounds(), "nalezView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    contentView->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(contentView);

    const kw::Font font = kw::plain_font();
    const float rowHeight = kw::TextControl::PreferredHeight();

    // The search line: the question, the days, "dni temu." and "Znajdź".
    butFind = addButton("nalezButFind", "Znajdź", kFind, contentView);
    // The search button is created before its place is known, because its height sets the height
    // of the line and its width counts towards the window's width. The field is then centred on
    // that line: in a line of 30 points, a field 24 high starts 3 points lower.
    const float lineHeight = std::max(rowHeight, butFind->Bounds().Height());
    const float fieldTop = kMargin + (lineHeight - rowHeight) / 2;
    const float divider = font.StringWidth(kDaysLabel) + 5;
    daysAgo =
        new kw::TextControl(kw::Rect(kMargin, fieldTop, kMargin + divider + numberFieldWidth(font),
                                     fieldTop + rowHeight),
                            "nalezDago", kDaysLabel, "30", new kw::Message(kDaysChanged), kFollow);
    daysAgo->SetDivider(divider);
    contentView->AddChild(daysAgo);
    const char* daysText = "dni temu.";
    const float daysLeft = daysAgo->Frame().right + kGap;
    auto* days =
        new kw::StringView(kw::Rect(daysLeft, fieldTop, daysLeft + font.StringWidth(daysText) + 4,
                                    fieldTop + rowHeight),
                           "nalezDagos", daysText, kFollow);
    contentView->AddChild(days);
    const float lineRight = days->Frame().right + 2 * kGap + butFind->Bounds().Width();

    // The buttons along the bottom, at their preferred sizes.
    butWho = addButton("nalezButWho", "Należności odbiorcy", kWho, contentView);
    butPay = addButton("nalezButPay", "Zapłacono za wybraną", kPay, contentView);
    butPayAll = addButton("nalezButPayAll", "Zapłacono za wszystkie", kPayAll, contentView);
    const float buttonHeight = butWho->Bounds().Height();
    const float buttonsWidth = butWho->Bounds().Width() + butPay->Bounds().Width() +
                               butPayAll->Bounds().Width() + 2 * kGap;

    // The window is as wide as its longest line needs: the columns, the search line, the
    // buttons (a big system font needs more room than the first frame).
    const float width =
        std::ceil(std::max({Bounds().Width(), listWidthFor(columnsWidth(kColumns)) + 2 * kMargin,
                            lineRight + kMargin, buttonsWidth + 2 * kMargin}));
    // Leaves room for at least eight rows of list between the search line and the buttons, and
    // never goes below the first frame's height.
    const float height = std::max(Bounds().Height(), kMargin + lineHeight + kGap + 8 * rowHeight +
                                                         buttonHeight + 2 * kMargin);
    ResizeTo(width, height);

    // Placed only now, since the right edge depends on the final width. The bottom buttons are
    // moved further down for the same reason.
    butFind->MoveTo(width - kMargin - butFind->Bounds().Width(), kMargin);
    butFind->MakeDefault(true);

    const float listTop = kMargin + lineHeight + kGap;
    const float buttonTop = height - kMargin - buttonHeight;
    list = makeList(kw::Rect(kMargin, listTop, width - kMargin, buttonTop - kGap), "nalezList",
                    kw::B_FOLLOW_ALL_SIDES, kColumns);
    list->SetInvocationMessage(new kw::Message(kListInvoked));
    contentView->AddChild(list);

    float x = kMargin;
    for (kw::Button* b : {butWho, butPay, butPayAll}) {
        b->MoveTo(x, buttonTop);
        x += b->Bounds().Width() + kGap;
    }

    daysAgo->MakeFocus(true);
    Show();
}

dialNaleznosci::~dialNaleznosci() {
    list->DeleteAllItems();
}

// Null when there is no such row or it is of another type; payRow and DoShowNaleznosciOdb both
// accept null and do nothing.
tab5ListItem* dialNaleznosci::rowAt(int row) const {
    return dynamic_cast<tab5ListItem*>(list->ItemAt(row));
}

void dialNaleznosci::DoFind() {
    list->DeleteAllItems();
    // The query compares with <=, so an invoice due exactly on the cutoff date is listed too.
    const std::string cutoff = daysagostring(toint(daysAgo->Text()));
    const Table t = reportlayout::queried(*dbData, overdueQuery(), {cutoff}, &dbErrMsg);
    // Added in one go: the list (and a screen reader) hears of the rows once.
    std::vector<kw::ListItem*> rows;
    // The max keeps a negative row count from turning into a huge unsigned size.
    rows.reserve(static_cast<std::size_t>(std::max(t.rows, 0)));
    // Data rows of the table count from 1, columns from 0 in the order of the SELECT: id, number,
    // buyer, due date, paid, remaining.
    for (int r = 1; r <= t.rows; ++r) {
        rows.push_back(new tab5ListItem(toint(t.at(r, 0)), t.at(r, 2), t.at(r, 1),
                                        std::to_string(calcdaysago(t.at(r, 3))), t.at(r, 4),
                                        t.at(r, 5)));
    }
    list->AddItems(rows);
}

// A missing row or an id below 1 counts as done, so the loop in DoPayForAll runs on past it.
// Otherwise 40 paid and 60 remaining are stored as 100, and 100 paid with -20 remaining as 80,
// with today as the payment date.
int dialNaleznosci::payRow(const tab5ListItem* item) {
    if (item == nullptr || item->id < 1) {
        return SQLITE_OK;
    }
    // Paid plus remaining: the gross total as listed (a refund made lowers the payment to it).
    return dbData->run("UPDATE faktura SET zapl_kwota = DECROUND((0+?1)+(0+?2)), zapl_dnia = ?3 "
                       "WHERE id = ?4",
                       {item->Text(3), item->amountLeft, kwClock::today(), item->id}, &dbErrMsg);
}

// Called only after the payment is stored, for DoPayForAll after the commit, so a window that
// reads the invoice again on this message finds the new amount.
void dialNaleznosci::announcePaid() {
    for (kw::int32 i = 0; i < kw::count_windows(); ++i) {
        if (kw::Window* w = kw::window_at(i); w != nullptr && w != this) {
            w->PostMessage(kPaidElsewhere);
        }
    }
}

// Leaves the list as it is; the caller has to search again to drop the paid row.
bool dialNaleznosci::DoPayFor(int row) {
    const int rc = payRow(rowAt(row));
    if (rc != SQLITE_OK) {
        alertNotStored(rc, dbErrMsg);
        return false;
    }
    announcePaid();
    return true;
}

bool dialNaleznosci::DoPayForAll() {
    // All or nothing: a failure halfway leaves no invoice marked paid.
    dbErrMsg.clear();
    Transaction transaction(*dbData);
    // Without an active transaction the loop is never entered, so no invoice is updated outside of
    // one. The first failing row ends the loop, and the commit is reached only when no row failed.
    int rc = transaction.active() ? SQLITE_OK : SQLITE_ERROR;
    for (int i = 0; i < list->CountItems() && rc == SQLITE_OK; ++i) {
        rc = payRow(rowAt(i));
    }
    if (rc == SQLITE_OK) {
        rc = transaction.commit();
    }
    if (rc != SQLITE_OK) {
        // The message was cleared at the start, so an empty one here means that the failing step
        // left no text of its own, and the connection's last error is shown instead.
        if (dbErrMsg.empty()) {
            dbErrMsg = dbData->lastError();
        }
        alertNotStored(rc, dbErrMsg);
        return false;
    }
    announcePaid();
    return true;
}

void dialNaleznosci::DoShowNaleznosciOdb(int row) {
    const tab5ListItem* item = rowAt(row);
    if (item == nullptr) {
        return;
    }
    // The customer is found by the name on the invoice. When no contractor has it, nothing opens
    // and customerWindow keeps its former target. A messenger is stored instead of the pointer
    // because that window deletes itself when it closes.
    if (dialNalodb* w = dialNalodb::Open(dbData, item->customerName)) {
        customerWindow = kw::Messenger(w);
    }
}

void dialNaleznosci::MessageReceived(kw::Message* message) {
    switch (message->what) {
    // For example, -12.6 is rounded to -13 and becomes 13.
    case kDaysChanged:
        // A whole number without sign, written in digits however big; what is not a number
        // reads 0.
        daysAgo->SetText(
            execSQL("SELECT CAST(ABS(ROUND(?1)) AS INTEGER)", {std::string(daysAgo->Text())}));
        break;
    case kFind:
        DoFind();
        break;
    // A negative selection means that no row is chosen. The search runs in either case; a row just
    // paid drops out because its paid amount now equals the gross.
    case kPay:
        if (list->CurrentSelection() >= 0) {
            DoPayFor(list->CurrentSelection());
        }
        DoFind();
        break;
    case kPayAll:
        DoPayForAll();
        DoFind();
        break;
    case kListInvoked:
    case kWho:
        if (list->CurrentSelection() >= 0) {
            DoShowNaleznosciOdb(list->CurrentSelection());
        }
        break;
    default:
        kw::Window::MessageReceived(message);
        break;
    }
}
