#include "dialogs/dialFirma.h"

#include <algorithm>
#include <span>

#include "data/database.h"

namespace {

constexpr uint32_t kChanged = kw::code("FIDC");
constexpr uint32_t kOk = kw::code("FIOK");
constexpr uint32_t kCancel = kw::code("FICA");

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

float naturalDivider(const char* label) {
    return kw::plain_font().StringWidth(label) + 5;
}

} // namespace

dialFirma::dialFirma(const char*, Database* db, bool withCancel)
    : kw::Window(kw::Rect(120, 120, 580, 520), "Informacje o Twojej firmie",
                 kw::B_TITLED_WINDOW_LOOK, kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      dbData(db) {
    background_ = new kw::View(Bounds(), "firmaView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    background_->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(background_);

    const float width = Bounds().Width();
    const float fieldHeight = kw::TextControl::PreferredHeight();
    const float pitch = fieldHeight + kGap;

    // Where the boxes' fields begin and end, in the background's coordinates.
    float fieldLeft = kMargin;
    float fieldRight = width - kMargin;

    // A box with its fields in a column; all of them share the widest natural divider.
    auto makeBox = [&](const char* name, const char* label, float top,
                       std::span<const FieldSpec> fields) {
        auto* box = new kw::Box(kw::Rect(kMargin, top, width - kMargin, top + 100), name);
        box->SetLabel(label);
        background_->AddChild(box);
        const kw::Rect inner = box->InnerFrame();
        float divider = 0;
        for (const FieldSpec& f : fields) {
            divider = std::max(divider, naturalDivider(f.label));
        }
        float y = inner.top + kGap;
        for (const FieldSpec& f : fields) {
            auto* control = new kw::TextControl(
                kw::Rect(inner.left + kGap, y, inner.right - kGap, y + fieldHeight), f.name,
                f.label, "", new kw::Message(kChanged));
            control->SetDivider(divider);
            box->AddChild(control);
            data_[static_cast<std::size_t>(f.place)] = control;
            y += pitch;
            fieldLeft = box->Frame().left + control->Frame().left;
            fieldRight = box->Frame().left + control->Frame().right;
        }
        box->ResizeTo(box->Bounds().Width(), y + (box->Bounds().Height() - inner.bottom));
        return box->Frame().bottom;
    };

    float bottom = makeBox("firma_box1", "Dane adresowe", kMargin, kAddressFields);
    bottom = makeBox("firma_box2", "Dane firmy", bottom + kMargin, kCompanyFields);

    const float issuerTop = bottom + kMargin;
    issuer_ =
        new kw::TextControl(kw::Rect(fieldLeft, issuerTop, fieldRight, issuerTop + fieldHeight),
                            "tfWystawia", "Wystawiający dokumenty", "", new kw::Message(kChanged));
    issuer_->SetDivider(naturalDivider("Wystawiający dokumenty"));
    background_->AddChild(issuer_);

    auto* ok = new kw::Button(kw::Rect(0, 0, 80, 30), "firma_butok", "OK", new kw::Message(kOk));
    background_->AddChild(ok);
    ok->ResizeToPreferred();
    kw::Button* cancel = nullptr;
    if (withCancel) {
        cancel = new kw::Button(kw::Rect(0, 0, 80, 30), "firma_butcancel", "Anuluj",
                                new kw::Message(kCancel));
        background_->AddChild(cancel);
        cancel->ResizeToPreferred();
    }
    // Both buttons as wide as the wider of them, OK at the right edge.
    float buttonWidth = ok->Bounds().Width();
    const float buttonHeight = ok->Bounds().Height();
    if (cancel != nullptr) {
        buttonWidth = std::max(buttonWidth, cancel->Bounds().Width());
    }
    const float buttonTop = issuerTop + fieldHeight + 2 * kMargin;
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
}

void dialFirma::commit() {
    auto text = [this](int place) -> std::string {
        return data_[static_cast<std::size_t>(place)]->Text();
    };
    dbData->run("UPDATE konfiguracja SET "
                "nazwa = ?1, adres = ?2, kod = ?3, miejscowosc = ?4, telefon = ?5, email = ?6"
                ", nip = ?7, regon = ?8, bank = ?9, konto = ?10, f_wystawil = ?11"
                " WHERE zrobiona = 1",
                {text(0), text(2), text(3), text(4), text(5), text(6), text(7), text(8), text(9),
                 text(10), std::string(issuer_->Text())},
                &dbErrMsg);
}

void dialFirma::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kOk:
        commit();
        Quit();
        return;
    case kCancel:
        Quit();
        return;
    default:
        kw::Window::MessageReceived(message);
    }
}
