#include "dialogs/dialFirma.h"

#include <algorithm>
#include <span>

#include "data/database.h"
#include "data/invoicefacts.h"
#include "data/ksef.h"
#include "messages/messages.h"
#include "tabbase/formbuilder.h"
#include "tabbase/notstored.h"

namespace {

using namespace msg::common;
using namespace msg::company;

constexpr float kMargin = 10;
constexpr float kGap = 6;

struct FieldSpec {
    int place; // index into the contractor-ordered array
    const char* name;
    const char* label;
};

constexpr FieldSpec kAddressFields[] = {
    {0, "tfd0", "Nazwa"},       {2, "tfd2", "Adres"}, {3, "tfd3", "Kod"},
    {4, "tfd4", "Miejscowość"}, {5, "tfd5", "Tel."},  {6, "tfd6", "Email"},
};
constexpr FieldSpec kCompanyFields[] = {
    {7, "tfd7", "NIP"},
    {8, "tfd8", "REGON"},
    {9, "tfd9", "Bank"},
    {10, "tfd10", "Nr konta"},
};

// The order of the columns in the SELECT and the UPDATE: the contractor places without the
// symbol, then the issuer.
constexpr int kColumnPlaces[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10};

} // namespace

dialFirma::dialFirma(const char*, Database* db, bool withCancel, kw::Handler* replyTo)
    : kw::Window(kw::Rect(120, 120, 580, 520), "Informacje o Twojej firmie",
                 kw::B_TITLED_WINDOW_LOOK, kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      dbData(db), replyTo_(replyTo) {
    background_ = new kw::View(Bounds(), "firmaView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    background_->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(background_);

    const float width = Bounds().Width();
    const float fieldHeight = kw::TextControl::PreferredHeight();

    // Where the boxes' fields begin and end, in the background's coordinates.
    float fieldLeft = kMargin;
    float fieldRight = width - kMargin;

    // A box with its fields in a column; all of them share the widest natural divider.
    auto makeBox = [&](const char* name, const char* label, float top,
                       std::span<const FieldSpec> fields) {
        kw::Box* box = form::addBox(background_, kw::Rect(kMargin, top, width - kMargin, top + 100),
                                    name, label);
        const kw::Rect inner = box->InnerFrame();
        const form::BoxRows rows(box, fieldHeight, kGap, kGap);
        int row = 0;
        float divider = 0;
        for (const FieldSpec& f : fields) {
            kw::TextControl* control =
                form::addTextField(box, rows.frame(row++, inner.left + kGap, inner.right - kGap),
                                   f.name, f.label, kChanged);
            divider = std::max(divider, form::naturalDivider(f.label));
            data_[static_cast<std::size_t>(f.place)] = control;
            fieldLeft = box->Frame().left + control->Frame().left;
            fieldRight = box->Frame().left + control->Frame().right;
        }
        for (const FieldSpec& f : fields) {
            data_[static_cast<std::size_t>(f.place)]->SetDivider(divider);
        }
        // Below the last row the same gap as above the first, then the border.
        rows.fit(row, kGap + box->Bounds().Height() - inner.bottom);
        return box->Frame().bottom;
    };

    float bottom = makeBox("firma_box1", "Dane adresowe", kMargin, kAddressFields);
    bottom = makeBox("firma_box2", "Dane firmy", bottom + kMargin, kCompanyFields);

    const float issuerTop = bottom + kMargin;
    issuer_ = form::addTextField(
        background_, kw::Rect(fieldLeft, issuerTop, fieldRight, issuerTop + fieldHeight),
        "tfWystawia", "Wystawiający dokumenty", kChanged);
    issuer_->SetDivider(form::naturalDivider("Wystawiający dokumenty"));

    // VAT due when paid: the invoices say so.
    const float cashTop = issuerTop + fieldHeight + kGap;
    cashMethod_ = form::makeCheckBox(
        background_, kw::Rect(fieldLeft, cashTop, fieldRight, cashTop + fieldHeight),
        "firma_kasowa", "Metoda kasowa", kChanged);
    cashMethod_->ResizeTo(std::min(form::preferredSize(cashMethod_).x, fieldRight - fieldLeft),
                          std::max(fieldHeight, form::preferredSize(cashMethod_).y));

    kw::Button* ok = form::addButton(background_, "firma_butok", "OK", kOk);
    kw::Button* cancel =
        withCancel ? form::addButton(background_, "firma_butcancel", "Anuluj", kCancel) : nullptr;
    // Both buttons as wide as the wider of them, OK at the right edge.
    float buttonWidth = ok->Bounds().Width();
    const float buttonHeight = ok->Bounds().Height();
    if (cancel != nullptr) {
        buttonWidth = std::max(buttonWidth, cancel->Bounds().Width());
    }
    const float buttonTop = cashMethod_->Frame().bottom + 2 * kMargin;
    ok->ResizeTo(buttonWidth, buttonHeight);
    ok->MoveTo(fieldRight - buttonWidth, buttonTop);
    if (cancel != nullptr) {
        cancel->ResizeTo(buttonWidth, buttonHeight);
        cancel->MoveTo(ok->Frame().left - kMargin - buttonWidth, buttonTop);
    }
    SetDefaultButton(ok);

    // The system font may need more room than the original frame had.
    const float needed = buttonTop + buttonHeight + kMargin;
    if (needed > Bounds().Height()) {
        ResizeTo(Bounds().Width(), needed);
    }

    load();
    data_[0]->MakeFocus(true);
    Show();
}

dialFirma::~dialFirma() = default;

void dialFirma::load() {
    const Table t = dbData->query("SELECT nazwa, adres, kod, miejscowosc, telefon, email"
                                  ", nip, regon, bank, konto, f_wystawil"
                                  " FROM konfiguracja WHERE zrobiona = 1");
    if (!t.ok()) {
        dbErrMsg = t.error;
        return;
    }
    if (t.rows < 1) {
        return;
    }
    int col = 0;
    for (int place : kColumnPlaces) {
        data_[static_cast<std::size_t>(place)]->SetText(t.at(1, col++));
    }
    issuer_->SetText(t.at(1, col));
    cashMethod_->SetValue(::cashMethod(*dbData) ? kw::B_CONTROL_ON : kw::B_CONTROL_OFF);
}

int dialFirma::commit() {
    auto text = [this](int place) -> std::string {
        return data_[static_cast<std::size_t>(place)]->Text();
    };
    Transaction tx(*dbData);
    int rc =
        dbData->run("UPDATE konfiguracja SET "
                    "nazwa = ?1, adres = ?2, kod = ?3, miejscowosc = ?4, telefon = ?5, email = ?6"
                    ", nip = ?7, regon = ?8, bank = ?9, konto = ?10, f_wystawil = ?11"
                    " WHERE zrobiona = 1",
                    {text(0), text(2), text(3), text(4), text(5), text(6), text(7), text(8),
                     text(9), text(10), std::string(issuer_->Text())},
                    &dbErrMsg);
    if (rc == SQLITE_OK) {
        rc = setCashMethod(*dbData, cashMethod_->Value() == kw::B_CONTROL_ON, &dbErrMsg);
    }
    return rc == SQLITE_OK ? tx.commit() : rc;
}

bool dialFirma::nipChecked() {
    kw::TextControl* nip = data_[7];
    const std::string typed = nip->Text();
    if (blank(typed) || nipValid(typed)) {
        return true;
    }
    const std::string text = "Numer NIP " + typed + " jest niepoprawny.\nKontynuować?";
    if ((new kw::Alert("Kwitomat", text.c_str(), "Tak", "Nie", nullptr, kw::B_WIDTH_AS_USUAL,
                       kw::B_WARNING_ALERT))
            ->Go() == 0) {
        return true;
    }
    nip->MakeFocus(true);
    return false;
}

void dialFirma::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kOk:
        if (!nipChecked()) {
            return;
        }
        if (const int rc = commit(); rc != SQLITE_OK) {
            // The dialog stays open with what was typed, so that nothing is lost.
            alertNotStored(rc, dbErrMsg);
            return;
        }
        // A gone opener is skipped by the messenger.
        replyTo_.SendMessage(kCompanyChanged);
        Quit();
        return;
    case kCancel:
        Quit();
        return;
    default:
        kw::Window::MessageReceived(message);
    }
}
