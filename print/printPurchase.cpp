/*
 * Turns the readable view of a purchase invoice into a flow of items and sets that flow on pages.
 * The constructor calls build once, which fills items_ and tables_; layoutFor then measures them
 * for a given rectangle, storing wrapped lines, heights, column edges and the items of each page.
 * CountPages and drawPage both go through layoutFor, so the count agrees with what is drawn.
 * Heights are worked out in one place and used in another, so spacing changed in layoutFor or
 * headerBottom must also be changed in drawItem or drawPage.
 */
#include "print/printPurchase.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float kTextSize = 9;
constexpr float kTableSize = 8;
constexpr float kTextLine = 12.5f;
constexpr float kTableLine = 10.5f;
constexpr float kPad = 3;          // inside a table cell, each side
constexpr float kMinFlexible = 70; // the wrapping column never gets narrower
constexpr float kCodeRoom = 100;   // KOD I and its margin at the top right of the first page
constexpr float kCodeBottom = 125; // below the code and the KSeF number under it

// These are positions in tables_, so build pushes the three tables in this order, even those that
// get no rows.
enum TableId { kLines = 0, kOrder = 1, kVat = 2 };

} // namespace

// The base gets an empty document and no database, as the content comes from view. The view must
// be filled before build reads it.
purchasePrint::purchasePrint(ksef::PurchaseView v, std::string link, std::string ksefNumber,
                             const kw::Message* settings)
    : printView(invoice::Document{}, nullptr, 0, settings, 0), view(std::move(v)) {
    ksefCode.link = std::move(link);
    ksefCode.numer = std::move(ksefNumber);
    build();
}

void purchasePrint::build() {
    auto add = [this](Item::Kind kind, std::string text, int table = 0) {
        Item i;
        i.kind = kind;
        i.text = std::move(text);
        i.table = table;
        items_.push_back(std::move(i));
    };
    auto row = [this](int table, std::vector<std::string> cells) {
        Item i;
        i.kind = Item::TableRow;
        i.table = table;
        i.cells = std::move(cells);
        items_.push_back(std::move(i));
    };
    // An empty value adds no item, so a label is never printed alone.
    auto text = [&](const std::string& label, const std::string& value) {
        if (!value.empty()) {
            add(Item::Text, label + value);
        }
    };
    auto party = [&](const char* heading, const ksef::ViewParty& p) {
        add(Item::Heading, heading);
        add(Item::Bold, p.name.empty() ? "(bez nazwy)" : p.name);
        text("NIP / identyfikator: ", p.nip);
        text("Adres: ", p.address);
        text("Kontakt: ", p.contact);
    };
    party("Sprzedawca", view.seller);
    party("Nabywca", view.buyer);

    // A missing currency is treated like PLN here: no currency line. EUR with the rate 4.25 gives
    // "Waluta: EUR, kurs: 4.25", and without a rate just "Waluta: EUR".
    const bool foreign = !view.currency.empty() && view.currency != "PLN";
    if (foreign) {
        add(Item::Gap, "");
        add(Item::Text, "Waluta: " + view.currency +
                            (view.exchangeRate.empty() ? "" : ", kurs: " + view.exchangeRate));
    }
    if (!view.correctionReason.empty() || !view.corrected.empty()) {
        add(Item::Heading, "Korekta");
        text("Przyczyna korekty: ", view.correctionReason);
        for (const std::string& c : view.corrected) {
            add(Item::Text, "Faktura korygowana: " + c);
        }
    }

    // The lines: a correction's lines say whether they stand before it or after it; a rate
    // per line is shown where the lines have their own.
    bool anyBefore = false;
    bool anyRate = false;
    for (const ksef::ViewLine& l : view.lines) {
        anyBefore = anyBefore || l.before;
        anyRate = anyRate || !l.exchangeRate.empty();
    }
    // Only the invoice lines can get the extra columns; the order keeps the basic seven. Each
    // title needs its entry in right, because drawItem looks up the alignment by column number.
    for (int t : {kLines, kOrder}) {
        Table table;
        table.titles = {"Lp.",   "Nazwa towaru/usługi", "J.m.", "Ilość", "Cena jedn.", "Wartość",
                        "Stawka"};
        table.right = {true, false, false, true, true, true, true};
        if (anyBefore && t == kLines) {
            table.titles.push_back("Stan");
            table.right.push_back(false);
        }
        if (anyRate && t == kLines) {
            table.titles.push_back("Kurs");
            table.right.push_back(true);
        }
        table.flexible = 1;
        tables_.push_back(std::move(table));
    }
    auto lines = [&](int t, const std::vector<ksef::ViewLine>& from) {
        for (const ksef::ViewLine& l : from) {
            std::vector<std::string> cells = {l.number,    l.name, l.unit, l.quantity,
                                              l.unitPrice, l.net,  l.rate};
            // The same conditions in the same order as for the titles, "Stan" before "Kurs";
            // otherwise the values would stand under the wrong heads.
            if (anyBefore && t == kLines) {
                cells.emplace_back(l.before ? "przed korektą" : "po korekcie");
            }
            if (anyRate && t == kLines) {
                cells.push_back(l.exchangeRate);
            }
            row(t, std::move(cells));
        }
    };
    if (!view.lines.empty()) {
        add(Item::Heading, "Pozycje faktury");
        add(Item::TableHead, "", kLines);
        lines(kLines, view.lines);
    }
    if (!view.orderLines.empty()) {
        add(Item::Heading, "Zamówienie, którego dotyczy zaliczka");
        add(Item::TableHead, "", kOrder);
        lines(kOrder, view.orderLines);
    }

    // One row with an amount in PLN is enough to add the column; the other rows then have an empty
    // cell in it.
    bool anyPln = false;
    for (const ksef::ViewVatRow& v : view.vat) {
        anyPln = anyPln || !v.vatPln.empty();
    }
    Table vat;
    vat.titles = {"Stawka", "Wartość netto", "Kwota VAT"};
    vat.right = {false, true, true};
    if (anyPln) {
        vat.titles.emplace_back("Kwota VAT w zł");
        vat.right.push_back(true);
    }
    vat.flexible = 0;
    tables_.push_back(std::move(vat));
    if (!view.vat.empty()) {
        add(Item::Heading, "Podsumowanie VAT");
        add(Item::TableHead, "", kVat);
        for (const ksef::ViewVatRow& v : view.vat) {
            std::vector<std::string> cells = {v.rate, v.net, v.vat};
            if (anyPln) {
                cells.push_back(v.vatPln);
            }
            row(kVat, std::move(cells));
        }
    }
    add(Item::Gap, "");
    // Unlike the currency line above, a stated PLN is printed here too, after the amount.
    const std::string currency = view.currency.empty() ? "" : " " + view.currency;
    add(Item::Bold, "Razem brutto: " + view.gross + currency);
    if (!view.toSettle.empty()) {
        add(Item::Bold, "Do zapłaty po rozliczeniu: " + view.toSettle + currency);
    }

    // The heading is added only when at least one entry will follow it.
    if (!view.paymentForm.empty() || !view.dueDates.empty() || !view.accounts.empty() ||
        !view.paidOn.empty()) {
        add(Item::Heading, "Płatność");
        text("Forma płatności: ", view.paymentForm);
        for (const std::string& d : view.dueDates) {
            add(Item::Text, "Termin płatności: " + d);
        }
        for (const std::string& a : view.accounts) {
            add(Item::Text, "Rachunek: " + a);
        }
        text("Zapłacono dnia: ", view.paidOn);
    }
    auto list = [&](const char* heading, const std::vector<std::string>& entries) {
        if (!entries.empty()) {
            add(Item::Heading, heading);
            for (const std::string& e : entries) {
                add(Item::Text, e);
            }
        }
    };
    list("Rozliczone faktury zaliczkowe", view.advances);
    list("Adnotacje", view.annotations);
    list("Uwagi", view.notes);
}

// Used both to reserve the height in headerBottom and to draw in drawPage, so the two see the same
// lines.
std::vector<std::string> purchasePrint::dateLines() const {
    std::vector<std::string> out;
    const std::pair<const char*, const std::string*> lines[] = {
        {"Data wystawienia: ", &view.issueDate},
        {"Miejsce wystawienia: ", &view.issuePlace},
        {"Data sprzedaży: ", &view.saleDate}};
    for (const auto& [label, value] : lines) {
        if (!value->empty()) {
            out.push_back(label + *value);
        }
    }
    return out;
}

// Gives the y at which the items start on the first page, by the same steps as drawPage takes for
// the title and dates. A one-line title and two one-line dates give 28 + 8 + 2 * 12.5 = 61 below
// the top. With a code that becomes 125, and the closing 8 makes 133; without one it is 69.
float purchasePrint::headerBottom(kw::Rect r) {
    // The title and dates left of the code.
    const float room = r.right - r.left - 20 - kCodeRoom;
    bold(15);
    float y = r.top + 28;
    for (std::size_t i = 0; i < wrap(view.title + " nr " + view.number, room).size(); ++i) {
        // The first line is already counted in the 28 above, so a title of three lines adds 2 * 19
        // = 38.
        y += i > 0 ? 19 : 0;
    }
    y += 8;
    regular(kTextSize);
    for (const std::string& s : dateLines()) {
        y += kTextLine * static_cast<float>(wrap(s, room).size());
    }
    const bool code = ksefCode.present();
    return std::max(y, code ? r.top + kCodeBottom : y) + 8;
}

void purchasePrint::layoutFor(kw::Rect r) {
    // The items and the tables' titles stay as build left them, so the rectangle alone decides
    // whether the layout still holds. Drawing page after page on the same paper measures once.
    if (laidOut_ && laidOutFor_.left == r.left && laidOutFor_.right == r.right &&
        laidOutFor_.top == r.top && laidOutFor_.bottom == r.bottom) {
        return;
    }
    const float width = r.right - r.left - 20;
    // Each column as wide as its widest text, the wrapping one takes the rest.
    for (std::size_t t = 0; t < tables_.size(); ++t) {
        Table& table = tables_[t];
        std::vector<float> w(table.titles.size(), 0);
        // Titles are measured bold and cells regular, the fonts drawItem uses for them.
        bold(kTableSize);
        for (std::size_t c = 0; c < w.size(); ++c) {
            w[c] = StringWidth(table.titles[c].c_str()) + 2 * kPad;
        }
        regular(kTableSize);
        for (const Item& i : items_) {
            if (i.kind != Item::TableRow || i.table != static_cast<int>(t)) {
                continue;
            }
            for (std::size_t c = 0; c < w.size() && c < i.cells.size(); ++c) {
                // The wrapping column's texts are left out, as one long name would otherwise take
                // the whole width.
                if (static_cast<int>(c) != table.flexible) {
                    w[c] = std::max(w[c], StringWidth(i.cells[c].c_str()) + 2 * kPad);
                }
            }
        }
        float fixed = 0;
        for (std::size_t c = 0; c < w.size(); ++c) {
            if (static_cast<int>(c) != table.flexible) {
                fixed += w[c];
            }
        }
        if (table.flexible >= 0) {
            // With a width of 515 and 300 taken by the other columns it gets 215; with 460 taken
            // it gets 70 instead of 55.
            w[static_cast<std::size_t>(table.flexible)] = std::max(kMinFlexible, width - fixed);
        }
        // One edge more than there are columns: column c lies between left[c] and left[c + 1].
        // Widths 50, 60 and 70 from 10 give 10, 60, 120, 190.
        table.left.assign(1, r.left + 10);
        for (const float cw : w) {
            table.left.push_back(table.left.back() + cw);
        }
    }
    for (Item& i : items_) {
        // A new rectangle lays the same items out again, and the lines of the last layout would
        // otherwise stay in front of the new ones.
        i.wrapped.clear();
        switch (i.kind) {
        case Item::Heading:
            bold(10);
            i.wrapped.push_back(wrap(i.text, width));
            // 6 above the heading and 14 for each line, as drawItem steps.
            i.height = 6 + 14 * static_cast<float>(i.wrapped[0].size());
            break;
        case Item::Text:
        case Item::Bold:
            i.kind == Item::Bold ? bold(kTextSize) : regular(kTextSize);
            i.wrapped.push_back(wrap(i.text, width));
            i.height = kTextLine * static_cast<float>(i.wrapped[0].size());
            break;
        case Item::Gap:
            i.height = 8;
            break;
        case Item::TableHead:
        case Item::TableRow: {
            const Table& table = tables_[static_cast<std::size_t>(i.table)];
            i.kind == Item::TableHead ? bold(kTableSize) : regular(kTableSize);
            const std::vector<std::string>& cells =
                i.kind == Item::TableHead ? table.titles : i.cells;
            // The tallest cell sets the row's height. Only the wrapping column can have more than
            // one line: a name on three lines gives 3 * 10.5 + 3 = 34.5.
            std::size_t most = 1;
            // The second condition keeps left[c + 1] within the edges.
            for (std::size_t c = 0; c < cells.size() && c + 1 < table.left.size(); ++c) {
                const float cw = table.left[c + 1] - table.left[c] - 2 * kPad;
                i.wrapped.push_back(static_cast<int>(c) == table.flexible
                                        ? wrap(cells[c], cw)
                                        : std::vector<std::string>{cells[c]});
                most = std::max(most, i.wrapped.back().size());
            }
            i.height = kTableLine * static_cast<float>(most) + 3;
            break;
        }
        }
    }
    // Down the pages; a table going on under a new page gets its head again.
    pages_.assign(1, {});
    float y = headerBottom(r);
    const float bottom = r.bottom - 20;
    for (std::size_t n = 0; n < items_.size(); ++n) {
        const Item& i = items_[n];
        float need = i.height;
        // A heading stays with what follows it.
        if ((i.kind == Item::Heading || i.kind == Item::TableHead) && n + 1 < items_.size()) {
            // Only the room asked for grows; y moves on by the item's own height, as the next item
            // takes its turn after it.
            need += items_[n + 1].height;
        }
        // On an empty page the item is placed even if it is too tall, so no blank page is made
        // before it.
        if (y + need > bottom && !pages_.back().empty()) {
            pages_.emplace_back();
            y = r.top + 10;
            if (i.kind == Item::TableRow) {
                // A repeated head is kept as a negative number: table 0 as -1, table 1 as -2,
                // table 2 as -3. Numbers from 0 up are positions in items_; drawPage turns the
                // negative ones back with -1 - n.
                pages_.back().push_back(-1 - i.table);
                // There is an item before this one, because build puts a table's head in front of
                // its rows. Otherwise the room counted is that of a one-line head, 10.5 + 3 =
                // 13.5.
                y += items_[n - 1].kind == Item::TableHead ? items_[n - 1].height : kTableLine + 3;
            }
        }
        pages_.back().push_back(static_cast<int>(n));
        y += i.height;
    }
    laidOutFor_ = r;
    laidOut_ = true;
}

kw::int32 purchasePrint::CountPages(kw::Rect r) {
    layoutFor(r);
    return static_cast<kw::int32>(pages_.size());
}

// Draws one item with its top edge at top, from the lines and column edges that layoutFor stored;
// it wraps nothing itself. Text items keep their lines in wrapped[0], table items have one entry
// per column.
void purchasePrint::drawItem(const Item& item, float top, kw::Rect r) {
    SetHighColor(0, 0, 0);
    switch (item.kind) {
    case Item::Gap:
        return;
    case Item::Heading: {
        bold(10);
        // Text is placed by its baseline, so 6 of space and 10 for the letters come before it.
        float y = top + 6 + 10;
        for (const std::string& l : item.wrapped[0]) {
            MovePenTo(r.left + 10, y);
            DrawStr(l);
            y += 14;
        }
        StrokeLine(kw::Point(r.left + 10, top + 6 + 13), kw::Point(r.right - 10, top + 6 + 13));
        return;
    }
    case Item::Text:
    case Item::Bold: {
        item.kind == Item::Bold ? bold(kTextSize) : regular(kTextSize);
        float y = top + kTextSize + 1;
        for (const std::string& l : item.wrapped[0]) {
            MovePenTo(r.left + 10, y);
            DrawStr(l);
            y += kTextLine;
        }
        return;
    }
    case Item::TableHead:
    case Item::TableRow: {
        const Table& table = tables_[static_cast<std::size_t>(item.table)];
        item.kind == Item::TableHead ? bold(kTableSize) : regular(kTableSize);
        for (std::size_t c = 0; c < item.wrapped.size(); ++c) {
            float y = top + kTableSize + 1;
            for (const std::string& l : item.wrapped[c]) {
                if (table.right[c]) {
                    // The text ends kPad before the column's right edge: an edge at 120 and a text
                    // 30 wide start it at 120 - 3 - 30 = 87.
                    MovePenTo(table.left[c + 1] - kPad - StringWidth(l.c_str()), y);
                } else {
                    MovePenTo(table.left[c] + kPad, y);
                }
                DrawStr(l);
                y += kTableLine;
            }
        }
        // The line lies 1 above the item's lower end, so the next item does not start on it.
        const float under = top + item.height - 1;
        StrokeLine(kw::Point(table.left.front(), under), kw::Point(table.left.back(), under));
        return;
    }
    }
}

void purchasePrint::drawPage(int page, kw::Rect r) {
    layoutFor(r);
    // A page number out of range draws nothing.
    if (page < 0 || page >= static_cast<int>(pages_.size())) {
        return;
    }
    // The same start that layoutFor gives each page after the first; the first page replaces it
    // below.
    float y = r.top + 10;
    if (page == 0) {
        const float room = r.right - r.left - 20 - kCodeRoom;
        bold(15);
        float ty = r.top + 28;
        bool first = true;
        for (const std::string& l : wrap(view.title + " nr " + view.number, room)) {
            ty += first ? 0 : 19;
            first = false;
            MovePenTo(r.left + 10, ty);
            DrawStr(l);
        }
        ty += 8;
        regular(kTextSize);
        for (const std::string& s : dateLines()) {
            for (const std::string& l : wrap(s, room)) {
                // The step comes before the drawing, so the last baseline falls just where
                // headerBottom ends its count of the dates.
                ty += kTextLine;
                MovePenTo(r.left + 10, ty);
                DrawStr(l);
            }
        }
        drawKsefCode(r);
        // The same value layoutFor started from, so the items stand where the page was reckoned to
        // have room for them.
        y = headerBottom(r);
    }
    for (const int n : pages_[static_cast<std::size_t>(page)]) {
        if (n < 0) {
            // The head of the table going on here.
            Item head;
            head.kind = Item::TableHead;
            head.table = -1 - n;
            // The table's own head is copied from the flow, which brings its wrapped titles and
            // its height along.
            for (const Item& i : items_) {
                if (i.kind == Item::TableHead && i.table == head.table) {
                    head = i;
                    break;
                }
            }
            drawItem(head, y, r);
            y += head.height;
            continue;
        }
        const Item& i = items_[static_cast<std::size_t>(n)];
        drawItem(i, y, r);
        y += i.height;
    }
    // An invoice on a single page carries no counter.
    if (pages_.size() > 1) {
        regular(7);
        const std::string counter =
            "Strona " + std::to_string(page + 1) + " z " + std::to_string(pages_.size());
        MovePenTo(r.right - 10 - StringWidth(counter.c_str()), r.bottom - 6);
        DrawStr(counter);
    }
}

OutputResult purchasePrint::Go() {
    std::string name = "zakup-" + view.number;
    kw::PrintJob job(name.c_str());
    job.SetFileName(name.c_str());
    if (settings_) {
        // The job gets a copy, so settings_ keeps its own message.
        job.SetSettings(new kw::Message(*settings_));
    }
    if (job.ConfigPage() != kw::B_OK) {
        return OutputResult::Cancelled;
    }
    // Holds the page setup as it is after the dialog; the failure text below is made from it.
    settings_.reset(job.Settings());
    if (!job.ConfirmOutputFile()) {
        return OutputResult::Cancelled;
    }
    job.BeginJob();
    // Whether the job could not start or the printing broke off, it is cancelled before the alert
    // is shown, and the result is Failed, not Cancelled. Only a fully printed job is committed.
    if (!job.CanContinue() || !printInto(&job)) {
        job.CancelJob();
        (new kw::Alert("Kwitomat", printFailedText(settings_.get()).c_str(), "OK", nullptr, nullptr,
                       kw::B_WIDTH_AS_USUAL, kw::B_STOP_ALERT))
            ->Go();
        return OutputResult::Failed;
    }
    job.CommitJob();
    return OutputResult::Done;
}
