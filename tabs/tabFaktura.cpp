/*
 * Runs the invoice tab: it builds the pages, moves one invoice between the database, a record and
 * the controls, and answers the tab's messages. A stored invoice goes from the database into
 * curdata and pozycje and from there into the fields; saving takes the way back through checks,
 * the sent-invoice rules and one store call. The flags dirty and towarDirty tell whether the
 * header or the line editor holds unsaved work, and a refused store leaves dirty set, which the
 * callers test. Anything that replaces the shown invoice must first let the open correction, line
 * and invoice be settled.
 */
#include "tabs/tabFaktura.h"

#include <algorithm>
#include <cmath>

#include "data/clock.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/fakturastore.h"
#include "data/ksef.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "dialogs/dialCalendar.h"
#include "dialogs/dialSymbol.h"
#include "invoice/checks.h"
#include "invoice/correction.h"
#include "invoice/numbering.h"
#include "invoice/state.h"
#include "messages/messages.h"
#include "print/invoicePrinter.h"
#include "tabbase/notstored.h"
#include "tabs/tabFakturaForm.h"

using namespace faktura;

namespace {
using namespace msg::common;
using namespace msg::faktura;

// The lengths of these two lists, 2 and 5, are written out where they are measured and turned into
// menus in initTab1. An entry added here is not offered until those numbers are raised too.
const char* const transportKinds[] = {"własny sprzedawcy", "własny odbiorcy"};
const char* const paymentForms[] = {"gotówką", "przelewem", "czekiem", "kartą płatniczą",
                                    "kartą kredytową"};

// The invoice list shows its two columns (60 + 94) with a vertical scroll bar and its border;
// a column the user widens keeps its width.
constexpr float kNumberColumn = 60;
constexpr float kDateColumn = 94;
constexpr float kListWidth = 180;
struct FieldDef {
    const char* name;
    const char* label;
};

// The order is a contract: the same index picks the label here, the control in fields and the
// record member in curdataToTab and curdataFromTab. Moving one entry alone would store a value
// under the wrong member.
constexpr FieldDef kGeneral[10] = {
    {"tfd0", "Miejsce wyst."},  {"tfd1", "Wystawił"},
    {"tfd2", "Data wyst."},     {"tfd3", "Data sprzedaży"},
    {"tfd4", "Środek transp."}, {"tfd5", "Forma"},
    {"tfd6", "Termin"},         {"tfd7", "Dni"},
    {"tfd8", "Kwota (zł)"},     {"tfd9", "Data"},
};

// Kept in the order of buyerOf and fieldsOf, so one index serves the control and both records. The
// symbol has an entry but no text control, as a menu shows it; that is why the loops over buyer
// skip null pointers.
constexpr FieldDef kBuyerFields[11] = {
    {"tfd0", "Nazwa"},       {"tfmsymbol", "Symbol"}, {"tfd2", "Adres"},     {"tfd3", "Kod"},
    {"tfd4", "Miejscowość"}, {"tfd5", "Tel."},        {"tfd6", "Email"},     {"tfd7", "NIP"},
    {"tfd8", "REGON"},       {"tfd9", "Bank"},        {"tfd10", "Nr konta"},
};

// The buyer fields of an invoice and of a contractor, in the same order (symbol included).
std::array<std::string*, 11> buyerOf(fakturadat& f) {
    // These are pointers into f, so writing through them changes the record itself, and they hold
    // only as long as f lives.
    return {&f.onazwa, &f.osymbol, &f.oadres, &f.okod,  &f.omiejscowosc, &f.otelefon,
            &f.oemail, &f.onip,    &f.oregon, &f.obank, &f.okonto};
}

std::array<std::string*, 11> fieldsOf(firmadat& f) {
    return {&f.nazwa, &f.symbol, &f.adres, &f.kod,  &f.miejscowosc, &f.telefon,
            &f.email, &f.nip,    &f.regon, &f.bank, &f.konto};
}

} // namespace

// The order of the steps matters. The buttons come first because their measured height and width
// fix the list and the pages; the three pages are filled next; only then can makeNewForm and
// updateTab write into the controls. The invoice list is read last.
tabFaktura::tabFaktura(kw::TabView* tabView, Database* db, kw::Handler* handler)
    : kwitoTab(tabView, db, handler), firma(new firmadat(db)), curdata(new fakturadat(db)),
      towar(new towardat(db)), pozycje(new pozfaklist(db)),
      printer_(std::make_unique<invoicePrinter>(db)) {
    tab->SetLabel("Faktury [F2]");
    const kw::Rect bounds = view->Bounds();

    but_new = addButton("tf_but_new", "Nowa faktura [F5]", kNew);
    const float buttonHeight = but_new->Bounds().Height();
    const float bottomRow = bounds.bottom - buttonHeight;
    // The list column is never narrower than the new-invoice button above it: with a button 210
    // wide the list becomes 210 instead of 180, and the pages start further right.
    const float listWidth = std::max(kListWidth, but_new->Bounds().Width());
    but_del = addButton("tf_but_del", "Usuń zaznaczone [F8]", kDelete);
    const float delTop = bottomRow - kGap - buttonHeight;
    // The list fills the height between the two buttons, with 5 free above and below. Its rows are
    // read later, by RefreshIndexList.
    list = makeRecordList(kw::Rect(0, buttonHeight + 5, listWidth, delTop - 5), kListSelect,
                          kListInvoke, "Numer", kNumberColumn, "Data sprzedaży", kDateColumn);
    but_del->MoveTo(0, delTop);
    but_del->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_BOTTOM);

    pages = new kw::TabView(kw::Rect(listWidth + kGap, 0, bounds.right, bottomRow - kGap), "tftbv2",
                            kw::B_WIDTH_AS_USUAL, kw::B_FOLLOW_ALL_SIDES);
    view->AddChild(pages);
    // All three pages share one frame, the tab view's inner area less 5 on each side. initTab1
    // starts from that width and widens its layout when the font needs more.
    kw::Rect pageFrame = pages->ContainerView()->Bounds();
    pageFrame.InsetBy(5, 5);
    pageOgol = new kw::View(pageFrame, "tfviewogol", kw::B_FOLLOW_ALL_SIDES, 0);
    pageOgol->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    pagePozy = new kw::View(pageFrame, "tfviewpozy", kw::B_FOLLOW_ALL_SIDES, 0);
    pagePozy->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    pageKorekta = new kw::View(pageFrame, "tfviewkorekta", kw::B_FOLLOW_ALL_SIDES, 0);
    pageKorekta->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    auto* tabOgol = new kw::Tab(pageOgol);
    auto* tabPozy = new kw::Tab(pagePozy);
    auto* tabKorekta = new kw::Tab(pageKorekta);
    pages->AddTab(pageOgol, tabOgol);
    pages->AddTab(pagePozy, tabPozy);
    pages->AddTab(pageKorekta, tabKorekta);
    tabOgol->SetLabel("Dane ogólne [F10]");
    tabPozy->SetLabel("Pozycje [F11]");
    tabKorekta->SetLabel("Korekta [F7]");

    // Along the bottom edge: the commands on the invoice at the left, "Zapisz" at the right.
    but_restore = addButton("tf_but_restore", "Przywróć [F6]", kRestore);
    but_print = addButton("tf_but_print", "Drukuj [F9]", kPrint);
    but_korekta = addButton("tf_but_korekta", "Wystaw korektę [F7]", kCorrect);
    but_ksef = addButton("tf_but_ksef", "Wyślij do KSeF", kSendKsef);
    but_save = addButton("tf_but_save", "Zapisz", kSave);
    // The row's width is kept because a long set of button labels can need more room than the
    // pages do; it takes part in the minimum width below.
    const float commandsWidth =
        placeCommandRow({but_restore, but_print, but_ksef, but_korekta}, but_save, bottomRow, kGap);
    but_save->MakeDefault(true);

    initTab1(pageOgol);
    initTab2(pagePozy);
    initTab3(pageKorekta);

    // The pages were laid out for the first size; the tab needs as much more as they do.
    const kw::Rect page = pageOgol->Bounds();
    // What surrounds a page is the difference of the two sizes. With a tab 900 wide and a page 690
    // wide, extraX is 210, so a page that needs 750 makes the tab need 960, or the command row's
    // width if that is larger.
    const float extraX = bounds.Width() - page.Width();
    const float extraY = bounds.Height() - page.Height();
    needed_.x = std::max(needed_.x + extraX, commandsWidth);
    needed_.y = needed_.y + extraY;

    setEditing(curdata, list, numer,
               {kNew, kRestore, kDelete, kSave, kFieldChanged, kListSelect, kListInvoke});
    makeNewForm();
    updateTab();
    RefreshIndexList();
}

// The list rows and the open correction go first, while the records still exist. The four records
// are raw pointers made with new in the constructor, so they are released here by hand.
tabFaktura::~tabFaktura() {
    pozList->DeleteAllItems();
    closeCorrection();
    delete pozycje;
    delete towar;
    delete curdata;
    delete firma;
}

// Measures first and places afterwards: label and menu widths give the least page width, and then
// the boxes are laid from top to bottom, each starting where the one above ended. The needs found
// on the way are only ever raised in needed_, so that the constructor can read the largest.
void tabFaktura::initTab1(kw::View* page) {
    const float h = rowHeight();
    const float dateW = dateWidth();
    const float least = leastField();
    const float plusW = std::max(h, textWidth("+") + 12);
    const float transportW = choicesWidth(transportKinds, 2);
    const float formW = choicesWidth(paymentForms, 5);
    const float paidW = buttonWidth("Zapłacono");
    auto widest = [](std::initializer_list<const char*> labels) {
        float d = 0;
        for (const char* l : labels) {
            d = std::max(d, labelDivider(l));
        }
        return d;
    };
    const float div1 =
        widest({kGeneral[MIEJSCE].label, kGeneral[WYSTAWIL].label, kGeneral[DATA_WYST].label,
                kGeneral[DATA_SPRZ].label, kGeneral[TRANSPORT].label});
    const float div2 = widest({"Forma", "Termin"});
    const float div3 = widest({"Kwota (zł)", "Data"});
    const float div4 =
        widest({"Nazwa", "Adres", "Kod", "Tel.", "NIP", "REGON", "Bank", "Nr konta"});
    const float symbolDiv = textWidth("Symbol") + 15;
    const float secondDiv =
        std::max({symbolDiv, labelDivider("Miejscowość"), labelDivider("Email")});

    // The page is as wide as the font needs: two columns of boxes, then the buyer's two columns.
    const float leftNeed =
        2 * kPad + div1 + std::max(dateW + 3 + plusW, 2 * least + 3 + transportW);
    const float rightNeed =
        2 * kPad +
        std::max({div2 + dateW + 3 + plusW + kGap + labelDivider("Dni") + least,
                  div3 + dateW + 3 + plusW + kGap + paidW, div2 + 2 * least + 3 + formW});
    // The first row: the number, "Nr KSeF" as wide as a whole number and "Wczytaj UPO…".
    const float numberRight = labelDivider("Nr faktury") + 160;
    const float firstRow =
        numberRight + kGap + ksefFieldWidth() + kGap + buttonWidth("Wczytaj UPO…");
    // Both columns get the width of the needier one, because the page is split in half below. The
    // first row and the page's present width are lower limits as well.
    float width =
        std::max({page->Bounds().Width(), 2 * std::max(leftNeed, rightNeed) + kGap, firstRow});
    // The buyer's left column takes 55% of the inner width and the right column the rest. Each
    // step of 10 in the loop below therefore gives about 5.5 to the left and 4.5 to the right, so
    // both conditions are met in the end, however wide the font is.
    auto buyerSplit = [&](float w) { return kPad + std::floor((w - 2 * kPad) * 0.55f); };
    while (buyerSplit(width) < kPad + div4 + 2 * least ||
           width - kPad - (buyerSplit(width) + kGap + secondDiv) < std::max(2 * least, 120.0f)) {
        width += 10;
    }
    auto& f = fields;

    numer = makeText(page, "tfna", "Nr faktury", 0, 0, numberRight, kFieldChanged);
    initKsefField(page, width);

    // Two columns: place, issuer and dates on the left, payment and advance on the right.
    const float split = std::floor((width - kGap) * 0.5f);
    const float top = h + kGap;
    kw::Box* box1 = makeBox(page, "tf1box1", nullptr, 0, top, split, 5);
    boxes[0] = box1;
    const float inner1 = split - kPad;
    // Places a "+" button right after a date field, so the field must already have its final
    // frame. The message carries the field's address, which openDatePicker compares with the
    // form's own fields before using it.
    auto dateButton = [&](kw::Box* box, int index, kw::TextControl* field) {
        auto* msg = new kw::Message(kDateButton);
        msg->AddPointer(msg::field::kDateField, field);
        const kw::Rect fr = field->Frame();
        auto* b = new kw::Button(kw::Rect(fr.right + 3, fr.top, fr.right + 3 + plusW, fr.bottom),
                                 (std::string("tfcbut") + std::to_string(index)).c_str(), "+", msg,
                                 kFollow, kControlFlags);
        box->AddChild(b);
        dateButtons[static_cast<size_t>(index)] = b;
    };
    // "Dni" sends its own message, since a change there must also recompute "Termin"; the other
    // fields only report that something changed.
    auto general = [&](kw::Box* box, int index, float left, float right, int row) {
        f[index] = makeText(box, kGeneral[index].name, kGeneral[index].label, left,
                            rowTop(box, row), right, index == DNI ? kDaysChanged : kFieldChanged);
        return f[index];
    };
    general(box1, MIEJSCE, kPad, inner1, 0);
    general(box1, WYSTAWIL, kPad, inner1, 1);
    general(box1, DATA_WYST, kPad, kPad + div1 + dateW, 2);
    dateButton(box1, 0, f[DATA_WYST]);
    general(box1, DATA_SPRZ, kPad, kPad + div1 + dateW, 3);
    dateButton(box1, 1, f[DATA_SPRZ]);
    general(box1, TRANSPORT, kPad, inner1, 4);
    transportField =
        makeChoices(box1, "tfmfst", transportKinds, 2, kTransport, msg::field::kTransport);
    // The menu gets the width of its longest choice and ends at the box's inner edge. The text
    // field is cut to end 3 before the menu, so a kind of transport that is not in the menu can
    // still be typed.
    transportField->ResizeTo(transportW, h);
    f[TRANSPORT]->ResizeTo(inner1 - transportW - 3 - kPad, h);
    transportField->MoveTo(inner1 - transportW, rowTop(box1, 4));
    form::shareDivider({f[MIEJSCE], f[WYSTAWIL], f[DATA_WYST], f[DATA_SPRZ], f[TRANSPORT]});

    const float left2 = split + kGap;
    kw::Box* box2 = makeBox(page, "tf1box2", "Płatność", left2, top, width, 2);
    boxes[1] = box2;
    const float inner2 = width - left2 - kPad;
    general(box2, FORMA, kPad, inner2, 0);
    formField =
        makeChoices(box2, "tfmffp", paymentForms, 5, kPaymentForm, msg::field::kPaymentForm);
    formField->ResizeTo(formW, h);
    f[FORMA]->ResizeTo(inner2 - formW - 3 - kPad, h);
    formField->MoveTo(inner2 - formW, rowTop(box2, 0));
    general(box2, TERMIN, kPad, kPad + div2 + dateW, 1);
    dateButton(box2, 2, f[TERMIN]);
    form::shareDivider({f[FORMA], f[TERMIN]});
    // "Dni" starts after the date button of "Termin", so that button must be placed first. The
    // field reaches the box's inner edge but keeps at least 40 for its text when the box is
    // narrow.
    const float daysLeft = dateButtons[2]->Frame().right + kGap;
    general(box2, DNI, daysLeft, std::max(daysLeft + labelDivider("Dni") + 40, inner2), 1);
    // Enter in "Dni" recomputes "Termin" also when only the sale date changed.
    f[DNI]->SetInvokeOnEnter(true);

    kw::Box* box3 =
        makeBox(page, "tf1box3", "Zaliczka", left2, box2->Frame().bottom + kGap, width, 2);
    boxes[2] = box3;
    general(box3, KWOTA, kPad, kPad + div3 + dateW, 0);
    general(box3, ZAPL, kPad, kPad + div3 + dateW, 1);
    dateButton(box3, 3, f[ZAPL]);
    form::shareDivider({f[KWOTA], f[ZAPL]});
    but_paid = addButton("tfbutpaid", "Zapłacono", kPaid, box3);
    {
        // The button is centred on the "+" beside it: with heights 20 and 24 the offset is
        // floor(-4 / 2) = -2, so it starts 2 higher. It sits at the right edge unless it would
        // cover the "+"; then it moves right and needed_.x grows to match.
        const kw::Rect plus = dateButtons[3]->Frame();
        const float bw = but_paid->Bounds().Width();
        const float bh = but_paid->Bounds().Height();
        const float bx = std::max(plus.right + kGap, inner2 - bw);
        but_paid->MoveTo(bx, plus.top + std::floor((plus.Height() - bh) / 2));
        needed_.x = std::max(needed_.x, left2 + bx + bw + kPad);
    }

    // The buyer, below both columns: one column of fields, with the symbol, the town and the
    // e-mail in a second one.
    const float buyerTop = std::max(box1->Frame().bottom, box3->Frame().bottom) + kGap;
    kw::Box* box4 = makeBox(page, "tfbox4", "Odbiorca", 0, buyerTop, width, 8);
    boxes[3] = box4;
    const float inner4 = width - kPad;
    const float split4 = buyerSplit(width);
    const float right4 = split4 + kGap + secondDiv;
    auto buyerText = [&](int index, float left, float right, int row) {
        buyer[static_cast<size_t>(index)] =
            makeText(box4, kBuyerFields[index].name, kBuyerFields[index].label, left,
                     rowTop(box4, row), right, kFieldChanged);
    };
    // Each label in the second column starts as far left of right4 as its own divider is wide. The
    // text boxes thus line up at right4 though the labels differ in length.
    auto second = [&](int index, int row) {
        buyerText(index, right4 - labelDivider(kBuyerFields[index].label), inner4, row);
    };
    buyerText(ONAZWA, kPad, split4, 0);
    // The menu is created empty and filled by RefreshFirmaSymbols at the end of this method, which
    // needs it to exist.
    firmaMenu = new kw::PopUpMenu("[wybierz]");
    {
        firmaField = new kw::MenuField(
            kw::Rect(right4 - symbolDiv, rowTop(box4, 0), inner4, rowTop(box4, 0) + h), "tfmsymbol",
            "Symbol", firmaMenu, kFollow);
        firmaField->SetDivider(symbolDiv);
        box4->AddChild(firmaField);
    }
    buyerText(OADRES, kPad, inner4, 1);
    buyerText(OKOD, kPad, split4, 2);
    second(OMIEJSCOWOSC, 2);
    buyerText(OTELEFON, kPad, split4, 3);
    second(OEMAIL, 3);
    buyerText(ONIP, kPad, split4, 4);
    buyerText(OREGON, kPad, split4, 5);
    buyerText(OBANK, kPad, inner4, 6);
    buyerText(OKONTO, kPad, inner4, 7);
    // Only the left column shares a divider. The town and the e-mail were already lined up by
    // their starting points.
    form::shareDivider({buyerField(ONAZWA), buyerField(OADRES), buyerField(OKOD),
                        buyerField(OTELEFON), buyerField(ONIP), buyerField(OREGON),
                        buyerField(OBANK), buyerField(OKONTO)});
    needed_.y = std::max(needed_.y, box4->Frame().bottom);
    needed_.x = std::max(needed_.x, width);
    RefreshFirmaSymbols();
}

// ---- messages

void tabFaktura::MessageReceived(kw::Message* message) {
    // New, restore, delete, save, a header field changed, an invoice chosen from the list.
    // A correction's row in the list (the base's protocol knows only the invoices' ids).
    if ((message->what == kListSelect || message->what == kListInvoke) &&
        selectedRecordId(list) <= -2) {
        ChangedSelection(selectedRecordId(list));
        return;
    }
    // The base class and the correction code see a message first. The switch below handles only
    // what neither of them took, so a command they answer is never run twice.
    if (handleEditingCommand(message) || handleCorrectionMessage(message)) {
        return;
    }
    switch (message->what) {
    case kSendKsef:
        sendToKsef();
        break;
    case kKsefChanged:
        // A number came from KSeF: the shown invoice shows it (and is locked as sent).
        if (curdata->id > 0 && !dirty) {
            // Reloading overwrites every field, so it happens only for a stored invoice without
            // unsaved header changes.
            DoFetchCurdata();
        }
        // A stored correction shown takes its number (and its invoice's) the same way.
        if (correctionShown() && correction_->id >= 1 && !korKsef->IsModified()) {
            // The IsModified test guards a number being typed into the correction's own KSeF
            // field, which a reload would replace.
            showStoredCorrection(correction_->id, false);
        }
        break;
    case kCorrect:
    case kw::B_F7_KEY:
        startCorrection();
        break;
    case kPrint:
    case kw::B_F9_KEY:
        if (correctionShown()) {
            // A correction is printed once stored, as an invoice is.
            if (storeCorrectionForm()) {
                printer_->printCorrection(correction_->id, correction_->numer);
            }
            break;
        }
        // Printing stores each time, even when dirty is false, whereas the preview below stores
        // only a changed form.
        saveFromForm();
        // What is printed is what is stored: after a refused save nothing is.
        if (!dirty) {
            printCurrent();
        }
        break;
    case kPreview:
        if (correctionShown()) {
            if (storeCorrectionForm()) {
                printer_->previewCorrection(correction_->id);
            }
            break;
        }
        // The preview shows what would print: the changes are stored first, as by F9.
        if (dirty) {
            saveFromForm();
        }
        if (!dirty) {
            printPreview();
        }
        break;
    case kw::B_F10_KEY:
        pages->Select(0);
        break;
    case kw::B_F11_KEY:
        pages->Select(1);
        break;
    case kPaid:
        paid();
        break;
    case kReadUpo:
        readUpo();
        break;
    case kDatePicked:
        dirty = true;
        // The title is the shown tab's.
        if (tab->IsSelected()) {
            updateTab();
        } else {
            normaliseHeader();
        }
        break;
    case kDaysChanged:
        updateTermin();
        dirty = true;
        break;
    case kDateButton:
        openDatePicker(message);
        break;
    case kTransport: {
        std::string text;
        // The menu's choice replaces the text of the field beside it. Without the string in the
        // message neither the field nor the dirty flag changes.
        if (message->FindString(msg::field::kTransport, &text) == kw::B_OK) {
            fields[TRANSPORT]->SetText(text);
            dirty = true;
        }
        break;
    }
    case kPaymentForm: {
        std::string text;
        if (message->FindString(msg::field::kPaymentForm, &text) == kw::B_OK) {
            fields[FORMA]->SetText(text);
            dirty = true;
        }
        break;
    }
    case kBuyer: {
        kw::int32 id = 0;
        if (message->FindInt32(msg::field::kContractorId, &id) == kw::B_OK) {
            chooseBuyer(id);
        }
        break;
    }
    case kContractorsChanged:
        RefreshFirmaSymbols();
        break;
    case kPaidElsewhere:
        takeStoredPayment();
        break;
    case kCompanyChanged:
        // At the first start the new invoice was made before the company data existed.
        if (!dirty && curdata->id == -1 && pozycje->first == nullptr) {
            // Only an untouched new invoice without lines is rebuilt, so that it picks up the
            // place, issuer and payment days now in the settings. Anything already typed or added
            // is left alone.
            makeNewForm();
        }
        break;
    case kPageSetup:
        PageSetup(numer->Text());
        break;
    case kLineSave:
        // An accepted line is so far only part of the invoice in memory; storeInvoice writes it
        // together with the header. That is why dirty goes up while towarDirty goes down. A
        // refused line keeps its text and its flags.
        if (DoCommitTowardata()) {
            dirty = true;
            towarDirty = false;
            curtowar = -1;
        }
        break;
    case kLineNew:
        // The editor is emptied only when the line in it has been settled; otherwise the typed
        // line would be lost.
        if (CommitCurtowar()) {
            makeNewTowar();
        }
        break;
    case kLineImport:
        openImport();
        break;
    case kLineDelete:
        deleteLine();
        break;
    case kLineSelect:
    case kLineInvoke: {
        // The list counts rows from 0 and ChangedTowarSelection from 1, so the first row is passed
        // as 1. A negative selection means that no row is chosen.
        const int i = pozList->CurrentSelection();
        if (i >= 0) {
            ChangedTowarSelection(i + 1);
        }
        break;
    }
    case kLineChanged:
        // Two flags, because a change in the line editor is unsaved both as a line and as part of
        // the invoice.
        dirty = true;
        towarDirty = true;
        updateTab2();
        break;
    case kProduct: {
        kw::int32 id = 0;
        if (message->FindInt32(msg::field::kProductId, &id) == kw::B_OK) {
            chooseProduct(id);
        }
        break;
    }
    case kVat: {
        dirty = true;
        towarDirty = true;
        kw::int32 id = 0;
        // The rate is remembered by its id in curvat before updateTab2 runs. When the message has
        // no id, the former rate stays.
        if (message->FindInt32(msg::field::kVatId, &id) == kw::B_OK) {
            curvat = id;
        }
        updateTab2();
        break;
    }
    case kUnit: {
        std::string jm;
        if (message->FindString(msg::field::kUnit, &jm) == kw::B_OK) {
            towarFields[TJM]->SetText(jm);
            dirty = true;
            towarDirty = true;
        }
        break;
    }
    case kGoodsChanged:
        RefreshTowarSymbols();
        break;
    case kVatChanged:
        RefreshVatSymbols();
        break;
    case kLinesImported:
        // The imported lines are already in pozycje, so the list is drawn again and the invoice is
        // marked as changed; nothing is stored yet.
        RefreshTowarList();
        dirty = true;
        break;
    default:
        break;
    }
}

// ---- form and record

std::string tabFaktura::today() {
    return kwClock::today();
}

// Copies the record into the controls. The closing updateTab then tidies dates and the amount in
// the controls only; curdata receives the tidied text when curdataFromTab next runs.
void tabFaktura::curdataToTab() {
    numer->SetText(curdata->nazwa);
    // The order here must match the one in curdataFromTab and the field indexes, because the loop
    // pairs them by position.
    const std::string* general[10] = {&curdata->miejsce_wystawienia, &curdata->wystawil,
                                      &curdata->data_wystawienia,    &curdata->data_sprzedazy,
                                      &curdata->srodek_transportu,   &curdata->sposob_zaplaty,
                                      &curdata->termin_zaplaty,      &curdata->termin_dni,
                                      &curdata->zapl_kwota,          &curdata->zapl_dnia};
    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i]->SetText(*general[i]);
    }
    const auto texts = buyerOf(*curdata);
    for (size_t i = 0; i < buyer.size(); ++i) {
        if (buyer[i] != nullptr) {
            buyer[i]->SetText(*texts[i]);
        }
    }
    uwagi->SetText(curdata->uwagi);
    ksefField->SetText(curdata->ksef);
    updateTab();
}

// The way back from the controls to the record. The record's id is not touched, nor is the buyer's
// symbol, which has no text control. Callers that need tidied dates run updateTab first, as
// saveFromForm does.
void tabFaktura::curdataFromTab() {
    curdata->nazwa = numer->Text();
    std::string* general[10] = {&curdata->miejsce_wystawienia, &curdata->wystawil,
                                &curdata->data_wystawienia,    &curdata->data_sprzedazy,
                                &curdata->srodek_transportu,   &curdata->sposob_zaplaty,
                                &curdata->termin_zaplaty,      &curdata->termin_dni,
                                &curdata->zapl_kwota,          &curdata->zapl_dnia};
    for (size_t i = 0; i < fields.size(); ++i) {
        *general[i] = fields[i]->Text();
    }
    const auto texts = buyerOf(*curdata);
    for (size_t i = 0; i < buyer.size(); ++i) {
        if (buyer[i] != nullptr) {
            *texts[i] = buyer[i]->Text();
        }
    }
    curdata->uwagi = uwagi->Text();
    curdata->ksef = ksefField->Text();
}

void tabFaktura::updateTab() {
    // With this tab, so that the window shows it only while this tab is shown.
    kw::Message title(kNewTitle);
    title.AddString(msg::field::kTitle, numer->Text());
    title.AddPointer(msg::field::kTitleTab, static_cast<kwitoTab*>(this));
    notify(title);
    normaliseHeader();
}

// Rewrites the four dates and the advance amount in place with what the validators return. It
// sends no title, so it can also run while another tab is shown.
void tabFaktura::normaliseHeader() {
    for (int i : {DATA_WYST, DATA_SPRZ, TERMIN, ZAPL}) {
        fields[static_cast<size_t>(i)]->SetText(
            validateDate(fields[static_cast<size_t>(i)]->Text()));
    }
    fields[KWOTA]->SetText(validateDecimal(fields[KWOTA]->Text()));
}

// SQLite does the date arithmetic: a sale date of 2024-01-10 and "14" become DATE('2024-01-10',
// '014 days'), which is 2024-01-24. The leading zero makes an empty number of days count as 0, so
// the term equals the sale date.
void tabFaktura::updateTermin() {
    // Both go in as text: an unusable date or number of days gives NULL, an empty "Termin".
    fields[TERMIN]->SetText(
        execSQL("SELECT DATE(?1, ?2)",
                {fields[DATA_SPRZ]->Text(), std::string("0") + fields[DNI]->Text() + " days"}));
}

std::string tabFaktura::nextNumber() {
    return invoice::nextNumber(*dbData, today(), &dbErrMsg);
}

// Starts an empty invoice from today's date and the settings. It drops whatever the form held
// without asking, so callers settle unsaved work first.
void tabFaktura::makeNewForm() {
    curdata->clear();
    pozycje->clear();
    // The counter moves wherever the invoice behind the form is replaced: here, on a reload and
    // after a deletion.
    ++editSerial_;
    dirty = false;
    for (auto& [item, id] : firmaEntries) {
        item->SetMarked(false);
    }
    // The menu field shows the label of its superitem, so unmarking the entries is not enough; the
    // label must be set back by hand.
    if (kw::MenuItem* shown = firmaMenu->Superitem()) {
        shown->SetLabel("[wybierz]");
    }
    const std::string now = today();
    curdata->data_wystawienia = now;
    curdata->data_sprzedazy = now;
    curdata->termin_dni = execSQL("SELECT paydays FROM konfiguracja WHERE zrobiona = 1");
    // updateTermin reads the controls and not the record, so the sale date and the days must be in
    // the fields before the call. Its result is then copied back to curdata, or curdataToTab would
    // overwrite the term with an empty one.
    fields[DATA_SPRZ]->SetText(curdata->data_sprzedazy);
    fields[DNI]->SetText(curdata->termin_dni);
    updateTermin();
    curdata->termin_zaplaty = fields[TERMIN]->Text();
    uwagi->SetText("");
    curdata->miejsce_wystawienia =
        execSQL("SELECT miejscowosc FROM konfiguracja WHERE zrobiona = 1");
    curdata->wystawil = execSQL("SELECT f_wystawil FROM konfiguracja WHERE zrobiona = 1");
    curdata->nazwa = nextNumber();
    curdataToTab();
    RefreshTowarList();
}

void tabFaktura::RefreshIndexList() {
    // Corrections under their own number; their rows carry -1 - id, apart from the invoices' ids
    // and from -1, which stands for no row.
    fillRecordList(list, "SELECT id, nazwa, data_sprzedazy FROM faktura UNION ALL"
                         " SELECT -1 - id, nazwa, data_sprzedazy FROM korekta ORDER BY 3, 2");
}

// Fills a menu from a query whose columns are the id, the label and, if present, a detail text.
// Each item carries its id in the message named by what, and entries keeps the item with its id so
// that marks can be changed later.
void tabFaktura::fillMenu(kw::PopUpMenu* menu, MenuEntries& entries, const std::string& query,
                          uint32_t what, const char* field) {
    // The items are deleted here and entries holds plain pointers to them, so both are emptied
    // together. If the query then fails, the menu stays empty and the reason is kept in dbErrMsg.
    menu->RemoveItems(0, menu->CountItems(), true);
    entries.clear();
    const Table rows = dbData->query(query);
    if (!rows.ok()) {
        dbErrMsg = rows.error;
        return;
    }
    // Row 0 of a Table holds the column names, so the data starts at row 1.
    for (int r = 1; r <= rows.rows; ++r) {
        const int id = toint(rows.at(r, 0));
        auto* msg = new kw::Message(what);
        msg->AddInt32(field, id);
        auto* item = new kw::MenuItem(rows.at(r, 1).c_str(), msg);
        // The name beside the symbol, for the chooser of a long register.
        if (rows.cols > 2) {
            item->SetDetail(rows.at(r, 2).c_str());
        }
        menu->AddItem(item);
        entries.emplace_back(item, id);
    }
}

void tabFaktura::RefreshFirmaSymbols() {
    fillMenu(firmaMenu, firmaEntries,
             "SELECT id, symbol, nazwa FROM firma WHERE aktywny = 1 ORDER BY id", kBuyer,
             msg::field::kContractorId);
}

void tabFaktura::chooseBuyer(int firmaId) {
    // A contractor deleted since the menu was built must not empty what was typed.
    if (toint(execSQL("SELECT COUNT(*) FROM firma WHERE id = ?1", {firmaId})) == 0) {
        return;
    }
    // The id is set after clear and before fetch, which loads the contractor it names. The details
    // then go to the controls only; curdata takes them over at the next curdataFromTab.
    firma->clear();
    firma->id = firmaId;
    firma->fetch();
    const auto texts = fieldsOf(*firma);
    for (size_t i = 0; i < buyer.size(); ++i) {
        if (buyer[i] != nullptr) {
            buyer[i]->SetText(*texts[i]);
        }
    }
    dirty = true;
}

void tabFaktura::updatePayment() {
    doZaplaty->SetText(pozycje->calcSumPayment() + " zł");
}

// Opens the calendar on the date in the field, tidied first by validateDate. The calendar is given
// the field and the kDatePicked message, whose handler marks the form as changed and normalises
// the header.
void tabFaktura::openDatePicker(kw::Message* message) {
    kw::TextControl* field = nullptr;
    if (message->FindPointer(msg::field::kDateField, &field) != kw::B_OK) {
        return;
    }
    // Only the form's own date fields: the pointer came in a message.
    if (std::find(fields.begin(), fields.end(), field) == fields.end()) {
        return;
    }
    (new dialCalendar(validateDate(field->Text()).c_str(), field, kDatePicked, target))->Show();
}

// ---- checks and storing

void tabFaktura::focusField(kw::View* field) {
    // Climbs from the field through its parents and selects each tab page it passes. A field on an
    // inner correction page thus brings up that page and then the outer one, where the climb ends.
    // Focus is given afterwards, when the field's page is in front.
    for (kw::View* v = field; v != nullptr; v = v->Parent()) {
        for (kw::int32 i = 0; i < korPages->CountTabs(); ++i) {
            if (v == korPages->ViewForTab(i)) {
                korPages->Select(i);
            }
        }
        if (v == pageOgol || v == pagePozy || v == pageKorekta) {
            pages->Select(v == pageOgol ? 0 : v == pagePozy ? 1 : 2);
            break;
        }
    }
    kwitoTab::focusField(field);
}

// Translates a finding of the invoice checks into the control to focus. Null means that no single
// control fits; for LinesPage goOn does not ask here but shows the lines page. A new kind of field
// needs a case here.
kw::View* tabFaktura::fieldOf(invoice::Field field) const {
    using invoice::Field;
    switch (field) {
    case Field::Numer:
        return numer;
    case Field::Miejsce:
        return fields[MIEJSCE];
    case Field::Wystawil:
        return fields[WYSTAWIL];
    case Field::DataWystawienia:
        return fields[DATA_WYST];
    case Field::DataSprzedazy:
        return fields[DATA_SPRZ];
    case Field::Forma:
        return fields[FORMA];
    case Field::Termin:
        return fields[TERMIN];
    case Field::LinesPage:
        return nullptr;
    case Field::OAdres:
        return buyerField(OADRES);
    case Field::ONip:
        return buyerField(ONIP);
    case Field::ORegon:
        return buyerField(OREGON);
    case Field::OKonto:
        return buyerField(OKONTO);
    case Field::ONazwa:
        return buyerField(ONAZWA);
    case Field::TNazwa:
        return towarFields[TNAZWA];
    case Field::TPkwiu:
        return towarFields[TPKWIU];
    case Field::TNetto:
        return towarFields[TNETTO];
    case Field::TIlosc:
        return towarFields[TILOSC];
    case Field::TJm:
        return towarFields[TJM];
    case Field::TRabat:
        return towarFields[TRABAT];
    }
    return nullptr;
}

// Takes the findings in order and stops at the first refusal or the first "Nie". With two
// questions followed by a refusal, answering "Tak" and then "Nie" ends at the second question and
// the refusal is never shown. An empty list gives true.
bool tabFaktura::goOn(const std::vector<invoice::Finding>& findings) {
    for (const invoice::Finding& f : findings) {
        const bool refused = f.verdict == invoice::Verdict::Refuse;
        // The refusal is tested first, so the question is put only for findings the user may
        // accept. The answer is the button's index, 0 for "Tak".
        if (!refused && alert(f.text, "Tak", "Nie") == 0) {
            continue;
        }
        if (refused) {
            alert(f.text, "OK");
        }
        if (f.field == invoice::Field::LinesPage) {
            pages->Select(1);
        } else {
            focusField(fieldOf(f.field));
        }
        return false;
    }
    return true;
}

bool tabFaktura::validateTab() {
    // The form is in curdata: saveFromForm and the save question take it over first.
    if (!goOn(invoice::checkInvoice(*dbData, *curdata, pozycje->first != nullptr))) {
        return false;
    }
    // Comparing the buyer with the register comes only after the checks have passed, and its
    // outcome does not hold back the invoice.
    compareBuyer();
    return true;
}

// Looks the buyer up in the register by the exact name. An unknown one is offered for storing, a
// matching one passes silently, and for a differing one the user chooses which side is updated.
void tabFaktura::compareBuyer() {
    const std::string name = buyerField(ONAZWA)->Text();
    const int found = toint(execSQL("SELECT id FROM firma WHERE nazwa = ?1", {name}));
    if (found == 0) {
        // A buyer the register does not know: the prompt asks for a symbol and stores it
        // while the invoice goes on being stored.
        // A second store while the prompt asks about this buyer must not ask again.
        if (buyerPrompt_.asks(name)) {
            return;
        }
        // The new record is filled from the form and handed to the prompt, which outlives this
        // call; it is therefore made with new and not deleted here.
        auto* record = new firmadat(dbData);
        const auto texts = fieldsOf(*record);
        for (size_t i = 0; i < buyer.size(); ++i) {
            if (buyer[i] != nullptr) {
                *texts[i] = buyer[i]->Text();
            }
        }
        auto* prompt = new dialSymbol(dbData, false, record, target);
        // A token is kept instead of a pointer, so that asking later whether the prompt still
        // exists does not touch an object that may be gone.
        buyerPrompt_ = {prompt->Token(), name};
        prompt->Show();
        return;
    }
    firmadat stored(dbData);
    stored.id = found;
    stored.fetch();
    const auto texts = fieldsOf(stored);
    bool differ = false;
    for (size_t i = 0; i < buyer.size(); ++i) {
        // One differing field is enough. The symbol is left out of the comparison, as it has no
        // text control.
        differ = differ || (buyer[i] != nullptr && *texts[i] != buyer[i]->Text());
    }
    if (!differ) {
        return;
    }
    const int answer = alert("Dane kontrahenta z bazy różnią się z tymi wpisanymi na fakturze\n"
                             "Co robić?.",
                             "Uaktualnij bazę", "Uaktualnij fakturę", "Nic nie rób");
    // Button 0 writes the form's values to the register; if that fails the user is told and the
    // invoice is still stored. Button 1 changes curdata, which storeInvoice writes next, and
    // saveFromForm then shows it in the fields. The third button changes neither.
    if (answer == 0) {
        for (size_t i = 0; i < buyer.size(); ++i) {
            if (buyer[i] != nullptr) {
                *texts[i] = buyer[i]->Text();
            }
        }
        if (const int rc = stored.commit(); rc != SQLITE_OK) {
            alertNotStored(rc, stored.dbErrMsg);
        }
    } else if (answer == 1) {
        const auto mine = buyerOf(*curdata);
        for (size_t i = 0; i < buyer.size(); ++i) {
            if (buyer[i] != nullptr) {
                *mine[i] = *texts[i];
            }
        }
    }
}

// Both parts are needed: after the prompt has closed, or for another name, the question may be
// asked again.
bool tabFaktura::Prompt::asks(const std::string& about) const {
    return kw::handler_for_token(token) != nullptr && name == about;
}

// Stores the invoice and its lines from memory. Each early return leaves dirty as it was, and that
// is how saveFromForm's callers learn that nothing was stored. curdata must already hold the
// form's contents.
void tabFaktura::DoCommitCurdata() {
    // Whether the invoice has a KSeF number is read from the database, not from the field, where
    // it could have been typed. An invoice never stored gets an empty record.
    const KsefRecord kept =
        curdata->id > 0 ? ksefRecord(*dbData, curdata->id, &dbErrMsg) : KsefRecord{};
    // An invoice neither numbered nor on its way is checked, and then the line still in the editor
    // is taken in. The order matters: a failed check stops before the lines are altered. For the
    // others both steps are skipped, and a named line waiting in the editor is refused.
    if (kept.numer.empty() && !sending()) {
        if (!validateTab() || !DoCommitTowardata()) {
            return;
        }
    } else if (towarDirty && towarFields[TNAZWA]->Text()[0] != '\0') {
        // A sent invoice takes no line; what it holds was checked when it was sent.
        refuseSentChange();
        return;
    }
    KsefChange ksef;
    // planKsef fills in the change to the KSeF data that is to be stored with the invoice; when it
    // returns false the whole store is given up.
    if (!planKsef(kept, &ksef)) {
        return;
    }
    std::string why;
    if (const int rc = storeInvoice(*curdata, *pozycje, &why, ksef); rc != SQLITE_OK) {
        // Nothing was stored: the form keeps what was typed and stays changed.
        alertNotStored(rc, why);
        return;
    }
    // The number is read back from the database, so the form shows what was stored and not what
    // was typed.
    curdata->ksef = ksefRecord(*dbData, curdata->id, &dbErrMsg).numer;
    // Both flags can drop, since the editor's line was either taken into pozycje above or not a
    // named change. The list is read again because the number or the date in its row may have
    // changed.
    dirty = false;
    towarDirty = false;
    RefreshIndexList();
}

bool tabFaktura::sending() {
    // The id is tested first, so an invoice that was never stored needs no query.
    return curdata->id > 0 &&
           invoice::stateOf(*dbData, curdata->id, &dbErrMsg) == invoice::State::Sending;
}

// Puts a sent invoice back to its stored contents but keeps the typed payment and notes. curdata
// must hold the form when this is called, because the typed values are taken from it.
void tabFaktura::refuseSentChange() {
    alert(sending() ? invoice::kSendingChangeText : invoice::kSentChangeText, "OK");
    // The invoice as stored, with the payment and the notes as typed: those may change.
    const fakturadat typed = *curdata;
    // The fetch overwrites curdata and clears dirty, so the typed values had to be copied by value
    // beforehand.
    DoFetchCurdata();
    curdata->termin_dni = execSQL("SELECT paydays FROM konfiguracja WHERE zrobiona = 1");
    const bool other = typed.zapl_kwota != curdata->zapl_kwota ||
                       typed.zapl_dnia != curdata->zapl_dnia || typed.uwagi != curdata->uwagi;
    curdata->zapl_kwota = typed.zapl_kwota;
    curdata->zapl_dnia = typed.zapl_dnia;
    curdata->uwagi = typed.uwagi;
    curdataToTab();
    // The form counts as changed only if the payment or the notes differ from the stored ones.
    // With an altered buyer alone, nothing is left to store.
    dirty = other;
}

void tabFaktura::newRecord() {
    // The correction and then the invoice are settled before anything is cleared. If either step
    // is refused, the form and the list selection stay as they are.
    if (!dropCorrection()) {
        return;
    }
    if (CommitCurdata(true)) {
        closeCorrection();
        // Page 2 is the correction page, which has nothing to show once the correction is closed.
        if (pages->Selection() == 2) {
            pages->Select(0);
        }
        list->DeselectAll();
        makeNewForm();
        makeNewTowar();
    }
}

// The order carries the data: the controls are tidied, the record takes them over, the record is
// stored, and the controls are filled again. The last step shows what storing changed, such as
// buyer details taken from the register or the KSeF number; after a refusal it puts back the same
// typed text.
void tabFaktura::saveFromForm() {
    if (correctionShown()) {
        storeCorrectionForm();
        return;
    }
    updateTab();
    updateTab2();
    curdataFromTab();
    DoCommitCurdata();
    curdataToTab();
}

void tabFaktura::printCurrent() {
    printer_->printCurrent(curdata->id, numer->Text());
}

kw::status_t tabFaktura::PageSetup(const char* jobName) {
    return printer_->PageSetup(jobName);
}

void tabFaktura::printPreview() {
    printer_->preview(curdata->id);
}

// Marks a stored invoice as paid in full today: the total of its lines becomes the amount, and the
// invoice is saved at once. An invoice without an id is left as it is.
void tabFaktura::paid() {
    if (curdata->id > 0) {
        const std::string total = pozycje->calcSumPayment();
        doZaplaty->SetText(total + " zł");
        fields[KWOTA]->SetText(total);
        fields[ZAPL]->SetText(today());
        saveFromForm();
    }
    const int id = selectedRecordId(list);
    // Only an invoice's row is loaded again. No selection gives -1, and corrections have ids of -2
    // and below.
    if (id >= 0) {
        ChangedSelection(id);
    }
}

// Shows another row of the list. The open correction, the line in the editor and the invoice are
// settled in turn, and each may refuse; until all three agree, the shown invoice stays.
void tabFaktura::ChangedSelection(int id) {
    if (!dropCorrection()) {
        return;
    }
    if (!CommitCurtowar()) {
        return;
    }
    if (!CommitCurdata(true)) {
        return;
    }
    if (id <= -2) {
        // Undoes the list's numbering: correction 3 is listed as -1 - 3 = -4, and -1 - (-4) gives
        // 3 again. Correction 1 has row id -2, hence the limit.
        showStoredCorrection(-1 - id);
        return;
    }
    closeCorrection();
    if (pages->Selection() == 2) {
        pages->Select(0);
    }
    makeNewForm();
    makeNewTowar();
    // The id is set after makeNewForm, which clears the record, and before DoFetchCurdata, which
    // returns at once for a negative id.
    curdata->id = id;
    DoFetchCurdata();
}

// Reloads the header and the lines from the database by curdata's id. Unsaved work is dropped
// without a question and both flags are cleared, so callers must check or settle them first.
void tabFaktura::DoFetchCurdata() {
    if (curdata->id < 0) {
        return;
    }
    curdata->fetch();
    pozycje->fetch(curdata->id);
    ++editSerial_;
    // The editor may hold a position in the lines just replaced.
    makeNewTowar();
    dirty = false;
    towarDirty = false;
    RefreshTowarList();
    curdataToTab();
}

// Takes over a payment recorded outside this form for the shown invoice. An invoice never stored,
// a failed query or an unchanged payment ends it with no effect.
void tabFaktura::takeStoredPayment() {
    if (curdata->id < 1) {
        return;
    }
    const Table paid =
        dbData->query("SELECT zapl_kwota, zapl_dnia FROM faktura WHERE id = ?1", {curdata->id});
    if (!paid.ok() || paid.rows < 1) {
        return;
    }
    if (paid.at(1, 0) == curdata->zapl_kwota && paid.at(1, 1) == curdata->zapl_dnia) {
        return; // another invoice was paid
    }
    // With nothing unsaved the whole invoice is reloaded. Otherwise only the two payment values
    // are replaced, in the record and in the fields, so the rest of the typed text survives and
    // dirty stays set.
    if (!dirty && !towarDirty) {
        DoFetchCurdata();
        return;
    }
    curdata->zapl_kwota = paid.at(1, 0);
    curdata->zapl_dnia = paid.at(1, 1);
    fields[KWOTA]->SetText(curdata->zapl_kwota);
    fields[ZAPL]->SetText(curdata->zapl_dnia);
}

void tabFaktura::DoDeleteCurdata() {
    if (correctionShown()) {
        // An id of 1 or more marks a stored correction, which is kept. One not yet stored is
        // closed, after dropCorrection has agreed if it holds changes.
        if (correction_->id >= 1) {
            alert("Zapisanej korekty nie można usunąć.\n"
                  "Błędną korektę poprawia się następną korektą.",
                  "OK");
        } else if (!korDirty || dropCorrection()) {
            closeCorrection();
        }
        return;
    }
    const bool stored = curdata->id > 0;
    // The state is read from the database at the moment of deleting, because sending may have
    // moved on since the invoice was loaded. An unstored invoice counts as new without a query.
    const invoice::State state =
        stored ? invoice::stateOf(*dbData, curdata->id, &dbErrMsg) : invoice::State::New;
    if (state == invoice::State::Sent || state == invoice::State::Sending) {
        alert(state == invoice::State::Sent ? invoice::kSentDeleteText
                                            : invoice::kSendingDeleteText,
              "OK");
        return;
    }
    // The number the file holds, not one typed since.
    const std::string number =
        stored ? execSQL("SELECT nazwa FROM faktura WHERE id = ?1", {curdata->id}) : numer->Text();
    // Escape and Enter press the last button: "Anuluj".
    if (alert("Usunąć fakturę nr " + number + " ?", "Usuń", "Anuluj") != 0) {
        return;
    }
    // The record is copied before del so that a failure can put it back whole. The error text is
    // saved before that, since the assignment replaces the whole record.
    const fakturadat before = *curdata;
    if (const int rc = curdata->del(); rc != SQLITE_OK) {
        // Still stored: the form keeps showing it rather than pretending it is gone.
        const std::string why = curdata->dbErrMsg;
        *curdata = before;
        alertNotStored(rc, why);
        return;
    }
    // From here on the invoice is gone, so the form, the lines, the editor and both lists are
    // brought in step with that. Clearing pozycje comes before the line list is refreshed, or the
    // old lines would be drawn again.
    ++editSerial_;
    dirty = false; // the invoice is gone; there is nothing left to store
    curdataToTab();
    pozycje->clear();
    makeNewTowar();
    RefreshTowarList();
    RefreshIndexList();
}
