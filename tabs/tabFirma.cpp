/*
 * Lets the user view, edit, check and store one contractor card beside the list of contractors.
 * The constructor builds the widgets once, then shows the record through curdataToTab;
 * curdataFromTab carries the typed values back the other way. Messages go first to the editing
 * code inherited from kwitoTab, and the switch here sees only what that leaves. The controls sit
 * in one array indexed by field number, so the field order, the kFields table and the pointer
 * arrays of the two copying methods must agree. After storing or deleting, the tab announces the
 * change and reloads its list.
 */
#include "tabs/tabFirma.h"

#include <algorithm>
#include <cmath>

#include "data/convert.h"
#include "data/database.h"
#include "data/invoicefacts.h"
#include "data/ksef.h"
#include "data/records.h"
#include "messages/messages.h"
#include "reports/dialNalodb.h"
#include "tabbase/formbuilder.h"

namespace {
using namespace msg::common;
using namespace msg::firma;

// The list shows its two columns (54 + 100) with a vertical scroll bar and its border.
constexpr float kListWidth = 180;
constexpr float kGap = 10;
constexpr float kPad = 10;
constexpr float kRowGap = 6;

struct FieldDef {
    const char* name;
    const char* label;
};

// Indexed by field number, so a row can't move without its field. "Kraj" is a text field placed
// after the check boxes: the loops over the first kTextFields entries don't reach it, and it is
// made, filled and read by separate lines.
constexpr FieldDef kFields[tabFirma::FIELD_COUNT] = {
    {"tfd0", "Nazwa"},           {"tfd1", "Symbol"},
    {"tfd2", "Adres"},           {"tfd3", "Kod"},
    {"tfd4", "Miejscowość"},     {"tfd5", "Tel."},
    {"tfd6", "Email"},           {"tfd7", "NIP"},
    {"tfd8", "REGON"},           {"tfd9", "Bank"},
    {"tfd10", "Nr konta"},       {"tf_co", "Odbiorca"},
    {"tf_cd", "Dostawca"},       {"tfca", "Aktywny"},
    {"tf_cz", "Zablokowany"},    {"tfd11", "Kraj"},
    {"tf_cp", "Osoba prywatna"},
};

} // namespace

tabFirma::tabFirma(kw::TabView* tabView, Database* db, kw::Handler* handler)
    : kwitoTab(tabView, db, handler), curdata(new firmadat(db)) {
    tab->SetLabel("Kontrahenci [F4]");
    const kw::Rect bounds = view->Bounds();

    // Made before the rest because its size sets the layout: its height gives the top of the list
    // and the bottom row, its width the least width of the list.
    but_new = addButton("tf_but_new", "Nowy kontrahent [F5]", kNew);
    const float buttonHeight = but_new->Bounds().Height();
    const float listTop = buttonHeight + 5;
    const float bottomRow = bounds.bottom - buttonHeight;
    // The list is at least as wide as the button above it.
    const float listWidth = std::max(kListWidth, but_new->Bounds().Width());

    list =
        makeRecordList(kw::Rect(0, listTop, listWidth, bottomRow - kGap), kListSelect, kListInvoke);

    buildForm(kw::Rect(listWidth + kGap, 0, bounds.right, bottomRow - kGap));

    // Along the bottom edge: the commands on the card at the left, "Zapisz" at the right.
    but_del = addButton("tf_but_del", "Usuń zaznaczone [F8]", kDelete);
    but_restore = addButton("tf_but_restore", "Przywróć [F6]", kRestore);
    but_payment = addButton("tf_but_payment", "Należności [F9]", kPayments);
    but_save = addButton("tf_but_save", "Zapisz", kSave);
    needed_.x = std::max(
        needed_.x, placeCommandRow({but_del, but_restore, but_payment}, but_save, bottomRow, kGap));
    // buildForm has left the bottom of the flag boxes in needed_.y. The window must hold that plus
    // a gap, or a list three buttons high, and the command row below. With boxes ending at 400 and
    // buttons 24 high: max(410, 29 + 72) + 24 = 434.
    needed_.y = std::max(needed_.y + kGap, listTop + 3 * buttonHeight) + buttonHeight;

    but_save->MakeDefault(true);
    // Needs the finished form, since controls[NAZWA] is set by buildForm.
    setEditing(curdata, list, controls[NAZWA],
               {kNew, kRestore, kDelete, kSave, kFieldChanged, kListSelect, kListInvoke});
    curdataToTab();
    RefreshIndexList();
}

// Lays the form out from the top down: a box takes its top from the bottom of the one before, so
// the boxes must be made and fitted in this order. Leaves the room the form needs in needed_.
void tabFirma::buildForm(kw::Rect area) {
    const float rowHeight = kw::TextControl::PreferredHeight();
    const float width = area.Width();

    auto makeBox = [&](int index, const char* name, const char* label, float top, int rows) {
        // The height of 40 is provisional; fit() below sets the real one from the number of rows.
        kw::Box* box =
            form::addBox(view, kw::Rect(area.left, top, area.right, top + 40), name, label);
        form::BoxRows(box, rowHeight, kRowGap).fit(rows, kPad);
        boxes[index] = box;
        return box;
    };
    auto makeText = [&](kw::Box* box, int field, float left, float right, int row) {
        kw::TextControl* tc =
            form::addTextField(box, form::BoxRows(box, rowHeight, kRowGap).frame(row, left, right),
                               kFields[field].name, kFields[field].label, kFieldChanged);
        controls[field] = tc;
        return tc;
    };

    // "Dane adresowe": the left column (Nazwa, Adres, Kod, Tel.) shares one divider, and the
    // fields of the right column start at one x as well.
    kw::Box* box1 = makeBox(0, "tf_box1", "Dane adresowe", area.top, 4);
    const float inner = width - 2 * kPad;
    // The left column takes six tenths of the inner width. For a width of 500: inner is 480 and
    // split is 10 + 288 = 298; with a widest right label of 80 the right fields start at 298 + 10
    // + 80 = 388.
    const float split = kPad + std::floor(inner * 0.6f);
    const float rightFieldX =
        split + kPad +
        std::max({form::labelDivider("Symbol"), form::labelDivider("Miejscowość"),
                  form::labelDivider("Email"), form::labelDivider("Kraj")});
    // Moves the control left by the width of its own label, so that the input part starts at
    // rightFieldX whatever the label. With rightFieldX at 388, a label of 50 puts the control at
    // 338.
    auto makeRight = [&](kw::Box* box, int field, int row) {
        return makeText(box, field, rightFieldX - form::labelDivider(kFields[field].label),
                        width - kPad, row);
    };
    makeText(box1, NAZWA, kPad, split, 0);
    makeRight(box1, SYMBOL, 0);
    makeText(box1, ADRES, kPad, width - kPad, 1);
    makeText(box1, KOD, kPad, split, 2);
    makeRight(box1, MIEJSCOWOSC, 2);
    makeText(box1, TELEFON, kPad, split, 3);
    makeRight(box1, EMAIL, 3);
    form::shareDivider({text(NAZWA), text(ADRES), text(KOD), text(TELEFON)});

    // "Dane firmy": four rows with one divider; the numbers are short, bank and account long.
    kw::Box* box2 = makeBox(1, "tf_box2", "Dane firmy", box1->Frame().bottom + kGap, 4);
    makeText(box2, NIP, kPad, split, 0);
    // The NIP's country and whether the buyer is a private person beside the numbers.
    makeRight(box2, KRAJ, 0);
    makeText(box2, REGON, kPad, split, 1);
    {
        const kw::Rect frame =
            form::BoxRows(box2, rowHeight, kRowGap).frame(1, split + kPad, width - kPad);
        kw::CheckBox* cb = form::makeCheckBox(box2, frame, kFields[PRYWATNA].name,
                                              kFields[PRYWATNA].label, kFieldChanged);
        // Shrinks the control to its box and label, but lets it grow no wider than the frame.
        cb->ResizeTo(std::min(form::preferredSize(cb).x, frame.Width()), frame.Height());
        controls[PRYWATNA] = cb;
    }
    makeText(box2, BANK, kPad, width - kPad, 2);
    makeText(box2, KONTO, kPad, width - kPad, 3);
    form::shareDivider({text(NIP), text(REGON), text(BANK), text(KONTO)});

    // Two unlabelled boxes side by side, each with its two check boxes in a row.
    float checkWidth = 0;
    float checkHeight = 0;
    // Made without a parent, because the flag boxes can be sized only when the largest of these
    // check boxes is known; the loop below adds them. Both loops need the four flags to have
    // consecutive field numbers.
    for (int f = ODBIORCA; f <= ZABLOKOWANY; ++f) {
        kw::CheckBox* cb = form::makeCheckBox(nullptr, kw::Rect(0, 0, 100, 20), kFields[f].name,
                                              kFields[f].label, kFieldChanged);
        controls[f] = cb;
        const kw::Point size = form::preferredSize(cb);
        checkWidth = std::max(checkWidth, size.x);
        checkHeight = std::max(checkHeight, size.y);
    }
    const float flagsTop = box2->Frame().bottom + kGap;
    // Each flag box holds its two check boxes side by side; a font too wide for the area
    // lays the form out wider, and the window grows to it.
    const float leastHalf = 2 * kPad + 2 * checkWidth + kGap;
    // With check boxes 100 wide, leastHalf is 20 + 200 + 10 = 230. A width of 500 gives half =
    // 245; a width of 400 would give 195, so 230 is used and the two boxes reach 470, past the
    // area.
    const float half = std::max(std::floor((width - kGap) / 2), leastHalf);
    const float boxHeight = checkHeight + 2 * kPad;
    const float columnStep = std::max(checkWidth + kGap, (half - 2 * kPad) / 2);
    for (int b = 0; b < 2; ++b) {
        const float left = area.left + b * (half + kGap);
        // The second box ends at the full width, not at its left plus half, and so takes up what
        // floor() dropped: for a width of 501, half is 245 and the second box runs from 255 to
        // 501.
        const float right =
            b == 0 ? area.left + half : area.left + std::max(width, 2 * half + kGap);
        kw::Box* box = form::addBox(view, kw::Rect(left, flagsTop, right, flagsTop + boxHeight),
                                    b == 0 ? "tf_box3" : "tf_box4", nullptr);
        boxes[2 + b] = box;
        for (int i = 0; i < 2; ++i) {
            // The first box gets ODBIORCA and DOSTAWCA, the second AKTYWNY and ZABLOKOWANY.
            kw::Control* cb = controls[ODBIORCA + 2 * b + i];
            cb->ResizeTo(checkWidth, checkHeight);
            cb->MoveTo(kPad + i * columnStep, kPad);
            box->AddChild(cb);
        }
        needed_.x = std::max(needed_.x, right);
        needed_.y = std::max(needed_.y, box->Frame().bottom);
    }
}

tabFirma::~tabFirma() {
    delete curdata;
}

// The cast is unchecked: valid only for the text fields, that is those below kTextFields and KRAJ.
kw::TextControl* tabFirma::text(int field) const {
    return static_cast<kw::TextControl*>(controls[field]);
}

// Valid only for ODBIORCA to ZABLOKOWANY and for PRYWATNA.
kw::CheckBox* tabFirma::check(int field) const {
    return static_cast<kw::CheckBox*>(controls[field]);
}

void tabFirma::MessageReceived(kw::Message* message) {
    if (handleEditingCommand(message)) {
        return;
    }
    switch (message->what) {
    case kPayments:
    case kw::B_F9_KEY:
        // The receivables of the contractor as stored (not as typed); the register is
        // reloaded and announced in any case.
        if (curdata->id > 0) {
            dialNalodb::Open(dbData, curdata->nazwa);
        }
        RefreshIndexList();
        notify(kContractorsChanged);
        break;
    case kContractorAdded:
        RefreshIndexList();
        notify(kContractorsChanged);
        break;
    default:
        break;
    }
}

void tabFirma::RefreshIndexList() {
    // No condition on the query: blocked and inactive contractors are listed too, so that they can
    // be opened and changed.
    fillRecordList(list, "SELECT id, symbol, nazwa FROM firma ORDER BY id");
}

void tabFirma::curdataToTab() {
    // In field number order, because the index of the loop picks both the control and the string.
    const std::string* texts[kTextFields] = {
        &curdata->nazwa,       &curdata->symbol,  &curdata->adres, &curdata->kod,
        &curdata->miejscowosc, &curdata->telefon, &curdata->email, &curdata->nip,
        &curdata->regon,       &curdata->bank,    &curdata->konto};
    for (int f = 0; f < kTextFields; ++f) {
        text(f)->SetText(*texts[f]);
    }
    text(KRAJ)->SetText(curdata->kraj);
    check(PRYWATNA)->SetValue(curdata->prywatna ? kw::B_CONTROL_ON : kw::B_CONTROL_OFF);
    const bool flags[] = {curdata->odbiorca, curdata->dostawca, curdata->aktywny,
                          curdata->zablokowany};
    for (int f = ODBIORCA; f <= ZABLOKOWANY; ++f) {
        check(f)->SetValue(flags[f - ODBIORCA] ? kw::B_CONTROL_ON : kw::B_CONTROL_OFF);
    }
    // Must come after the check boxes are set: updateTab reads ZABLOKOWANY and the name from the
    // controls.
    updateTab();
}

void tabFirma::curdataFromTab() {
    // The same order as in curdataToTab; a difference between the two would store one field's text
    // in another.
    std::string* texts[kTextFields] = {&curdata->nazwa, &curdata->symbol,      &curdata->adres,
                                       &curdata->kod,   &curdata->miejscowosc, &curdata->telefon,
                                       &curdata->email, &curdata->nip,         &curdata->regon,
                                       &curdata->bank,  &curdata->konto};
    for (int f = 0; f < kTextFields; ++f) {
        *texts[f] = text(f)->Text();
    }
    curdata->odbiorca = check(ODBIORCA)->Value() == kw::B_CONTROL_ON;
    curdata->dostawca = check(DOSTAWCA)->Value() == kw::B_CONTROL_ON;
    curdata->aktywny = check(AKTYWNY)->Value() == kw::B_CONTROL_ON;
    curdata->zablokowany = check(ZABLOKOWANY)->Value() == kw::B_CONTROL_ON;
    curdata->prywatna = check(PRYWATNA)->Value() == kw::B_CONTROL_ON;
    const std::string kraj = countryCode(text(KRAJ)->Text());
    // A blank country is stored as "PL". A typed text that countryCode can't read would end here
    // too, but validateTab refuses it. The field keeps what was typed until curdataToTab runs.
    curdata->kraj = kraj.empty() ? "PL" : kraj;
}

void tabFirma::updateTab() {
    // With this tab, so that the window shows it only while this tab is shown.
    kw::Message title(kNewTitle);
    title.AddString(msg::field::kTitle, text(NAZWA)->Text());
    // The cast settles which pointer type the receiver has to read back: the base class, common to
    // the tabs.
    title.AddPointer(msg::field::kTitleTab, static_cast<kwitoTab*>(this));
    notify(title);
    // A blocked contractor can only be unblocked.
    const bool open = check(ZABLOKOWANY)->Value() != kw::B_CONTROL_ON;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        if (f != ZABLOKOWANY) {
            controls[f]->SetEnabled(open);
        }
    }
}

// Reads the controls and leaves the record alone. The first refusal, or the first question the
// user declines, ends the check with false; an accepted question leads on to the next test.
bool tabFirma::validateTab() {
    auto refuse = [&](const char* textOfAlert, int field) {
        return kwitoTab::refuse(textOfAlert, controls[field]);
    };
    // True when the user chose to go on.
    auto ask = [&](const char* textOfAlert, int field) {
        return askToGoOn(textOfAlert, controls[field]);
    };
    auto empty = [&](int field) { return text(field)->Text()[0] == '\0'; };

    if (empty(NAZWA)) {
        return refuse("Nie wpisano nazwy kontrahenta!", NAZWA);
    }
    // The card's own id goes along, so that storing a contractor again under its unchanged name is
    // no duplicate.
    if (takenByOther("firma", "nazwa", text(NAZWA)->Text(), curdata->id)) {
        return refuse("Nazwa firmy nie jest unikalna!", NAZWA);
    }
    if (empty(SYMBOL)) {
        return refuse("Nie wpisano symbolu kontrahenta!", SYMBOL);
    }
    if (takenByOther("firma", "symbol", text(SYMBOL)->Text(), curdata->id)) {
        return refuse("Symbol kontrahenta nie jest unikalny!", SYMBOL);
    }
    // One question covers all three parts of the address, and it is asked only when at least one
    // is empty.
    if ((empty(ADRES) || empty(KOD) || empty(MIEJSCOWOSC)) &&
        !ask("Adres kontrahenta jest niepełny.\nKontynuować?", ADRES)) {
        return false;
    }
    if (!blank(text(KRAJ)->Text()) && countryCode(text(KRAJ)->Text()).empty()) {
        return refuse("Kraj kontrahenta należy wpisać jako dwuliterowy kod, np. PL, DE, CZ.", KRAJ);
    }
    // A private person has no NIP, REGON or account that an invoice needs; a foreign buyer
    // has no Polish NIP to check.
    const bool privatePerson = check(PRYWATNA)->Value() == kw::B_CONTROL_ON;
    const std::string kraj = countryCode(text(KRAJ)->Text());
    // Blank counts as Polish, in line with the "PL" that curdataFromTab stores for it.
    const bool polish = kraj.empty() || kraj == "PL";
    if (!privatePerson) {
        if (empty(NIP) && !ask("Nie wpisano numeru NIP kontrahenta.\nKontynuować?", NIP)) {
            return false;
        }
        if (empty(REGON) && !ask("Nie wpisano numeru REGON kontrahenta.\nKontynuować?", REGON)) {
            return false;
        }
        if (empty(KONTO) && !ask("Nie wpisanu numeru konta kontrahenta.\nKontynuować?", KONTO)) {
            return false;
        }
    }
    // Stands outside the block above, so a NIP typed for a private person is checked as well. An
    // empty one passes, having been asked about already where it matters. The joined text is a
    // temporary that lives until ask() has returned, so its c_str() stays valid.
    if (polish && !blank(text(NIP)->Text()) && !nipValid(text(NIP)->Text()) &&
        !ask(("Numer NIP " + std::string(text(NIP)->Text()) + " jest niepoprawny.\nKontynuować?")
                 .c_str(),
             NIP)) {
        return false;
    }
    return true;
}

void tabFirma::DoCommitCurdata() {
    // When nothing was stored, no change is announced and the list stays as it is.
    if (!storeCurdata()) {
        return;
    }
    notify(kContractorsChanged);
    RefreshIndexList();
}

// Asks for no confirmation itself. The form is filled again from what del() leaves in the record,
// then the others are told and the list is reloaded.
void tabFirma::DoDeleteCurdata() {
    curdata->del();
    dirty = false; // the card is gone; there is nothing left to store
    curdataToTab();
    notify(kContractorsChanged);
    RefreshIndexList();
}
