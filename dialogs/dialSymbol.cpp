/*
 * Prompts for the symbol of a new contractor or product and closes once the record is stored under
 * it. The constructor fills the window from the record's name; OK runs commit, which checks the
 * text, writes it into the record, has the record store itself and posts a message to the main
 * window. A refusal or a failed store keeps the window open with the text still there. The record
 * is freed on each way out: after a successful OK, on cancel and on the close box.
 */
#include "dialogs/dialSymbol.h"

#include <algorithm>

#include "data/database.h"
#include "data/records.h"
#include "messages/messages.h"
#include "tabbase/formbuilder.h"
#include "tabbase/notstored.h"

namespace {
using namespace msg::common;
using namespace msg::symbol;

constexpr float kMargin = 10;
constexpr float kWidth = 320;
constexpr float kHeight = 160;
} // namespace

dialSymbol::dialSymbol(Database* db, bool towar, dbdat* record, kw::Handler* handler)
    : kw::Window(kw::Rect(100, 100, 100 + kWidth, 100 + kHeight), "Wpisz symbol nowych danych",
                 kw::B_TITLED_WINDOW_LOOK, kw::B_FLOATING_APP_WINDOW_FEEL, kw::B_NOT_RESIZABLE),
      target(handler), dbData(db), isTowar(towar),
      targetToken_(handler != nullptr ? handler->Token() : 0), record_(record) {
    auto* background = new kw::View(Bounds(), "symbolView", kw::B_FOLLOW_ALL_SIDES, 0);
    background->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(background);

    const kw::Font font = kw::plain_font();
    const float rowHeight = kw::TextControl::PreferredHeight();
    const float right = kWidth - kMargin;
    float top = kMargin;

    const char* nameLabel = "Nazwa:";
    const float nameLeft = kMargin + form::naturalDivider(nameLabel);
    form::addLabel(background, kw::Rect(kMargin, top, nameLeft - 1, top + rowHeight),
                   "symbolNazwaLabel", nameLabel);
    std::string name = recordName() != nullptr ? *recordName() : std::string();
    // A long name is cut with an ellipsis rather than running out of the window.
    std::string shown = name;
    // TruncateString shortens the string it is given, so it works on a copy; the symbol field
    // below is still offered the full name.
    font.TruncateString(&shown, kw::B_TRUNCATE_END, right - nameLeft);
    form::addLabel(background, kw::Rect(nameLeft, top, right, top + rowHeight), "symbolNazwa",
                   shown.c_str());

    top += rowHeight + 8;
    const char* symbolLabel = "Symbol:";
    symbol_ = form::addTextField(background, kw::Rect(kMargin, top, right, top + rowHeight),
                                 "symbolSymbol", symbolLabel, kChanged, name.c_str());
    symbol_->SetDivider(form::naturalDivider(symbolLabel));

    top += rowHeight + 8;
    error_ = form::addLabel(background, kw::Rect(kMargin, top, right, top + rowHeight),
                            "symbolError", "");

    kw::Button* cancel = form::addButton(background, "symbolButCancel", "Anuluj", kCancel);
    kw::Button* ok = form::addButton(background, "symbolButok", "OK", kOk);
    cancel->MoveTo(kMargin, kHeight - kMargin - cancel->Bounds().Height());
    ok->MoveTo(right - ok->Bounds().Width(), kHeight - kMargin - ok->Bounds().Height());

    SetDefaultButton(ok);
    symbol_->MakeFocus(true);
}

dialSymbol::~dialSymbol() = default;

// Points into record_, so the result holds only until record_ is reset. The casts find the
// concrete type at run time; a record of neither type gives null, which the constructor shows as
// an empty name. recordSymbol works alike, and its null makes commit fail.
std::string* dialSymbol::recordName() const {
    if (auto* f = dynamic_cast<firmadat*>(record_.get())) {
        return &f->nazwa;
    }
    if (auto* t = dynamic_cast<towardat*>(record_.get())) {
        return &t->nazwa;
    }
    return nullptr;
}

std::string* dialSymbol::recordSymbol() const {
    if (auto* f = dynamic_cast<firmadat*>(record_.get())) {
        return &f->symbol;
    }
    if (auto* t = dynamic_cast<towardat*>(record_.get())) {
        return &t->symbol;
    }
    return nullptr;
}

bool dialSymbol::commit() {
    std::string symbol = symbol_->Text();
    if (symbol.empty()) {
        error_->SetText("SYMBOL NIE MOŻE BYĆ PUSTY");
        return false;
    }
    // A table name can't be a bound parameter in SQLite, hence two whole statements; the typed
    // symbol is bound, so quotes in it need no escaping.
    Table found = dbData->query(isTowar ? "SELECT id FROM towar WHERE symbol = ?1"
                                        : "SELECT id FROM firma WHERE symbol = ?1",
                                {symbol});
    if (!found.ok()) {
        dbErrMsg = found.error;
    }
    if (found.rows > 0) {
        error_->SetText("TAKI SYMBOL JUŻ JEST NA LIŚCIE");
        return false;
    }
    std::string* field = recordSymbol();
    if (field == nullptr) {
        return false;
    }
    *field = symbol;
    // The symbol is already in the record here, so after a failure the next OK simply overwrites
    // it and tries again.
    if (const int rc = record_->commit(); rc != SQLITE_OK) {
        // The prompt stays open with the symbol typed; nothing was added to the list.
        alertNotStored(rc, record_->dbErrMsg);
        return false;
    }
    // The handler is looked up by its token because the main window may have closed while the
    // prompt was open; the record stays stored then, and just the message is dropped.
    if (kw::Handler* h = kw::handler_for_token(targetToken_)) {
        if (kw::Looper* looper = h->Looper()) {
            looper->PostMessage(kw::Message(isTowar ? kProductAdded : kContractorAdded), h);
        }
    }
    return true;
}

void dialSymbol::MessageReceived(kw::Message* message) {
    switch (message->what) {
    case kOk:
        if (commit()) {
            record_.reset();
            Quit();
        }
        return;
    case kCancel:
    case kw::B_CANCEL:
        record_.reset();
        Quit();
        return;
    default:
        kw::Window::MessageReceived(message);
    }
}

// Covers the close box; resetting a record_ that is already empty does nothing.
bool dialSymbol::QuitRequested() {
    record_.reset();
    return true;
}
