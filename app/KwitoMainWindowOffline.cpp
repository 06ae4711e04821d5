// Invoices issued without KSeF, from the main window: the seller's KSeF certificate of type
// Offline taken from the user's files, an invoice issued offline24, and the warning at start
// about offline invoices whose deadline has come.

#include <ctime>
#include <fstream>
#include <sstream>

#include "app/KwitoMainWindow.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "data/paths.h"
#include "data/records.h"
#include "dialogs/dialFile.h"
#include "dialogs/dialText.h"
#include "ksef/offline.h"
#include "tabs/tabFaktura.h"

namespace {

constexpr const char* kAppName = "Kwitomat";

void tell(const std::string& text, kw::alert_type type) {
    (new kw::Alert(kAppName, text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL, type))
        ->Go();
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string head(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string out(limit, '\0');
    in.read(out.data(), static_cast<std::streamsize>(limit));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

std::string companyNip(Database& db) {
    return db.firstCell("SELECT nip FROM konfiguracja WHERE zrobiona = 1");
}

std::string localDay(std::time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

} // namespace

void KwitoMainWindow::DoOfflineCertificate() {
    if (dbData == nullptr) {
        return;
    }
    if (readOnly_) {
        tell("Plik bazy danych jest tylko do odczytu: certyfikatu nie można zapisać.",
             kw::B_WARNING_ALERT);
        return;
    }
    const std::string nip = companyNip(*dbData);
    if (!nipValid(nip)) {
        tell("Najpierw wpisz poprawny NIP firmy (Opcje → Dane firmy): certyfikat KSeF należy "
             "do firmy o tym numerze.",
             kw::B_WARNING_ALERT);
        return;
    }
    const std::string certFile = dialFile::OpenDialog(
        "Certyfikat KSeF typu Offline (PEM albo PKCS#12)", homeFolder().c_str());
    if (certFile.empty()) {
        return;
    }
    // A PEM certificate without its key in the same file: the key is in a file of its own.
    const std::string start = head(certFile, 1 << 20);
    std::string keyFile;
    if (start.find("-----BEGIN ") != std::string::npos &&
        start.find("PRIVATE KEY-----") == std::string::npos) {
        keyFile =
            dialFile::OpenDialog("Klucz prywatny certyfikatu (PEM)", folderOf(certFile).c_str());
        if (keyFile.empty()) {
            return;
        }
    }
    const std::time_t now = std::time(nullptr);
    ksef::OfflineCertificate cert = ksef::loadOfflineCertificate(certFile, keyFile, {}, now);
    if (!cert.ok() && cert.error.find("hasło") != std::string::npos) {
        std::optional<std::string> password = dialText::Ask(
            "Certyfikat offline KSeF", "Hasło:", "", "Hasło klucza prywatnego albo pliku PKCS#12");
        if (!password) {
            return;
        }
        cert = ksef::loadOfflineCertificate(certFile, keyFile, *password, now);
        std::fill(password->begin(), password->end(), '\0');
    }
    if (!cert.ok()) {
        tell("Nie wczytano certyfikatu z pliku:\n" + certFile + "\n\n" + cert.error,
             kw::B_WARNING_ALERT);
        return;
    }
    ksef::OfflineKeyStore store(folderOf(dbPath_));
    std::string error;
    if (!ksef::keepOfflineCertificate(*dbData, store, nip, cert, &error)) {
        tell("Nie zapisano certyfikatu offline.\n\n" + error, kw::B_WARNING_ALERT);
        return;
    }
    tell("Wczytano certyfikat KSeF typu Offline.\n\nNumer seryjny: " + cert.serial +
             "\nPodmiot: " + cert.subject + "\nWażny od " + localDay(cert.validFrom) + " do " +
             localDay(cert.validTo) +
             "\n\nKlucz prywatny jest w magazynie haseł systemu albo w pliku dostępnym tylko dla "
             "Ciebie, nigdy w pliku bazy danych.",
         kw::B_INFO_ALERT);
}

void KwitoMainWindow::DoIssueOffline() {
    auto* tab = static_cast<tabFaktura*>(tabs_[kInvoices]);
    if (dbData == nullptr || tab == nullptr || tab->curdata == nullptr) {
        return;
    }
    const int id = tab->curdata->id;
    if (id < 1 || tab->dirty) {
        tell("Najpierw zapisz fakturę: offline wystawia się fakturę zapisaną, bez zmian "
             "w formularzu.",
             kw::B_WARNING_ALERT);
        return;
    }
    const std::string name = tab->curdata->nazwa;
    if (!ksefRecord(*dbData, id).numer.empty()) {
        tell("Faktura " + name + " ma już numer KSeF.", kw::B_INFO_ALERT);
        return;
    }
    ksef::OfflineKeyStore store(folderOf(dbPath_));
    const ksef::OfflineCertificate cert =
        ksef::keptOfflineCertificate(*dbData, store, companyNip(*dbData), std::time(nullptr));
    std::string error;
    if (!cert.ok() || !ksef::issueOffline(*dbData, id, OfflineMode::Offline24, cert, &error)) {
        tell("Faktury " + name + " nie wystawiono offline.\n\n" + (cert.ok() ? error : cert.error),
             kw::B_WARNING_ALERT);
        return;
    }
    tell("Faktura " + name +
             " jest wystawiona offline (offline24).\n\nTermin przesłania do KSeF: " +
             offlineRecord(*dbData, id).termin +
             ".\nWydruk ma teraz dwa kody: KOD I z napisem OFFLINE i KOD II z napisem "
             "CERTYFIKAT.",
         kw::B_INFO_ALERT);
}

void KwitoMainWindow::warnOfflineDue() {
    if (dbData == nullptr) {
        return;
    }
    const std::string text = offlineDueWarning(*dbData, kwClock::today());
    if (!text.empty()) {
        tell(text, kw::B_WARNING_ALERT);
    }
}
