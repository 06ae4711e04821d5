#include "dialogs/dialVat.h"

#include <algorithm>
#include <cmath>

#include "data/convert.h"
#include "data/database.h"
#include "messages/messages.h"
#include "tabbase/notstored.h"

namespace {

using namespace msg::common;
using namespace msg::vat;

constexpr float kMargin = 10;
constexpr float kGap = 6;
constexpr float kFieldWidth = 90;
constexpr uint32_t kFollow = kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP;

constexpr const char* kNameLabel = "Nazwa";
constexpr const char* kRateLabel = "Stawka (%)";

} // namespace

dialVat::dialVat(Database* db, kw::Handler* handler)
    : kw::Window(kw::Rect(120, 120, 500, 370), "Stawki VAT", kw::B_TITLED_WINDOW_LOOK,
                 kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      kwitoTab(nullptr, db, handler), targetToken_(handler != nullptr ? handler->Token() : 0) {
    view = new kw::View(Bounds(), "vatView", kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW);
    view->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(view);

    const kw::Font font = kw::plain_font();
    const float rowHeight = kw::TextControl::PreferredHeight();

    but_del = addButton("dv_but_del", "Usuń", kDelete);
    but_new = addButton("dv_but_new", "Nowa", kNew);
    but_save = addButton("dv_but_save", "Zapisz", kSave);
    const float buttonHeight = but_save->Bounds().Height();

    // The list at the left, the form in its box at the right, the buttons along the bottom.
    // The name column is wider than the rates need, so that "zwolnione" is not cut.
    const float nameWidth = std::max(55.0f, std::ceil(font.StringWidth("zwolnione (0%)")) + 12);
    const float rateWidth = std::max(54.0f, std::ceil(font.StringWidth("Stawka")) + 14);
    const float listWidth = nameWidth + rateWidth + 24;
    box = new kw::Box(kw::Rect(0, 0, 200, 100), "dVBox1");
    box->SetLabel("Dane stawki podatku");
    view->AddChild(box);
    const kw::Rect probe = box->InnerFrame();
    const float divider =
        std::ceil(std::max(font.StringWidth(kNameLabel), font.StringWidth(kRateLabel))) + 5;
    const float boxWidth = std::max(200 - probe.Width() + 2 * kGap + divider + kFieldWidth,
                                    font.StringWidth("Dane stawki podatku") + 30);
    const float boxHeight = 100 - probe.Height() + 3 * kGap + 2 * rowHeight;
    const float buttonsWidth = but_del->Bounds().Width() + but_new->Bounds().Width() +
                               but_save->Bounds().Width() + 4 * kGap;
    const float width = std::ceil(std::max(
        {Bounds().Width(), 3 * kMargin + listWidth + boxWidth, buttonsWidth + 2 * kMargin}));
    const float height = std::ceil(std::max(
        Bounds().Height(), 2 * kMargin + std::max(boxHeight, 5 * rowHeight) + kGap + buttonHeight));
    ResizeTo(width, height);

    const float buttonTop = height - kMargin - buttonHeight;
    list = makeRecordList(kw::Rect(kMargin, kMargin, kMargin + listWidth, buttonTop - kGap),
                          kListSelected, kListInvoked, "Nazwa", nameWidth, "Stawka", rateWidth);

    const float boxLeft = kMargin + listWidth + kMargin;
    box->MoveTo(boxLeft, kMargin);
    box->ResizeTo(width - kMargin - boxLeft, boxHeight);
    const kw::Rect inner = box->InnerFrame();
    auto addField = [&](const char* name, const char* label, float top) {
        auto* field = new kw::TextControl(
            kw::Rect(inner.left + kGap, top, inner.right - kGap, top + rowHeight), name, label, "",
            new kw::Message(kFieldChanged), kFollow);
        field->SetDivider(divider);
        box->AddChild(field);
        return field;
    };
    nazwa = addField("dVNazwa", kNameLabel, inner.top + kGap);
    stawka = addField("dvStawka", kRateLabel, inner.top + 2 * kGap + rowHeight);

    but_del->MoveTo(kMargin, buttonTop);
    but_new->MoveTo(std::floor((width - but_new->Bounds().Width()) / 2), buttonTop);
    but_save->MoveTo(width - kMargin - but_save->Bounds().Width(), buttonTop);

    makeNewStawka();
    RefreshIndexList();
    nazwa->MakeFocus(true);
    Show();
}

dialVat::~dialVat() = default;

void dialVat::emptyForm() {
    curid = -1;
    dirty = false;
    list->DeselectAll();
    nazwa->SetText("");
    stawka->SetText("");
    updateTab();
}

void dialVat::makeNewStawka() {
    emptyForm();
}

void dialVat::updateTab() {
    stawka->SetText(validateDecimal(stawka->Text()));
    stawka->SetEnabled(curid < 0);
}

void dialVat::RefreshIndexList() {
    fillRecordList(list, "SELECT id, nazwa, stawka FROM stawka_vat WHERE aktywne = 1 ORDER BY id");
}

void dialVat::ChangedSelection(int id) {
    curid = id;
    if (id < 0) {
        return;
    }
    const Table t = dbData->query("SELECT nazwa, stawka FROM stawka_vat WHERE id = ?1", {id});
    if (!t.ok()) {
        dbErrMsg = t.error;
    }
    if (t.rows > 0) {
        nazwa->SetText(t.at(1, 0));
        stawka->SetText(validateDecimal(t.at(1, 1)));
    }
    dirty = false;
    updateTab();
}

void dialVat::store() {
    const std::string name = nazwa->Text();
    int rc = SQLITE_OK;
    if (curid >= 0) {
        // Only the name changes, and only of an active rate.
        rc = dbData->run("UPDATE stawka_vat SET nazwa = ?1 WHERE aktywne = 1 AND id = ?2",
                         {name, static_cast<int>(curid)}, &dbErrMsg);
    } else if (!name.empty()) {
        const std::string typed = stawka->Text();
        const std::string rate = validateDecimal(typed);
        // Every line at this rate would carry what is stored here: a text that is not a
        // percentage from 0 to 100 is refused, not stored as something else.
        const bool negative = !typed.empty() && typed[0] == '-' && rate != "0.00";
        if (rate.empty() || negative || toint(execSQL("SELECT 0+?1 > 100", {rate})) != 0) {
            alert("Stawka VAT musi być liczbą od 0 do 100.", "OK");
            stawka->MakeFocus(true);
            return;
        }
        stawka->SetText(rate);
        rc = dbData->run("INSERT INTO stawka_vat (nazwa,stawka,aktywne) VALUES ( ?1, ?2, 1 )",
                         {name, rate}, &dbErrMsg);
    }
    if (rc != SQLITE_OK) {
        alertNotStored(rc, dbErrMsg);
    }
    RefreshIndexList();
}

void dialVat::retire() {
    if (curid >= 0) {
        const int rc = dbData->run("UPDATE stawka_vat SET aktywne = 0 WHERE id = ?1",
                                   {static_cast<int>(curid)}, &dbErrMsg);
        if (rc != SQLITE_OK) {
            alertNotStored(rc, dbErrMsg);
        }
    }
    emptyForm();
    RefreshIndexList();
}

void dialVat::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kNew:
        makeNewStawka();
        break;
    case kSave:
        store();
        break;
    case kDelete:
        retire();
        break;
    case kFieldChanged:
        dirty = true;
        break;
    case kListInvoked:
    case kListSelected: {
        const int id = selectedRecordId(list);
        if (id >= 0) {
            ChangedSelection(id);
        }
        break;
    }
    default:
        kw::Window::MessageReceived(message);
        break;
    }
}

bool dialVat::QuitRequested() {
    // The main window may have gone first; then nobody is told.
    if (kw::Handler* h = kw::handler_for_token(targetToken_)) {
        if (kw::Looper* looper = h->Looper()) {
            looper->PostMessage(kw::Message(kVatChanged), h);
        }
    }
    return true;
}
