/*
 * Shows one product card beside the list of goods, and handles its editing, price calculation,
 * checks and storing. curdata holds the card: curdataToTab copies it into the controls and
 * curdataFromTab reads it back, except for the VAT rate, which goes into curdata->vatid as soon as
 * it is picked from the menu. The base class gets first look at messages through
 * handleEditingCommand, and MessageReceived deals with the rest. refreshCard tidies the price
 * fields and derives the gross price from the net field and the stored rate, so it has to follow a
 * change of either. A stored or deleted card is announced with kGoodsChanged.
 */
#include "tabs/tabTowar.h"

#include <algorithm>
#include <cmath>

#include "data/convert.h"
#include "data/database.h"
#include "data/records.h"
#include "data/sqlhelpers.h"
#include "messages/messages.h"
#include "tabbase/formbuilder.h"

namespace {
using namespace msg::common;
using namespace msg::towar;

// Units offered in the menu beside j.m. A pick only fills the text field, so a unit outside this
// list can still be typed.
constexpr const char* jmiary[] = {"szt.", "kg", "kpl.", "m", "mb", "m2", "km", "l"};

constexpr uint32_t kFollow = kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP;

// A least width, not a fixed one: a wider but_new widens the list and pushes the form to the
// right.
constexpr float kListWidth = 180;
constexpr float kGap = 10;
constexpr float kPad = 10;
constexpr float kRowGap = 5;
// Wide enough for a price of eight digits.
constexpr float kNumberWidth = 90;

using form::labelDivider;

} // namespace

// curdata exists before the body runs, since updateTab near the end reads its vatid. but_new is
// made first because its measured size sets the frames of the list and the form. needed_ is
// complete only once the command row has been placed.
tabTowar::tabTowar(kw::TabView* tabView, Database* db, kw::Handler* handler)
    : kwitoTab(tabView, db, handler), curdata(new towardat(db)) {
    tab->SetLabel("Towary [F3]");
    const kw::Rect bounds = view->Bounds();

    but_new = addButton("tt_but_new", "Nowy towar [F5]", kNew);
    const float buttonHeight = but_new->Bounds().Height();
    const float bottomRow = bounds.bottom - buttonHeight;
    // The list is at least as wide as the button above it.
    const float listWidth = std::max(kListWidth, but_new->Bounds().Width());

    list = makeRecordList(kw::Rect(0, buttonHeight + 5, listWidth, bottomRow - kGap), kListSelect,
                          kListInvoke);

    // Assigns needed_.y outright, so the height of the command row may be added only after this
    // call.
    buildForm(kw::Rect(listWidth + kGap, 0, bounds.right, bottomRow - kGap));

    but_del = addButton("tt_but_del", "Usuń zaznaczone [F8]", kDelete);
    but_restore = addButton("tt_but_restore", "Przywróć [F6]", kRestore);
    but_save = addButton("tt_but_save", "Zapisz", kSave);
    needed_.x =
        std::max(needed_.x, placeCommandRow({but_del, but_restore}, but_save, bottomRow, kGap));
    needed_.y += kGap + buttonHeight;

    but_save->MakeDefault(true);
    // Gives the base class the card, the list, the name field and the messages it needs to run the
    // editing, so those commands have no case in MessageReceived.
    setEditing(curdata, list, data[NAZWA],
               {kNew, kRestore, kDelete, kSave, kFieldChanged, kListSelect, kListInvoke});
    // Needs the finished form: it reads the name and price fields and goes through vatEntries.
    updateTab();
    RefreshIndexList();
}

// Lays out four boxes from top to bottom. Each is placed under the frame of the one before, so a
// box must have its final height before the next is made. Column positions come from measured
// labels and so follow the font. On the way needed_.x collects the widest row, in the view's
// coordinates; needed_.y is set at the end.
void tabTowar::buildForm(kw::Rect area) {
    const float rowHeight = kw::TextControl::PreferredHeight();
    const float width = area.Width();

    auto makeBox = [&](int index, const char* name, const char* label, float top, float bottom) {
        kw::Box* box =
            form::addBox(view, kw::Rect(area.left, top, area.right, bottom), name, label);
        boxes[index] = box;
        return box;
    };
    auto rows = [&](kw::Box* box) { return form::BoxRows(box, rowHeight, kRowGap); };
    auto rowsHeight = [&](kw::Box* box, int count) { return rows(box).height(count, kPad); };
    auto rowTop = [&](kw::Box* box, int row) { return rows(box).top(row); };
    auto makeText = [&](kw::Box* box, const char* name, const char* label, const char* initial,
                        float left, float right, int row) {
        return form::addTextField(box, rows(box).frame(row, left, right), name, label,
                                  kFieldChanged, initial);
    };
    auto makeLabel = [&](kw::Box* box, const char* name, const char* textOfLabel, float left,
                         float right, int row, kw::alignment align) {
        return form::addLabel(box, rows(box).frame(row, left, right), name, textOfLabel, align);
    };

    // "Dane towaru": Nazwa and PKWiU share a divider on the left; Symbol and j.m. start their
    // fields at one x on the right, the units menu beside j.m.
    kw::Box* box1 = makeBox(0, "tt_box1", "Dane towaru", area.top, area.top + 100);
    // The height given to makeBox is provisional: the row geometry is worked out from an existing
    // box, so the real height can be set only now.
    box1->ResizeTo(width, rowsHeight(box1, 3));
    // The left column gets 62 % of the inner width, rounded down: a width of 530 gives 10 +
    // floor(510 * 0.62) = 10 + 316 = 326.
    const float split = kPad + std::floor((width - 2 * kPad) * 0.62f);
    // The widest of the three labels decides where the right column's fields start. Symbol and
    // j.m. are then placed at rightField less their own label's width, so their texts line up
    // although the labels differ in length.
    const float rightField =
        split + kPad +
        std::max({labelDivider("Symbol"), labelDivider("j.m."), labelDivider("Dodano:")});
    data[NAZWA] = makeText(box1, "ttd0", "Nazwa", "", kPad, split, 0);
    data[SYMBOL] =
        makeText(box1, "ttd1", "Symbol", "", rightField - labelDivider("Symbol"), width - kPad, 0);
    data[PKWIU] = makeText(box1, "ttd2", "PKWiU", "", kPad, split, 1);

    auto* units = new kw::Menu("");
    for (const char* jm : jmiary) {
        auto* msg = new kw::Message(kUnit);
        // The item carries its unit in the message, so the kUnit case need not look at the menu.
        msg->AddString(msg::field::kUnit, jm);
        units->AddItem(new kw::MenuItem(jm, msg));
    }
    unitField = new kw::MenuField(kw::Rect(0, 0, 40, rowHeight), "ttmf", nullptr, units, kFollow);
    unitField->SetDivider(0);
    float unitWidth = 0;
    float unitHeight = 0;
    // Asked before the j.m. field is made, because that field has to end 4 short of the menu's
    // left edge.
    unitField->GetPreferredSize(&unitWidth, &unitHeight);
    unitWidth = std::max(unitWidth, 30.0f);
    const float unitLeft = width - kPad - unitWidth;
    data[JM] =
        makeText(box1, "ttd3", "j.m.", "", rightField - labelDivider("j.m."), unitLeft - 4, 1);
    unitField->ResizeTo(unitWidth, rowHeight);
    unitField->MoveTo(unitLeft, rowTop(box1, 1));
    box1->AddChild(unitField);

    usluga =
        form::makeCheckBox(box1, rows(box1).frame(2, kPad, split), "ttdo", "Usługa", kFieldChanged);
    // As wide as its label: a click beside it should not tick it.
    usluga->ResizeTo(std::min(form::preferredSize(usluga).x, split - kPad), rowHeight);
    {
        // Relies on usluga having been narrowed already. At its first width it reached to split,
        // which would leave this box no room in the row.
        const float left = usluga->Frame().right + 2 * kGap;
        zal15 = form::makeCheckBox(box1, rows(box1).frame(2, left, split), "ttzal15",
                                   "Załącznik nr 15", kFieldChanged);
        zal15->ResizeTo(std::min(form::preferredSize(zal15).x, split - left), rowHeight);
        // A font too wide for the row lays the form out wider.
        needed_.x = std::max(needed_.x, area.left + left + form::preferredSize(zal15).x +
                                            (width - split) + kPad);
    }
    makeLabel(box1, "tts0", "Dodano:", split + kPad, rightField - 5, 2, kw::B_ALIGN_RIGHT);
    dodany = makeLabel(box1, "ttsd", "", rightField, width - kPad, 2, kw::B_ALIGN_LEFT);
    form::shareDivider({data[NAZWA], data[PKWIU]});

    // "Ceny": the price fields in two columns sharing a divider each, the VAT rate and the
    // gross price beside the net price, the calculator in a third column.
    kw::Box* box2 =
        makeBox(1, "tt_box2", "Ceny", box1->Frame().bottom + kGap, box1->Frame().bottom + 200);
    box2->ResizeTo(width, rowsHeight(box2, 4));
    const float leftDivider =
        std::max({labelDivider("Cena netto (zł)"), labelDivider("Netto zakupu"),
                  labelDivider("Marża (%)"), labelDivider("Kurs waluty")});
    // With leftDivider 100 and midDivider 80 the columns fall at leftEnd 200, midLeft 220,
    // midField 300, midEnd 410 and calcLeft 430.
    const float leftEnd = kPad + leftDivider + kNumberWidth;
    const float midLeft = leftEnd + 2 * kPad;
    const float vatDivider = kw::plain_font().StringWidth("VAT") + 15;
    const float midDivider = std::max({vatDivider, labelDivider("Rabat (%)"),
                                       labelDivider("Cło (%)"), labelDivider("Cena brutto:")});
    const float midField = midLeft + midDivider;
    const float midEnd = midField + kNumberWidth + 20;
    const float calcLeft = midEnd + 2 * kPad;

    prices[NETTO] = makeText(box2, "ttc0", "Cena netto (zł)", "", kPad, leftEnd, 0);

    vatMenu = new kw::PopUpMenu("[wybierz]");
    RefreshVatSymbols();
    {
        const float top = rowTop(box2, 0);
        vatField = new kw::MenuField(kw::Rect(midField - vatDivider, top, midEnd, top + rowHeight),
                                     "ttmv", "VAT", vatMenu, kFollow);
        vatField->SetDivider(vatDivider);
        box2->AddChild(vatField);
    }
    prices[ZAKUPU] = makeText(box2, "ttc1", "Netto zakupu", "", kPad, leftEnd, 1);
    prices[MARZA] = makeText(box2, "ttc2", "Marża (%)", "", kPad, leftEnd, 2);
    // Starts left of midField by the width of its own label, so that its text lines up with the
    // VAT menu and the gross price.
    prices[RABAT] =
        makeText(box2, "ttc3", "Rabat (%)", "", midField - labelDivider("Rabat (%)"), midEnd, 2);
    // 1 is the neutral factor: it leaves the import formula unchanged for a purchase in the home
    // currency.
    prices[KURS] = makeText(box2, "ttc4", "Kurs waluty", "1", kPad, leftEnd, 3);
    prices[CLO] =
        makeText(box2, "ttc5", "Cło (%)", "", midField - labelDivider("Cło (%)"), midEnd, 3);
    // Only the left column shares this divider; RABAT and CLO are lined up by their left edges
    // instead.
    for (int p : {NETTO, ZAKUPU, MARZA, KURS}) {
        prices[p]->SetDivider(leftDivider);
    }
    makeLabel(box2, "ttb0", "Cena brutto:", midLeft, midField - 5, 1, kw::B_ALIGN_RIGHT);
    brutto = makeLabel(box2, "ttbr", "", midField, midEnd, 1, kw::B_ALIGN_LEFT);

    // The calculator: one button per row beside the figures it uses.
    but_sell = addButton("tt_but_sell", "Cena sprzedaży", kSell, box2);
    but_marza = addButton("tt_but_marza", "Marża", kMargin, box2);
    but_import = addButton("tt_but_import", "Import", kImport, box2);
    // Row 0 holds the net price and the VAT rate, so the buttons take rows 1 to 3.
    int row = 1;
    for (kw::Button* b : {but_sell, but_marza, but_import}) {
        const float h = b->Bounds().Height();
        // Centres the button on its row, even when it is the taller of the two: for rowHeight 20
        // and h 25 the offset is floor(-2.5) = -3.
        b->MoveTo(calcLeft, rowTop(box2, row++) + std::floor((rowHeight - h) / 2));
        // The button's frame is in box coordinates; adding area.left turns it into the view's.
        needed_.x = std::max(needed_.x, area.left + b->Frame().right + kPad + 1);
    }

    // "Magazyn": the stock and when it last changed.
    kw::Box* box3 =
        makeBox(2, "tt_box3", "Magazyn", box2->Frame().bottom + kGap, box2->Frame().bottom + 100);
    box3->ResizeTo(width, rowsHeight(box3, 1));
    magazyn =
        makeText(box3, "ttm0", "Stan:", "", kPad, kPad + labelDivider("Stan:") + kNumberWidth, 0);
    makeLabel(box3, "ttm1", "Ostatnia zmiana:", midLeft, midField + 40, 0, kw::B_ALIGN_RIGHT);
    magzmiana = makeLabel(box3, "ttm2", "", midField + 45, width - kPad, 0, kw::B_ALIGN_LEFT);

    // "Notatki" takes the rest of the height; the notes fill it.
    kw::Box* box4 = makeBox(3, "tt_box4", "Notatki", box3->Frame().bottom + kGap, area.bottom);
    // Held at top and bottom, so extra height of the view goes to the notes.
    box4->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP_BOTTOM);
    kw::Rect notes = box4->Bounds();
    notes.InsetBy(10, 15);
    // With a large font the box's title may reach below the inset of 15; the notes then start
    // under it.
    notes.top = std::max(notes.top, box4->InnerFrame().top);
    // The second rectangle is the text area in the view's own coordinates, hence the move to 0, 0.
    notatki = new kw::TextView(notes, "ttno", notes.OffsetToCopy(0, 0), kw::B_FOLLOW_ALL_SIDES,
                               kw::B_WILL_DRAW | kw::B_NAVIGABLE);
    notatki->SetWordWrap(true);
    // Notes typed are a change of the card like any field (they are not committed on leaving).
    notatki->SetModificationMessage(new kw::Message(kNotesChanged));
    box4->AddChild(notatki);
    // A calculator column wider than the area widens the boxes; the window grows to them.
    const float leastWidth = needed_.x - area.left;
    if (leastWidth > width) {
        for (kw::Box* b : boxes) {
            // One width for all the boxes keeps their right edges in line. The columns computed
            // above are not laid out again.
            b->ResizeTo(leastWidth, b->Bounds().Height());
        }
    }
    // Room for three lines of notes.
    const float notesHeight = 3 * kw::plain_font().LineHeight() + 8;
    // With an inner top of 15 and a line height of 14 the notes need 3 * 14 + 8 = 50, so the form
    // ends 15 + 50 + 15 = 80 below the top of box4.
    needed_.y = box4->Frame().top + std::max(box4->InnerFrame().top, 15.0f) + notesHeight + 15;
}

tabTowar::~tabTowar() {
    // The card made in the constructor belongs to this tab.
    delete curdata;
}

// validateDecimal drops the sign, so a minus that is the very first character is put back here.
// Zero stays unsigned: a typed "-0" must not come out as "-0.00". An empty result is returned as
// it is.
std::string tabTowar::signedDecimal(const std::string& text) {
    std::string value = validateDecimal(text);
    if (!value.empty() && !text.empty() && text[0] == '-' && value != "0.00") {
        value.insert(0, "-");
    }
    return value;
}

// A command that handleEditingCommand accepts ends there. The cases below are the calculator, the
// two menus, the notes and news from other parts of the program.
void tabTowar::MessageReceived(kw::Message* message) {
    if (handleEditingCommand(message)) {
        return;
    }
    switch (message->what) {
    case kSell:
        calculate(&tabTowar::sellingPrice);
        break;
    case kMargin:
        calculate(&tabTowar::margin);
        break;
    case kImport:
        calculate(&tabTowar::importPrice);
        break;
    case kNotesChanged:
        dirty = true;
        break;
    case kUnit: {
        const char* jm = nullptr;
        if (message->FindString(msg::field::kUnit, &jm) == kw::B_OK) {
            data[JM]->SetText(jm);
        }
        dirty = true;
        break;
    }
    case kVat: {
        dirty = true;
        kw::int32 vatid = 0;
        // Written straight into the card: curdataFromTab does not read the VAT menu, so the choice
        // would otherwise be lost on storing. updateTab then marks the item and recomputes the
        // gross price.
        if (message->FindInt32(msg::field::kVatId, &vatid) == kw::B_OK) {
            curdata->vatid = vatid;
        }
        updateTab();
        break;
    }
    // Passed on as kGoodsChanged, the same news that follows a store or a delete in this tab.
    case kProductAdded:
        RefreshIndexList();
        notify(kGoodsChanged);
        break;
    case kVatChanged:
        RefreshVatSymbols();
        // The rebuilt menu has no marks yet, and a changed rate changes the gross price. The
        // title is left alone: this tab need not be the one shown.
        refreshCard();
        break;
    default:
        break;
    }
}

// Ordered by id, so a product keeps its place in the list when its name or symbol changes.
void tabTowar::RefreshIndexList() {
    fillRecordList(list, "SELECT id, symbol, nazwa FROM towar ORDER BY id");
}

// vatEntries holds bare pointers to the menu's items, so it is emptied together with the menu;
// refreshCard would otherwise mark deleted items. When the query fails, the menu stays empty and
// the error is left in dbErrMsg.
void tabTowar::RefreshVatSymbols() {
    vatMenu->RemoveItems(0, vatMenu->CountItems(), true);
    vatEntries.clear();
    // Only active rates are offered, so a card may hold a rate that has no entry here; refreshCard
    // looks up the name of such a rate.
    Table rows = dbData->query("SELECT id, nazwa FROM stawka_vat WHERE aktywne = 1 ORDER BY id");
    if (!rows.ok()) {
        dbErrMsg = rows.error;
        return;
    }
    // Rows of a Table count from 1, its columns from 0.
    for (int r = 1; r <= rows.rows; ++r) {
        const int id = toint(rows.at(r, 0));
        auto* msg = new kw::Message(kVat);
        msg->AddInt32(msg::field::kVatId, id);
        auto* item = new kw::MenuItem(rows.at(r, 1).c_str(), msg);
        vatMenu->AddItem(item);
        vatEntries.emplace_back(item, id);
    }
}

// Overwrites whatever is typed in the form. The VAT rate has no assignment here: updateTab at the
// end takes it from curdata, marks its menu item and works out the gross price from the net price
// just filled in.
void tabTowar::curdataToTab() {
    data[NAZWA]->SetText(curdata->nazwa);
    data[SYMBOL]->SetText(curdata->symbol);
    data[PKWIU]->SetText(curdata->pkwiu);
    data[JM]->SetText(curdata->jm);
    // The order must match the indexes of prices: NETTO, ZAKUPU, MARZA, RABAT, KURS, CLO. A
    // swapped pair would show one figure in the other's field.
    const std::string* values[] = {&curdata->netto, &curdata->zakupu, &curdata->marza,
                                   &curdata->rabat, &curdata->kurs,   &curdata->clo};
    for (size_t i = 0; i < prices.size(); ++i) {
        prices[i]->SetText(*values[i]);
    }
    usluga->SetValue(curdata->usluga ? kw::B_CONTROL_ON : kw::B_CONTROL_OFF);
    zal15->SetValue(curdata->zal15 ? kw::B_CONTROL_ON : kw::B_CONTROL_OFF);
    notatki->SetText(curdata->notatki);
    dodany->SetText(curdata->dodany);
    magazyn->SetText(curdata->magazyn);
    magzmiana->SetText(curdata->magzmiana);
    updateTab();
}

// The reverse of curdataToTab, without the VAT rate, which is already in curdata, and without the
// two date labels, which the user cannot edit.
void tabTowar::curdataFromTab() {
    curdata->nazwa = data[NAZWA]->Text();
    curdata->symbol = data[SYMBOL]->Text();
    curdata->pkwiu = data[PKWIU]->Text();
    curdata->jm = data[JM]->Text();
    // What validateTab refuses stays as typed, so that the form shows it again.
    auto price = [this](int p) {
        const std::string typed = prices[static_cast<size_t>(p)]->Text();
        const DecimalInput input = checkDecimalInput(typed);
        return input == DecimalInput::Negative || input == DecimalInput::TooLong
                   ? typed
                   : validateDecimal(typed);
    };
    curdata->netto = price(NETTO);
    curdata->zakupu = price(ZAKUPU);
    // The margin alone among these figures may be negative, so it keeps its sign and skips the
    // check for one.
    curdata->marza = signedDecimal(prices[MARZA]->Text());
    curdata->rabat = price(RABAT);
    curdata->kurs = price(KURS);
    curdata->clo = price(CLO);
    curdata->usluga = usluga->Value() == kw::B_CONTROL_ON;
    curdata->zal15 = zal15->Value() == kw::B_CONTROL_ON;
    curdata->notatki = notatki->Text();
    // Sales may take the stock below zero; storing the card must not turn that positive.
    curdata->magazyn = signedDecimal(magazyn->Text());
}

// Takes the title from the name field, not from curdata, so it follows a name that is typed but
// not yet stored.
void tabTowar::updateTab() {
    // With this tab, so that the window shows it only while this tab is shown.
    kw::Message title(kNewTitle);
    title.AddString(msg::field::kTitle, data[NAZWA]->Text());
    // Stored as a kwitoTab pointer and to be read back as that same type; the address of a base
    // part need not equal that of the whole object.
    title.AddPointer(msg::field::kTitleTab, static_cast<kwitoTab*>(this));
    notify(title);
    refreshCard();
}

// Brings the form into step with itself: rewrites the price fields in their normal form, marks the
// current rate, switches the stock field and works out the gross price. It sends no title, so it
// may run while another tab is shown. The net field must be tidied before the gross price is read
// from it.
void tabTowar::refreshCard() {
    for (size_t i = 0; i < prices.size(); ++i) {
        const std::string typed = prices[i]->Text();
        // A negative or too long number stays as typed, for validateTab to refuse: it would
        // lose its sign or go through floating point on the way.
        const DecimalInput input = checkDecimalInput(typed);
        if (i != MARZA && (input == DecimalInput::Negative || input == DecimalInput::TooLong)) {
            continue;
        }
        prices[i]->SetText(i == MARZA ? signedDecimal(typed) : validateDecimal(typed));
    }

    // Remembers whether the card's rate has an item in the menu; if none matches, the label has to
    // be set by hand below.
    bool marked = false;
    for (auto& [item, id] : vatEntries) {
        item->SetMarked(id == curdata->vatid);
        marked = marked || id == curdata->vatid;
    }
    // Stock belongs to goods, whether or not a rate is chosen yet.
    magazyn->SetEnabled(usluga->Value() != kw::B_CONTROL_ON);

    kw::MenuItem* shownRate = vatMenu->Superitem();
    // A negative vatid means that no rate has been chosen. There is no gross price then, and
    // validateTab refuses to go on.
    if (curdata->vatid < 0) {
        if (shownRate != nullptr) {
            shownRate->SetLabel("[wybierz]");
        }
        brutto->SetText("???");
        return;
    }
    if (!marked && shownRate != nullptr) {
        // A retired rate has no item: name it rather than leave another product's label.
        std::string name = execSQL("SELECT nazwa FROM stawka_vat WHERE id = ?1", {curdata->vatid});
        // An empty name means the rate was not found, so the menu invites a choice again.
        shownRate->SetLabel(name.empty() ? "[wybierz]" : name.c_str());
    }
    // An empty net price counts as zero. If the text yields no Decimal, the gross price is left
    // blank rather than computed from something else.
    const std::optional<Decimal> net = Decimal::zeroIfEmpty(prices[NETTO]->Text());
    // For a net price of 100.00 and a rate of 23 this gives 100 * (100 + 23) / 100 = 123.
    brutto->SetText(net ? execSQL("SELECT DECROUND((0+?1)*(100+stawka)/100.0) FROM stawka_vat "
                                  "WHERE id = ?2",
                                  {*net, curdata->vatid})
                        : std::string());
}

// Runs one of the three calculator methods and compares the net price and the margin before and
// after. A press that leaves both texts alone does not mark the card as changed; a mere rewriting
// of them by updateTab does.
void tabTowar::calculate(void (tabTowar::*button)()) {
    // A price the calculator filled in is a change of the card as much as a typed one.
    const std::string net = prices[NETTO]->Text();
    const std::string margin = prices[MARZA]->Text();
    (this->*button)();
    if (net != prices[NETTO]->Text() || margin != prices[MARZA]->Text()) {
        dirty = true;
    }
}

void tabTowar::sellingPrice() {
    const std::string z = validateDecimal(prices[ZAKUPU]->Text());
    const std::string m = signedDecimal(prices[MARZA]->Text());
    const std::string r = validateDecimal(prices[RABAT]->Text());
    // Purchase price, raised by the margin, then lowered by the discount: 100 with a margin of 20
    // and a discount of 10 gives 100 * 1.2 * 0.9 = 108. The exchange rate and the duty play no
    // part here.
    std::string net =
        calcSQL(*dbData, "SELECT DECROUND((0+?1)*(1.0+?2/100.0)*(1.0-?3/100.0))",
                {Decimal::zeroIfEmpty(z), Decimal::parse(m), Decimal::parse(r)}, &dbErrMsg);
    // A discount above 100 % gives no price at all rather than its absolute value.
    if (!net.empty() && net[0] == '-') {
        net = "0.00";
    }
    prices[NETTO]->SetText(net);
    updateTab();
}

// The same sum as sellingPrice with two more factors, the exchange rate and the duty. 100 with
// margin 20, rate 4, duty 5 and discount 10 gives 100 * 1.2 * 4 * 1.05 * 0.9 = 453.60.
void tabTowar::importPrice() {
    const std::string z = validateDecimal(prices[ZAKUPU]->Text());
    const std::string m = signedDecimal(prices[MARZA]->Text());
    const std::string r = validateDecimal(prices[RABAT]->Text());
    const std::string k = validateDecimal(prices[KURS]->Text());
    const std::string c = validateDecimal(prices[CLO]->Text());
    // The parameters are numbered by their place in the braces: ?3 is the exchange rate, ?4 the
    // duty and ?5 the discount.
    std::string net =
        calcSQL(*dbData, "SELECT DECROUND((0+?1)*(1.0+?2/100.0)*?3*(1.0+?4/100.0)*(1.0-?5/100.0))",
                {Decimal::zeroIfEmpty(z), Decimal::parse(m), Decimal::parse(k), Decimal::parse(c),
                 Decimal::parse(r)},
                &dbErrMsg);
    // Cuts a negative price to zero, as sellingPrice does. Besides a discount above 100 %, a
    // margin below -100 % can cause one.
    if (!net.empty() && net[0] == '-') {
        net = "0.00";
    }
    prices[NETTO]->SetText(net);
    updateTab();
}

// Solves importPrice for the margin. A net price of 453.60 on a purchase at 100 with discount 10,
// rate 4 and duty 5 gives 453.6 / (100 * 0.9 * 4 * 1.05) = 453.6 / 378 = 1.2, a margin of 20. With
// rate 1 and duty 0 it reverses sellingPrice. A net price below cost gives a negative margin.
void tabTowar::margin() {
    const std::string n = validateDecimal(prices[NETTO]->Text());
    const std::string z = validateDecimal(prices[ZAKUPU]->Text());
    const std::string r = validateDecimal(prices[RABAT]->Text());
    const std::string k = validateDecimal(prices[KURS]->Text());
    const std::string c = validateDecimal(prices[CLO]->Text());
    // The purchase price is a divisor below, so without one above zero the margin is left as it
    // stands.
    if (toint(calcSQL(*dbData, "SELECT (0+?1)>0", {Decimal::parse(z)}, &dbErrMsg)) == 0) {
        return;
    }
    prices[MARZA]->SetText(
        calcSQL(*dbData, "SELECT DECROUND(((0+?1)/((0+?2)*(1.0-?3/100.0)*?4*(1+?5/100.0))-1)*100)",
                {Decimal::zeroIfEmpty(n), Decimal::zeroIfEmpty(z), Decimal::parse(r),
                 Decimal::parse(k), Decimal::parse(c)},
                &dbErrMsg));
    updateTab();
}

// Checks the form as typed, before it is stored, and stops at the first problem. refuse is for
// what must be put right; ask leaves the decision to the user, and a "no" ends the check as well.
// The VAT rate is the exception: it is read from curdata, where the menu put it.
bool tabTowar::validateTab() {
    auto ask = [this](const char* textOfAlert, kw::View* field) {
        return askToGoOn(textOfAlert, field);
    };
    auto empty = [&](int field) { return data[field]->Text()[0] == '\0'; };

    if (empty(NAZWA)) {
        return refuse("Nie wpisano nazwy towaru!", data[NAZWA]);
    }
    // The card's own id goes along, so that storing an existing product again does not clash with
    // its own row.
    if (takenByOther("towar", "nazwa", data[NAZWA]->Text(), curdata->id)) {
        return refuse("Nazwa towaru nie jest unikalna!", data[NAZWA]);
    }
    if (empty(SYMBOL)) {
        return refuse("Nie wpisano symbolu towaru!", data[SYMBOL]);
    }
    if (takenByOther("towar", "symbol", data[SYMBOL]->Text(), curdata->id)) {
        return refuse("Symbol towaru nie jest unikalny!", data[SYMBOL]);
    }
    if (empty(PKWIU) && !ask("Nie wpisano kodu PKWiU towaru.\nKontynuować?", data[PKWIU])) {
        return false;
    }
    if (empty(JM) && !ask("Nie wybrano jednostki miary.\nKontynuować?", data[JM])) {
        return false;
    }
    // There is no text field to send the user to, hence the null.
    if (curdata->vatid < 0) {
        return refuse("Nie wybrano stawki VAT!", nullptr);
    }
    // MARZA is left out because a margin may be negative. The other fields still hold a refused
    // number exactly as typed, since refreshCard does not touch it.
    for (int p : {NETTO, ZAKUPU, RABAT, KURS, CLO}) {
        kw::TextControl* field = prices[static_cast<size_t>(p)];
        const std::string typed = field->Text();
        const std::string label = field->Label();
        const DecimalInput input = checkDecimalInput(typed);
        if (input == DecimalInput::Negative) {
            // The joined string is a temporary that lives until the whole expression ends, so the
            // pointer from c_str() is good for the call.
            return refuse(("W polu „" + label + "” wpisano liczbę ujemną (" + typed +
                           ").\nCeny, rabat, kurs i cło towaru nie mogą być ujemne.")
                              .c_str(),
                          field);
        }
        if (input == DecimalInput::TooLong) {
            return refuse(("Liczba w polu „" + label +
                           "” ma więcej niż 12 cyfr przed przecinkiem.\nProszę ją poprawić.")
                              .c_str(),
                          field);
        }
    }
    const std::optional<Decimal> discount =
        Decimal::zeroIfEmpty(validateDecimal(prices[RABAT]->Text()));
    // Exactly 100 % passes, and an empty discount counts as zero.
    if (toint(calcSQL(*dbData, "SELECT (0+?1) > 100", {discount}, &dbErrMsg)) != 0) {
        return refuse("Rabat nie może być większy niż 100%!", prices[RABAT]);
    }
    const std::optional<Decimal> price =
        Decimal::zeroIfEmpty(validateDecimal(prices[NETTO]->Text()));
    // Scaled to hundredths before toint, which yields a whole number: a price of 0.50 becomes 50
    // and is not mistaken for zero.
    if (toint(calcSQL(*dbData, "SELECT 100*(0+?1)", {price}, &dbErrMsg)) == 0 &&
        !ask("Cena towaru jest równa zero.\nKontynuować?", prices[NETTO])) {
        return false;
    }
    return true;
}

// When storing fails, nothing is announced and the list is not reloaded, since the table has not
// taken the card.
void tabTowar::DoCommitCurdata() {
    if (!storeCurdata()) {
        return;
    }
    // Storing dated the row; show those dates rather than the ones the card came with.
    Table dates = dbData->query("SELECT dodany, magzmiana FROM towar WHERE id = ?1", {curdata->id});
    // If the row cannot be read back, the card keeps the dates it had.
    if (dates.rows > 0) {
        curdata->dodany = dates.at(1, 0);
        curdata->magzmiana = dates.at(1, 1);
    }
    notify(kGoodsChanged);
    RefreshIndexList();
}

void tabTowar::DoDeleteCurdata() {
    curdata->del();
    dirty = false; // the card is gone; there is nothing left to store
    // After del(), so that the form shows what the deletion left in curdata.
    curdataToTab();
    notify(kGoodsChanged);
    RefreshIndexList();
}
