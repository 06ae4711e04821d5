/*
 * Issues stored invoices offline after asking the user for the mode and, if known, the end of the
 * outage. issueOfflineAsking first sets aside the invoices that cannot be issued, then fetches the
 * certificate, and only then opens the window through Ask. The window and Ask share an Answer on
 * Ask's stack: the window fills it in and quits, and Ask reads it once the window is gone. While
 * the window is open, a change of mode or date recomputes the deadline shown. The choice then
 * applies to all the remaining invoices, which are issued one by one and summed up in a single
 * alert.
 */
#include "ksefui/dialOfflineMode.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "data/database.h"
#include "data/ksef.h"
#include "data/records.h"
#include "ksef/offline.h"
#include "ksef/sending.h"
#include "ksefui/ksefjob.h"
#include "messages/messages.h"

namespace {

using namespace msg::offlinemode;
namespace field = msg::field;

constexpr float kMargin = 10;
constexpr float kGap = 6;
// Also the longest extra delay, in microseconds, between two looks at whether the window has
// closed.
constexpr kw::bigtime_t kWaitSlice = 10000; // 10 ms

struct ModeItem {
    OfflineMode mode;
    const char* label;
};
// The constructor walks this table twice, to measure the labels and to fill the menu in this
// order, so a mode added here appears in both.
constexpr ModeItem kModes[] = {
    {OfflineMode::Offline24, "offline24 – z wyboru sprzedawcy"},
    {OfflineMode::Offline, "offline – ogłoszona niedostępność KSeF"},
    {OfflineMode::Awaria, "tryb awaryjny – ogłoszona awaria KSeF"},
};

int tell(const std::string& text, kw::alert_type type) {
    return (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                          type))
        ->Go();
}

} // namespace

// What the window hands back to Ask. given starts as false and is set by the "Wystaw offline"
// button alone, so closing the window in another way counts as cancelling.
struct dialOfflineMode::Answer {
    kw::sem_id done = -1;
    bool given = false;
    Choice choice;
};

// Settles the width first, from the texts to be shown, then places the views from top to bottom
// and sets the height last, when y is known. mode_ starts as the same mode that is marked in the
// menu, so the two agree before the user touches anything.
dialOfflineMode::dialOfflineMode(const std::string& intro, std::vector<std::string> issueDates,
                                 OfflineMode initial, Answer* answer)
    : kw::Window(kw::Rect(150, 150, 670, 400), "Wystawienie offline", kw::B_TITLED_WINDOW_LOOK,
                 kw::B_MODAL_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      answer_(answer), dates_(std::move(issueDates)), mode_(initial) {
    const kw::Font font = kw::plain_font();
    const float row = kw::TextControl::PreferredHeight();
    const char* labels[] = {"Tryb", "Koniec niedostępności"};
    float divider = 0;
    for (const char* l : labels) {
        divider = std::max(divider, std::ceil(font.StringWidth(l)) + 8);
    }
    // The deadline text changes with the mode and the date while the width stays, so a long sample
    // is measured instead of the text of the moment.
    float widest = font.StringWidth("Termin przesłania do KSeF: 2027-12-31 (najbliższy z 999)");
    for (const ModeItem& m : kModes) {
        widest = std::max(widest, font.StringWidth(m.label) + 40);
    }
    const float width = std::max(Bounds().Width(), std::ceil(2 * kMargin + divider + widest));
    ResizeTo(width, Bounds().Height());
    auto* root = new kw::View(Bounds(), "offlineView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    root->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(root);
    const float right = width - kMargin;
    float y = kMargin;

    auto* text = new kw::TextView(kw::Rect(kMargin, y, right, y + 3 * row), "offlineIntro",
                                  kw::Rect(0, 0, right - kMargin, 3 * row));
    text->MakeEditable(false);
    text->SetWordWrap(true);
    text->SetText(intro);
    text->SetAccessibleName("Wystawienie offline");
    text->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    root->AddChild(text);
    y += 3 * row + kGap;

    auto* menu = new kw::PopUpMenu("[wybierz]");
    for (const ModeItem& m : kModes) {
        auto* msg = new kw::Message(kMode);
        // The item carries its mode as a number, which MessageReceived reads back under the same
        // field name.
        msg->AddInt32(field::kOfflineMode, static_cast<kw::int32>(m.mode));
        auto* item = new kw::MenuItem(m.label, msg);
        item->SetMarked(m.mode == initial);
        menu->AddItem(item);
    }
    tryb = new kw::MenuField(kw::Rect(kMargin, y, right, y + row), "offlineTryb", "Tryb", menu);
    tryb->SetDivider(divider);
    root->AddChild(tryb);
    y += row + kGap;
    koniec =
        new kw::TextControl(kw::Rect(kMargin, y, kMargin + divider + 140, y + row), "offlineKoniec",
                            "Koniec niedostępności", "", new kw::Message(kEnd));
    koniec->SetDivider(divider);
    // The same message is used for edits as for the field's own action, so the deadline follows
    // the typing.
    koniec->SetModificationMessage(new kw::Message(kEnd));
    root->AddChild(koniec);
    root->AddChild(new kw::StringView(kw::Rect(kMargin + divider + 140 + kGap, y, right, y + row),
                                      "offlineKoniecHint", "RRRR-MM-DD, gdy znany"));
    y += row + kGap;
    termin = new kw::StringView(kw::Rect(kMargin, y, right, y + row), "offlineTermin", "");
    kw::Font bold = kw::bold_font();
    termin->SetFont(bold);
    root->AddChild(termin);
    y += row + 2 * kMargin;

    but_ok = new kw::Button(kw::Rect(0, y, 10, y + 10), "offlineButok", "Wystaw offline",
                            new kw::Message(kOk));
    but_cancel = new kw::Button(kw::Rect(0, y, 10, y + 10), "offlineButcancel", "Anuluj",
                                new kw::Message(kCancel));
    but_ok->ResizeToPreferred();
    but_cancel->ResizeToPreferred();
    but_ok->MoveTo(right - but_ok->Bounds().Width(), y);
    but_cancel->MoveTo(but_ok->Frame().left - kGap - but_cancel->Bounds().Width(), y);
    root->AddChild(but_cancel);
    root->AddChild(but_ok);
    SetDefaultButton(but_ok);
    ResizeTo(width, std::ceil(y + but_ok->Bounds().Height() + kMargin));
    // Needs koniec and termin to exist. It fills in the deadline and enables or disables the date
    // field for the initial mode.
    showDeadline();
    tryb->MakeFocus(true);
}

// Strips spaces at both ends, so " 2027-03-01 " becomes "2027-03-01". With spaces alone the first
// erase removes everything and the second starts at npos + 1, which is 0, so the result is empty
// and accepted. day is set even when the answer is false.
bool dialOfflineMode::endTyped(std::string* day) const {
    std::string t = koniec->Text();
    t.erase(0, t.find_first_not_of(' '));
    t.erase(t.find_last_not_of(' ') + 1);
    *day = t;
    return t.empty() || isoDateValid(t);
}

void dialOfflineMode::showDeadline() {
    // offline24 runs from the issue date alone.
    koniec->SetEnabled(mode_ != OfflineMode::Offline24);
    std::string end;
    // For offline24 the test stops before endTyped, so end stays empty and a date left in the
    // disabled field has no effect.
    if (mode_ != OfflineMode::Offline24 && !endTyped(&end)) {
        termin->SetText("Koniec niedostępności: wpisz datę RRRR-MM-DD albo zostaw puste.");
        return;
    }
    std::string nearest;
    for (const std::string& d : dates_) {
        // Dates written as year, month, day sort correctly as text: "2026-09-30" comes before
        // "2026-10-01". An invoice without a deadline is passed over, and if none has one a dash
        // is shown.
        const std::string t = offlineDeadline(mode_, d, end);
        if (!t.empty() && (nearest.empty() || t < nearest)) {
            nearest = t;
        }
    }
    std::string text = "Termin przesłania do KSeF: " + (nearest.empty() ? "—" : nearest);
    if (dates_.size() > 1) {
        text += " (najbliższy z " + std::to_string(dates_.size()) + ")";
    }
    termin->SetText(text);
}

void dialOfflineMode::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kMode: {
        kw::int32 mode = 0;
        if (message->FindInt32(field::kOfflineMode, &mode) == kw::B_OK) {
            // A number outside the three modes is pulled to the nearest end before the cast: 5
            // becomes 2.
            mode_ = static_cast<OfflineMode>(std::clamp(mode, 0, 2));
            showDeadline();
        }
        return;
    }
    case kEnd:
        showDeadline();
        return;
    case kOk: {
        std::string end;
        // The same rule as in showDeadline: an empty end is accepted, while text that is no date
        // keeps the window open with the focus on the field.
        if (mode_ != OfflineMode::Offline24 && !endTyped(&end)) {
            tell("Koniec niedostępności KSeF wpisz jako RRRR-MM-DD albo zostaw pole puste.",
                 kw::B_WARNING_ALERT);
            koniec->MakeFocus(true);
            return;
        }
        // The answer must be complete before Quit(), because Ask reads it as soon as the window is
        // gone.
        answer_->given = true;
        answer_->choice.mode = mode_;
        answer_->choice.endOfOutage = mode_ == OfflineMode::Offline24 ? std::string() : end;
        Quit();
        return;
    }
    case kCancel:
        Quit();
        return;
    default:
        kw::Window::MessageReceived(message);
    }
}

bool dialOfflineMode::QuitRequested() {
    return true;
}

// Opens the window and returns only after it has closed. The window holds a pointer to the local
// answer, so leaving earlier would let it write into a dead stack frame. A semaphore that cannot
// be created gives the same empty result as a cancel.
std::optional<dialOfflineMode::Choice>
dialOfflineMode::Ask(const std::string& intro, const std::vector<std::string>& issueDates,
                     OfflineMode initial) {
    Answer answer;
    answer.done = kw::create_sem(0, "offline_sem");
    if (answer.done < 0) {
        return std::nullopt;
    }
    auto* window = new dialOfflineMode(intro, issueDates, initial, &answer);
    // Taken before Show(), while the pointer is certain to be good; afterwards the window may
    // close at any time, and only the messenger is asked about it.
    const kw::Messenger watch(window, window);
    window->Show();
    while (watch.IsValid()) {
        // The wait paces the loop: after each slice at the latest, the window is looked at again.
        kw::acquire_sem_etc(answer.done, 1, kw::B_RELATIVE_TIMEOUT, kWaitSlice);
    }
    kw::delete_sem(answer.done);
    if (!answer.given) {
        return std::nullopt;
    }
    return answer.choice;
}

namespace ksefui {

// Works in stages: sort out the ids, check the certificate, ask, issue. Cancelling or having no
// usable certificate returns an empty list before any invoice is changed.
std::vector<int> issueOfflineAsking(Database& db, const std::string& dataFolder,
                                    const std::vector<int>& ids, OfflineMode initial,
                                    const std::string& why) {
    std::vector<int> issued;
    // What cannot be issued offline is told, not asked about.
    std::vector<int> open;
    std::vector<std::string> dates;
    std::string names;
    std::string report;
    for (const int id : ids) {
        // An id without a stored invoice is skipped without a line in the report, yet it still
        // counts in ids.size() below.
        const Table t = db.query("SELECT nazwa, data_wystawienia FROM faktura WHERE id = ?1", {id});
        if (t.rows < 1) {
            continue;
        }
        const OfflineRecord already = offlineRecord(db, id);
        std::string refused;
        // The first reason that applies is the one told. A rejection stands in the way only of an
        // invoice already issued offline; one rejected without that can go on.
        if (!ksefRecord(db, id).numer.empty()) {
            refused = "Ma już numer KSeF.";
        } else if (ksef::sendRecord(db, id).state == ksef::SendState::InProgress) {
            refused = "Jest w trakcie wysyłania do KSeF.";
        } else if (already.found && ksef::sendRecord(db, id).state == ksef::SendState::Rejected) {
            refused = "KSeF ją odrzucił: wyślij ją jako korektę techniczną (okno KSeF).";
        } else if (already.found && ksefRecord(db, id).skrot == already.skrot) {
            // Its codes still name its file and may be on the buyer's copy: they stay. One
            // written anew since has lost them and is issued again.
            refused = "Jest już wystawiona offline (" + offlineModeName(already.mode) +
                      ", termin " + already.termin + ").";
        }
        if (!refused.empty()) {
            report += t.at(1, 0) + ": nie wystawiono offline. " + refused + "\n";
            continue;
        }
        open.push_back(id);
        names += (names.empty() ? "" : ", ") + t.at(1, 0);
        dates.push_back(t.at(1, 1));
    }
    if (open.empty()) {
        if (!report.empty()) {
            tell(report, kw::B_WARNING_ALERT);
        }
        return issued;
    }
    const std::string nip =
        nipDigits(db.firstCell("SELECT nip FROM konfiguracja WHERE zrobiona = 1"));
    ksef::OfflineKeyStore store(dataFolder, KsefJob::useSecretService());
    // Checked before the window opens, so the user is not asked to choose a mode that could not be
    // used. The same certificate then signs for the whole loop.
    const ksef::OfflineCertificate cert =
        ksef::keptOfflineCertificate(db, store, nip, std::time(nullptr));
    if (!cert.ok()) {
        tell((why.empty() ? std::string() : why + "\n\n") +
                 "Faktur nie można wystawić offline: " + cert.error,
             kw::B_WARNING_ALERT);
        return issued;
    }
    const std::string intro = (why.empty() ? std::string() : why + " ") +
                              (open.size() == 1 ? "Faktura " : "Faktury ") + names +
                              (open.size() == 1 ? " zostanie wystawiona" : " zostaną wystawione") +
                              " offline: wydruk dostanie kody KOD I i KOD II, a faktura trafi do "
                              "kolejki wysyłki do KSeF.";
    const std::optional<dialOfflineMode::Choice> choice =
        dialOfflineMode::Ask(intro, dates, initial);
    if (!choice) {
        return issued;
    }
    for (const int id : open) {
        const std::string name = db.firstCell("SELECT nazwa FROM faktura WHERE id = ?1", {id});
        std::string error;
        // A failure is noted with its reason and the loop goes on, so one bad invoice does not
        // hold back the rest. On success the deadline is read back from the stored record.
        if (ksef::issueOffline(db, id, choice->mode, cert, &error, choice->endOfOutage)) {
            issued.push_back(id);
            report += name + ": termin przesłania do KSeF " + offlineRecord(db, id).termin + "\n";
        } else {
            report += name + ": nie wystawiono offline. " + error + "\n";
        }
    }
    // The report also holds the refusals from the first loop. The alert is informational only if
    // each id passed in was issued: of 3 ids with 1 refused and 2 issued, 2 differs from 3 and it
    // becomes a warning.
    tell("Wystawienie offline (" + offlineModeName(choice->mode) + ")\n\n" + report +
             (issued.empty() ? ""
                             : "\nWydruk ma teraz dwa kody: KOD I z napisem OFFLINE i KOD II z "
                               "napisem CERTYFIKAT."),
         issued.size() == ids.size() ? kw::B_INFO_ALERT : kw::B_WARNING_ALERT);
    return issued;
}

} // namespace ksefui
