// The correction page of the invoice tab, "Korekta [F7]": the corrected invoice (read-only),
// the correction's number, date, type and reason, the lines as they were and as they are to be
// with a line editor, the buyer as corrected, the differences by line and by rate, and the
// difference of the gross total to pay or to refund. A stored correction shows read-only; it is
// printed and exported from here like the invoice from its pages.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "data/database.h"
#include "data/ksef.h"
#include "data/pozfak.h"
#include "data/records.h"
#include "invoice/correction.h"
#include "invoice/state.h"
#include "print/invoicePrinter.h"
#include "tabbase/notstored.h"
#include "tabs/tabFaktura.h"
#include "tabs/tabFakturaForm.h"

using namespace faktura;

namespace {

// The order is the rule here: the text at index i stands for CorrectionType i + 1, so "inny" at
// index 2 is type 3. initTab3, correctionToPage and correctionFromPage all count on it, and the
// first text also sets the width of the menu.
const char* const kTypes[3] = {"w okresie faktury korygowanej", "w okresie korekty", "inny"};

// The pages inside the correction page.
enum { BEFORE_PAGE, AFTER_PAGE, DIFF_PAGE, BUYER_PAGE };

// One column of the lists on this page. An empty sample also marks the column that stretches, so a
// table should have just one: each such column would be given the whole of the remaining width.
struct Column {
    const char* title;
    bool right;
    const char* sample; // the widest usual text; "" for the column that takes the rest
};

// Shared by the lists before and after. The order must match the texts lineRow puts together in
// correctionLinesToPage, and "Zmiana" must stay at index 9, where initTab3 hides it in the list
// before.
constexpr Column kLineColumns[10] = {
    {"Lp", true, "99"},           {"Nazwa", false, ""},
    {"Ilość", true, "1000.00"},   {"Jm", false, "szt."},
    {"Cena", true, "1000.00"},    {"Rabat", true, "10.00"},
    {"VAT", true, "23%"},         {"Netto", true, "10000.00"},
    {"Brutto", true, "10000.00"}, {"Zmiana", false, "usunięta"},
};
// The order of the texts built for each line difference. "Przed" and "Po" hold line numbers
// counted from 1, and one is blank when the line exists on one side only.
constexpr Column kDiffColumns[7] = {
    {"Przed", true, "99"},         {"Po", true, "99"},           {"Nazwa", false, ""},
    {"Ilość", true, "-1000.00"},   {"Netto", true, "-10000.00"}, {"VAT", true, "-1000.00"},
    {"Brutto", true, "-10000.00"},
};
// Used by one row per VAT rate and by the closing "Razem" row.
constexpr Column kRateColumns[4] = {
    {"Stawka", false, ""},
    {"Netto", true, "-100000.00"},
    {"VAT", true, "-100000.00"},
    {"Brutto", true, "-100000.00"},
};

struct FieldDef {
    const char* name;
    const char* label;
};
// The index is the position in korLine: 0 name, 1 price, 2 discount, 3 quantity.
// correctionLineToEditor and correctionLineFromEditor use these numbers directly.
constexpr FieldDef kLineFields[4] = {
    {"tfkl0", "Nazwa"}, {"tfkl1", "Cena netto (zł)"}, {"tfkl2", "Rabat (%)"}, {"tfkl3", "Ilość"}};
// Must keep the order of partyFields, since the form is filled and read by index: "NIP" at 6 goes
// with p.nip at 6.
constexpr FieldDef kBuyerDefs[10] = {
    {"tfkb0", "Nazwa"}, {"tfkb1", "Adres"},    {"tfkb2", "Kod"}, {"tfkb3", "Miejscowość"},
    {"tfkb4", "Tel."},  {"tfkb5", "Email"},    {"tfkb6", "NIP"}, {"tfkb7", "REGON"},
    {"tfkb8", "Bank"},  {"tfkb9", "Nr konta"},
};

// Gives the ten texts of a party in the order of the buyer fields, so that filling, reading and
// comparing can be loops. The pointers lead into p itself: writing through them changes p, and p
// must outlive the array.
std::array<std::string*, 10> partyFields(invoice::Party& p) {
    return {&p.nazwa, &p.adres, &p.kod,   &p.miejscowosc, &p.telefon,
            &p.email, &p.nip,   &p.regon, &p.bank,        &p.konto};
}

// One row of the correction's lists: text columns, amounts at the right.
class korItem : public kw::EasyItem {
public:
    // The texts are matched to the columns by position, so there may be no more texts than the
    // table has columns; the table decides which of them stand at the right.
    korItem(const std::vector<std::string>& texts, const Column* columns)
        : kw::EasyItem(0, false, false, 20) {
        for (std::size_t c = 0; c < texts.size(); ++c) {
            SetColumnContent(static_cast<kw::int32>(c), texts[c], true, columns[c].right);
        }
    }
};

// The column without a sample takes the rest of the width, and also what the window will grow
// by (grow) once the tabs are made.
template <std::size_t N>
kw::ColumnListView* makeList(kw::View* parent, kw::Rect frame, const char* name,
                             const Column (&columns)[N], uint32_t selection, float grow) {
    auto* list = new kw::ColumnListView(
        frame, name, kw::B_FOLLOW_ALL_SIDES, kw::B_WILL_DRAW | kw::B_FRAME_EVENTS | kw::B_NAVIGABLE,
        kw::B_SINGLE_SELECTION_LIST, true, true, kw::B_FANCY_BORDER);
    // Two passes are needed: the stretching column may come before others ("Nazwa" is second of
    // ten), and its width is known only once all the fixed ones are summed.
    float others = 0;
    std::array<float, N> widths{};
    for (std::size_t c = 0; c < N; ++c) {
        // Wide enough for the longer of the sample and the title, plus 10 of room, and at least
        // 24.
        widths[c] = std::max(
            24.0f, std::max(textWidth(columns[c].sample), textWidth(columns[c].title)) + 10);
        if (columns[c].sample[0] != '\0') {
            others += widths[c];
        }
    }
    for (std::size_t c = 0; c < N; ++c) {
        if (columns[c].sample[0] == '\0') {
            // What is left after the fixed columns and 22 of spare room, but at least 70. With a
            // frame of 700, grow 100 and 500 for the others it gets 278; with 500, 0 and 450 the
            // remainder is 28, so 70 is used.
            widths[c] = std::max(70.0f, frame.Width() + grow - 22 - others);
        }
        // Not sortable: the lines keep the order they have on the document.
        list->AddColumn(new kw::ListColumn(columns[c].title, std::floor(widths[c]), 0, 20));
    }
    // With selection 0 the list reports nothing. Otherwise choosing a row and invoking it send the
    // same code, each from a message of its own.
    if (selection != 0) {
        list->SetSelectionMessage(new kw::Message(selection));
        list->SetInvocationMessage(new kw::Message(selection));
    }
    parent->AddChild(list);
    return list;
}

kw::View* makePage(kw::TabView* tabs, const char* name, const char* label) {
    kw::Rect frame = tabs->ContainerView()->Bounds();
    // The page is 10 smaller than the container both ways; initTab3 adds this 10 back when it
    // works out the height it needs.
    frame.InsetBy(5, 5);
    auto* v = new kw::View(frame, name, kw::B_FOLLOW_ALL_SIDES, 0);
    v->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    auto* t = new kw::Tab(v);
    tabs->AddTab(v, t);
    t->SetLabel(label);
    return v;
}

// A quantity as typed: a decimal comma read as a point, the sign kept (a quantity below zero
// is refused by the checks with its own text).
std::string typedNumber(std::string text) {
    // For example " 2,5 " becomes "2.5" and "-1" stays "-1". Only spaces are trimmed, and a text
    // of nothing but spaces gives an empty one.
    std::replace(text.begin(), text.end(), ',', '.');
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

bool negative(const std::string& amount) {
    // Amounts stay texts here, so the sign is read from the first character; an empty text does
    // not count as below zero.
    return !amount.empty() && amount[0] == '-';
}

std::string magnitude(const std::string& amount) {
    // "-12.30" gives "12.30", for the places where the wording already says which way the money
    // goes.
    return negative(amount) ? amount.substr(1) : amount;
}

} // namespace

// Builds the controls of the page once and leaves them empty; correctionToPage fills them for each
// correction. It has to run after the other pages have put their width into needed_, because the
// stretching columns are sized for the window that results, and it then raises needed_ for its own
// content.
void tabFaktura::initTab3(kw::View* page) {
    const float h = rowHeight();
    const float p = pitch();
    const kw::Rect area = page->Bounds();
    const float width = area.Width();
    // The other pages may make the window wider than this page's first size.
    const float grow = std::max(0.0f, needed_.x - width);

    // The hint and korBody lie over the same area, and one of the two is shown at a time: the hint
    // without a correction, the body with one.
    korHint = form::addLabel(page, kw::Rect(kPad, kPad, width - kPad, kPad + h), "tfkorhint",
                             "Wybierz zapisaną fakturę i naciśnij „Wystaw korektę [F7]”.");
    korBody = new kw::View(area, "tfkorbody", kw::B_FOLLOW_ALL_SIDES, 0);
    korBody->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    page->AddChild(korBody);

    // The header: the corrected invoice, then the correction's own number, date, type, reason.
    kw::Box* box = makeBox(korBody, "tfkbox", "Korekta", 0, 0, width, 6);
    box->SetResizingMode(kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_TOP);
    const float inner = width - kPad;
    // The widest label of the left column decides where its inputs begin, so that they stand in
    // one line; the fields at the right have a narrower divider of their own.
    float div = 0;
    for (const char* l : {"Do faktury nr", "Nr KSeF faktury", "Nr korekty", "Typ korekty",
                          "Przyczyna korekty", "Nr KSeF korekty"}) {
        div = std::max(div, labelDivider(l));
    }
    const float dateW = dateWidth();
    const float numberRight = kPad + div + std::max(150.0f, leastField() * 2);
    const float secondDiv = std::max(labelDivider("z dnia"), labelDivider("Data wyst."));
    const float dateLeft = numberRight + kGap;
    // Places a field in the header box by its row, counted from 0. Row 3 is left out by these
    // calls because the type menu takes it.
    auto text = [&](const char* name, const char* label, float left, float right, int row,
                    uint32_t what) {
        return makeText(box, name, label, left, rowTop(box, row), right, what);
    };
    korInvoice[0] = text("tfkfnr", "Do faktury nr", kPad, numberRight, 0, 0);
    korInvoice[1] = text("tfkfdata", "z dnia", dateLeft, dateLeft + secondDiv + dateW, 0, 0);
    korInvoice[2] = text("tfkfksef", "Nr KSeF faktury", kPad, inner, 1, 0);
    // kKorHeaderChanged ends in handleCorrectionMessage, which sets korDirty. The number, the date
    // and the reason send it; without it a typed change would be dropped with no question.
    korNumer = text("tfknr", "Nr korekty", kPad, numberRight, 2, kKorHeaderChanged);
    korData =
        text("tfkdata", "Data wyst.", dateLeft, dateLeft + secondDiv + dateW, 2, kKorHeaderChanged);
    korPrzyczyna = text("tfkprzyczyna", "Przyczyna korekty", kPad, inner, 4, kKorHeaderChanged);
    korPrzyczyna->SetResizingMode(kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_TOP);
    korKsef = text("tfkksef", "Nr KSeF korekty", kPad, inner, 5, 0);
    korKsef->SetResizingMode(kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_TOP);
    korInvoice[2]->SetResizingMode(kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_TOP);
    // These fields only show the corrected invoice. setCorrectionEditable does not touch them and
    // correctionFromPage does not read them, so they stay disabled for a new correction too.
    for (kw::TextControl* t : korInvoice) {
        t->SetEnabled(false);
    }
    {
        auto* menu = new kw::PopUpMenu("");
        for (int i = 0; i < 3; ++i) {
            auto* msg = new kw::Message(kKorType);
            // The message carries the type itself, from 1, not the index of the item, from 0.
            msg->AddInt32(msg::field::kKorType, i + 1);
            menu->AddItem(new kw::MenuItem(kTypes[i], msg));
        }
        menu->ItemAt(0)->SetMarked(true);
        // The button shows the whole of the longest type.
        korTyp = new kw::MenuField(kw::Rect(kPad, rowTop(box, 3),
                                            std::min(inner, kPad + div + textWidth(kTypes[0]) + 50),
                                            rowTop(box, 3) + h),
                                   "tfktyp", "Typ korekty", menu, kFollow);
        // The menu is no text field and is not in the shareDivider calls below, so it is given the
        // same divider here.
        korTyp->SetDivider(div);
        box->AddChild(korTyp);
    }
    form::shareDivider({korInvoice[0], korInvoice[2], korNumer, korPrzyczyna, korKsef});
    form::shareDivider({korInvoice[1], korData});

    // The sums along the bottom: the differences and what the buyer pays or gets back.
    const float sumsTop = area.bottom - h;
    // The bottom row is split at 62% of the width. The differences keep their part when the window
    // grows, and the amount due, aligned to the right, takes the growth.
    korTotals = form::addLabel(korBody, kw::Rect(kPad, sumsTop, width * 0.62f, area.bottom),
                               "tfktotals", "");
    korTotals->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_BOTTOM);
    korDue = form::addLabel(korBody, kw::Rect(width * 0.62f, sumsTop, width - kPad, area.bottom),
                            "tfkdue", "", kw::B_ALIGN_RIGHT);
    korDue->SetResizingMode(kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM);
    korDue->SetFont(kw::bold_font());

    korPages = new kw::TabView(kw::Rect(0, box->Frame().bottom + kGap, width, sumsTop - 6),
                               "tfkpages", kw::B_WIDTH_AS_USUAL, kw::B_FOLLOW_ALL_SIDES);
    korBody->AddChild(korPages);
    // The pages must be added in the order of BEFORE_PAGE to BUYER_PAGE, since korPages is
    // switched by those numbers.
    kw::View* before = makePage(korPages, "tfkprzed", "Przed korektą");
    kw::View* after = makePage(korPages, "tfkpo", "Po korekcie");
    kw::View* diff = makePage(korPages, "tfkroznice", "Różnice");
    kw::View* buyerPage = makePage(korPages, "tfknabywca", "Nabywca");
    // All four pages are made from the same container in the same way, so the bounds of the first
    // serve for laying out the others.
    const kw::Rect inside = before->Bounds();

    korBefore = makeList(before, inside, "korBefore", kLineColumns, 0, grow);
    // The lines as they were change nothing themselves.
    korBefore->ColumnAt(9)->SetShown(false);

    // The lines after: the list, and the editor of one line with its commands under it.
    const float menuLabel = textWidth("VAT") + 15;
    const float menuW = std::max(90.0f, textWidth("[wybierz]") + 40);
    // Room for three rows without a gap under the last: with rows of 20 and a pitch of 25 that is
    // 3 * 25 - 5 = 70 above the bottom edge. The rows hold the name with the rate, the three
    // numbers, and the buttons.
    const float editorTop = inside.bottom - 3 * p + kRowGap;
    korAfter = makeList(after, kw::Rect(0, 0, inside.right, editorTop - 6), "korAfter",
                        kLineColumns, kKorAfterSelect, grow);
    // Creates one field of the line editor and returns it, so that the caller can change how it
    // resizes; the name does so, as it alone grows with the window.
    auto lineText = [&](int i, float left, float right, float top) {
        korLine[static_cast<size_t>(i)] =
            makeText(after, kLineFields[i].name, kLineFields[i].label, left, top, right, 0);
        // Typing in a line is reported by a code of its own that leaves korDirty alone: the text
        // is not part of the correction until it is put into the lines. storeCorrectionForm finds
        // such text through IsModified.
        korLine[static_cast<size_t>(i)]->SetModificationMessage(new kw::Message(kKorLineTyped));
        korLine[static_cast<size_t>(i)]->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_BOTTOM);
        return korLine[static_cast<size_t>(i)];
    };
    const float menuLeft = inside.right - menuLabel - menuW;
    lineText(0, 0, menuLeft - kGap, editorTop)
        ->SetResizingMode(kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_BOTTOM);
    // The menu starts without items. The rates come with each correction, and correctionToPage
    // fills it from them.
    korVatMenu = new kw::PopUpMenu("[wybierz]");
    korVat = new kw::MenuField(kw::Rect(menuLeft, editorTop, inside.right, editorTop + h), "tfkv",
                               "VAT", korVatMenu, kw::B_FOLLOW_RIGHT | kw::B_FOLLOW_BOTTOM);
    korVat->SetDivider(menuLabel);
    after->AddChild(korVat);
    float x = 0;
    const float widths[3] = {std::max(80.0f, leastField()), std::max(50.0f, leastField()),
                             std::max(65.0f, leastField())};
    // Starts at 1 because the name is already placed, hence widths[i - 1]. Each field takes its
    // own label plus its room for text, and the next one begins kGap further on.
    for (int i = 1; i < 4; ++i) {
        const float right = x + labelDivider(kLineFields[i].label) + widths[i - 1];
        lineText(i, x, right, editorTop + p);
        x = right + kGap;
    }
    float bx = 0;
    const float buttonsTop = editorTop + 2 * p;
    for (auto [slot, name, label, what] :
         {std::tuple{&but_kchange, "tfk_change", "Zmień pozycję", kKorChange},
          std::tuple{&but_kadd, "tfk_add", "Dodaj pozycję", kKorAdd},
          std::tuple{&but_kremove, "tfk_remove", "Usuń pozycję", kKorRemove},
          std::tuple{&but_kzero, "tfk_zero", "Koryguj do zera", kKorZero}}) {
        kw::Button* b = addButton(name, label, what, after);
        // Centres the button on its row. A button taller than the row moves up a little: with a
        // row of 20 and a button of 25 the offset is floor(-2.5) = -3.
        b->MoveTo(bx, buttonsTop + std::floor((h - b->Bounds().Height()) / 2));
        b->SetResizingMode(kw::B_FOLLOW_LEFT | kw::B_FOLLOW_BOTTOM);
        bx += b->Bounds().Width() + 6;
        *slot = b;
    }
    // The buttons stand side by side and keep their widths, so their sum, with some room at the
    // edges, is the least width of this page.
    needed_.x = std::max(needed_.x, bx + 30);

    // The differences: by line above, by rate below.
    const float split = std::floor(inside.Height() * 0.58f);
    korDiff = makeList(diff, kw::Rect(0, 0, inside.right, split), "korDiff", kDiffColumns, 0, grow);
    // makeList lets a list follow all sides. Here the upper list must keep its height, or it would
    // grow over the rates below, which take all the added height.
    korDiff->SetResizingMode(kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_TOP);
    korRates = makeList(diff, kw::Rect(0, split + 6, inside.right, inside.bottom), "korRates",
                        kRateColumns, 0, grow);

    // The buyer as the correction states it: the fields start as the buyer was.
    const float bdiv = std::max({labelDivider("Nazwa"), labelDivider("Adres"), labelDivider("Kod"),
                                 labelDivider("Tel."), labelDivider("NIP"), labelDivider("Bank"),
                                 labelDivider("Nr konta")});
    const float half = std::floor(inside.Width() * 0.5f);
    const float rdiv =
        std::max({labelDivider("Miejscowość"), labelDivider("Email"), labelDivider("REGON")});
    // Places a buyer field by row on the bare page. Its modification code sets korDirty, but
    // whether the buyer counts as corrected is decided in correctionFromPage by comparing the
    // texts.
    auto buyerText = [&](int i, float left, float right, int row) {
        korBuyer[static_cast<size_t>(i)] =
            makeText(buyerPage, kBuyerDefs[i].name, kBuyerDefs[i].label, left, row * p, right, 0);
        korBuyer[static_cast<size_t>(i)]->SetModificationMessage(new kw::Message(kKorBuyerTyped));
    };
    buyerText(0, 0, inside.right, 0);
    buyerText(1, 0, inside.right, 1);
    buyerText(2, 0, half - kGap, 2);
    buyerText(3, half, inside.right, 2);
    buyerText(4, 0, half - kGap, 3);
    buyerText(5, half, inside.right, 3);
    buyerText(6, 0, half - kGap, 4);
    buyerText(7, half, inside.right, 4);
    buyerText(8, 0, inside.right, 5);
    buyerText(9, 0, inside.right, 6);
    // The left and full-width fields share one divider and the three at the right another, so the
    // long "Miejscowość" does not push the inputs at the left aside.
    for (int i : {0, 1, 2, 4, 6, 8, 9}) {
        korBuyer[static_cast<size_t>(i)]->SetDivider(bdiv);
    }
    for (int i : {3, 5, 7}) {
        korBuyer[static_cast<size_t>(i)]->SetDivider(rdiv);
    }
    // The seven rows of the buyer page set the least height: added up are the header box, its gap,
    // the tabs, the page margins of 10, the rows, the space of 6 and the row of sums.
    needed_.y = std::max(needed_.y,
                         box->Frame().bottom + kGap + korPages->TabHeight() + 10 + 7 * p + 6 + h);
    korBody->Hide();
}

bool tabFaktura::correctionShown() const {
    // A correction may stay loaded while another page is in front, so both conditions are needed.
    // Index 2 is the correction page among the tab's pages.
    return correction_ != nullptr && pages->Selection() == 2;
}

// Forgets the correction without asking, so the question belongs to the caller. It may be called
// when there is none. The fields keep their old texts under the hidden body until correctionToPage
// writes them again.
void tabFaktura::closeCorrection() {
    correction_.reset();
    korDirty = false;
    korLineShown_ = -1;
    for (kw::ColumnListView* l : {korBefore, korAfter, korDiff, korRates}) {
        l->DeleteAllItems();
    }
    if (!korBody->IsHidden()) {
        korBody->Hide();
    }
    if (korHint->IsHidden()) {
        korHint->Show();
    }
}

bool tabFaktura::hasChanges() const {
    // Only a new correction that was edited counts. One just started and left alone is no change,
    // and neither is a number typed into the KSeF field of a stored one.
    return dirty || (correction_ != nullptr && correction_->id < 1 && korDirty);
}

// Settles the correction first and then passes to the base class for the invoice. False means that
// the user cancelled or that storing did not succeed, and the caller must leave everything as it
// is.
bool tabFaktura::CommitCurdata(bool allowCancel) {
    if (correction_ != nullptr && correction_->id < 1 && korDirty) {
        // Brings up the page the question is about, so the user sees what would be stored or lost.
        pages->Select(2);
        auto* question =
            new kw::Alert("Kwitomat", "Zapisać korektę?", "Tak", "Nie",
                          allowCancel ? "Anuluj" : nullptr, kw::B_WIDTH_AS_USUAL, kw::B_IDEA_ALERT);
        if (!allowCancel) {
            // As for a card: without "Anuluj" Escape answers nothing and nothing is dropped.
            question->SetEscapeAnswersNothing();
        }
        switch (question->Go()) {
        case 0:
            // When the store is refused or fails, the correction stays on the page and the invoice
            // is not asked about.
            if (!storeCorrectionForm()) {
                return false;
            }
            break;
        case 1:
            closeCorrection();
            break;
        default:
            return false;
        }
    }
    return kwitoTab::CommitCurdata(allowCancel);
}

bool tabFaktura::dropCorrection() {
    // Nothing can be lost when there is no correction, when it is stored, or when nothing was
    // typed into it. Unlike CommitCurdata, the question that follows offers no storing, only
    // dropping or keeping.
    if (correction_ == nullptr || correction_->id >= 1 || !korDirty) {
        return true;
    }
    // Escape and Enter keep the correction.
    if (alert("Korekta nie została zapisana.\nPorzucić ją?", "Porzuć", "Anuluj") != 0) {
        pages->Select(2);
        return false;
    }
    closeCorrection();
    return true;
}

// Switches between the two states of the page: a new correction, where all but its KSeF number can
// be edited, and a stored one, where only that number can. Call it before correctionToPage, which
// ends by disabling the change and remove buttons while no line is chosen; the other order would
// enable them again.
void tabFaktura::setCorrectionEditable(bool editable) {
    for (kw::TextControl* t : {korNumer, korData, korPrzyczyna}) {
        t->SetEnabled(editable);
    }
    for (kw::TextControl* t : korLine) {
        t->SetEnabled(editable);
    }
    for (kw::TextControl* t : korBuyer) {
        t->SetEnabled(editable);
    }
    for (kw::Button* b : {but_kchange, but_kadd, but_kremove, but_kzero}) {
        b->SetEnabled(editable);
    }
    korTyp->SetEnabled(editable);
    korVat->SetEnabled(editable);
    // The number KSeF gave is pasted once the stored correction's file was sent.
    korKsef->SetEnabled(!editable);
}

// Needs a stored correction on the page. The checks run from the cheapest answer on: unchanged,
// being sent, emptied, wrong in form, and no kept file; only a number that passes them all is
// written.
bool tabFaktura::storeCorrectionKsef() {
    const int id = correction_->id;
    std::string typed = korKsef->Text();
    const auto first = typed.find_first_not_of(' ');
    typed = first == std::string::npos
                ? std::string()
                : typed.substr(first, typed.find_last_not_of(' ') - first + 1);
    const KsefRecord kept = invoice::ksefCorrectionRecord(*dbData, id, &dbErrMsg);
    // Nothing to do, which counts as success. This also covers an empty field when no number is
    // kept.
    if (typed == kept.numer) {
        return true;
    }
    if (invoice::correctionStateOf(*dbData, id) == invoice::State::Sending) {
        // While the sending is not settled the number may not be changed by hand, so the kept one
        // goes back into the field.
        korKsef->SetText(kept.numer);
        return refuse(invoice::kCorrectionSendingText, korKsef);
    }
    // Reached only when a number is already kept, because an empty field without one returned
    // above.
    if (typed.empty()) {
        return refuse("Numeru KSeF wysłanej korekty nie można usunąć.", korKsef);
    }
    switch (checkKsefNumber(typed, execSQL("SELECT nip FROM konfiguracja WHERE zrobiona = 1"))) {
    case KsefNumberCheck::BadForm:
        return refuse("Numer KSeF ma niepoprawną postać.\n"
                      "Numer nadany przez KSeF wygląda tak:\n"
                      "1111111111-20251107-080080679C57-14.",
                      korKsef);
    case KsefNumberCheck::BadCheck:
        return refuse("Numer KSeF ma błędne znaki kontrolne (dwa ostatnie znaki):\n"
                      "nie został przepisany bez pomyłki. Proszę go skopiować\n"
                      "z KSeF lub z urzędowego poświadczenia odbioru (UPO).",
                      korKsef);
    case KsefNumberCheck::OtherNip:
        return refuse("Numer KSeF nie należy do tej firmy:\n"
                      "zaczyna się od innego numeru NIP niż NIP firmy.",
                      korKsef);
    case KsefNumberCheck::Ok:
        break;
    }
    // A number belongs to a file that was sent, so without a kept file there is nothing to attach
    // it to.
    if (!kept.found) {
        return refuse("Nie zapisano pliku KSeF (XML) tej korekty.\n"
                      "Numer KSeF wpisuje się po wysłaniu tego pliku do KSeF.",
                      korKsef);
    }
    std::string why;
    if (const int rc = invoice::ksefCorrectionSetNumber(*dbData, id, typed, &why);
        rc != SQLITE_OK) {
        alertNotStored(rc, why);
        return false;
    }
    // Read again from the database, so the page shows what was stored; the invoice pages are left
    // as they are.
    showStoredCorrection(id, false);
    return true;
}

void tabFaktura::startCorrection() {
    // Comes before CommitCurdata on purpose: after it no edited new correction is left, so the
    // call below can only ask about the invoice.
    if (!dropCorrection()) {
        return;
    }
    // The invoice as stored is what a correction corrects: pending changes are offered first.
    if (!CommitCurdata(true)) {
        return;
    }
    // Also reached when the user declined to store a new invoice: it still has no id, and there is
    // nothing to correct.
    if (curdata->id < 1) {
        alert(invoice::kCorrectionNotStoredText, "OK");
        return;
    }
    std::string why;
    invoice::Correction c = invoice::startCorrection(*dbData, curdata->id, today(), &why);
    // An invoice id below 1 is how the failure shows. The correction held so far is replaced only
    // after this test, so a refusal leaves the page as it was.
    if (c.invoice.id < 1) {
        alert(why.empty() ? invoice::kCorrectionNotStoredText : why, "OK");
        return;
    }
    correction_ = std::make_unique<invoice::Correction>(std::move(c));
    korDirty = false;
    korLineShown_ = -1;
    setCorrectionEditable(true);
    correctionToPage();
    pages->Select(2);
    korPages->Select(AFTER_PAGE);
    korPrzyczyna->MakeFocus(true);
}

// Asks nothing itself, so callers settle unsaved changes first. The document is read before
// anything on the page is touched, and a correction that cannot be read leaves the tab unchanged.
void tabFaktura::showStoredCorrection(int correctionId, bool loadInvoice) {
    invoice::CorrectionDocument doc = invoice::gatherCorrection(*dbData, correctionId);
    if (doc.correction.id < 1) {
        alert("Nie można odczytać korekty.\n" + doc.error, "OK");
        return;
    }
    if (loadInvoice) {
        const int invoiceId = doc.correction.invoice.id;
        // Empties the invoice and line forms first, then sets the id and fetches. The fetch is
        // given no id of its own, so curdata->id must be set between the two steps.
        makeNewForm();
        makeNewTowar();
        curdata->id = invoiceId;
        DoFetchCurdata();
    }
    correction_ = std::make_unique<invoice::Correction>(std::move(doc.correction));
    korDirty = false;
    korLineShown_ = -1;
    setCorrectionEditable(false);
    correctionToPage();
    pages->Select(2);
}

// Writes the whole page from correction_, which must not be null, then shows the body in place of
// the hint. The lists keep to the stored differences, so nothing is computed here.
void tabFaktura::correctionToPage() {
    const invoice::Correction& c = *correction_;
    korInvoice[0]->SetText(c.invoice.numer);
    korInvoice[1]->SetText(c.invoice.data_wystawienia);
    korInvoice[2]->SetText(c.invoice.ksefNumer.empty() ? std::string("(brak)")
                                                       : c.invoice.ksefNumer);
    korNumer->SetText(c.numer);
    korData->SetText(c.data_wystawienia);
    korPrzyczyna->SetText(c.przyczyna);
    // The number is kept with the KSeF record and not in the correction, so it is looked up by id;
    // a new correction has no id and shows an empty field.
    korKsef->SetText(c.id >= 1 ? invoice::ksefCorrectionRecord(*dbData, c.id, &dbErrMsg).numer
                               : std::string());
    const int typ = static_cast<int>(c.typ);
    for (int i = 0; i < 3; ++i) {
        korTyp->Menu()->ItemAt(i)->SetMarked(i + 1 == typ);
    }
    // A copy, because partyFields needs an object it may point into for writing and c is const.
    invoice::Party shown = c.buyerCorrected ? c.buyerAfter : c.buyerBefore;
    const auto texts = partyFields(shown);
    for (std::size_t i = 0; i < korBuyer.size(); ++i) {
        korBuyer[i]->SetText(*texts[i]);
    }
    korVatMenu->RemoveItems(0, korVatMenu->CountItems(), true);
    std::vector<std::pair<double, int>> order;
    for (const auto& [id, rate] : c.rates) {
        // The pairs sort by the order of the rate and, where that is equal, by id: (2, id 5), (1,
        // id 7), (1, id 3) come out as 3, 7, 5.
        order.emplace_back(rate.order, id);
    }
    std::sort(order.begin(), order.end());
    for (const auto& [o, id] : order) {
        auto* msg = new kw::Message(kKorRate);
        msg->AddInt32(msg::field::kVatId, id);
        korVatMenu->AddItem(new kw::MenuItem(c.rates.at(id).nazwa.c_str(), msg));
    }
    if (korHint->IsHidden() == false) {
        korHint->Hide();
    }
    if (korBody->IsHidden()) {
        korBody->Show();
    }
    correctionLinesToPage();
    // Starts with no line in the editor, which also sets the buttons of a new correction.
    correctionLineToEditor(-1);
}

// Refills the four lists and the sums from the lines and c.diff. It computes nothing, so after a
// change of the lines computeCorrection must run first, or the marks and sums would belong to the
// old lines.
void tabFaktura::correctionLinesToPage() {
    const invoice::Correction& c = *correction_;
    auto lineRow = [](const pozfakdata& d, const std::string& lp, const std::string& change) {
        return std::vector<std::string>{lp,      d.nazwa,    d.ilosc,  d.jm,      d.netto,
                                        d.rabat, d.vatnazwa, d.wnetto, d.wbrutto, change};
    };
    korBefore->DeleteAllItems();
    for (std::size_t i = 0; i < c.before.size(); ++i) {
        korBefore->AddItem(
            new korItem(lineRow(c.before[i], std::to_string(i + 1), ""), kLineColumns));
    }
    // Refilling the list loses the chosen row, so its index is kept and chosen again if the list
    // still has that many rows.
    const int selected = korAfter->CurrentSelection();
    korAfter->DeleteAllItems();
    // Marks the lines after that appear among the differences. Their numbers count from 1, so
    // d.after = 3 sets differs[2]; a difference without a line after has no number to mark.
    std::vector<bool> differs(c.after.size(), false);
    for (const invoice::LineDifference& d : c.diff.lines) {
        if (d.after >= 1 && static_cast<std::size_t>(d.after) <= differs.size()) {
            differs[static_cast<std::size_t>(d.after - 1)] = true;
        }
    }
    for (std::size_t i = 0; i < c.after.size(); ++i) {
        const invoice::CorrectionLine& l = c.after[i];
        // The order of the tests matters: a line taken off or added can be among the differences
        // as well, and "zmieniona" is meant only for a line that has its pair and is still there.
        const char* change = l.removed      ? "usunięta"
                             : l.before < 1 ? "dodana"
                             : differs[i]   ? "zmieniona"
                                            : "";
        korAfter->AddItem(
            new korItem(lineRow(l.line, std::to_string(i + 1), change), kLineColumns));
    }
    if (selected >= 0 && selected < korAfter->CountItems()) {
        korAfter->Select(selected);
    }
    korDiff->DeleteAllItems();
    for (const invoice::LineDifference& d : c.diff.lines) {
        korDiff->AddItem(new korItem({d.before >= 1 ? std::to_string(d.before) : "",
                                      d.after >= 1 ? std::to_string(d.after) : "", d.nazwa, d.ilosc,
                                      d.wnetto, d.wvat, d.wbrutto},
                                     kDiffColumns));
    }
    korRates->DeleteAllItems();
    for (const invoice::RateDifference& r : c.diff.rates) {
        korRates->AddItem(new korItem({r.vatnazwa, r.netto, r.vat, r.brutto}, kRateColumns));
    }
    // The totals close the list as a row of their own, after the rates.
    korRates->AddItem(
        new korItem({"Razem", c.diff.netto, c.diff.vat, c.diff.brutto}, kRateColumns));
    korTotals->SetText("Różnica: netto " + c.diff.netto + ", VAT " + c.diff.vat + ", brutto " +
                       c.diff.brutto);
    // The sign picks the wording and is then left out: "-123.00" reads "Do zwrotu: 123.00 zł",
    // while "0.00" reads "Do zapłaty: 0.00 zł".
    korDue->SetText((negative(c.diff.brutto) ? "Do zwrotu: " : "Do zapłaty: ") +
                    magnitude(c.diff.brutto) + " zł");
}

// Positions count from 1. Anything outside the lines, such as -1 or the 0 that comes from an empty
// selection, clears the fields and the rate. The position is remembered, as the commands work on
// korLineShown_.
void tabFaktura::correctionLineToEditor(int position) {
    korLineShown_ = position;
    const bool shown = correction_ != nullptr && position >= 1 &&
                       static_cast<std::size_t>(position) <= correction_->after.size();
    // Stands in for the missing line, so that the fields are cleared by the same code; it must
    // live as long as the reference d below.
    const pozfakdata none;
    const pozfakdata& d =
        shown ? correction_->after[static_cast<std::size_t>(position - 1)].line : none;
    korLine[0]->SetText(d.nazwa);
    korLine[1]->SetText(d.netto);
    korLine[2]->SetText(d.rabat);
    korLine[3]->SetText(d.ilosc);
    korVatId_ = shown ? d.vatid : -1;
    for (kw::int32 i = 0; i < korVatMenu->CountItems(); ++i) {
        kw::MenuItem* item = korVatMenu->ItemAt(i);
        // The item is recognised by the name of the rate. The count comes first because at()
        // throws for a rate the correction does not have.
        item->SetMarked(shown && correction_->rates.count(d.vatid) != 0 &&
                        correction_->rates.at(d.vatid).nazwa == item->Label());
    }
    if (!shown || korVatMenu->FindMarked() == nullptr) {
        if (kw::MenuItem* top = korVatMenu->Superitem()) {
            top->SetLabel("[wybierz]");
        }
    }
    if (correction_ != nullptr && correction_->id < 1) {
        // Changing and removing need a chosen line. A stored correction is skipped, since its
        // buttons are already disabled and must stay so.
        but_kchange->SetEnabled(shown);
        but_kremove->SetEnabled(shown);
    }
}

// All refusals come before the first write, so on false the given line is untouched. It sets the
// name, the numbers and the rate; the unit and the other data of the line remain the caller's.
bool tabFaktura::correctionLineFromEditor(pozfakdata* line) {
    const std::string price = validateDecimal(korLine[1]->Text());
    // An empty result with text in the field means that the text was no number. A field left empty
    // is accepted and becomes "0.00" below, and the discount works the same way.
    if (price.empty() && korLine[1]->Text()[0] != '\0') {
        refuse("Cena netto nie jest liczbą!", korLine[1]);
        return false;
    }
    const std::string discount = validateDecimal(korLine[2]->Text());
    if (discount.empty() && korLine[2]->Text()[0] != '\0') {
        refuse("Rabat nie jest liczbą!", korLine[2]);
        return false;
    }
    line->nazwa = korLine[0]->Text();
    line->netto = price.empty() ? "0.00" : price;
    line->rabat = discount.empty() ? "0.00" : discount;
    // A quantity with two places as the invoice's lines have; one below zero or not a number
    // goes to the checks as typed, which refuse it with their own text.
    const std::string quantity = typedNumber(korLine[3]->Text());
    // "2,5" arrives here as "2.5" and gets its two places, while "-1" and "abc" leave plain empty
    // and are kept as typed.
    const std::string plain = negative(quantity) ? std::string() : validateDecimal(quantity);
    line->ilosc = plain.empty() ? quantity : plain;
    // The rate comes from the last choice or from the loaded line, and is -1 when neither gave
    // one.
    line->vatid = korVatId_;
    return true;
}

// Takes over the header and the buyer only; the lines reach the correction through the commands of
// the line editor.
void tabFaktura::correctionFromPage() {
    invoice::Correction& c = *correction_;
    c.numer = korNumer->Text();
    c.data_wystawienia = validateDate(korData->Text());
    // Puts the date back in its checked form, so the field shows exactly what goes into the
    // correction.
    korData->SetText(c.data_wystawienia);
    c.data_sprzedazy = c.data_wystawienia;
    c.przyczyna = korPrzyczyna->Text();
    if (kw::MenuItem* marked = korTyp->Menu()->FindMarked()) {
        const int i = korTyp->Menu()->IndexOf(marked);
        c.typ = static_cast<invoice::CorrectionType>(std::clamp(i + 1, 1, 3));
    }
    // Starts from the buyer before, so whatever a party holds beyond the ten fields is carried
    // over; the loop then writes the typed texts straight into this copy.
    invoice::Party typed = c.buyerBefore;
    const auto texts = partyFields(typed);
    for (std::size_t i = 0; i < korBuyer.size(); ++i) {
        *texts[i] = korBuyer[i]->Text();
    }
    const auto before = partyFields(c.buyerBefore);
    bool same = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        same = same && *texts[i] == *before[i];
    }
    // Decided by the texts: a buyer changed and then typed back to the same is not corrected, and
    // buyerAfter equals buyerBefore.
    c.buyerCorrected = !same;
    c.buyerAfter = same ? c.buyerBefore : typed;
}

// Goes through the findings in order and returns at the first one that stops the store, so later
// ones are not shown. A question answered "Tak" moves on to the next; a refusal or "Nie" leads the
// user to the place to correct.
bool tabFaktura::goOnCorrection(const std::vector<invoice::CorrectionFinding>& findings) {
    using invoice::CorrectionField;
    for (const invoice::CorrectionFinding& f : findings) {
        const bool refused = f.verdict == invoice::Verdict::Refuse;
        // A refusal skips the question through the && and is announced with a single "OK" further
        // down.
        if (!refused && alert(f.text, "Tak", "Nie") == 0) {
            continue;
        }
        if (refused) {
            alert(f.text, "OK");
        }
        switch (f.field) {
        case CorrectionField::Numer:
            focusField(korNumer);
            break;
        case CorrectionField::DataWystawienia:
            focusField(korData);
            break;
        case CorrectionField::Przyczyna:
            focusField(korPrzyczyna);
            break;
        case CorrectionField::Buyer:
            focusField(korBuyer[0]);
            break;
        case CorrectionField::Line:
            // The finding counts lines from 1 and the list counts rows from 0. The line is loaded
            // into the editor first, so the quantity that gets the focus is that of the line in
            // question.
            if (f.line >= 1 && f.line <= korAfter->CountItems()) {
                korAfter->Select(f.line - 1);
                correctionLineToEditor(f.line);
            }
            focusField(korLine[3]);
            break;
        case CorrectionField::Lines:
            pages->Select(2);
            korPages->Select(AFTER_PAGE);
            break;
        case CorrectionField::Invoice:
            break;
        }
        return false;
    }
    return true;
}

// Stores in a fixed order: the header and buyer are read, a line still in the editor is put in,
// all is computed, checked and written. For a correction already stored it comes down to its KSeF
// number.
bool tabFaktura::storeCorrectionForm() {
    if (correction_ == nullptr) {
        return false;
    }
    if (correction_->id >= 1) {
        return storeCorrectionKsef();
    }
    invoice::Correction& c = *correction_;
    correctionFromPage();
    // A line typed in the editor and not yet put into the lines goes with the store.
    if (korLine[0]->IsModified() || korLine[1]->IsModified() || korLine[2]->IsModified() ||
        korLine[3]->IsModified()) {
        // Takes the same path as the buttons: the text changes the line shown in the editor, or is
        // added as a new line when none is shown.
        handleCorrectionMessage(
            std::make_unique<kw::Message>(korLineShown_ >= 1 ? kKorChange : kKorAdd).get());
    }
    // The checks and the lists both use the computed values, so these are brought up to date
    // before either.
    invoice::computeCorrection(*dbData, c);
    correctionLinesToPage();
    // The stock is checked only once the first findings let the store go on, so its questions do
    // not come on top of a refusal.
    if (!goOnCorrection(invoice::checkCorrection(*dbData, c)) ||
        !goOnCorrection(invoice::checkCorrectionStock(*dbData, c))) {
        return false;
    }
    std::string why;
    if (const int rc = invoice::storeCorrection(*dbData, c, &why); rc != SQLITE_OK) {
        alertNotStored(rc, why);
        return false;
    }
    // The id is copied because showStoredCorrection replaces correction_, the object c refers to;
    // c must not be used after that call.
    const int id = c.id;
    showStoredCorrection(id, false);
    RefreshIndexList();
    return true;
}

// Returns true when the message belonged to this page, even if nothing was done. The first switch
// serves messages that need no new correction; the second holds the commands that change one, and
// those share the steps after it.
bool tabFaktura::handleCorrectionMessage(kw::Message* message) {
    switch (message->what) {
    case kKorHeaderChanged:
    case kKorBuyerTyped:
        korDirty = true;
        return true;
    case kKorLineTyped:
        return true;
    case kKorType: {
        kw::int32 typ = 0;
        if (correction_ != nullptr && message->FindInt32(msg::field::kKorType, &typ) == kw::B_OK) {
            correction_->typ = static_cast<invoice::CorrectionType>(std::clamp(typ, 1, 3));
            korDirty = true;
        }
        return true;
    }
    case kKorRate: {
        kw::int32 id = 0;
        if (message->FindInt32(msg::field::kVatId, &id) == kw::B_OK) {
            // Only remembered: the rate reaches a line with the next change or addition.
            korVatId_ = id;
        }
        return true;
    }
    case kKorAfterSelect:
        // The list counts from 0 and gives -1 for no choice, so adding 1 yields the line's
        // position, or 0, which clears the editor.
        correctionLineToEditor(korAfter->CurrentSelection() + 1);
        return true;
    default:
        break;
    }
    // Without a correction, or with a stored one, the four commands are taken as handled and do
    // nothing; any other message is reported as not belonging here.
    if (correction_ == nullptr || correction_->id >= 1) {
        return message->what == kKorChange || message->what == kKorAdd ||
               message->what == kKorRemove || message->what == kKorZero;
    }
    invoice::Correction& c = *correction_;
    switch (message->what) {
    case kKorChange: {
        if (korLineShown_ < 1 || static_cast<std::size_t>(korLineShown_) > c.after.size()) {
            return true;
        }
        invoice::CorrectionLine& l = c.after[static_cast<std::size_t>(korLineShown_ - 1)];
        // Works on a copy, so a refused number leaves the line as it was and the data not shown in
        // the editor is carried over.
        pozfakdata typed = l.line;
        if (!correctionLineFromEditor(&typed)) {
            return true;
        }
        l.line = typed;
        // Changing a line that was taken off brings it back, with the quantity now typed.
        l.removed = false;
        break;
    }
    case kKorAdd: {
        invoice::CorrectionLine l;
        if (!correctionLineFromEditor(&l.line)) {
            return true;
        }
        if (l.line.nazwa.empty()) {
            refuse("Nie wpisano nazwy pozycji!", korLine[0]);
            return true;
        }
        // The unit of the product when the register knows it.
        l.line.jm = execSQL("SELECT jm FROM towar WHERE nazwa = ?1", {l.line.nazwa});
        // A name the register does not know, or one without a unit there, gets "szt.".
        if (l.line.jm.empty()) {
            l.line.jm = "szt.";
        }
        l.line.pkwiu = execSQL("SELECT pkwiu FROM towar WHERE nazwa = ?1", {l.line.nazwa});
        c.after.push_back(l);
        // The new line is the last one, so it becomes the line that is selected and shown after
        // the refill.
        korLineShown_ = static_cast<int>(c.after.size());
        break;
    }
    case kKorRemove: {
        if (korLineShown_ < 1 || static_cast<std::size_t>(korLineShown_) > c.after.size()) {
            return true;
        }
        const auto at = static_cast<std::size_t>(korLineShown_ - 1);
        // Lines that come from the invoice stay in the list; only those added in this correction
        // disappear.
        if (c.after[at].before >= 1) {
            // A line of the invoice is taken off with the quantity 0, so its pair is stated.
            c.after[at].removed = true;
            c.after[at].line.ilosc = "0.00";
        } else {
            c.after.erase(c.after.begin() + static_cast<std::ptrdiff_t>(at));
            // After the erase this position would name the next line or none, so the editor is
            // cleared instead.
            korLineShown_ = -1;
        }
        break;
    }
    case kKorZero:
        invoice::correctToZero(c);
        korLineShown_ = -1;
        break;
    default:
        return false;
    }
    // Reached only by commands that changed the lines, as the refused ones returned earlier. The
    // order counts: compute, refill the lists, choose the row, then load the editor from the
    // computed line.
    korDirty = true;
    invoice::computeCorrection(*dbData, c);
    correctionLinesToPage();
    if (korLineShown_ >= 1 && korLineShown_ <= korAfter->CountItems()) {
        korAfter->Select(korLineShown_ - 1);
    } else {
        korAfter->DeselectAll();
    }
    correctionLineToEditor(korLineShown_);
    return true;
}

// Needs a correction on the page, as correction_ is read at once.
void tabFaktura::sendCorrectionToKsef() {
    // A correction typed is offered for storing first, as a changed card is.
    if (correction_->id < 1 && korDirty && !CommitCurdata(true)) {
        return;
    }
    // Tested again because the answer "Nie" closes the correction and leaves correction_ null. A
    // new correction in which nothing was typed also ends here.
    if (correction_ == nullptr || correction_->id < 1) {
        alert("Najpierw zapisz korektę: do KSeF wysyła się korektę zapisaną.", "OK");
        return;
    }
    // Only the id is handed over, which is why the correction has to be stored before this point.
    kw::Message m(msg::common::kSendToKsef);
    m.AddInt32(msg::field::kCorrectionId, correction_->id);
    notify(m);
}
