// The lines page of the invoice tab: the lines list, the line editor with its checks, the
// computed values of the edited line, the notes and the amount due.

#include <algorithm>
#include <array>
#include <cmath>

#include "data/convert.h"
#include "data/database.h"
#include "data/invoicefacts.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "data/sqlhelpers.h"
#include "dialogs/dialImport.h"
#include "dialogs/dialSymbol.h"
#include "invoice/checks.h"
#include "tabbase/notstored.h"
#include "tabs/tabFaktura.h"
#include "tabs/tabFakturaForm.h"

using namespace faktura;

namespace {

const char* const jmiary[] = {"szt.", "kg", "kpl.", "m", "mb", "m2", "km", "l"};

struct Column {
    const char* title;
    bool right;
    // The widest text the column usually holds; the column is at least as wide.
    const char* sample;
};

// Column 1, the name, takes what the others leave of the list's width.
constexpr Column kColumns[11] = {
    {"#", true, "99"},
    {"Nazwa", false, ""},
    {"PKWiU", false, "20.52.1"},
    {"Ilość", true, "100.00"},
    {"Jm", true, "szt."},
    {"Rabat (%)", true, "10.00"},
    {"Cena jedn.", true, "1000.00"},
    {"W. netto", true, "1000.00"},
    {"VAT", true, "22%"},
    {"W. VAT", true, "100.00"},
    {"W. brutto", true, "1000.00"},
};
constexpr uint32_t kLineColumn = 0xC00;

struct FieldDef {
    const char* name;
    const char* label;
};

constexpr FieldDef kLine[6] = {
    {"tftowar0", "Nazwa"},     {"tftowar1", "PKWiU"}, {"tftowar2", "Cena netto (zł)"},
    {"tftowar3", "Rabat (%)"}, {"tftowar4", "Ilość"}, {"tftowar5", "jm"},
};

const char* const kCaptions[6] = {"Cena jednost.", "Cena brutto", "Ilość",
                                  "Wartość netto", "Kwota VAT",   "Wartość brutto"};

// Width of a number field: an amount of eight digits.
constexpr float kNumberWidth = 80;

kw::StringView* makeLabel(kw::View* parent, const char* name, const char* text, kw::Rect frame,
                          kw::alignment align, bool bold, uint32_t follow = faktura::kFollow) {
    kw::StringView* sv = form::addLabel(parent, frame, name, text, align);
    sv->SetResizingMode(follow);
    if (bold) {
        sv->SetFont(kw::bold_font());
    }
    return sv;
}

} // namespace

pozCListItem::pozCListItem(const std::array<std::string, 11>& texts)
    : kw::EasyItem(0, false, false, 20) {
    for (int c = 0; c < 11; ++c) {
        SetColumnContent(c, texts[static_cast<size_t>(c)], true, kColumns[c].right);
    }
}

pozCListItem::~pozCListItem() = default;

void tabFaktura::initTab2(kw::View* page) {
    const float h = rowHeight();
    const float p = pitch();
    const float least = leastField();
    auto& f = towarFields;

    // What the font asks for, row by row of the editor, and for the list's columns.
    const float unitW = choicesWidth(jmiary, 8);
    const float numberW[4] = {std::max(kNumberWidth, least), std::max(50.0f, least),
                              std::max(65.0f, least), std::max(45.0f, least)};
    float numbersRow = kPad + 3 + unitW + kPad;
    for (int i = 0; i < 4; ++i) {
        numbersRow += labelDivider(kLine[TNETTO + i].label) + numberW[i] + kGap;
    }
    const float menuLabel = std::max(textWidth("Symb."), textWidth("VAT")) + 15;
    const float menuW = std::max(110.0f, textWidth("[wybierz]") + 40);
    const float nameRow = 2 * kPad + std::max(labelDivider("Nazwa"), labelDivider("PKWiU")) +
                          2 * least + kGap + menuLabel + menuW;
    const float stockCaption = std::ceil(kw::bold_font().StringWidth("Magazyn:")) + 8;
    float commandsRow = 2 * kPad + kGap + stockCaption + 80;
    for (const char* label : {"Zapisz", "Nowy", "Import z innej", "Usuń"}) {
        commandsRow += buttonWidth(label) + 6;
    }
    float caption = 0;
    for (const char* c : kCaptions) {
        caption = std::max(caption, textWidth(c) + 2);
    }
    std::array<float, 11> widths{};
    float others = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        widths[c] = std::max(20.0f, textWidth(kColumns[c].sample) + 8);
        others += c == 1 ? 0 : widths[c];
    }
    // The editor box and the list stand 4 in from the sides of "Pozycje"; the page is at least
    // as wide as the general page was built.
    const float leastWidth = std::max(
        needed_.x,
        8 + std::max({numbersRow, nameRow, commandsRow, 2 * kPad + 6 * caption, others + 68 + 22}));

    // The editor's height, from its six rows, and the band of the notes below "Pozycje".
    const float editorRows = 6;
    auto* probe = new kw::Box(kw::Rect(0, 0, 100, 100), "probe");
    probe->SetLabel("Nowa pozycja");
    const float editorHeight = probe->InnerFrame().top + 3 + editorRows * p - kRowGap + kPad;
    const float listTop = probe->InnerFrame().top + 2;
    delete probe;
    const float line = kw::plain_font().LineHeight();
    const float notesHeight = 2 * line + 8;
    // Room for three rows of lines above the editor.
    const float leastHeight =
        listTop + 3 * 20 + 30 + 6 + editorHeight + 4 + kGap + notesHeight + 28;

    // Laid out at the size the font needs; the window grows to it after the tabs are made, so
    // the page is built at that size and given back its first size, which moves and shrinks
    // what follows its right and bottom edges by as much as the window will grow.
    const kw::Rect first = page->Bounds();
    const bool larger = leastWidth > first.Width() || leastHeight > first.Height();
    if (larger) {
        page->ResizeTo(std::max(first.Width(), leastWidth), std::max(first.Height(), leastHeight));
    }
    const kw::Rect area = page->Bounds();
    const float width = area.Width();
    needed_.x = std::max(needed_.x, width);
    needed_.y = std::max(needed_.y, area.Height());

    // The bottom band: the notes, and the amount due beside them.
    const float bandTop = area.bottom - (notesHeight + 28);
    const float notesRight = std::floor(width * 0.62f);

    // "Pozycje": the list on top, growing with the window; the editor below it.
    auto* box5 = new kw::Box(kw::Rect(0, 0, width, bandTop - kGap), "tfbox5", kw::B_FOLLOW_ALL);
    box5->SetLabel("Pozycje");
    page->AddChild(box5);
    boxes[4] = box5;
    const float inner5 = box5->Bounds().Width() - 4;

    const float box5Bottom = box5->Bounds().Height();
    const float editorTop = box5Bottom - 4 - editorHeight;

    pozList = new kw::ColumnListView(kw::Rect(4, listTop, inner5, editorTop - 6), "pozList",
                                     kw::B_FOLLOW_ALL_SIDES,
                                     kw::B_WILL_DRAW | kw::B_FRAME_EVENTS | kw::B_NAVIGABLE,
                                     kw::B_SINGLE_SELECTION_LIST, true, true, kw::B_FANCY_BORDER);
    // The widths follow the font, so that amounts show whole; the name gets the rest.
    widths[1] = std::max(68.0f, pozList->Bounds().Width() - 22 - others);
    for (size_t c = 0; c < widths.size(); ++c) {
        pozList->AddColumn(
            new kw::ListColumn(kColumns[c].title, std::floor(widths[c]), kLineColumn, 20));
    }
    pozList->SetSortFunction(&kw::EasyItem::CompareItems);
    pozList->SetSelectionMessage(new kw::Message(kLineSelect));
    pozList->SetInvocationMessage(new kw::Message(kLineInvoke));
    box5->AddChild(pozList);

    auto* box6 = new kw::Box(kw::Rect(4, editorTop, inner5, editorTop + editorHeight), "tfbox6",
                             kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM);
    box6->SetLabel("Nowa pozycja");
    box5->AddChild(box6);
    boxes[5] = box6;
    const float w6 = box6->Bounds().Width();
    const float right6 = w6 - kPad;

    auto lineText = [&](int index, float left, float right, int row) {
        f[static_cast<size_t>(index)] = makeText(box6, kLine[index].name, kLine[index].label, left,
                                                 rowTop(box6, row), right, kLineChanged);
        return f[static_cast<size_t>(index)];
    };
    // Row 0: the name and the goods symbol menu; row 1: PKWiU and the rate.
    const float menuLeft = right6 - menuLabel - menuW;
    lineText(TNAZWA, kPad, menuLeft - kGap, 0);
    towarMenu = new kw::PopUpMenu("[wybierz]");
    towarField = new kw::MenuField(kw::Rect(menuLeft, rowTop(box6, 0), right6, rowTop(box6, 0) + h),
                                   "tfmtsymbol", "Symb.", towarMenu, kFollow);
    towarField->SetDivider(textWidth("Symb.") + 15);
    box6->AddChild(towarField);
    lineText(TPKWIU, kPad, menuLeft - kGap, 1);
    vatMenu = new kw::PopUpMenu("[wybierz]");
    vatField = new kw::MenuField(kw::Rect(menuLeft, rowTop(box6, 1), right6, rowTop(box6, 1) + h),
                                 "tfmv", "VAT", vatMenu, kFollow);
    vatField->SetDivider(textWidth("VAT") + 15);
    box6->AddChild(vatField);
    form::shareDivider({f[TNAZWA], f[TPKWIU]});

    // Row 2: price, discount, quantity and unit with the unit menu.
    float x = kPad;
    auto numberField = [&](int index, float fieldWidth) {
        const float right = x + labelDivider(kLine[index].label) + fieldWidth;
        lineText(index, x, right, 2);
        x = right + kGap;
    };
    for (int i = 0; i < 4; ++i) {
        numberField(TNETTO + i, numberW[i]);
    }
    unitField = makeChoices(box6, "tfmf", jmiary, 8, kUnit, msg::field::kUnit);
    unitField->ResizeTo(unitW, h);
    unitField->MoveTo(f[TJM]->Frame().right + 3, rowTop(box6, 2));

    // Row 3: the line commands, and the stock of the product at the right.
    float bx = kPad;
    const float buttonsTop = rowTop(box6, 3);
    for (auto [slot, name, label, what] :
         {std::tuple{&but_psave, "tf_but_psave", "Zapisz", kLineSave},
          std::tuple{&but_pnew, "tf_but_pnew", "Nowy", kLineNew},
          std::tuple{&but_pimport, "tf_but_pimport", "Import z innej", kLineImport},
          std::tuple{&but_pdel, "tf_but_pdel", "Usuń", kLineDelete}}) {
        kw::Button* b = addButton(name, label, what, box6);
        b->MoveTo(bx, buttonsTop + std::floor((h - b->Bounds().Height()) / 2));
        bx += b->Bounds().Width() + 6;
        *slot = b;
    }
    const float stockLeft = std::max(bx + kGap, right6 - stockCaption - 110);
    makeLabel(box6, "tfmagd", "Magazyn:",
              kw::Rect(stockLeft, buttonsTop, stockLeft + stockCaption - 4, buttonsTop + h),
              kw::B_ALIGN_RIGHT, true);
    magazyn = makeLabel(box6, "tfmag", "",
                        kw::Rect(stockLeft + stockCaption, buttonsTop, right6, buttonsTop + h),
                        kw::B_ALIGN_LEFT, true);

    // Rows 4 and 5: the computed values under their captions.
    const float cell = std::floor((w6 - 2 * kPad) / 6);
    for (int i = 0; i < 6; ++i) {
        const float left = kPad + i * cell;
        const kw::Rect captionFrame(left, rowTop(box6, 4), left + cell - 2, rowTop(box6, 4) + h);
        makeLabel(box6, (std::string("tf_ss") + std::to_string(i)).c_str(), kCaptions[i],
                  captionFrame, kw::B_ALIGN_CENTER, false);
        values[static_cast<size_t>(i)] = makeLabel(
            box6, nullptr, "???", captionFrame.OffsetByCopy(0, p), kw::B_ALIGN_CENTER, false);
    }

    // "Uwagi" and the amount due.
    auto* box7 = new kw::Box(kw::Rect(0, bandTop, notesRight, area.bottom), "tfbox7",
                             kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM);
    box7->SetLabel("Uwagi");
    page->AddChild(box7);
    boxes[6] = box7;
    kw::Rect notes = box7->Bounds();
    notes.InsetBy(6, 6);
    notes.top = box7->InnerFrame().top + 1;
    uwagi = new kw::TextView(notes, "tfuwagi", notes.OffsetToCopy(0, 0), kw::B_FOLLOW_ALL_SIDES,
                             kControlFlags);
    uwagi->SetWordWrap(true);
    // Notes typed and not stored are offered for storing like every other field.
    uwagi->SetModificationMessage(new kw::Message(kFieldChanged));
    box7->AddChild(uwagi);

    const kw::Font bold = kw::bold_font();
    const float dueCaption = std::ceil(bold.StringWidth("Do zapłaty:")) + 8;
    const float dueTop = area.bottom - h - 4;
    const float dueLeft = notesRight + kGap;
    makeLabel(page, "tfssd",
              "Do zapłaty:", kw::Rect(dueLeft, dueTop, dueLeft + dueCaption, dueTop + h),
              kw::B_ALIGN_RIGHT, true, kw::B_FOLLOW_RIGHT | kw::B_FOLLOW_BOTTOM);
    doZaplaty =
        makeLabel(page, "tfssv", "", kw::Rect(dueLeft + dueCaption + 4, dueTop, width, dueTop + h),
                  kw::B_ALIGN_LEFT, true, kw::B_FOLLOW_RIGHT | kw::B_FOLLOW_BOTTOM);

    if (larger) {
        page->ResizeTo(first.Width(), first.Height());
    }

    RefreshTowarSymbols();
    RefreshVatSymbols();
    RefreshTowarList();
}

// ---- the edited line

void tabFaktura::updateTab2() {
    bool marked = false;
    for (auto& [item, id] : vatEntries) {
        item->SetMarked(id == curvat);
        marked = marked || id == curvat;
    }
    kw::MenuItem* shownRate = vatMenu->Superitem();
    if (curvat < 0) {
        if (shownRate != nullptr) {
            shownRate->SetLabel("[wybierz]");
        }
        return;
    }
    if (!marked && shownRate != nullptr) {
        // A withdrawn rate has no item: name it rather than leave another line's label.
        const std::string name = execSQL("SELECT nazwa FROM stawka_vat WHERE id = ?1", {curvat});
        shownRate->SetLabel(name.empty() ? "[wybierz]" : name.c_str());
    }
    for (int i : {TNETTO, TRABAT, TILOSC}) {
        kw::TextControl* field = towarFields[static_cast<size_t>(i)];
        // A number that would change on the way stays as typed, for validateTowar to refuse;
        // so does a quantity that is no number. A price or discount that is none reads as
        // empty, that is zero, as it always has.
        const DecimalInput input = checkDecimalInput(field->Text());
        if (input == DecimalInput::Ok || (input == DecimalInput::NotNumber && i != TILOSC)) {
            field->SetText(validateDecimal(field->Text()));
        }
    }
    int ncol = 0;
    Table calc = pozycje->calcBrutto(towarFields[TNETTO]->Text(), towarFields[TRABAT]->Text(),
                                     towarFields[TILOSC]->Text(), curvat, &ncol);
    for (size_t k = 0; k < values.size(); ++k) {
        values[k]->SetText(ncol > 0 ? calc.cell(ncol + static_cast<int>(k)) : std::string("0.00"));
    }

    const std::string name = towarFields[TNAZWA]->Text();
    if (toint(execSQL("SELECT usluga FROM towar WHERE nazwa = ?1", {name})) != 0) {
        magazyn->SetText("[usługa]");
    } else {
        magazyn->SetText(execSQL("SELECT magazyn FROM towar WHERE nazwa = ?1", {name}) + " " +
                         towarFields[TJM]->Text());
    }
}

void tabFaktura::makeNewTowar() {
    for (auto& [item, id] : towarEntries) {
        item->SetMarked(false);
    }
    if (kw::MenuItem* shown = towarMenu->Superitem()) {
        shown->SetLabel("[wybierz]");
    }
    for (kw::TextControl* field : towarFields) {
        field->SetText("");
    }
    for (kw::StringView* value : values) {
        value->SetText("");
    }
    magazyn->SetText("");
    curvat = -1;
    towarDirty = false;
    curtowar = -1;
    pozList->DeselectAll();
    updateTab2();
}

void tabFaktura::chooseProduct(int towarId) {
    if (toint(execSQL("SELECT COUNT(*) FROM towar WHERE id = ?1", {towarId})) == 0) {
        return; // deleted since the menu was built
    }
    towar->clear();
    towar->id = towarId;
    towar->fetch();
    towarFields[TNAZWA]->SetText(towar->nazwa);
    towarFields[TPKWIU]->SetText(towar->pkwiu);
    towarFields[TNETTO]->SetText(towar->netto);
    towarFields[TRABAT]->SetText(towar->rabat);
    towarFields[TILOSC]->SetText("0");
    towarFields[TJM]->SetText(towar->jm);
    curvat = towar->vatid;
    updateTab2();
    towarFields[TILOSC]->MakeFocus(true);
    dirty = true;
    towarDirty = true;
}

void tabFaktura::ChangedTowarSelection(int position) {
    if (position < 1 || position == curtowar) {
        return;
    }
    if (!CommitCurtowar()) {
        return;
    }
    curtowar = position;
    pozfakdata* line = position <= pozycje->count() ? pozycje->itemat(position) : nullptr;
    if (line != nullptr) {
        // The goods menu would still name the product of the line edited before.
        for (auto& [item, id] : towarEntries) {
            item->SetMarked(false);
        }
        if (kw::MenuItem* shown = towarMenu->Superitem()) {
            shown->SetLabel("[wybierz]");
        }
        towarFields[TNAZWA]->SetText(line->nazwa);
        towarFields[TPKWIU]->SetText(line->pkwiu);
        towarFields[TILOSC]->SetText(line->ilosc);
        towarFields[TJM]->SetText(line->jm);
        towarFields[TRABAT]->SetText(line->rabat);
        curvat = line->vatid;
        towarFields[TNETTO]->SetText(line->netto);
        updateTab2();
        // Storing the editor first rebuilt the list; show which line is in the editor.
        if (pozList->CurrentSelection() != position - 1) {
            pozList->Select(position - 1);
        }
    }
    towarDirty = false;
}

bool tabFaktura::CommitCurtowar() {
    if (!towarDirty) {
        return true;
    }
    switch (
        alert("Zapisać zmiany w aktualnej pozycji?", "Tak", "Nie", "Anuluj", kw::B_IDEA_ALERT)) {
    case 0:
        return DoCommitTowardata();
    case 1:
        return true;
    default:
        return false;
    }
}

bool tabFaktura::DoCommitTowardata() {
    // The comparisons with the register read the normalised texts.
    updateTab2();
    if (!validateTowar()) {
        return false;
    }
    if (towarFields[TNAZWA]->Text()[0] == '\0') {
        return true; // an untouched empty editor: no line to store
    }
    pozfakdata* line =
        curtowar >= 1 && curtowar <= pozycje->count() ? pozycje->itemat(curtowar) : nullptr;
    const bool fresh = line == nullptr;
    if (fresh) {
        line = new pozfakdata;
    }
    line->lp = "0";
    line->nazwa = towarFields[TNAZWA]->Text();
    line->pkwiu = towarFields[TPKWIU]->Text();
    line->ilosc = towarFields[TILOSC]->Text();
    line->jm = towarFields[TJM]->Text();
    line->rabat = towarFields[TRABAT]->Text();
    line->cnetto = values[0]->Text();
    line->wnetto = values[3]->Text();
    line->vatid = curvat;
    line->wvat = values[4]->Text();
    line->wbrutto = values[5]->Text();
    line->netto = towarFields[TNETTO]->Text();
    // The line sells goods of annex 15 when the register's goods of its name are marked.
    line->zal15 = productAnnex15ByName(*dbData, line->nazwa);
    line->vatnazwa = execSQL("SELECT nazwa FROM stawka_vat WHERE id = ?1", {curvat});
    if (fresh) {
        pozycje->addlast(line);
    }
    makeNewTowar();
    pozycje->setlp();
    RefreshTowarList();
    return true;
}

bool tabFaktura::validateTowar() {
    invoice::LineForm typed;
    typed.nazwa = towarFields[TNAZWA]->Text();
    typed.pkwiu = towarFields[TPKWIU]->Text();
    typed.netto = towarFields[TNETTO]->Text();
    typed.ilosc = towarFields[TILOSC]->Text();
    typed.jm = towarFields[TJM]->Text();
    typed.rabat = towarFields[TRABAT]->Text();
    typed.vatid = curvat;
    typed.edited = towarDirty;
    typed.newLine = curtowar < 1;
    if (!goOn(invoice::checkLine(*dbData, typed, *pozycje))) {
        return false;
    }
    if (typed.nazwa.empty()) {
        return true; // an untouched empty editor
    }
    if (!compareProduct()) {
        return false;
    }
    updateTab2();
    return true;
}

bool tabFaktura::compareProduct() {
    const std::string name = towarFields[TNAZWA]->Text();
    const int found = toint(execSQL("SELECT id FROM towar WHERE nazwa = ?1", {name}));
    if (found == 0) {
        // A product the register does not know: the prompt asks for a symbol and stores it;
        // the line is stored at once, without a stock warning.
        // The line is stored; a second store while the prompt asks about this product must not
        // ask again.
        if (productPrompt_.asks(name)) {
            return true;
        }
        auto* record = new towardat(dbData);
        record->nazwa = name;
        record->pkwiu = towarFields[TPKWIU]->Text();
        record->jm = towarFields[TJM]->Text();
        record->netto = towarFields[TNETTO]->Text();
        record->vatid = curvat;
        auto* prompt = new dialSymbol(dbData, true, record, target);
        productPrompt_ = {prompt->Token(), name};
        prompt->Show();
        return true;
    }
    towardat stored(dbData);
    stored.id = found;
    stored.fetch();
    if (stored.pkwiu != towarFields[TPKWIU]->Text() || stored.jm != towarFields[TJM]->Text() ||
        stored.netto != towarFields[TNETTO]->Text() || stored.vatid != curvat) {
        const int answer = alert("Dane towaru z bazy różnią się z tymi wpisanymi na fakturze\n"
                                 "Co robić?.",
                                 "Uaktualnij bazę", "Uaktualnij fakturę", "Nic nie rób");
        if (answer == 0) {
            towardat update = stored;
            update.pkwiu = towarFields[TPKWIU]->Text();
            update.jm = towarFields[TJM]->Text();
            update.netto = towarFields[TNETTO]->Text();
            update.vatid = curvat;
            if (const int rc = update.commit(); rc != SQLITE_OK) {
                alertNotStored(rc, update.dbErrMsg);
            }
        } else if (answer == 1) {
            towarFields[TPKWIU]->SetText(stored.pkwiu);
            towarFields[TNETTO]->SetText(stored.netto);
            towarFields[TJM]->SetText(stored.jm);
            curvat = stored.vatid;
        }
    }
    const std::optional<invoice::Finding> stock = invoice::checkStock(
        *dbData, stored, fields[DATA_SPRZ]->Text(), towarFields[TILOSC]->Text(), curdata->id);
    return !stock || goOn({*stock});
}

// ---- the lines

void tabFaktura::RefreshTowarList() {
    pozList->DeleteAllItems();
    for (pozfakitem* it = pozycje->first; it != nullptr; it = it->next) {
        const pozfakdata& d = *it->data;
        pozList->AddItem(
            new pozCListItem({std::to_string(it->lp), d.nazwa, d.pkwiu, d.ilosc, d.jm, d.rabat,
                              d.cnetto, d.wnetto, d.vatnazwa, d.wvat, d.wbrutto}));
    }
    updatePayment();
}

void tabFaktura::RefreshTowarSymbols() {
    fillMenu(towarMenu, towarEntries, "SELECT id, symbol, nazwa FROM towar ORDER BY id", kProduct,
             msg::field::kProductId);
}

void tabFaktura::RefreshVatSymbols() {
    fillMenu(vatMenu, vatEntries, "SELECT id, nazwa FROM stawka_vat WHERE aktywne = 1 ORDER BY id",
             kVat, msg::field::kVatId);
    // The rebuilt menu has no marks: mark the edited line's rate again.
    for (auto& [item, id] : vatEntries) {
        item->SetMarked(id == curvat);
    }
}

void tabFaktura::deleteLine() {
    const int i = pozList->CurrentSelection();
    if (i < 0) {
        return;
    }
    pozycje->remove(i + 1);
    makeNewTowar();
    pozycje->setlp();
    dirty = true;
    RefreshTowarList();
}

void tabFaktura::openImport() {
    // The window reaches the lines only while they still stand for this invoice.
    const unsigned long serial = editSerial_;
    auto lines = [this, serial]() -> pozfaklist* {
        if (editSerial_ != serial) {
            return nullptr;
        }
        // Handed out to be changed: the invoice counts as changed at once, not only when
        // 'RQFT' arrives, which a quit already queued would come before.
        dirty = true;
        return pozycje;
    };
    (new dialImport(dbData, curdata->id, lines, target))->Show();
}
