// The invoice's KSeF number on the general page: shown with the invoice, checked for its form
// and the seller's NIP when stored. The kept file goes when an invoice not yet sent changes in
// what it holds; a sent invoice (one with a number) changes only in its payment and notes.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "data/database.h"
#include "data/fakturastore.h"
#include "data/ksef.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "data/upo.h"
#include "dialogs/dialFile.h"
#include "invoice/contentchange.h"
#include "invoice/document.h"
#include "invoice/state.h"
#include "messages/messages.h"
#include "tabs/tabFaktura.h"
#include "tabs/tabFakturaForm.h"

using namespace faktura;

float tabFaktura::ksefFieldWidth() {
    // At least the NIP and the date of a number; the rest scrolls. The field takes the row's
    // width up to the button, which at the window's first size is less than a whole number.
    return labelDivider("Nr KSeF") +
           std::ceil(kw::plain_font().StringWidth("8888888888-88888888")) + 12;
}

void tabFaktura::initKsefField(kw::View* page, float right) {
    const float left = numer->Frame().right + kGap;
    const float need = ksefFieldWidth();
    const float buttonW = buttonWidth("Wczytaj UPO…");
    const float end = std::max(right - kGap - buttonW, left + need);
    ksefField = makeText(page, "tfksef", "Nr KSeF", left, 0, end, kFieldChanged);
    ksefField->SetDivider(labelDivider("Nr KSeF"));
    // The number KSeF gave the file, read from its receipt into the field beside it.
    but_upo = addButton("tf_but_upo", "Wczytaj UPO…", kReadUpo, page);
    const kw::Rect field = ksefField->Frame();
    but_upo->MoveTo(end + kGap,
                    field.top + std::floor((field.Height() - but_upo->Bounds().Height()) / 2));
    needed_.x = std::max(needed_.x, end + kGap + buttonW);
}

void tabFaktura::readUpo() {
    const KsefRecord kept = curdata->id > 0 ? ksefRecord(*dbData, curdata->id) : KsefRecord{};
    if (kept.plik.empty()) {
        alert("Dla tej faktury nie zapisano pliku KSeF (XML).\n"
              "Poświadczenie odbioru (UPO) wczytuje się po wysłaniu tego pliku do KSeF.",
              "OK");
        return;
    }
    const std::string path = dialFile::OpenDialog("Wczytaj UPO", nullptr);
    if (path.empty()) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) {
        alert("Nie można odczytać pliku:\n" + path, "OK");
        return;
    }
    const Upo upo = parseUpo(text.str());
    if (!upo.ok) {
        alert("Plik " + path + "\nnie jest urzędowym poświadczeniem odbioru (UPO) z KSeF:\n" +
                  upo.error,
              "OK");
        return;
    }
    const UpoMatchResult found = upoForInvoice(*dbData, curdata->id, upo, curdata->nazwa);
    switch (found.match) {
    case UpoMatch::NotThisFile:
        alert("To poświadczenie odbioru (UPO) dotyczy innego pliku niż plik KSeF (XML)\n"
              "zapisany dla tej faktury: skrót pliku się nie zgadza.\n"
              "Numer KSeF nie został wpisany.",
              "OK");
        return;
    case UpoMatch::Ambiguous:
        alert("To poświadczenie odbioru (UPO) podaje dla tego pliku kilka numerów KSeF.\n"
              "Numer KSeF nie został wpisany; proszę go przepisać z KSeF.",
              "OK");
        return;
    case UpoMatch::Found:
        break;
    }
    // As if typed: "Zapisz" stores it with the checks of a typed number.
    ksefField->SetText(found.document.ksefNumber.c_str());
    dirty = true;
    updateTab();
}

bool tabFaktura::ksefContentChanged() {
    if (curdata->id <= 0) {
        return false;
    }
    const invoice::Document kept = invoice::gather(*dbData, curdata->id);
    if (!kept.error.empty()) {
        return false;
    }
    return invoice::contentChanged(kept, invoice::fromRecords(*curdata, *pozycje));
}

bool tabFaktura::planKsef(const KsefRecord& kept, KsefChange* change) {
    *change = {};
    // A pasted number often brings a blank or a line break along; KSeF writes it upper case.
    std::string typed = curdata->ksef;
    typed.erase(0, std::min(typed.size(), typed.find_first_not_of(" \t\r\n")));
    typed.erase(typed.find_last_not_of(" \t\r\n") + 1);
    for (char& c : typed) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    const bool contentChanged = kept.found && ksefContentChanged();
    bool haveFile = !kept.plik.empty();
    const bool onItsWay = kept.numer.empty() && sending();
    if (!kept.numer.empty() || onItsWay) {
        // Sent: the number stays (another one may replace a number pasted wrong), and nothing
        // but the payment and the notes changes. On its way: the same, and the number is the
        // one KSeF gives, taken when the sending is settled.
        fakturadat stored(dbData);
        stored.id = curdata->id;
        if (contentChanged || (onItsWay ? typed != kept.numer : typed.empty()) ||
            (stored.fetch() == SQLITE_OK &&
             invoice::headerChangedBeyondPayment(*curdata, stored))) {
            refuseSentChange();
            return false;
        }
    } else if (contentChanged) {
        // The file kept no longer describes the invoice: nor does its hash.
        change->kind = KsefChange::Kind::Forget;
        haveFile = false;
    }
    if (typed.empty() || typed == kept.numer) {
        return true;
    }
    const std::string sellerNip = execSQL("SELECT nip FROM konfiguracja WHERE zrobiona = 1");
    switch (checkKsefNumber(typed, sellerNip)) {
    case KsefNumberCheck::BadForm:
        return refuse("Numer KSeF ma niepoprawną postać.\n"
                      "Numer nadany przez KSeF wygląda tak:\n"
                      "1111111111-20251107-080080679C57-53.",
                      ksefField);
    case KsefNumberCheck::BadCheck:
        return refuse("Numer KSeF ma błędne znaki kontrolne (dwa ostatnie znaki):\n"
                      "nie został przepisany bez pomyłki. Proszę go skopiować\n"
                      "z KSeF lub z urzędowego poświadczenia odbioru (UPO).",
                      ksefField);
    case KsefNumberCheck::OtherNip:
        return refuse("Numer KSeF nie należy do tej firmy:\n"
                      "zaczyna się od innego numeru NIP niż NIP firmy.",
                      ksefField);
    case KsefNumberCheck::Ok:
        break;
    }
    if (!haveFile) {
        return refuse("Nie zapisano pliku KSeF (XML) tej faktury w obecnej postaci.\n"
                      "Numer KSeF wpisuje się po wysłaniu tego pliku do KSeF.",
                      ksefField);
    }
    change->kind = KsefChange::Kind::SetNumber;
    change->number = typed;
    return true;
}

void tabFaktura::sendToKsef() {
    if (correctionShown()) {
        sendCorrectionToKsef();
        return;
    }
    // What goes is what is stored: a changed card is offered for storing first.
    if (dirty && !CommitCurdata(true)) {
        return;
    }
    if (curdata->id <= 0) {
        alert("Najpierw zapisz fakturę: do KSeF wysyła się fakturę zapisaną.", "OK");
        return;
    }
    kw::Message m(msg::common::kSendToKsef);
    m.AddInt32(msg::field::kInvoiceId, curdata->id);
    notify(m);
}
