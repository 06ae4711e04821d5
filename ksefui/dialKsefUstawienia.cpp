/*
 * Builds and runs a settings window for the KSeF connection: environment, address, CA file, token
 * and certificate. The constructor lays the controls out and fills them from the database, and
 * from then on MessageReceived turns each button or menu message into a call. The chosen
 * environment lives in env_, while the other values are read from the fields when needed. Saving
 * writes the settings to the database and a typed token to the token store. The connection check
 * works on what the window shows, saved or not, in a thread that answers with a message; checking_
 * keeps a second one from starting meanwhile.
 */
#include "ksefui/dialKsefUstawienia.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/database.h"
#include "data/ksef.h"
#include "dialogs/dialFile.h"
#include "ksef/secret.h"
#include "ksefui/ksefjob.h"
#include "messages/messages.h"
#include "tabbase/kwitoTab.h"
#include "tabbase/notstored.h"

namespace {

using namespace msg::ksefset;
namespace field = msg::field;

constexpr float kMargin = 10;
constexpr float kGap = 6;
constexpr float kWidth = 520;

// The position here is the number used everywhere else: the menu items, the field in the
// kEnvironment message and env_ all index this array. The loops up to 4 and the clamp to 0..3 in
// choose() must change with its length.
constexpr KsefEnvironment kEnvironments[] = {KsefEnvironment::Production, KsefEnvironment::Demo,
                                             KsefEnvironment::Test, KsefEnvironment::Custom};

// Returns "" when no row has zrobiona = 1. Data rows count from 1 in a Table, so at(1, 0) is the
// first row's only column.
std::string companyNip(Database& db) {
    const Table t = db.query("SELECT nip FROM konfiguracja WHERE zrobiona = 1");
    return t.rows > 0 ? t.at(1, 0) : "";
}

int alertText(const std::string& text, kw::alert_type type = kw::B_WARNING_ALERT) {
    return (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                          type))
        ->Go();
}

} // namespace

// The height given here is provisional: y runs down the window as the controls are placed, and
// ResizeTo sets the real height from the last row of buttons.
dialKsefUstawienia::dialKsefUstawienia(Database* db, std::string dataFolder)
    : kw::Window(kw::Rect(140, 120, 140 + kWidth, 460), "Ustawienia KSeF", kw::B_TITLED_WINDOW_LOOK,
                 kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      db_(db), folder_(std::move(dataFolder)) {
    auto* root = new kw::View(Bounds(), "ksefSetView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    root->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(root);

    const kw::Font font = kw::plain_font();
    const float row = kw::TextControl::PreferredHeight();
    const char* labels[] = {"Środowisko",  "Adres",      "Certyfikat CA",
                            "NIP firmy",   "Token KSeF", "Plik certyfikatu",
                            "Plik klucza", "Hasło"};
    // The widest label plus 8 sets one divider, so all the fields begin in the same column. The
    // list includes the labels of the certificate part, which gets the same divider through
    // buildCertificate.
    float divider = 0;
    for (const char* l : labels) {
        divider = std::max(divider, std::ceil(font.StringWidth(l)) + 8);
    }
    const float right = kWidth - kMargin;
    float y = kMargin;

    auto* menu = new kw::PopUpMenu("[wybierz]");
    for (int i = 0; i < 4; ++i) {
        auto* m = new kw::Message(kEnvironment);
        m->AddInt32(field::kEnvironment, i);
        menu->AddItem(new kw::MenuItem(ksefEnvironmentName(kEnvironments[i]).c_str(), m));
    }
    srodowisko = new kw::MenuField(kw::Rect(kMargin, y, right, y + row), "ksefsrodowisko",
                                   "Środowisko", menu);
    srodowisko->SetDivider(divider);
    root->AddChild(srodowisko);
    y += row + kGap;

    // Takes y by reference, so each control lands on the current row; moving y down afterwards is
    // left to the caller.
    auto text = [&](const char* name, const char* label, float end) {
        auto* t = new kw::TextControl(kw::Rect(kMargin, y, end, y + row), name, label, "", nullptr);
        t->SetDivider(divider);
        root->AddChild(t);
        return t;
    };
    adres = text("ksefadres", "Adres", right);
    y += row + kGap;
    // The button is made before its field because its preferred width decides where the field
    // ends. With right = 510 and a button 80 wide, the field ends at 424 and the button starts at
    // 430.
    but_ca =
        new kw::Button(kw::Rect(0, 0, 10, 10), "ksefbutca", "Wybierz…", new kw::Message(kChooseCa));
    but_ca->ResizeToPreferred();
    certyfikat = text("ksefca", "Certyfikat CA", right - but_ca->Bounds().Width() - kGap);
    but_ca->MoveTo(right - but_ca->Bounds().Width(), y);
    root->AddChild(but_ca);
    y += std::max(row, but_ca->Bounds().Height()) + kGap;
    nip = text("ksefnip", "NIP firmy", right);
    // Shown for information: the NIP comes from konfiguracja, and store() does not write it back.
    nip->SetEnabled(false);
    y += row + kGap;
    token = text("kseftoken", "Token KSeF", right);
    // The field starts empty even when a token is kept; the note below tells whether one is. Left
    // empty, it means "keep the stored token".
    token->HideTyping(true);
    y += row + 2;
    tokenNote =
        new kw::StringView(kw::Rect(kMargin + divider, y, right, y + row), "kseftokennote", "");
    root->AddChild(tokenNote);
    y += row + kGap;

    but_check = new kw::Button(kw::Rect(kMargin, y, kMargin + 10, y + 10), "ksefbutcheck",
                               "Sprawdź połączenie", new kw::Message(kCheck));
    but_check->ResizeToPreferred();
    root->AddChild(but_check);
    y += but_check->Bounds().Height() + kGap;
    result = new kw::TextView(kw::Rect(kMargin, y, right, y + 3 * row), "ksefresult",
                              kw::Rect(0, 0, right - kMargin, 3 * row));
    result->MakeEditable(false);
    result->SetAccessibleName("Wynik sprawdzenia połączenia");
    result->SetWordWrap(true);
    root->AddChild(result);
    y += 3 * row + kMargin;
    y = buildCertificate(root, y, divider) + kMargin;

    but_save =
        new kw::Button(kw::Rect(0, y, 10, y + 10), "ksefbutsave", "Zapisz", new kw::Message(kSave));
    but_save->ResizeToPreferred();
    but_cancel = new kw::Button(kw::Rect(0, y, 10, y + 10), "ksefbutcancel", "Anuluj",
                                new kw::Message(kCancel));
    but_cancel->ResizeToPreferred();
    // Placed from the right edge leftwards: Anuluj takes its position from the frame of Zapisz, so
    // Zapisz has to be moved first.
    but_save->MoveTo(right - but_save->Bounds().Width(), y);
    but_cancel->MoveTo(but_save->Frame().left - kGap - but_cancel->Bounds().Width(), y);
    root->AddChild(but_cancel);
    root->AddChild(but_save);
    but_save->MakeDefault(true);
    ResizeTo(kWidth, std::ceil(y + but_save->Bounds().Height() + kMargin));

    // What the file holds.
    const KsefEnvironment env = ksefEnvironment(*db_);
    // Stays 0, the production environment, if the stored value matches no entry.
    int index = 0;
    for (int i = 0; i < 4; ++i) {
        if (kEnvironments[i] == env) {
            index = i;
        }
    }
    menu->ItemAt(index)->SetMarked(true);
    adres->SetText(ksefSetting(*db_, "adres"));
    certyfikat->SetText(ksefSetting(*db_, "certyfikat_ca"));
    nip->SetText(companyNip(*db_));
    // Sets env_ and enables or greys the address and CA fields to match the marked item.
    // showTokenNote() reads the NIP field, so it has to come after that field is filled.
    choose(index);
    showTokenNote();
    showCertificate();
    token->MakeFocus(true);
    Show();
}

// Waits for a check still running, so that its thread does not outlive the window it reports to.
dialKsefUstawienia::~dialKsefUstawienia() {
    if (check_.joinable()) {
        check_.join();
    }
}

// An index out of range is pulled to the nearest end: 7 becomes 3, the custom environment. The
// address and CA file can be edited for that one alone; for the others the fields keep their text
// but are disabled.
void dialKsefUstawienia::choose(int env) {
    env_ = std::clamp(env, 0, 3);
    const bool custom = kEnvironments[env_] == KsefEnvironment::Custom;
    adres->SetEnabled(custom);
    certyfikat->SetEnabled(custom);
    but_ca->SetEnabled(custom);
}

// Finds out whether a token is kept by loading it and dropping the value. Without a NIP the store
// is not asked, since tokens are kept per NIP.
void dialKsefUstawienia::showTokenNote() {
    const std::string n = nipDigits(nip->Text());
    std::string error;
    ksef::TokenStore store(folder_, ksefui::KsefJob::useSecretService());
    const bool kept = !n.empty() && store.load(n, &error).has_value();
    if (!kept) {
        tokenNote->SetText(n.empty() ? "Najpierw wpisz NIP w „Dane firmy”."
                                     : "Token nie jest zapisany.");
        return;
    }
    tokenNote->SetText(store.place() == ksef::SecretPlace::SecretService
                           ? "Token jest zapisany w schowku haseł pulpitu."
                           : "Token jest zapisany w pliku dostępnym tylko dla Ciebie.");
}

void dialKsefUstawienia::chooseCa() {
    const std::string chosen =
        dialFile::OpenDialog("Certyfikat CA serwera KSeF", certyfikat->Text());
    // An empty answer leaves the field as it was.
    if (!chosen.empty()) {
        certyfikat->SetText(chosen);
    }
}

// Returns true when everything was stored, which is what lets kSave close the window. The settings
// go first, each after the previous one succeeded, then the token; a failure shows an alert and
// leaves the window open with its fields as typed.
bool dialKsefUstawienia::store() {
    const KsefEnvironment env = kEnvironments[env_];
    const std::string address = adres->Text();
    const std::string ca = certyfikat->Text();
    if (env == KsefEnvironment::Custom && address.rfind("https://", 0) != 0) {
        alertText("Adres KSeF musi zaczynać się od https://.");
        adres->MakeFocus(true);
        return false;
    }
    std::string err;
    int rc = ksefSetSetting(*db_, "srodowisko", ksefEnvironmentKey(env), &err);
    if (rc == SQLITE_OK) {
        rc = ksefSetSetting(*db_, "adres", address, &err);
    }
    if (rc == SQLITE_OK) {
        rc = ksefSetSetting(*db_, "certyfikat_ca", ca, &err);
    }
    if (rc != SQLITE_OK) {
        alertNotStored(rc, err);
        return false;
    }
    std::string typed = token->Text();
    if (!typed.empty()) {
        const std::string n = nipDigits(nip->Text());
        if (n.empty()) {
            alertText("Token KSeF należy do firmy: najpierw wpisz NIP w „Opcje” → „Dane firmy”.");
            return false;
        }
        ksef::TokenStore tokens(folder_, ksefui::KsefJob::useSecretService());
        std::string error;
        const bool saved = tokens.save(n, typed, &error);
        std::fill(typed.begin(), typed.end(), '\0');
        if (!saved) {
            alertText("Nie zapisano tokenu KSeF: " + error, kw::B_STOP_ALERT);
            return false;
        }
        token->SetText("");
        showTokenNote();
    }
    return true;
}

// Starts from the job's configuration and overrides it with the window's fields. The outcome
// arrives later as kChecked; the early returns leave their reason in the result field and start
// nothing.
void dialKsefUstawienia::check() {
    if (checking_) {
        return;
    }
    std::string typed = token->Text();
    ksef::ClientConfig config = ksefui::jobConfig(*db_);
    // What is chosen here, even before it is stored.
    config.environment = kEnvironments[env_];
    config.address = adres->Text();
    while (!config.address.empty() && config.address.back() == '/') {
        config.address.pop_back();
    }
    config.caFile = certyfikat->Text();
    config.nip = nipDigits(nip->Text());
    // A check answers soon: no retries, and the window waits for it only when it closes.
    config.retryWaitsMs.clear();
    config.tooManyRequestsRetries = 0;
    // Shortens a longer timeout and keeps a shorter one: 60000 becomes 15000, 5000 stays. The L
    // gives both arguments the same type, which std::min requires.
    config.timeoutMs = std::min(config.timeoutMs, 15000L);
    if (config.nip.empty()) {
        result->SetText("Najpierw wpisz NIP firmy w „Opcje” → „Dane firmy”.");
        return;
    }
    // A typed token goes before the kept one, so a new token can be tried before it is saved.
    if (typed.empty()) {
        ksef::TokenStore tokens(folder_, ksefui::KsefJob::useSecretService());
        std::string error;
        if (std::optional<std::string> kept = tokens.load(config.nip, &error)) {
            typed = std::move(*kept);
        }
    }
    if (typed.empty()) {
        result->SetText("Wpisz token KSeF.");
        token->MakeFocus(true);
        return;
    }
    // A finished thread stays joinable until joined, so the previous check is collected before
    // check_ is assigned again. As checking_ is already false here, its answer has come and the
    // wait is short.
    if (check_.joinable()) {
        check_.join();
    }
    checking_ = true;
    but_check->SetEnabled(false);
    result->SetText("Łączenie z KSeF…");
    check_ = ksefui::checkConnectionAsync(std::move(config), std::move(typed), kw::Messenger(this));
}

void dialKsefUstawienia::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kEnvironment: {
        kw::int32 env = 0;
        if (message->FindInt32(field::kEnvironment, &env) == kw::B_OK) {
            choose(env);
        }
        break;
    }
    case kChooseCa:
        chooseCa();
        break;
    case kCheck:
        check();
        break;
    // The check's answer, and the one place that clears checking_ and enables the button again.
    case kChecked: {
        std::string text;
        message->FindString(field::kText, &text);
        checking_ = false;
        but_check->SetEnabled(true);
        result->SetText(text);
        break;
    }
    case kChooseCert:
    case kChooseKey:
        chooseCertFile(message->what == kChooseKey);
        break;
    case kLoadCert:
        loadCertificate();
        break;
    case kRemoveCert:
        removeCertificate();
        break;
    case kSave:
        if (store()) {
            Quit();
        }
        break;
    case kCancel:
        Quit();
        break;
    default:
        kw::Window::MessageReceived(message);
        break;
    }
}

// Closing needs no confirmation; what was typed and not saved is dropped.
bool dialKsefUstawienia::QuitRequested() {
    return true;
}
