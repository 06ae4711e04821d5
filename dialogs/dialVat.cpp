/*
 * Edits the list of VAT rates with one form that serves both new and stored rates. curid decides
 * which: -1 means a new rate, another value the stored row loaded by ChangedSelection. emptyForm
 * and ChangedSelection set curid and fill the fields, updateTab then locks or frees the
 * percentage, and showKind brings the menu and the basis field in line with kind. store and retire
 * write to the database and reload the list afterwards.
 */
#include "dialogs/dialVat.h"

#include <algorithm>
#include <cmath>

#include "data/convert.h"
#include "data/database.h"
#include "data/invoicefacts.h"
#include "data/ksef.h"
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
constexpr const char* kKindLabel = "Rodzaj w KSeF";
constexpr const char* kBasisLabel = "Podstawa zwolnienia";
constexpr const char* kNoKind = "[wybierz]";

} // namespace

// The order matters: the buttons come first because their size goes into the window's, the window
// gets its size before the list and the fields are placed, and the form is cleared only when the
// controls it touches exist.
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
    // The box starts at 200 by 100 just to learn how much its border and label take: with an inner
    // width of 190 the loss is 200 - 190 = 10, which boxWidth adds to the fields' own width.
    const kw::Rect probe = box->InnerFrame();
    const float divider =
        std::ceil(std::max({font.StringWidth(kNameLabel), font.StringWidth(kRateLabel),
                            font.StringWidth(kKindLabel), font.StringWidth(kBasisLabel)})) +
        5;
    // The menu of kinds shows its longest name and its arrow.
    float kindWidth = font.StringWidth(kNoKind);
    for (const RateKindDef& k : rateKinds()) {
        kindWidth = std::max(kindWidth, font.StringWidth(k.label));
    }
    const float fieldWidth = std::max(kFieldWidth, std::ceil(kindWidth) + 40);
    const float boxWidth = std::max(200 - probe.Width() + 2 * kGap + divider + fieldWidth,
                                    font.StringWidth("Dane stawki podatku") + 30);
    // Four rows with a gap above, between and below make five gaps: at a row height of 24 that is
    // 5 * 6 + 4 * 24 = 126, plus the frame's own share.
    const float boxHeight = 100 - probe.Height() + 5 * kGap + 4 * rowHeight;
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
    auto* kinds = new kw::PopUpMenu(kNoKind);
    for (const RateKindDef& k : rateKinds()) {
        auto* msg = new kw::Message(kKindChosen);
        // The code travels in the item's message and is read back in MessageReceived; kindItems_
        // keeps the same code beside the item so that showKind can mark it.
        msg->AddString("_kind", k.code);
        auto* item = new kw::MenuItem(k.label, msg);
        kinds->AddItem(item);
        kindItems_.emplace_back(item, k.code);
    }
    {
        const float top = inner.top + 3 * kGap + 2 * rowHeight;
        rodzaj =
            new kw::MenuField(kw::Rect(inner.left + kGap, top, inner.right - kGap, top + rowHeight),
                              "dvRodzaj", kKindLabel, kinds, kFollow);
        rodzaj->SetDivider(divider);
        box->AddChild(rodzaj);
    }
    podstawa = addField("dvPodstawa", kBasisLabel, inner.top + 4 * kGap + 3 * rowHeight);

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
    kind.clear();
    podstawa->SetText("");
    showKind();
    updateTab();
}

// The menu's superitem is the text visible in the field, so its label is set by hand whenever kind
// has changed by a click, a loaded rate or an emptied form. A code without a label shows the
// prompt text instead.
void dialVat::showKind() {
    for (auto& [item, code] : kindItems_) {
        item->SetMarked(code == kind);
    }
    if (kw::MenuItem* shown = rodzaj->Menu()->Superitem()) {
        const std::string label = rateKindLabel(kind);
        shown->SetLabel(label.empty() ? kNoKind : label.c_str());
    }
    // Only an exemption has a basis to state.
    podstawa->SetEnabled(kind == "zw");
}

void dialVat::makeNewStawka() {
    emptyForm();
}

void dialVat::updateTab() {
    stawka->SetText(validateDecimal(stawka->Text()));
    stawka->SetEnabled(curid < 0);
}

// stawka+0 makes SQLite sort by number, so 8 comes before 23; as text, 23 would come first. id
// settles the order of equal percentages.
void dialVat::RefreshIndexList() {
    // One number format for the first files' "22" and a typed "23.00"; by percentage.
    fillRecordList(list, "SELECT id, nazwa, DECROUND(stawka) FROM stawka_vat WHERE aktywne = 1"
                         " ORDER BY stawka+0, id");
}

// A negative id just forgets the current rate and leaves the fields as they are. For a stored one
// curid must be set before updateTab, which locks the percentage by it.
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
    kind = rateKind(*dbData, id);
    podstawa->SetText(rateBasis(*dbData, id));
    showKind();
    dirty = false;
    updateTab();
}

// The checks run from the percentage to the kind to the basis, and each refusal returns before
// anything is written, with the focus put on the control concerned. A new rate without a name is
// ignored silently.
void dialVat::store() {
    const std::string name = nazwa->Text();
    if (curid < 0 && name.empty()) {
        return;
    }
    const std::string typed = stawka->Text();
    std::string rate = validateDecimal(typed);
    if (curid < 0) {
        // Every line at this rate would carry what is stored here: a text that is not a
        // percentage from 0 to 100 is refused, not stored as something else (an empty one
        // too, which would read as 0 %).
        const bool negative = !typed.empty() && typed[0] == '-' && rate != "0.00";
        // 0+ turns the bound text into a number; SQLite ranks a text above every number, so
        // without it each rate would be refused. 100.00 passes, 100.01 does not. The tests for
        // empty text come first, so the query gets a real value.
        if (typed.find_first_not_of(" \t") == std::string::npos || rate.empty() || negative ||
            toint(execSQL("SELECT 0+?1 > 100", {rate})) != 0) {
            alert("Stawka VAT musi być liczbą od 0 do 100.", "OK");
            stawka->MakeFocus(true);
            return;
        }
    } else {
        // The percentage of a stored rate comes from its row, not from the field, so the kind is
        // checked against the stored value and not its formatted display.
        rate = execSQL("SELECT stawka FROM stawka_vat WHERE id = ?1", {static_cast<int>(curid)});
    }
    // A kind not chosen is the one the rate's name and percentage give.
    const std::string chosen = kind.empty() ? inferredRateKind(name, rate) : kind;
    // chosen can still be empty when nothing was picked or inferred; the rate is then saved
    // without a kind, as this check and setRateKind below are both skipped.
    if (!chosen.empty() && !rateKindFits(chosen, rate)) {
        alert("Rodzaj w KSeF „" + rateKindLabel(chosen) + "” nie pasuje do stawki " +
                  validateDecimal(rate) + " %.\nProszę wybrać inny rodzaj.",
              "OK");
        rodzaj->MakeFocus(true);
        return;
    }
    if (chosen == "zw" && blank(podstawa->Text())) {
        alert("Stawka zwolniona wymaga podstawy prawnej zwolnienia,\n"
              "np. „art. 43 ust. 1 pkt 37 ustawy o VAT”.",
              "OK");
        podstawa->MakeFocus(true);
        return;
    }
    // rc lives outside the block so that tx ends before the alert opens and the list is reloaded.
    // commit is reached only when the write of the rate, and of its kind if there is one, returned
    // SQLITE_OK, so the two are committed together.
    int rc = SQLITE_OK;
    {
        Transaction tx(*dbData);
        int id = curid;
        if (curid >= 0) {
            // Only the name changes, and only of an active rate.
            rc = dbData->run("UPDATE stawka_vat SET nazwa = ?1 WHERE aktywne = 1 AND id = ?2",
                             {name, id}, &dbErrMsg);
        } else {
            stawka->SetText(rate);
            rc = dbData->run("INSERT INTO stawka_vat (nazwa,stawka,aktywne) VALUES ( ?1, ?2, 1 )",
                             {name, rate}, &dbErrMsg);
            // Must be read before setRateKind runs, since another insert on the connection would
            // change the last row id.
            id = toint(execSQL("SELECT last_insert_rowid()"));
        }
        if (rc == SQLITE_OK && !chosen.empty()) {
            rc = setRateKind(*dbData, id, chosen, podstawa->Text(), &dbErrMsg);
        }
        if (rc == SQLITE_OK) {
            rc = tx.commit();
        }
    }
    if (rc != SQLITE_OK) {
        alertNotStored(rc, dbErrMsg);
    }
    RefreshIndexList();
}

// Clearing aktywne takes the rate off the list, whose query asks for aktywne = 1, while the row
// itself stays. With no stored rate chosen this just empties the form.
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
    case kKindChosen:
        if (std::string code; message->FindString("_kind", &code) == kw::B_OK) {
            kind = code;
        }
        dirty = true;
        showKind();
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

// The message is posted on each close, whether or not a rate was changed, so the receiver must
// cope with a needless rebuild.
bool dialVat::QuitRequested() {
    // The main window may have gone first; then nobody is told.
    if (kw::Handler* h = kw::handler_for_token(targetToken_)) {
        if (kw::Looper* looper = h->Looper()) {
            looper->PostMessage(kw::Message(kVatChanged), h);
        }
    }
    return true;
}
