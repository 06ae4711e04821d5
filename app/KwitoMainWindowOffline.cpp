// Invoices issued without KSeF, from the main window: the offline certificate's section of
// "Ustawienia KSeF", the shown invoice issued offline in the mode the user chooses, and the
// warning at start about offline invoices whose deadline has come.

#include <string>

#include "app/KwitoMainWindow.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/ksef.h"
#include "data/ksefoffline.h"
#include "data/records.h"
#include "ksefui/dialKsefUstawienia.h"
#include "ksefui/dialOfflineMode.h"
#include "ksefui/ksefjob.h"
#include "ksefui/winKsef.h"
#include "tabs/tabFaktura.h"

namespace {

void tell(const std::string& text, kw::alert_type type) {
    (new kw::Alert("Kwitomat", text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL, type))
        ->Go();
}

} // namespace

void KwitoMainWindow::DoOfflineCertificate() {
    if (dbData == nullptr) {
        return;
    }
    // The certificate's section of "Ustawienia KSeF".
    DoKsefSettings();
    kw::Looper* looper = nullptr;
    if (auto* d = dynamic_cast<dialKsefUstawienia*>(ksefSettings_.Target(&looper))) {
        d->focusCertificate();
    }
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
    if (readOnly_) {
        tell("Plik bazy danych jest tylko do odczytu: faktury nie można wystawić offline.",
             kw::B_WARNING_ALERT);
        return;
    }
    const std::string name = tab->curdata->nazwa;
    if (!ksefRecord(*dbData, id).numer.empty()) {
        tell("Faktura " + name + " ma już numer KSeF.", kw::B_INFO_ALERT);
        return;
    }
    if (!ksefui::issueOfflineAsking(*dbData, ksefui::folderOf(dbPath_), {id},
                                    OfflineMode::Offline24, "")
             .empty()) {
        // Its window shows the queue.
        kw::Looper* looper = nullptr;
        if (auto* k = dynamic_cast<winKsef*>(ksefWindow_.Target(&looper))) {
            k->RefreshList();
        }
    }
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
