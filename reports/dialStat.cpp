/*
 * Shows what was sold in one month: quantity and net value by product name, and below the list the
 * month's net and VAT. The menu stores the chosen month, while the year and the threshold are read
 * from their fields when a search starts; nothing is shown before the first one. Both queries draw
 * on the same set of lines, sales and corrections together. The threshold hides rows of the list
 * only, the totals ignore it.
 */
#include "reports/dialStat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/clock.h"
#include "data/convert.h"
#include "data/database.h"
#include "messages/messages.h"
#include "reports/layout.h"

// Indexed by the month's number minus one, so January is at 0.
const char* const miesiace[12] = {"styczeń",  "luty",        "marzec",   "kwiecień",
                                  "maj",      "czerwiec",    "lipiec",   "sierpień",
                                  "wrzesień", "październik", "listopad", "grudzień"};

namespace {

using namespace msg::common;
using namespace msg::stat;

constexpr const char* kThresholdLabel = "Ukryj towary o sprzedanej ilości <=";

using reportlayout::Column;
constexpr Column kColumns[] = {{"Nazwa", 420}, {"Ilość", 100}, {"Wartość netto", 98}};

// The lines of invoices sold from ?1 to the last day of its month. Dates compare as text.
constexpr const char* kMonthLines =
    "p.fakturaid = f.id AND f.data_sprzedazy >= ?1 "
    "AND f.data_sprzedazy <= DATE(?1, '+1 month', 'start of month', '-1 day')";

// The lines of the corrections issued in that month: each one's differences count in the
// month of its issue date, its lines after as sold, its lines before as given back.
constexpr const char* kMonthCorrectionLines =
    "p.korektaid = k.id AND k.data_wystawienia >= ?1 "
    "AND k.data_wystawienia <= DATE(?1, '+1 month', 'start of month', '-1 day')";

// The discounted unit price is rounded before it is multiplied. With two decimals, 9.99 less 15
// percent is 8.49, and 100 pieces make 849.00; rounding only at the end would give 849.15.
constexpr const char* kLineNet = "DECROUND(DECROUND(p.netto*(100-p.rabat)/100.0)*p.ilosc)";

// A correction's line with the sign of its state: after +, before -.
std::string signedByState(const std::string& value) {
    // A correction that lowers 5 pieces to 3 has a line before, counted as -5, and a line after,
    // counted as 3, so it adds -2 to the month. The brackets make the minus apply to the whole
    // expression.
    return "CASE WHEN p.stan = 1 THEN " + value + " ELSE -(" + value + ") END";
}

// Every line of the month: name, quantity, net value and VAT (the net value times the rate).
std::string monthLines() {
    // Computed from the rounded net value: 84.90 at a rate of 23 gives 19.53.
    const std::string vat = std::string("DECROUND(") + kLineNet + "*s.stawka/100.0)";
    // UNION ALL keeps equal lines apart; a plain UNION would merge two identical sales into one.
    // The LEFT JOIN keeps lines whose rate is not found, with an empty sid and VAT. Both halves
    // must deliver the same columns in the same order.
    return std::string("SELECT p.nazwa AS nazwa, p.ilosc AS ilosc, ") + kLineNet +
           " AS netto, s.id AS sid, " + vat +
           " AS vat FROM faktura AS f, pozycjafakt AS p LEFT JOIN stawka_vat AS s ON s.id = "
           "p.vatid WHERE " +
           kMonthLines + " UNION ALL SELECT p.nazwa, " + signedByState("0+p.ilosc") + ", " +
           signedByState(kLineNet) + ", s.id, " + signedByState(vat) +
           " FROM korekta AS k, pozycjakor AS p LEFT JOIN stawka_vat AS s ON s.id = p.vatid "
           "WHERE " +
           kMonthCorrectionLines;
}

// One row per name written on the lines, sold in a quantity above ?2; by net value, highest
// first, compared as numbers.
std::string productsQuery() {
    // The threshold arrives as text, and adding 0 makes both sides numbers; as text, 9 would be
    // greater than 10. A product sold exactly in the threshold quantity is hidden, so with 0 those
    // whose corrections cancel the sales disappear as well.
    return "SELECT nazwa, DECROUND(SUM(ilosc)) AS sumailosc, DECROUND(SUM(netto)) AS sumanetto "
           "FROM (" +
           monthLines() +
           ") GROUP BY nazwa HAVING sumailosc+0 > 0+?2 ORDER BY sumanetto+0 DESC, nazwa";
}

// The month's net and VAT over every line whose rate exists.
std::string totalsQuery() {
    // Lines without a known rate are in the product list but not here, so the totals may differ
    // from the sum of the rows, apart from the threshold's effect.
    return "SELECT DECROUND(SUM(netto)) AS sumanetto, DECROUND(SUM(vat)) AS sumavat FROM (" +
           monthLines() + ") WHERE sid IS NOT NULL";
}

} // namespace

tab3ListItem::tab3ListItem(const std::string& name, const std::string& quantity,
                           const std::string& net)
    : kw::EasyItem(0, false, false, 20) {
    SetColumnContent(0, name, true, false);
    SetColumnContent(1, quantity, true, true);
    SetColumnContent(2, net, true, true);
}

tab3ListItem::~tab3ListItem() = default;

dialStat::dialStat(Database* db, kw::Handler* parent)
    : kw::Window(kw::Rect(120, 120, 760, 600), title, kw::B_TITLED_WINDOW_LOOK,
                 kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      kwitoTab(nullptr, db, parent), parentHandler(parent) {
    using namespace reportlayout;
    contentView = new kw::View(Bounds(), "statView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    contentView->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(contentView);

    std::string today = kwClock::today();
    // A date shorter than seven characters has no complete year and month to cut out, so a fixed
    // one takes its place.
    if (today.size() < 7) {
        today = "2006-01-01";
    }
    // From 2024-03-15 this takes 03 and gives 3. The clamp matters because the month is used as an
    // index into miesiace.
    month = std::clamp(toint(today.substr(5, 2)), 1, 12);

    const kw::Font font = kw::plain_font();
    const float rowHeight = kw::TextControl::PreferredHeight();
    butFind = addButton("statButFind", "Znajdź", kFind, contentView);
    const float lineHeight = std::max(rowHeight, butFind->Bounds().Height());

    // First line: the month and the year; second line: the threshold. "Znajdź" at the right.
    monthMenu = new kw::PopUpMenu("[wybierz]");
    // Each item's message carries its month's number, so the handler needs neither the item's
    // position nor its text. The current month is marked to match the member.
    for (int m = 1; m <= 12; ++m) {
        auto* msg = new kw::Message(kMonth);
        msg->AddInt32(msg::field::kMonth, m);
        auto* item = new kw::MenuItem(miesiace[m - 1], msg);
        monthMenu->AddItem(item);
        item->SetMarked(m == month);
    }
    const float monthDivider = font.StringWidth("Dane za") + 5;
    auto* monthField =
        new kw::MenuField(kw::Rect(kMargin, kMargin, kMargin + 200, kMargin + rowHeight),
                          "statMenuf", "Dane za", monthMenu, kFollow);
    monthField->SetDivider(monthDivider);
    contentView->AddChild(monthField);
    // Wide enough for the longest month name.
    float monthWidth = 0;
    for (const char* name : miesiace) {
        monthWidth = std::max(monthWidth, font.StringWidth(name));
    }
    monthField->ResizeTo(std::ceil(monthDivider + monthWidth + 40), rowHeight);

    const float yearLeft = monthField->Frame().right + 3 * kGap;
    const float yearDivider = font.StringWidth("Rok") + 5;
    yearField = new kw::TextControl(
        kw::Rect(yearLeft, kMargin, yearLeft + yearDivider + numberFieldWidth(font),
                 kMargin + rowHeight),
        "statRok", "Rok", today.substr(0, 4).c_str(), new kw::Message(kFieldChanged), kFollow);
    yearField->SetDivider(yearDivider);
    contentView->AddChild(yearField);

    const float secondTop = kMargin + lineHeight + kGap;
    const float minDivider = font.StringWidth(kThresholdLabel) + 5;
    // The threshold field carries the year field's name.
    minQtyField = new kw::TextControl(
        kw::Rect(kMargin, secondTop, kMargin + minDivider + numberFieldWidth(font),
                 secondTop + rowHeight),
        "statRok", kThresholdLabel, "0", new kw::Message(kFieldChanged), kFollow);
    minQtyField->SetDivider(minDivider);
    contentView->AddChild(minQtyField);

    const char* netLabel = "Suma netto:";
    const char* vatLabel = "Suma VAT:";
    const float sumLabelWidth =
        std::ceil(std::max(font.StringWidth(netLabel), font.StringWidth(vatLabel))) + 4;
    const float valueWidth = std::ceil(font.StringWidth("0000000000.00 zł")) + 4;
    // The button stands on the first line but has to clear the fields of both, so the one reaching
    // further right counts.
    const float lineRight = std::max(yearField->Frame().right, minQtyField->Frame().right) +
                            3 * kGap + butFind->Bounds().Width();
    const float width =
        std::ceil(std::max({Bounds().Width(), listWidthFor(columnsWidth(kColumns)) + 2 * kMargin,
                            lineRight + kMargin}));
    const float listTop = secondTop + lineHeight + kGap;
    // Room for eight rows of list and the two lines of totals.
    const float height = std::max(
        Bounds().Height(), std::ceil(listTop + 8 * rowHeight + kGap + 2 * rowHeight + kMargin));
    ResizeTo(width, height);

    butFind->MoveTo(width - kMargin - butFind->Bounds().Width(), kMargin);
    butFind->MakeDefault(true);

    const float sumsTop = height - kMargin - 2 * rowHeight;
    list = makeList(kw::Rect(kMargin, listTop, width - kMargin, sumsTop - kGap), "statList",
                    kw::B_FOLLOW_ALL_SIDES, kColumns);
    list->SetInvocationMessage(new kw::Message(kListInvoked));
    list->SetSelectionMessage(new kw::Message(kListSelected));
    contentView->AddChild(list);

    // The totals at the bottom right, the net above the VAT.
    const float valueLeft = width - kMargin - valueWidth;
    // The value fields stay empty until DoFind sets them; each caption ends 4 points before its
    // value.
    auto addSum = [&](const char* name, const char* label, const char* valueName, float top) {
        auto* caption = new kw::StringView(
            kw::Rect(valueLeft - 4 - sumLabelWidth, top, valueLeft - 4, top + rowHeight), name,
            label, kFollow);
        caption->SetAlignment(kw::B_ALIGN_RIGHT);
        contentView->AddChild(caption);
        auto* value = new kw::StringView(kw::Rect(valueLeft, top, width - kMargin, top + rowHeight),
                                         valueName, "", kFollow);
        contentView->AddChild(value);
        return value;
    };
    sumNet = addSum("statSum0d", netLabel, "statSum0v", sumsTop);
    sumVat = addSum("statSum1d", vatLabel, "statSum1v", sumsTop + rowHeight);

    Show();
}

dialStat::~dialStat() {
    list->DeleteAllItems();
}

bool dialStat::QuitRequested() {
    return true;
}

// 12.6 becomes 13 and text that is no number becomes 0. A minus sign is kept, unlike in the days
// field of the overdue window.
void dialStat::roundField(kw::TextControl* field) {
    field->SetText(execSQL("SELECT CAST(ROUND(?1) AS INTEGER)", {std::string(field->Text())}));
}

void dialStat::DoFind() {
    list->DeleteAllItems();
    const std::string year = yearField->Text();
    char first[64];
    // Year 2024 and month 2 give 2024-02-01, from which the query derives 2024-02-29 as the last
    // day. The month needs its leading zero because dates compare as text. The year is cut to 32
    // characters so that the whole date fits the buffer.
    std::snprintf(first, sizeof first, "%s-%02i-01", year.substr(0, 32).c_str(), month);
    const Table products =
        reportlayout::queried(*dbData, productsQuery(),
                              {std::string(first), std::string(minQtyField->Text())}, &dbErrMsg);
    std::vector<kw::ListItem*> rows;
    for (int r = 1; r <= products.rows; ++r) {
        rows.push_back(new tab3ListItem(products.at(r, 0), products.at(r, 1), products.at(r, 2)));
    }
    list->AddItems(rows);
    // Only the first day is bound, as this query has no threshold.
    const Table totals =
        reportlayout::queried(*dbData, totalsQuery(), {std::string(first)}, &dbErrMsg);
    if (totals.rows > 0) {
        sumNet->SetText(totals.at(1, 0) + " zł");
        sumVat->SetText(totals.at(1, 1) + " zł");
    } else {
        sumNet->SetText("0.00 zł");
        sumVat->SetText("0.00 zł");
    }
    // The title changes only with a search, so it names the month the list shows even after
    // another one is picked in the menu.
    SetTitle((std::string(title) + " za " + miesiace[month - 1] + " " + year).c_str());
}

void dialStat::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kMonth: {
        kw::int32 m = 0;
        // Only 1 to 12 is accepted, which keeps the index into miesiace within its bounds. The new
        // month takes effect at the next search.
        if (message->FindInt32(msg::field::kMonth, &m) == kw::B_OK && m >= 1 && m <= 12) {
            month = m;
        }
        break;
    }
    // Both fields send this message, so a change in either one rounds both.
    case kFieldChanged:
        roundField(yearField);
        roundField(minQtyField);
        break;
    case kFind:
        DoFind();
        break;
    // Choosing or invoking a row has no action here; the messages end at this point instead of
    // going on to the base class.
    case kListInvoked:
    case kListSelected:
        break;
    default:
        kw::Window::MessageReceived(message);
        break;
    }
}
