/*
 * Shows invoices with their KSeF state and drives sending them from a window. The constructor lays
 * out the views and creates the job; commands and filter choices then arrive in MessageReceived().
 * send() drops what KSeF already holds and hands the rest to the job, whose kProgress and
 * kFinished messages come back to the same window. Each of these refreshes the list from the
 * database, which is where the states shown come from. Closing during a batch is put off until
 * kFinished arrives.
 */
#include "ksefui/winKsef.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <utility>

#include "data/database.h"
#include "dialogs/dialFile.h"
#include "ksef/sending.h"
#include "ksefui/ksefjob.h"
#include "messages/messages.h"

namespace {

using namespace msg::ksefwin;
namespace field = msg::field;

constexpr float kMargin = 10;
constexpr float kGap = 6;

// These texts are both labels and filter keys. RefreshList() compares them with the state that
// kListSql yields, so they must match it letter for letter.
const char* const kStates[] = {"do wysłania", "w toku", "przyjęta", "odrzucona"};

// A row that knows its invoice.
class KsefRow : public kw::EasyItem {
public:
    // The list's items are cast to KsefRow without a check, so no other kind of row may be added
    // to it.
    explicit KsefRow(int invoiceId) : id(invoiceId) {}
    int id;
};

// Per invoice: its number, dates, buyer, and what KSeF said. An invoice whose number was
// pasted by hand (sent outside the program) counts as accepted.
constexpr const char* kListSql =
    "SELECT f.id, f.nazwa, f.data_wystawienia, f.onazwa,"
    " CASE WHEN w.stan IS NOT NULL THEN w.stan"
    "  WHEN COALESCE(k.numer, '') <> '' THEN 'przyjęta' ELSE 'do wysłania' END,"
    " COALESCE(NULLIF(w.numer, ''), k.numer, ''), COALESCE(w.data_przyjecia, ''),"
    " COALESCE(w.opis, '')"
    " FROM faktura f LEFT JOIN ksef_wysylka w ON w.fakturaid = f.id"
    " LEFT JOIN ksef_faktura k ON k.fakturaid = f.id"
    " WHERE (?1 = '' OR substr(f.data_wystawienia, 1, 7) = ?1)"
    " ORDER BY f.data_wystawienia, f.id";

// KSeF's moment of acceptance in local time, to the minute; as given when unreadable.
std::string localMoment(const std::string& iso) {
    const std::time_t t = ksef::parseIsoTime(iso);
    // A result of 0 stands for unreadable text, which is then shown unchanged instead of as a date
    // in 1970.
    if (t == 0) {
        return iso;
    }
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

} // namespace

winKsef::winKsef(Database* db, std::string dataFolder, kw::Handler* target)
    : kw::Window(kw::Rect(60, 40, 820, 590), "KSeF", kw::B_TITLED_WINDOW_LOOK,
                 kw::B_NORMAL_WINDOW_FEEL, 0),
      db_(db), folder_(std::move(dataFolder)), target_(target) {
    // Created before the views because updateButtons(), reached through RefreshList() below, asks
    // the job whether it runs. The messenger points at this window, so the worker's messages end
    // up in MessageReceived().
    job_ = std::make_unique<ksefui::KsefJob>(db_, folder_, kw::Messenger(this));
    const kw::Rect bounds = Bounds();
    auto* root = new kw::View(bounds, "ksefView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    root->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(root);
    const kw::Font font = kw::plain_font();
    const float row = kw::TextControl::PreferredHeight();

    auto* states = new kw::PopUpMenu("[wybierz]");
    // The key travels inside the item's message, so the handler needs no look at the menu. An
    // empty key means no filtering.
    auto filterItem = [](kw::Menu* menu, uint32_t what, const char* label, const char* key) {
        auto* m = new kw::Message(what);
        m->AddString(field::kFilter, key);
        auto* item = new kw::MenuItem(label, m);
        menu->AddItem(item);
        return item;
    };
    filterItem(states, kStateFilter, "wszystkie", "")->SetMarked(true);
    for (const char* s : kStates) {
        filterItem(states, kStateFilter, s, s);
    }
    const float stateWidth =
        std::ceil(font.StringWidth("Stan") + font.StringWidth("do wysłania")) + 60;
    stateFilter = new kw::MenuField(kw::Rect(kMargin, kMargin, kMargin + stateWidth, kMargin + row),
                                    "ksefstan", "Stan", states);
    stateFilter->SetDivider(std::ceil(font.StringWidth("Stan")) + 8);
    root->AddChild(stateFilter);
    const float monthLeft = kMargin + stateWidth + 2 * kGap;
    const float monthWidth =
        std::ceil(font.StringWidth("Miesiąc") + font.StringWidth("wszystkie")) + 60;
    monthFilter =
        new kw::MenuField(kw::Rect(monthLeft, kMargin, monthLeft + monthWidth, kMargin + row),
                          "ksefmiesiac", "Miesiąc", new kw::PopUpMenu("[wybierz]"));
    monthFilter->SetDivider(std::ceil(font.StringWidth("Miesiąc")) + 8);
    root->AddChild(monthFilter);

    // Along the bottom: the commands, above them the progress of a batch.
    but_send = new kw::Button(kw::Rect(0, 0, 10, 10), "ksefbutsend", "Wyślij zaznaczone",
                              new kw::Message(kSendSelected));
    but_all = new kw::Button(kw::Rect(0, 0, 10, 10), "ksefbutall", "Wyślij wszystkie do wysłania",
                             new kw::Message(kSendAll));
    but_upo = new kw::Button(kw::Rect(0, 0, 10, 10), "ksefbutupo", "Zapisz UPO…",
                             new kw::Message(kSaveUpo));
    but_cancel =
        new kw::Button(kw::Rect(0, 0, 10, 10), "ksefbutcancel", "Anuluj", new kw::Message(kCancel));
    float x = kMargin;
    float buttonHeight = 0;
    // The 10 by 10 frames are placeholders. Real widths and the tallest height are needed before
    // any button can be placed.
    for (kw::Button* b : {but_send, but_all, but_upo, but_cancel}) {
        b->ResizeToPreferred();
        buttonHeight = std::max(buttonHeight, b->Bounds().Height());
    }
    // The layout is worked out from the bottom edge upwards: buttons, progress bar, status line,
    // queue, and the list in what is left. With the edge at 550 and buttons 24 high, this is 550 -
    // 10 - 24 = 516. Each later top is derived from the one before, so the order of these blocks
    // matters.
    const float buttonTop = bounds.bottom - kMargin - buttonHeight;
    for (kw::Button* b : {but_send, but_all, but_upo}) {
        b->MoveTo(x, buttonTop);
        b->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_BOTTOM);
        x += b->Bounds().Width() + kGap;
        root->AddChild(b);
    }
    but_cancel->MoveTo(bounds.right - kMargin - but_cancel->Bounds().Width(), buttonTop);
    but_cancel->SetResizingMode(kw::B_FOLLOW_RIGHT | kw::B_FOLLOW_BOTTOM);
    root->AddChild(but_cancel);
    // x already includes the gap after the last left-hand button, so this is the width at which
    // Cancel still clears the others.
    const float needWidth = x + kGap + but_cancel->Bounds().Width() + kMargin;

    const float barHeight = kw::StatusBar::PreferredHeight();
    const float barTop = buttonTop - kGap - barHeight;
    progress =
        new kw::StatusBar(kw::Rect(kMargin, barTop, bounds.right - kMargin, barTop + barHeight),
                          "ksefpostep", "", kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM);
    root->AddChild(progress);
    const float statusTop = barTop - kGap - row;
    status =
        new kw::StringView(kw::Rect(kMargin, statusTop, bounds.right - kMargin, statusTop + row),
                           "ksefstatus", "", kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM);
    root->AddChild(status);

    // The queue reports where it begins, and the list above ends one gap before that.
    const float queueTop = buildQueue(root, statusTop - kGap);
    list = new kw::ColumnListView(
        kw::Rect(kMargin, kMargin + row + kGap, bounds.right - kMargin, queueTop - kGap),
        "ksefLista", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW | kw::B_FRAME_EVENTS | kw::B_NAVIGABLE,
        kw::B_MULTIPLE_SELECTION_LIST);
    struct Column {
        const char* title;
        const char* widest;
    };
    // The second text is a sample of long content. A column takes the wider of title and sample,
    // so "Stan" is sized by "do wysłania" and not by its short title.
    for (const Column c : {Column{"Numer", "999/12/2027"}, Column{"Data wystawienia", "2027-12-31"},
                           Column{"Nabywca", "Alfa Sp. z o.o."}, Column{"Stan", "do wysłania"},
                           Column{"Numer KSeF / powód", "7781402569-20270101-0123456789AB-CD"},
                           Column{"Data przyjęcia", "2027-01-01 12:00:00"}}) {
        const float w =
            std::ceil(std::max(font.StringWidth(c.title), font.StringWidth(c.widest))) + 16;
        list->AddColumn(new kw::ListColumn(c.title, w));
    }
    list->SetSortFunction(kw::EasyItem::CompareItems);
    list->SetSelectionMessage(new kw::Message(kListSelect));
    root->AddChild(list);

    // Wide enough for the commands in a row.
    if (needWidth > bounds.Width()) {
        ResizeTo(std::ceil(needWidth), bounds.Height());
    }
    // Filled only now because both calls use views made above: the month menu, the list, the
    // buttons and the queue.
    fillMonths();
    RefreshList();
    Show();
}

winKsef::~winKsef() {
    job_.reset(); // stops after the invoice being sent, before the views go
    clearRows();
    clearQueueRows();
}

void winKsef::clearRows() {
    // The rows belong to this window, not to the list. The list lets go of them first, so it holds
    // no pointer to a deleted row.
    list->MakeEmpty();
    for (kw::ListItem* r : rows_) {
        delete r;
    }
    rows_.clear();
}

// Rebuilds the month menu from the invoices' dates, newest first: "2027-03-15" contributes
// "2027-03". The item equal to month_ is marked again, since the old items and their marks are
// gone.
void winKsef::fillMonths() {
    kw::Menu* menu = monthFilter->Menu();
    menu->RemoveItems(0, menu->CountItems());
    auto add = [&](const std::string& label, const std::string& key) {
        auto* m = new kw::Message(kMonthFilter);
        m->AddString(field::kFilter, key.c_str());
        auto* item = new kw::MenuItem(label.c_str(), m);
        menu->AddItem(item);
        if (key == month_) {
            item->SetMarked(true);
        }
    };
    add("wszystkie", "");
    const Table t = db_->query("SELECT DISTINCT substr(data_wystawienia, 1, 7) FROM faktura"
                               " ORDER BY 1 DESC");
    // Table rows are counted from 1 here, columns from 0.
    for (int r = 1; r <= t.rows; ++r) {
        add(t.at(r, 0), t.at(r, 0));
    }
}

void winKsef::RefreshList() {
    // Taken before clearRows(), which empties the list. Ids are kept rather than positions,
    // because the rows are built anew and may shift.
    const std::vector<int> selected = selectedIds();
    clearRows();
    // The month is filtered by the query and the state by the loop below. The column numbers used
    // there follow the order of the SELECT in kListSql, so a change to one needs the other.
    const Table t = db_->query(kListSql, {month_});
    for (int r = 1; r <= t.rows; ++r) {
        const std::string state = t.at(r, 4);
        if (!state_.empty() && state != state_) {
            continue;
        }
        auto* item = new KsefRow(std::stoi(t.at(r, 0)));
        item->SetColumnContent(0, t.at(r, 1));
        item->SetColumnContent(1, t.at(r, 2));
        item->SetColumnContent(2, t.at(r, 3));
        item->SetColumnContent(3, state);
        // A rejected invoice shows KSeF's reason here, any other its KSeF number, which is empty
        // until there is one.
        item->SetColumnContent(4, state == "odrzucona" ? t.at(r, 7) : t.at(r, 5));
        item->SetColumnContent(5, state == "przyjęta" ? localMoment(t.at(r, 6)) : "");
        rows_.push_back(item);
        list->AddItem(item);
    }
    // The list sorts its rows, so an item's index need not match the order of adding; each id is
    // looked up in the list as it now stands. A selected invoice that the filters hide drops out
    // of the selection.
    for (kw::int32 i = 0; i < list->CountItems(); ++i) {
        const int id = static_cast<KsefRow*>(list->ItemAt(i))->id;
        if (std::find(selected.begin(), selected.end(), id) != selected.end()) {
            list->Select(i, true);
        }
    }
    // Comes after the selection is restored, since the send and UPO buttons depend on it.
    updateButtons();
    RefreshQueue();
}

std::vector<int> winKsef::shownIds() const {
    std::vector<int> out;
    for (kw::int32 i = 0; i < list->CountItems(); ++i) {
        out.push_back(static_cast<KsefRow*>(list->ItemAt(i))->id);
    }
    return out;
}

// Asks for the first, second and later selected row in turn; a negative index marks the end. With
// nothing selected the result is empty.
std::vector<int> winKsef::selectedIds() const {
    std::vector<int> out;
    for (kw::int32 n = 0;; ++n) {
        const kw::int32 i = list->CurrentSelection(n);
        if (i < 0) {
            break;
        }
        out.push_back(static_cast<KsefRow*>(list->ItemAt(i))->id);
    }
    return out;
}

bool winKsef::busy() const {
    return job_->running();
}

// Cancel is enabled exactly when the other three are barred by a running job. Sending the
// selection and saving an UPO also need at least one selected row.
void winKsef::updateButtons() {
    const bool running = busy();
    but_send->SetEnabled(!running && list->CurrentSelection(0) >= 0);
    but_all->SetEnabled(!running);
    but_upo->SetEnabled(!running && list->CurrentSelection(0) >= 0);
    but_cancel->SetEnabled(running);
    updateQueueButtons();
}

// An empty ids is allowed and makes the job ask only about invoices in progress. The check of
// busy() comes first because the progress bar, status line and batch_ still describe the running
// batch.
bool winKsef::send(std::vector<int> ids) {
    if (busy()) {
        status->SetText("Trwa wysyłanie: poczekaj na jego koniec albo naciśnij „Anuluj”.");
        return false;
    }
    // What KSeF holds already is not sent again.
    std::vector<int> toSend;
    for (const int id : ids) {
        const std::string kept =
            db_->firstCell("SELECT numer FROM ksef_faktura WHERE fakturaid = ?1", {id});
        const ksef::SendRecord rec = ksef::sendRecord(*db_, id);
        // Skipped are invoices KSeF accepted and those with a number but no session on record, as
        // when the number was entered by hand. A rejected invoice without a number passes and can
        // be sent again.
        if (rec.state == ksef::SendState::Accepted ||
            (kept.empty() == false && rec.session.empty())) {
            continue;
        }
        toSend.push_back(id);
    }
    // Tells a list emptied by the filter from one that was empty to begin with. Without this stop,
    // choosing only accepted invoices would start a query about pending ones.
    if (toSend.empty() && !ids.empty()) {
        status->SetText("Zaznaczone faktury są już w KSeF.");
        return false;
    }
    // At least 1, so the bar keeps a range above zero when there is nothing to count.
    progress->SetMaxValue(static_cast<float>(std::max<std::size_t>(1, toSend.size())));
    progress->SetTo(0, toSend.empty() ? "Pytanie KSeF o faktury w toku…" : "Łączenie z KSeF…");
    status->SetText("");
    // Copied before toSend is moved into the job; after the move its content can't be relied on.
    batch_ = toSend;
    job_->start(std::move(toSend));
    // start() has raised the running flag by now, so this is what turns Cancel on and the sending
    // buttons off.
    updateButtons();
    return true;
}

void winKsef::saveUpo() {
    const std::vector<int> ids = selectedIds();
    if (ids.empty()) {
        return;
    }
    // Only the first selected invoice is saved, however many are chosen.
    const ksef::SendRecord rec = ksef::sendRecord(*db_, ids.front());
    if (rec.upo.empty()) {
        status->SetText("Ta faktura nie ma UPO: KSeF jeszcze jej nie przyjął.");
        return;
    }
    const std::string path =
        dialFile::SaveDialog("Zapisz UPO", nullptr, ("UPO-" + rec.ksefNumber + ".xml").c_str());
    if (path.empty()) {
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << rec.upo;
    // Closed before the check because buffered data may reach the disk only now; a full disk could
    // otherwise pass for success.
    out.close();
    if (!out) {
        (new kw::Alert("Kwitomat", ("Nie zapisano UPO w pliku " + path + ".").c_str(), "OK",
                       nullptr, nullptr, kw::B_WIDTH_AS_USUAL, kw::B_STOP_ALERT))
            ->Go();
        return;
    }
    status->SetText("Zapisano UPO w pliku " + path + ".");
}

void winKsef::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case msg::common::kSendToKsef: {
        if (closing_) {
            // Asked for again while closing: it stays.
            closing_ = false;
            Show();
        }
        kw::int32 id = 0;
        // A message without an invoice id brings no batch. Passing an empty list to send() would
        // start a query about pending invoices.
        if (message->FindInt32(field::kInvoiceId, &id) == kw::B_OK) {
            send({id});
        }
        break;
    }
    case kStateFilter:
    case kMonthFilter: {
        // Both menus use the same field for their key; the message code decides whether it
        // replaces state_ or month_. The two filters add up, as RefreshList() applies both.
        std::string key;
        message->FindString(field::kFilter, &key);
        (message->what == kStateFilter ? state_ : month_) = key;
        RefreshList();
        break;
    }
    case kListSelect:
        updateButtons();
        break;
    case kSendSelected:
        send(selectedIds());
        break;
    case kSendAll: {
        std::vector<int> ids;
        // The query gets an empty month and state_ is not consulted, so this covers invoices the
        // filters currently hide as well.
        const Table t = db_->query(kListSql, {std::string()});
        for (int r = 1; r <= t.rows; ++r) {
            // Rejected invoices are tried again along with the unsent ones. Those in progress are
            // left out, since KSeF has not decided on them yet.
            if (t.at(r, 4) == "do wysłania" || t.at(r, 4) == "odrzucona") {
                ids.push_back(std::stoi(t.at(r, 0)));
            }
        }
        // Stops here because send() reads an empty list as a request about pending invoices.
        if (ids.empty()) {
            status->SetText("Nie ma faktur do wysłania.");
            break;
        }
        send(std::move(ids));
        break;
    }
    case kSaveUpo:
        saveUpo();
        break;
    case kCancel:
        if (busy()) {
            // This only raises a flag that the worker looks at later. The batch is over when
            // kFinished arrives, so nothing is joined here, which would freeze the window.
            job_->cancel();
            but_cancel->SetEnabled(false);
            status->SetText("Wysyłanie zostanie przerwane po fakturze, która jest w drodze.");
        }
        break;
    case kProgress: {
        kw::int32 done = 0;
        kw::int32 total = 0;
        std::string text;
        message->FindInt32(field::kDone, &done);
        message->FindInt32(field::kTotal, &total);
        message->FindString(field::kText, &text);
        // A total of 0 leaves the bar's earlier maximum in place.
        if (total > 0) {
            progress->SetMaxValue(static_cast<float>(total));
        }
        progress->SetTo(
            static_cast<float>(done),
            ("Wysłano " + std::to_string(done) + " z " + std::to_string(total)).c_str());
        if (!text.empty()) {
            status->SetText(text);
        }
        // The rows are read anew at each step, so states change during the batch; RefreshList()
        // keeps the selection through it.
        RefreshList();
        target_.SendMessage(msg::common::kKsefChanged);
        break;
    }
    case kFinished: {
        std::string text;
        bool unreachable = false;
        message->FindString(field::kText, &text);
        message->FindBool(field::kUnreachable, &unreachable);
        // The worker sends kFinished as its last step, so this wait is short.
        job_->join();
        progress->SetTo(progress->MaxValue(), "Koniec wysyłania");
        status->SetText(text);
        // Months come before the list, and both before the main window is told, so this window is
        // up to date by then.
        fillMonths();
        RefreshList();
        target_.SendMessage(msg::common::kKsefChanged);
        // The end of a close that QuitRequested() put off. It leaves the case straight after
        // Quit(), so the correction result and the offline offer are not shown for a window the
        // user has closed.
        if (closing_) {
            Quit();
            break;
        }
        tellCorrectionResult();
        // Set for a missing network, timeouts or server errors, not for a refusal by KSeF, so the
        // offline offer doesn't follow a rejected token.
        if (unreachable) {
            offerOffline(text);
        }
        break;
    }
    case kQueueSelect:
        updateQueueButtons();
        break;
    case kSendQueue:
        sendQueue();
        break;
    case kTechnicalCorrection:
        technicalCorrection();
        break;
    default:
        kw::Window::MessageReceived(message);
        break;
    }
}

// Returning false keeps the window object alive for the job's last messages. kFinished then sees
// closing_ and calls Quit(), unless kSendToKsef came in between, which clears the flag and shows
// the window again. Quitting at once would make the destructor wait for the thread.
bool winKsef::QuitRequested() {
    // Closed during a batch: the window goes out of sight at once, stops the batch after the
    // invoice on its way and quits when the thread has ended, so nothing waits for KSeF.
    if (busy()) {
        job_->cancel();
        closing_ = true;
        Hide();
        return false;
    }
    return true;
}
