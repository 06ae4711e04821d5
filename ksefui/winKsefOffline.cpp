// The KSeF window's offline queue: the invoices issued offline and not yet numbered, nearest
// deadline first; sending them with offline mode; the technical correction of one KSeF
// rejected; and the offer to issue offline what a batch could not bring to KSeF.

#include <algorithm>
#include <cmath>
#include <ctime>

#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "data/records.h"
#include "ksef/offline.h"
#include "ksef/sending.h"
#include "ksefui/dialOfflineMode.h"
#include "ksefui/ksefjob.h"
#include "ksefui/winKsef.h"
#include "messages/messages.h"

namespace {

using namespace msg::ksefwin;

// These two are distances in the window's own units, around the edge and between neighbouring
// controls.
constexpr float kMargin = 10;
constexpr float kGap = 6;
// The list's height is reckoned for these rows plus one for the header: with a row of 24 that is 6
// × 26 + 6 = 162.
constexpr int kQueueRows = 5;

// One line of the queue, carrying what the window needs to act on it without asking the database.
// The rejected flag is as of the last RefreshQueue(). The code below casts the list's items to
// this type unchecked, so nothing else may be put into the queue.
class QueueRow : public kw::EasyItem {
public:
    QueueRow(int invoiceId, bool wasRejected) : id(invoiceId), rejected(wasRejected) {}
    int id;
    bool rejected;
};

// The deadline as shown: today's and past ones marked, so they catch the eye in the list.
std::string deadlineText(const std::string& termin, const std::string& today) {
    // Dates are compared as text, which gives their true order only while both are written year
    // first and padded, as 2027-03-04 before 2027-03-05.
    if (termin < today) {
        return termin + " – po terminie!";
    }
    if (termin == today) {
        return termin + " – dziś!";
    }
    return termin;
}

// The text of the "Stan" column. KSeF's reason is added only to a rejected invoice; a state with
// no wording of its own here is shown as stored, with the correction's prefix if it is one.
std::string stateText(const OfflineQueued& q) {
    if (q.stan == "odrzucona") {
        return (q.correction ? "korekta techniczna odrzucona: " : "odrzucona: ") + q.opis;
    }
    // An invoice with no state recorded yet reads the same as one waiting to be sent.
    if (q.stan.empty() || q.stan == "do wysłania") {
        return q.correction ? "korekta techniczna do wysłania" : "do wysłania";
    }
    return q.correction ? "korekta techniczna " + q.stan : q.stan;
}

int tell(const std::string& text, kw::alert_type type) {
    return (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                          type))
        ->Go();
}

} // namespace

// Builds from the bottom up: the list's height fixes its top, the buttons and the title stand
// above it. The returned value is the top of that title line, where whatever lies above has to
// end.
float winKsef::buildQueue(kw::View* root, float bottom) {
    const kw::Font font = kw::plain_font();
    const kw::Rect bounds = root->Bounds();
    const float row = kw::TextControl::PreferredHeight();
    const uint32_t follow = kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM;

    struct Column {
        const char* title;
        const char* widest;
    };
    const Column columns[] = {{"Numer", "999/12/2027"},
                              {"Data wystawienia", "2027-12-31"},
                              {"Tryb", "tryb awaryjny"},
                              {"Termin", "2027-12-31 – po terminie!"},
                              {"Stan", "korekta techniczna do wysłania"}};
    // Room for the header and a few rows.
    const float listHeight = std::ceil((kQueueRows + 1) * (row + 2) + 6);
    const float listTop = bottom - listHeight;
    queue = new kw::ColumnListView(
        kw::Rect(kMargin, listTop, bounds.right - kMargin, bottom), "ksefKolejka", follow,
        kw::B_WILL_DRAW | kw::B_FRAME_EVENTS | kw::B_NAVIGABLE, kw::B_SINGLE_SELECTION_LIST);
    for (const Column& c : columns) {
        // The samples set the widths once, before there are any rows, so a long rejection reason
        // does not widen its column.
        const float w =
            std::ceil(std::max(font.StringWidth(c.title), font.StringWidth(c.widest))) + 16;
        queue->AddColumn(new kw::ListColumn(c.title, w));
    }
    queue->SetSelectionMessage(new kw::Message(kQueueSelect));
    root->AddChild(queue);

    // The 10 by 10 frame is a placeholder. The buttons take their preferred size first, because
    // the top of the line depends on their height.
    but_queue = new kw::Button(kw::Rect(0, 0, 10, 10), "ksefbutqueue", "Wyślij kolejkę offline",
                               new kw::Message(kSendQueue));
    but_correction = new kw::Button(kw::Rect(0, 0, 10, 10), "ksefbutcorrection",
                                    "Korekta techniczna…", new kw::Message(kTechnicalCorrection));
    but_queue->ResizeToPreferred();
    but_correction->ResizeToPreferred();
    const float buttonHeight =
        std::max(but_queue->Bounds().Height(), but_correction->Bounds().Height());
    const float top = listTop - kGap - std::max(row, buttonHeight);
    // Placed from the right edge leftwards, so the second button needs the frame of the first.
    but_correction->MoveTo(bounds.right - kMargin - but_correction->Bounds().Width(), top);
    but_queue->MoveTo(but_correction->Frame().left - kGap - but_queue->Bounds().Width(), top);
    for (kw::Button* b : {but_queue, but_correction}) {
        b->SetResizingMode(kw::B_FOLLOW_RIGHT | kw::B_FOLLOW_BOTTOM);
        root->AddChild(b);
    }
    // Made after the buttons are placed, since it takes the width they leave free.
    auto* title = new kw::StringView(
        kw::Rect(kMargin, top, but_queue->Frame().left - kGap, top + std::max(row, buttonHeight)),
        "ksefkolejkatytul", "Kolejka offline, według terminu:", follow);
    title->SetFont(kw::bold_font());
    root->AddChild(title);
    queue->SetAccessibleName("Faktury offline do wysłania");
    return top;
}

// The list only points at the rows and queueRows_ owns them, so the list is emptied before they
// are deleted; the other way round it would hold dangling pointers.
void winKsef::clearQueueRows() {
    queue->MakeEmpty();
    for (kw::ListItem* r : queueRows_) {
        delete r;
    }
    queueRows_.clear();
}

// Rebuilds the rows from the database. The selection is carried over by invoice id, not by
// position, as an invoice may have moved or left the queue; if it left, nothing is selected.
void winKsef::RefreshQueue() {
    const int selected = selectedQueueId();
    clearQueueRows();
    // Read once, so that all rows are judged against the same day even around midnight.
    const std::string today = kwClock::today();
    for (const OfflineQueued& q : offlineQueue(*db_)) {
        auto* item = new QueueRow(q.fakturaid, q.stan == "odrzucona");
        item->SetColumnContent(0, q.nazwa);
        item->SetColumnContent(1, q.dataWystawienia);
        item->SetColumnContent(2, offlineModeName(q.mode));
        item->SetColumnContent(3, deadlineText(q.termin, today));
        item->SetColumnContent(4, stateText(q));
        queueRows_.push_back(item);
    }
    queue->AddItems(queueRows_);
    for (kw::int32 i = 0; i < queue->CountItems(); ++i) {
        if (static_cast<QueueRow*>(queue->ItemAt(i))->id == selected) {
            queue->Select(i);
        }
    }
    // Comes last, because the buttons depend on the new count and on the restored selection.
    updateQueueButtons();
}

// The ids in the order shown, as of the last refresh and not read anew from the database.
std::vector<int> winKsef::queueIds() const {
    std::vector<int> out;
    for (kw::int32 i = 0; i < queue->CountItems(); ++i) {
        out.push_back(static_cast<QueueRow*>(queue->ItemAt(i))->id);
    }
    return out;
}

// Gives 0 both when nothing is selected and when the queue is not built yet, so callers test for 0
// alone.
int winKsef::selectedQueueId() const {
    if (queue == nullptr) {
        return 0;
    }
    const kw::int32 i = queue->CurrentSelection(0);
    return i < 0 ? 0 : static_cast<QueueRow*>(queue->ItemAt(i))->id;
}

void winKsef::updateQueueButtons() {
    if (queue == nullptr) {
        return; // the list's buttons are set before the queue is built
    }
    const bool running = busy();
    const kw::int32 i = queue->CurrentSelection(0);
    // Rejected invoices count here too, so the button may be enabled with nothing to send;
    // sendQueue() then says so in the status line.
    but_queue->SetEnabled(!running && queue->CountItems() > 0);
    but_correction->SetEnabled(!running && i >= 0 &&
                               static_cast<QueueRow*>(queue->ItemAt(i))->rejected);
}

void winKsef::sendQueue() {
    // A rejected one goes only as its technical correction, one on its way is asked about.
    std::vector<int> ids;
    // Reads the database and not the rows shown, which may be older. With one invoice to send, one
    // rejected and one in progress, only the first goes into ids.
    for (const OfflineQueued& q : offlineQueue(*db_)) {
        if (q.stan != "odrzucona" && q.stan != kKsefSendInProgress) {
            ids.push_back(q.fakturaid);
        }
    }
    if (ids.empty()) {
        status->SetText("Nie ma faktur offline do wysłania.");
        return;
    }
    send(std::move(ids));
}

// The order is: ask, find the certificate, prepare the new file, then send. Nothing is changed
// before the user agrees, and nothing is sent when the preparation fails.
void winKsef::technicalCorrection() {
    const int id = selectedQueueId();
    if (id == 0 || busy()) {
        return;
    }
    const std::string name = db_->firstCell("SELECT nazwa FROM faktura WHERE id = ?1", {id});
    const ksef::SendRecord rec = ksef::sendRecord(*db_, id);
    const int answer =
        (new kw::Alert(
             "Kwitomat",
             ("KSeF odrzucił fakturę offline " + name + ":\n" + rec.description +
              "\n\nKorekta techniczna wysyła fakturę ponownie, w nowym pliku zrobionym z faktury "
              "takiej, jaka jest teraz (popraw ją najpierw na karcie faktur, jeśli trzeba), ze "
              "wskazaniem pliku odrzuconego. Numer faktury i sprzedawca muszą pozostać te same. "
              "Wydruk dostanie nowe kody.\n\nWysłać korektę techniczną?")
                 .c_str(),
             "Wyślij korektę", "Anuluj", nullptr, kw::B_WIDTH_AS_USUAL, kw::B_INFO_ALERT))
            ->Go();
    // Button 0 is "Wyślij korektę"; any other answer leaves everything as it was.
    if (answer != 0) {
        return;
    }
    ksef::OfflineKeyStore store(folder_, ksefui::KsefJob::useSecretService());
    // The certificate is looked up for the NIP of the completed configuration and for the present
    // moment.
    const ksef::OfflineCertificate cert = ksef::keptOfflineCertificate(
        *db_, store, nipDigits(db_->firstCell("SELECT nip FROM konfiguracja WHERE zrobiona = 1")),
        std::time(nullptr));
    std::string error;
    if (!ksef::prepareTechnicalCorrection(*db_, id, cert, &error)) {
        tell("Nie przygotowano korekty technicznej faktury " + name + ".\n\n" + error,
             kw::B_WARNING_ALERT);
        return;
    }
    // Posted as soon as the correction is prepared, whether or not the sending below starts.
    target_.SendMessage(msg::common::kKsefChanged);
    if (send({id})) {
        // Remembered only when the sending has started; tellCorrectionResult() uses it to know
        // whose result to announce.
        correction_ = id;
        status->SetText("Korekta techniczna faktury " + name + " w drodze do KSeF…");
    }
    // Done in both cases, so the list shows the invoice's state after the preparation even if it
    // was not sent.
    RefreshQueue();
}

void winKsef::tellCorrectionResult() {
    if (correction_ == 0) {
        return;
    }
    const int id = correction_;
    // Cleared before the alert opens, so one result is told once. It is cleared for a correction
    // still on its way as well.
    correction_ = 0;
    const std::string name = db_->firstCell("SELECT nazwa FROM faktura WHERE id = ?1", {id});
    const ksef::SendRecord rec = ksef::sendRecord(*db_, id);
    std::string said;
    if (rec.state == ksef::SendState::Accepted) {
        said =
            "Korekta techniczna faktury " + name + " przyjęta: numer KSeF " + rec.ksefNumber + ".";
    } else if (rec.state == ksef::SendState::Rejected) {
        said = "Korekta techniczna faktury " + name + " odrzucona: " + rec.description;
    } else {
        return; // still on its way: the list tells the rest
    }
    status->SetText(said);
    // KSeF's reason is longer than the status line.
    tell(said, rec.state == ksef::SendState::Accepted ? kw::B_INFO_ALERT : kw::B_WARNING_ALERT);
}

// Goes through the last batch, keeps the invoices that may still be issued offline and asks one
// question for them all. With none left it returns without asking.
void winKsef::offerOffline(const std::string& why) {
    // Only what surely never reached KSeF: one "w toku" may be there already.
    std::vector<int> ids;
    std::string names;
    for (const int id : batch_) {
        // An invoice is skipped when it has a KSeF number, when it is already issued offline, or
        // when its sending state is anything but ToSend.
        if (!ksefRecord(*db_, id).numer.empty() || offlineRecord(*db_, id).found ||
            ksef::sendRecord(*db_, id).state != ksef::SendState::ToSend) {
            continue;
        }
        ids.push_back(id);
        // Joined for the question, as in "12/2027, 13/2027".
        names += (names.empty() ? "" : ", ") +
                 db_->firstCell("SELECT nazwa FROM faktura WHERE id = ?1", {id});
    }
    if (ids.empty()) {
        return;
    }
    const int answer =
        (new kw::Alert("Kwitomat",
                       ("Nie można połączyć się z KSeF.\n" + why + "\n\nWystawić offline " +
                        (ids.size() == 1 ? "fakturę " : "faktury ") + names +
                        "?\nWydruk dostanie kody KOD I i KOD II, a faktura trafi do kolejki "
                        "offline i zostanie wysłana, gdy KSeF znów będzie dostępny.")
                           .c_str(),
                       "Wystaw offline…", "Nie teraz", nullptr, kw::B_WIDTH_AS_USUAL,
                       kw::B_WARNING_ALERT))
            ->Go();
    if (answer != 0) {
        return;
    }
    // An empty result means there is nothing new to show, so the list is refreshed and the change
    // announced only otherwise.
    if (!ksefui::issueOfflineAsking(*db_, folder_, ids, OfflineMode::Offline,
                                    "KSeF jest nieosiągalny.")
             .empty()) {
        RefreshList();
        target_.SendMessage(msg::common::kKsefChanged);
    }
}
