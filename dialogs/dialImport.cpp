#include "dialogs/dialImport.h"

#include <algorithm>
#include <cmath>

#include "data/convert.h"
#include "data/database.h"
#include "data/pozfak.h"
#include "data/sqlhelpers.h"
#include "messages/messages.h"
#include "tabbase/kwitoTab.h"

namespace {
using namespace msg::common;
using namespace msg::importing;

constexpr uint32_t kSortableColumn = 0xC01;
constexpr float kNumberWidth = 80;
constexpr float kDateWidth = 79;
// The vertical scroll bar and the border beside the two columns.
constexpr float kListExtra = 22;
constexpr float kMargin = 10;
} // namespace

dialImport::dialImport(Database* db, int currentId, LinesOfInvoice lines, kw::Handler* target)
    : kw::Window(kw::Rect(100, 100, 290, 480), "Dokument do importu", kw::B_TITLED_WINDOW_LOOK,
                 kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      dbData(db), lines_(std::move(lines)), targetToken_(target != nullptr ? target->Token() : 0) {
    // Wide enough for both columns, so that neither is cut.
    const float listRight = kMargin + kNumberWidth + kDateWidth + kListExtra;
    ResizeTo(listRight + kMargin, Bounds().Height());

    auto* background = new kw::View(Bounds(), "importView", kw::B_FOLLOW_ALL_SIDES, 0);
    background->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(background);

    list = new kw::ColumnListView(kw::Rect(kMargin, kMargin, listRight, 310), "importList",
                                  kw::B_FOLLOW_LEFT | kw::B_FOLLOW_TOP_BOTTOM,
                                  kw::B_WILL_DRAW | kw::B_FRAME_EVENTS | kw::B_NAVIGABLE,
                                  kw::B_SINGLE_SELECTION_LIST, true, true, kw::B_FANCY_BORDER);
    list->AddColumn(new kw::ListColumn("Numer", kNumberWidth, kSortableColumn, 20));
    list->AddColumn(new kw::ListColumn("Data sprzedaży", kDateWidth, kSortableColumn, 20));
    list->SetSortFunction(&kw::EasyItem::CompareItems);
    list->SetInvocationMessage(new kw::Message(kInvoke));
    background->AddChild(list);

    auto* button =
        new kw::Button(kw::Rect(40, 330, 140, 360), "importButImport", "Import",
                       new kw::Message(kImport), kw::B_FOLLOW_LEFT | kw::B_FOLLOW_BOTTOM);
    background->AddChild(button);
    button->ResizeToPreferred();
    button->MoveTo(std::floor((Bounds().Width() - button->Bounds().Width()) / 2), 330);
    SetDefaultButton(button);

    const Table rows =
        db->query("SELECT id, nazwa, data_sprzedazy FROM faktura ORDER BY data_sprzedazy, nazwa");
    if (!rows.ok()) {
        dbErrMsg = rows.error;
    }
    for (int r = 1; r <= rows.rows; ++r) {
        const int id = toint(rows.at(r, 0));
        if (id != currentId) {
            list->AddItem(new tab2ListItem(id, rows.at(r, 1), rows.at(r, 2)));
        }
    }
    list->MakeFocus(true);
}

dialImport::~dialImport() {
    list->DeleteAllItems();
}

void dialImport::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kImport:
    case kInvoke:
        if (commit()) {
            Quit();
        }
        return;
    case kw::B_CANCEL:
        Quit();
        return;
    default:
        kw::Window::MessageReceived(message);
    }
}

bool dialImport::commit() {
    const int index = list->CurrentSelection();
    const auto* row = index >= 0 ? dynamic_cast<const tab2ListItem*>(list->ItemAt(index)) : nullptr;
    if (row == nullptr) {
        return false;
    }
    kw::Handler* target = kw::handler_for_token(targetToken_);
    kw::Looper* looper = target != nullptr ? target->Looper() : nullptr;
    // The main window is gone, or going: there is no invoice left to import into.
    if (looper == nullptr || !looper->Lock()) {
        return true;
    }
    // The lines belong to the main window; they are read and changed only while it is held,
    // questions included, so that the invoice tab cannot change them in between.
    pozfaklist* current = lines_ ? lines_() : nullptr;
    if (current == nullptr) {
        looper->Unlock();
        (new kw::Alert("Kwitomat",
                       "Na karcie faktury jest już inna faktura niż ta, dla której otwarto "
                       "import.\nPozycje nie zostały zaimportowane.",
                       "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL, kw::B_WARNING_ALERT))
            ->Go();
        return true;
    }
    pozfaklist imported(dbData);
    imported.fetch(row->id);
    for (pozfakitem* s = imported.first; s != nullptr; s = s->next) {
        pozfakitem* c = current->first;
        while (c != nullptr && c->data->nazwa != s->data->nazwa) {
            c = c->next;
        }
        if (c == nullptr) {
            current->addlast(new pozfakdata(*s->data));
        } else {
            merge(*current, *c->data, *s->data);
        }
    }
    current->setlp();
    looper->Unlock();
    looper->PostMessage(kw::Message(kLinesImported), target);
    return true;
}

void dialImport::merge(pozfaklist& lines, pozfakdata& current, const pozfakdata& imported) {
    auto* question =
        new kw::Alert("Kwitomat",
                      ("Pozycja o nazwie: " + imported.nazwa +
                       "\njuż jest na fakturze.\nIlość na importowanej: " + imported.ilosc +
                       "\nIlość na aktualnej: " + current.ilosc)
                          .c_str(),
                      "Zsumuj", "Pomiń", "Zastąp", kw::B_WIDTH_AS_USUAL, kw::B_INFO_ALERT);
    // Escape (and the close box) must not overwrite a line: they skip it.
    question->SetShortcut(1, kw::B_ESCAPE);
    switch (question->Go()) {
    case 0:
        current.ilosc =
            calcSQL(*dbData, "SELECT DECROUND((0+?1)+(0+?2))",
                    {Decimal::zeroIfEmpty(imported.ilosc), Decimal::zeroIfEmpty(current.ilosc)},
                    &lines.dbErrMsg);
        break;
    case 2:
        current.ilosc = imported.ilosc;
        break;
    default:
        return;
    }
    int ncol = 0;
    Table calc =
        lines.calcBrutto(current.netto, current.rabat, current.ilosc, current.vatid, &ncol);
    current.cnetto = ncol > 0 ? calc.cell(ncol + 0) : std::string();
    current.wnetto = ncol > 0 ? calc.cell(ncol + 3) : std::string();
    current.wvat = ncol > 0 ? calc.cell(ncol + 4) : std::string();
    current.wbrutto = ncol > 0 ? calc.cell(ncol + 5) : std::string();
}
