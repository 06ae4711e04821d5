/*
 * Shows one customer's invoices split into unpaid and paid, with three sums. Open finds the
 * contractor by name and creates the window, whose constructor first builds the controls and then
 * fills them. One query delivers all the invoices; each goes into one of the two lists, and its
 * amount into a scratch table from which SQL adds up the sums. The filling happens once, so a
 * payment recorded later does not change a window that is already open.
 */
#include "reports/dialNalodb.h"

#include <algorithm>
#include <cmath>

#include "data/convert.h"
#include "data/database.h"
#include "messages/messages.h"
#include "reports/dialNaleznosci.h"
#include "reports/layout.h"

namespace {

using namespace msg::common;
using namespace msg::nalodb;

using reportlayout::Column;
// The rows of the unpaid list are tab5ListItem objects, which write to columns 0 to 4 by number.
// The hidden buyer's column therefore has to stay in its place: without it, the days and the
// amounts would land one column off.
constexpr uint32_t kShown = reportlayout::kSortableColumn;
// The buyer's column exists but is not shown: every row is this customer's.
constexpr Column kUnpaidColumns[] = {
    {"Numer", 67, kShown},     {"Nazwa odbiorcy", 240, reportlayout::kHiddenColumn},
    {"Dni", 60, kShown},       {"Zapłacono", 75, kShown},
    {"Pozostało", 75, kShown},
};
constexpr Column kPaidColumns[] = {{"Numer", 130, kShown}, {"Zapłacono", 129, kShown}};

// The customer's invoices, oldest sale first, each with its gross total after its
// corrections, the amount paid (an empty one counting as 0), whether it is unpaid or, corrected,
// overpaid (a refund due), and what remains, compared as numbers.
std::string invoicesQuery() {
    // fill reads these columns by position: 0 id, 1 number, 2 buyer, 3 due date, 4 gross, 5 the
    // unpaid flag, 6 paid, 7 remaining. Invoices are tied to the contractor through the buyer's
    // name, so one written under a different name is not found, even if it was the same customer.
    return "SELECT id, nazwa, onazwa, termin_zaplaty, brutto, "
           "paid < 0+brutto OR (skorygowana AND paid > 0+brutto), DECROUND(paid), "
           "DECROUND((0+brutto)-paid) "
           "FROM (SELECT f.id AS id, f.nazwa AS nazwa, f.onazwa AS onazwa, "
           "f.termin_zaplaty AS termin_zaplaty, f.data_sprzedazy AS sprzedaz, "
           "0+IFNULL(f.zapl_kwota, 0) AS paid, (" +
           reportlayout::grossOfInvoiceSql("f.id") + ") AS brutto, " +
           reportlayout::correctedSql("f.id") +
           " AS skorygowana FROM faktura AS f, firma AS k WHERE k.nazwa = f.onazwa AND k.id = ?1) "
           "ORDER BY sprzedaz, id";
}

} // namespace

// An id of 0 or less is taken as no such contractor. The window returned is already shown and
// deletes itself on closing, so a caller should not keep the bare pointer.
dialNalodb* dialNalodb::Open(Database* db, const std::string& name) {
    const int id = toint(db->firstCell("SELECT id FROM firma WHERE nazwa = ?1", {name}));
    if (id <= 0) {
        return nullptr;
    }
    auto* window = new dialNalodb(db, id, name);
    window->Show();
    return window;
}

dialNalodb::dialNalodb(Database* db, int id, const std::string& name)
    : kw::Window(kw::Rect(140, 140, 780, 620), ("Wykaz należności: " + name).c_str(),
                 kw::B_TITLED_WINDOW_LOOK, kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      kwitoTab(nullptr, db, nullptr), customerId(id), customerName(name) {
    // The order matters: fill writes into the lists and sum fields that build creates.
    build();
    fill();
}

dialNalodb::~dialNalodb() {
    listUnpaid->DeleteAllItems();
    listPaid->DeleteAllItems();
}

// Works in three steps: measure the texts and box borders, size the window and the boxes, then put
// the lists and sums inside. The contents are placed from the boxes' inner frames, so they must
// come after the boxes have their final size.
void dialNalodb::build() {
    using namespace reportlayout;
    contentView = new kw::View(Bounds(), "nalodbView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    contentView->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(contentView);

    const kw::Font font = kw::plain_font();
    const float rowHeight = kw::TextControl::PreferredHeight();
    // Room for a large sum, so that no figure is cut.
    const float valueWidth = std::ceil(font.StringWidth("0000000000.00 zł")) + 4;
    const float leftLabels = std::max(font.StringWidth("Razem po terminie zapłaty:"),
                                      font.StringWidth("Wszystkie niezapłacone:")) +
                             4;

    butClose = addButton("nalodbButClose", "Zamknij", kClose, contentView);
    const float buttonHeight = butClose->Bounds().Height();

    // Each box as wide as its list or its sums need, at least half the window.
    boxUnpaid = new kw::Box(kw::Rect(0, 0, 100, 100), "nalodbBoxl");
    boxUnpaid->SetLabel("Faktury niezapłacone");
    boxPaid = new kw::Box(kw::Rect(0, 0, 100, 100), "nalodbBoxr");
    boxPaid->SetLabel("Faktury zapłacone");
    contentView->AddChild(boxUnpaid);
    contentView->AddChild(boxPaid);
    // The boxes start out 100 by 100, so what the inner frame lacks of 100 is taken up by border
    // and label. If the inner width is 94, the sides need 6 points plus a gap on each side.
    const kw::Rect probe = boxUnpaid->InnerFrame();
    const float boxSides = 100 - probe.Width() + 2 * kGap;
    const float boxTopBottom = 100 - probe.Height() + 2 * kGap;
    // Three margins are taken off: left, right and the one between the boxes.
    const float half = (Bounds().Width() - 3 * kMargin) / 2;
    const float leftWidth = std::ceil(
        std::max({half, listWidthFor(reportlayout::columnsWidth(kUnpaidColumns)) + boxSides,
                  leftLabels + valueWidth + kGap + boxSides,
                  font.StringWidth("Faktury niezapłacone") + 40}));
    const float rightWidth =
        std::ceil(std::max({half, listWidthFor(reportlayout::columnsWidth(kPaidColumns)) + boxSides,
                            font.StringWidth("Razem:") + 4 + valueWidth + kGap + boxSides}));
    // Neither box is narrower than half, so a box that needs more widens the window instead of
    // squeezing the other one.
    const float width = std::max(Bounds().Width(), leftWidth + rightWidth + 3 * kMargin);
    const float height = std::max(Bounds().Height(), 2 * kMargin + boxTopBottom + 8 * rowHeight +
                                                         2 * rowHeight + kGap + buttonHeight);
    ResizeTo(width, height);

    const float buttonTop = height - kMargin - buttonHeight;
    const float boxBottom = buttonTop - kGap;
    boxUnpaid->MoveTo(kMargin, kMargin);
    boxUnpaid->ResizeTo(leftWidth, boxBottom - kMargin);
    boxPaid->MoveTo(width - kMargin - rightWidth, kMargin);
    boxPaid->ResizeTo(rightWidth, boxBottom - kMargin);

    // A list filling its box above sumRows lines of sums; the sums' labels right-aligned
    // before their values.
    auto fillBox = [&](kw::Box* box, const char* listName, auto& columns, int sumRows,
                       kw::ColumnListView** listOut) {
        // Read at the time of the call, so the box must already have been resized.
        const kw::Rect inner = box->InnerFrame();
        const float left = inner.left + kGap;
        const float right = inner.right - kGap;
        // With an inner bottom of 400, a gap of 8 and two rows of 24, the sums start at 344 and
        // the list ends at 336.
        const float sumsTop = inner.bottom - kGap - sumRows * rowHeight;
        *listOut = reportlayout::makeList(kw::Rect(left, inner.top + kGap, right, sumsTop - kGap),
                                          listName, reportlayout::kFollow, columns);
        box->AddChild(*listOut);
        // Hands back the top of the first sum line and the left edge of the values, which addSum
        // needs to line up with the list.
        return std::pair<float, float>(sumsTop, right - valueWidth);
    };
    auto addSum = [&](kw::Box* box, const char* labelName, const char* label, const char* valueName,
                      float top, float valueLeft) {
        const kw::Rect inner = box->InnerFrame();
        auto* caption = new kw::StringView(
            kw::Rect(inner.left + kGap, top, valueLeft - 4, top + rowHeight), labelName, label);
        caption->SetAlignment(kw::B_ALIGN_RIGHT);
        box->AddChild(caption);
        // Starts out empty; the returned view is kept in a member so that fill can set the text.
        auto* value = new kw::StringView(
            kw::Rect(valueLeft, top, inner.right - kGap, top + rowHeight), valueName, "");
        box->AddChild(value);
        return value;
    };

    auto [unpaidTop, unpaidValue] =
        fillBox(boxUnpaid, "nalodbListn", kUnpaidColumns, 2, &listUnpaid);
    sumOverdue = addSum(boxUnpaid, "nalrazemnOldn", "Razem po terminie zapłaty:", "nalrazemOld",
                        unpaidTop, unpaidValue);
    sumUnpaid = addSum(boxUnpaid, "nalrazemnn", "Wszystkie niezapłacone:", "nalrazemn",
                       unpaidTop + rowHeight, unpaidValue);
    // The paid sum sits on the line of the overdue sum.
    auto [paidTop, paidValue] = fillBox(boxPaid, "nalodbListp", kPaidColumns, 2, &listPaid);
    // The paid box reserves two sum lines but uses one, so that both lists end at the same height.
    sumPaid = addSum(boxPaid, "nalrazempn", "Razem:", "nalrazemp", paidTop, paidValue);

    butClose->MoveTo(width - kMargin - butClose->Bounds().Width(), buttonTop);
    butClose->MakeDefault(true);
}

void dialNalodb::fill() {
    // The scratch table lives in the connection's temporary schema, shared by every window.
    auto hold = dbData->hold();
    // Removes a table left behind by a fill that did not reach its last statement; otherwise the
    // CREATE would fail. The hold taken above is a local object and lasts until the function ends,
    // past the final DROP.
    dbData->run("DROP TABLE IF EXISTS temp.nalodbsuma", {}, &dbErrMsg);
    dbData->run("CREATE TEMPORARY TABLE nalodbsuma ( kwota DECIMAL(12,2), typ INTEGER )", {},
                &dbErrMsg);
    const Table t = reportlayout::queried(*dbData, invoicesQuery(), {customerId}, &dbErrMsg);
    const char* insert = "INSERT INTO nalodbsuma VALUES ( ?1, ?2 )";
    std::vector<kw::ListItem*> unpaid;
    std::vector<kw::ListItem*> paid;
    for (int r = 1; r <= t.rows; ++r) {
        const int id = toint(t.at(r, 0));
        const std::string& gross = t.at(r, 4);
        // The flag comes from the query, so the split uses the same comparison as the search in
        // the overdue window. An invoice overpaid without a correction has 0 here and goes to the
        // paid list.
        if (toint(t.at(r, 5)) != 0) {
            const std::string& remaining = t.at(r, 7);
            const int days = calcdaysago(t.at(r, 3));
            unpaid.push_back(new tab5ListItem(id, t.at(r, 2), t.at(r, 1), std::to_string(days),
                                              t.at(r, 6), remaining));
            // A refund due is listed but is no amount the customer owes.
            const bool refund = !remaining.empty() && remaining[0] == '-';
            // The type decides which sums count the amount: -20 gets 4 and is in none of them, 60
            // that is 5 days late gets 1, and 60 due today or later gets 2.
            dbData->run(insert, {remaining, refund ? 4 : days > 0 ? 1 : 2}, &dbErrMsg);
        } else {
            paid.push_back(new tab2ListItem(id, t.at(r, 1), gross));
            // The gross is added up, not the amount paid: a gross of 100 with 120 paid counts as
            // 100.
            dbData->run(insert, {gross, 3}, &dbErrMsg);
        }
    }
    listUnpaid->AddItems(unpaid);
    listPaid->AddItems(paid);
    // The condition is fixed text from the calls below, and the types are bound as values. SQLite
    // looks in the temporary schema first, so the bare table name finds the scratch table.
    auto sum = [this](const char* where, const SqlParams& args) {
        return execSQL(std::string("SELECT DECROUND(SUM(kwota)) FROM nalodbsuma WHERE ") + where,
                       args) +
               " zł";
    };
    sumOverdue->SetText(sum("typ = ?1", {1}));
    // Includes the overdue ones: with 60 late and 40 not yet due, the line above shows 60 and this
    // one 100.
    sumUnpaid->SetText(sum("typ = ?1 OR typ = ?2", {1, 2}));
    sumPaid->SetText(sum("typ = ?1", {3}));
    dbData->run("DROP TABLE nalodbsuma", {}, &dbErrMsg);
}

void dialNalodb::MessageReceived(kw::Message* message) {
    if (message->what == kClose) {
        // Nothing may touch the window after this call, since it deletes itself on closing; hence
        // the immediate return.
        Quit();
        return;
    }
    kw::Window::MessageReceived(message);
}
