// "Ustawienia KSeF": the section of the KSeF certificate of type Offline.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>

#include "data/database.h"
#include "data/ksef.h"
#include "data/paths.h"
#include "dialogs/dialFile.h"
#include "ksef/offline.h"
#include "ksefui/dialKsefUstawienia.h"
#include "ksefui/ksefjob.h"
#include "messages/messages.h"

namespace {

using namespace msg::ksefset;

constexpr float kGap = 6;

// Shows one alert with a single "OK" button. The value returned is the index of the button
// pressed, which says nothing when there is just one, so callers drop it.
int tell(const std::string& text, kw::alert_type type) {
    return (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL,
                          type))
        ->Go();
}

// The NIP of the company from the row marked zrobiona = 1. The kept certificate is stored, looked
// up and removed under this number, so the three uses in this section must take it from the same
// place.
std::string companyNip(Database& db) {
    return db.firstCell("SELECT nip FROM konfiguracja WHERE zrobiona = 1");
}

// Cuts the path at its last slash: "/home/a/cert.pem" gives "/home/a". A bare "cert.pem" has no
// slash and gives ".", the current folder.
std::string folderOfFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Turns a moment into a calendar day of the computer's own time zone: 23:30 UTC on 31 December is
// shown as 1 January where the clock is an hour ahead. The ten characters and the closing zero fit
// in the buffer of 16.
std::string localDay(std::time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// The password leaves memory as zeros.
void wipe(std::string& s) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeros as useless
    // just before the string is cleared. The loop must come before clear(), which sets the size it
    // runs to back to zero.
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) {
        p[i] = 0;
    }
    s.clear();
}

} // namespace

// Lays the section out from top to bottom, with y as the running position inside the box. top and
// divider come in the coordinates of root, and the value returned is the height in root where the
// caller can go on below the box. The views it creates are the ones showCertificate and
// loadCertificate use, so it must run before them.
float dialKsefUstawienia::buildCertificate(kw::View* root, float top, float divider) {
    const float row = kw::TextControl::PreferredHeight();
    const float boxLeft = 6;
    const float boxWidth = root->Bounds().Width() - 2 * boxLeft;
    auto* box = new kw::Box(kw::Rect(boxLeft, top, boxLeft + boxWidth, top + 10), "ksefcertbox");
    box->SetLabel("Certyfikat KSeF typu Offline (KOD II faktur offline)");
    root->AddChild(box);
    // Inside the box, in its own coordinates: below its label, within its border.
    const float left = 8;
    const float right = boxWidth - 8;
    float y = row + 2;

    // Three lines: the serial, the validity, the subject.
    certDetails = new kw::TextView(kw::Rect(left, y, right, y + 3 * row + 4), "ksefcertinfo",
                                   kw::Rect(0, 0, right - left, 3 * row + 4));
    certDetails->MakeEditable(false);
    certDetails->SetWordWrap(true);
    certDetails->SetAccessibleName("Certyfikat offline");
    box->AddChild(certDetails);
    y += 3 * row + 4 + kGap;

    // The fields' text starts where the fields above the box start theirs.
    const float fieldDivider = divider - (boxLeft + left - 10);
    // Builds one line of a file field with its "Wybierz…" button. The button is sized first
    // because the field ends where the button begins. y is captured by reference and moves down
    // with each call, so the order of the calls is the order on the screen.
    auto fileRow = [&](const char* name, const char* label, const char* buttonName, uint32_t what,
                       kw::Button** button) {
        auto* b =
            new kw::Button(kw::Rect(0, 0, 10, 10), buttonName, "Wybierz…", new kw::Message(what));
        b->ResizeToPreferred();
        auto* t =
            new kw::TextControl(kw::Rect(left, y, right - b->Bounds().Width() - kGap, y + row),
                                name, label, "", nullptr);
        // The box shifts its content by 6 + 8 - 10 = 4, so a divider of 120 outside becomes 116
        // here and the texts line up.
        t->SetDivider(fieldDivider);
        box->AddChild(t);
        b->MoveTo(right - b->Bounds().Width(), y);
        box->AddChild(b);
        *button = b;
        y += std::max(row, b->Bounds().Height()) + kGap;
        return t;
    };
    certFile =
        fileRow("ksefcertfile", "Plik certyfikatu", "ksefbutcertfile", kChooseCert, &but_certFile);
    keyFile = fileRow("ksefkeyfile", "Plik klucza", "ksefbutkeyfile", kChooseKey, &but_keyFile);

    but_certLoad = new kw::Button(kw::Rect(0, 0, 10, 10), "ksefbutcertload", "Zastąp certyfikat",
                                  new kw::Message(kLoadCert));
    but_certRemove = new kw::Button(kw::Rect(0, 0, 10, 10), "ksefbutcertremove", "Usuń certyfikat",
                                    new kw::Message(kRemoveCert));
    // Wide enough for either label of the load button.
    but_certLoad->ResizeToPreferred();
    const float loadWidth = but_certLoad->Bounds().Width();
    but_certLoad->SetLabel("Wczytaj certyfikat");
    but_certLoad->ResizeToPreferred();
    // showCertificate later swaps the label without resizing the button, so the larger width is
    // fixed here: labels needing 120 and 130 give 130.
    but_certLoad->ResizeTo(std::max(loadWidth, but_certLoad->Bounds().Width()),
                           but_certLoad->Bounds().Height());
    but_certRemove->ResizeToPreferred();
    // The password as wide as the file fields, the buttons below it.
    certPassword = new kw::TextControl(
        kw::Rect(left, y, right - but_certFile->Bounds().Width() - kGap, y + row),
        "ksefcertpassword", "Hasło", "", nullptr);
    certPassword->SetDivider(fieldDivider);
    certPassword->HideTyping(true);
    box->AddChild(certPassword);
    y += row + kGap;
    // The buttons are set from the right edge inwards. The remove button must be moved first,
    // since the load button takes its place from that button's frame.
    but_certRemove->MoveTo(right - but_certRemove->Bounds().Width(), y);
    but_certLoad->MoveTo(but_certRemove->Frame().left - kGap - but_certLoad->Bounds().Width(), y);
    box->AddChild(but_certLoad);
    box->AddChild(but_certRemove);
    y += std::max(row, but_certLoad->Bounds().Height()) + kGap;
    // The box was created with a height of 10 as a placeholder; only now is y, the true height
    // with the last gap as lower padding, known.
    box->ResizeTo(boxWidth, y);
    return top + y;
}

// Brings the text and both buttons in line with what is stored. It is called again after a load or
// a removal, so it sets the buttons in both directions.
void dialKsefUstawienia::showCertificate() {
    const std::string pem = ksefSetting(*db_, "certyfikat_offline");
    if (pem.empty()) {
        certDetails->SetText("Nie wczytano certyfikatu: faktur nie można wystawiać offline.");
        but_certLoad->SetLabel("Wczytaj certyfikat");
        but_certRemove->SetEnabled(false);
        return;
    }
    // Set before the certificate is examined, so that one which cannot be used any more can still
    // be replaced or removed.
    but_certLoad->SetLabel("Zastąp certyfikat");
    but_certRemove->SetEnabled(true);
    ksef::OfflineKeyStore store(folder_, ksefui::KsefJob::useSecretService());
    const ksef::OfflineCertificate cert =
        ksef::keptOfflineCertificate(*db_, store, companyNip(*db_), std::time(nullptr));
    if (!cert.ok()) {
        certDetails->SetText("Zapisanego certyfikatu nie można użyć: " + cert.error);
        return;
    }
    certDetails->SetText("Numer seryjny: " + cert.serial + "\nWażny od " +
                         localDay(cert.validFrom) + " do " + localDay(cert.validTo) +
                         "\nPodmiot: " + cert.subject);
}

void dialKsefUstawienia::focusCertificate() {
    certFile->MakeFocus(true);
}

// Serves both file fields. The dialog starts at the field's own path, then, for an empty key
// field, in the certificate's folder, and otherwise in the home folder: with
// "/home/a/ksef/cert.pem" chosen, the key is looked for from "/home/a/ksef". An empty answer
// leaves the field as it was.
void dialKsefUstawienia::chooseCertFile(bool key) {
    kw::TextControl* field = key ? keyFile : certFile;
    std::string start = field->Text();
    if (start.empty()) {
        start = key && !std::string(certFile->Text()).empty() ? folderOfFile(certFile->Text())
                                                              : homeFolder();
    }
    const std::string chosen =
        dialFile::OpenDialog(key ? "Klucz prywatny certyfikatu (PEM)"
                                 : "Certyfikat KSeF typu Offline (PEM albo PKCS#12)",
                             start.c_str());
    if (!chosen.empty()) {
        field->SetText(chosen);
    }
}

// Reads the files first and stores only what was read without an error, so a wrong file or
// password leaves the kept certificate untouched.
void dialKsefUstawienia::loadCertificate() {
    const std::string company = companyNip(*db_);
    if (!nipValid(company)) {
        tell("Najpierw wpisz poprawny NIP firmy (Opcje → Dane firmy): certyfikat KSeF należy "
             "do firmy o tym numerze.",
             kw::B_WARNING_ALERT);
        return;
    }
    const std::string cert = certFile->Text();
    if (cert.empty()) {
        tell("Wskaż plik certyfikatu KSeF typu Offline (PEM albo PKCS#12).", kw::B_WARNING_ALERT);
        certFile->MakeFocus(true);
        return;
    }
    std::string password = certPassword->Text();
    const ksef::OfflineCertificate read =
        ksef::loadOfflineCertificate(cert, keyFile->Text(), password, std::time(nullptr));
    // The copy and the field are emptied before the result is looked at, so this happens on
    // failure too and the user types the password again for the next try.
    wipe(password);
    certPassword->SetText("");
    // The focus goes to the field to correct, found by looking for "hasło" in the error text.
    // Rewording those errors changes which field gets it.
    if (!read.ok()) {
        tell("Nie wczytano certyfikatu z pliku:\n" + cert + "\n\n" + read.error,
             kw::B_WARNING_ALERT);
        (read.error.find("hasło") != std::string::npos ? certPassword : certFile)->MakeFocus(true);
        return;
    }
    ksef::OfflineKeyStore store(folder_, ksefui::KsefJob::useSecretService());
    std::string error;
    // When storing fails, the two paths stay in their fields, so the user can try again without
    // choosing the files anew.
    if (!ksef::keepOfflineCertificate(*db_, store, company, read, &error)) {
        tell("Nie zapisano certyfikatu offline.\n\n" + error, kw::B_STOP_ALERT);
        return;
    }
    certFile->SetText("");
    keyFile->SetText("");
    showCertificate();
    tell("Wczytano certyfikat KSeF typu Offline.\n\nNumer seryjny: " + read.serial +
             "\nPodmiot: " + read.subject + "\nWażny od " + localDay(read.validFrom) + " do " +
             localDay(read.validTo) +
             "\n\nKlucz prywatny jest w magazynie haseł systemu albo w pliku dostępnym tylko dla "
             "Ciebie, nigdy w pliku bazy danych.",
         kw::B_INFO_ALERT);
}

void dialKsefUstawienia::removeCertificate() {
    const int answer =
        (new kw::Alert("Kwitomat",
                       "Usunąć certyfikat KSeF typu Offline i jego klucz?\n\nBez niego faktur nie "
                       "można wystawiać offline. Faktury już wystawione zachowują swoje kody.",
                       "Usuń", "Anuluj", nullptr, kw::B_WIDTH_AS_USUAL, kw::B_WARNING_ALERT))
            ->Go();
    // Button 0 is "Usuń"; any other answer keeps the certificate.
    if (answer != 0) {
        return;
    }
    ksef::OfflineKeyStore store(folder_, ksefui::KsefJob::useSecretService());
    std::string error;
    if (!ksef::forgetOfflineCertificate(*db_, store, companyNip(*db_), &error)) {
        tell("Nie usunięto certyfikatu offline.\n\n" + error, kw::B_STOP_ALERT);
    }
    // Also run after a failed removal, so the section shows what is really still kept.
    showCertificate();
}
