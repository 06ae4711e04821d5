#include "app/KwitoMainWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "data/backup.h"
#include "data/convert.h"
#include "data/database.h"
#include "data/lifecycle.h"
#include "data/paths.h"
#include "dialogs/dialFirma.h"
#include "dialogs/dialNumber.h"
#include "dialogs/dialVat.h"
#include "ksef/sending.h"
#include "ksefui/dialKsefUstawienia.h"
#include "ksefui/ksefjob.h"
#include "ksefui/winKsef.h"
#include "ksefui/winZakupy.h"
#include "messages/messages.h"
#include "reports/dialNaleznosci.h"
#include "reports/dialStat.h"
#include "tabbase/notstored.h"
#include "tabs/tabFaktura.h"
#include "tabs/tabFirma.h"
#include "tabs/tabTowar.h"

namespace {

constexpr const char* kAppName = "Kwitomat";

using namespace msg::common;
using namespace msg::menu;

// The tab view of the main window: a tab that is shown (clicked, F2-F4, or by the program)
// gives the window its title.
// The window's size as the user left it: "width height".
constexpr const char* kSizeKey = "okno/rozmiar";

class MainTabView : public kw::TabView {
public:
    MainTabView(kw::Rect frame, KwitoMainWindow* window)
        : kw::TabView(frame, "tabView", kw::B_WIDTH_AS_USUAL, kw::B_FOLLOW_ALL_SIDES),
          window_(window) {}
    void Select(kw::int32 index) override {
        kw::TabView::Select(index);
        window_->tabShown(Selection());
    }

private:
    KwitoMainWindow* window_;
};

kw::MenuItem* addItem(kw::Menu* menu, const char* label, uint32_t what, char shortcut = 0) {
    auto* item = new kw::MenuItem(label, new kw::Message(what), shortcut);
    menu->AddItem(item);
    return item;
}

} // namespace

KwitoMainWindow::KwitoMainWindow(const char* title)
    : kw::Window(kw::Rect(100, 100, 900, 700), title, kw::B_DOCUMENT_WINDOW, kw::B_OUTLINE_RESIZE,
                 kw::B_CURRENT_WORKSPACE),
      dbPath_(::databasePath()) {
    mainView_ = new kw::View(Bounds(), "mainView", kw::B_FOLLOW_ALL_SIDES, 0);
    mainView_->SetViewColor(kw::ui_color(kw::B_PANEL_BACKGROUND_COLOR));
    AddChild(mainView_);

    menuBar_ =
        new kw::MenuBar(kw::Rect(0, 0, Bounds().Width(), 20), "menuBar",
                        kw::B_FOLLOW_LEFT_RIGHT | kw::B_FOLLOW_TOP, kw::B_ITEMS_IN_ROW, true);
    mainView_->AddChild(menuBar_);
    buildMenus();

    // The bar is as high as the system font needs; the tabs start right below it.
    kw::Rect tabFrame = Bounds();
    tabFrame.top = menuBar_->Frame().bottom;
    tabView = new MainTabView(tabFrame, this);
    mainView_->AddChild(tabView);

    kw::set_preferences_file(preferencesPath());
    if (OpenDatabase() < 0) {
        startupStatus_ = 1;
        return;
    }
    if (startupStatus_ != 0) {
        return;
    }
    DoCheckConfig();
    if (startupStatus_ != 0) {
        return;
    }

    buildTabs();
    // The size the window had when the program last ended, never below what the forms need.
    {
        const std::string kept = kw::preference(kSizeKey);
        float w = 0;
        float h = 0;
        if (std::sscanf(kept.c_str(), "%f %f", &w, &h) == 2 && std::isfinite(w) &&
            std::isfinite(h) && w < 20000 && h < 20000) {
            ResizeTo(std::max(w, Bounds().Width()), std::max(h, Bounds().Height()));
        }
    }

    updateMenus();
    setFileReplacedAlert([this] { alertFileReplaced(); });
    resumeKsef();
}

void KwitoMainWindow::buildTabs() {
    tabs_[kInvoices] = new tabFaktura(tabView, dbData, this);
    tabs_[kGoods] = new tabTowar(tabView, dbData, this);
    tabs_[kContractors] = new tabFirma(tabView, dbData, this);
    currentTab = tabs_[kInvoices];
    tabView->Select(kInvoices);
    // The other tabs titled the window with their empty cards as they were made; the title
    // follows the tab shown, the new invoice's number.
    tabs_[kInvoices]->updateTab();
    // A big system font can need more room than the first size gives: grow to fit the forms.
    {
        float dw = 0;
        float dh = 0;
        auto grow = [&](const kwitoTab* t, kw::Point need) {
            dw = std::max(dw, std::ceil(need.x - t->view->Bounds().Width()));
            dh = std::max(dh, std::ceil(need.y - t->view->Bounds().Height()));
        };
        grow(tabs_[kInvoices], static_cast<tabFaktura*>(tabs_[kInvoices])->NeededSize());
        grow(tabs_[kGoods], static_cast<tabTowar*>(tabs_[kGoods])->NeededSize());
        grow(tabs_[kContractors], static_cast<tabFirma*>(tabs_[kContractors])->NeededSize());
        if (dw > 0 || dh > 0) {
            ResizeBy(dw, dh);
        }
    }
    // The forms are laid out for the window's first size; smaller would clip them.
    SetSizeLimits(Bounds().Width(), 100000, Bounds().Height(), 100000);
    builtBounds_ = Bounds();
    for (kwitoTab* t : tabs_) {
        t->listFollowsWidth();
    }
    // The lists keep the column widths the user leaves, each tab's under its own name.
    static constexpr std::array<const char*, 3> kTabKeys = {"faktury", "towary", "kontrahenci"};
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        for (const char* name : {"list", "pozList"}) {
            if (auto* list = dynamic_cast<kw::ColumnListView*>(tabs_[i]->view->FindView(name))) {
                list->SetLayoutKey((std::string(kTabKeys[i]) + "/" + name).c_str());
            }
        }
    }
}

KwitoMainWindow::~KwitoMainWindow() {
    // The sending ends first (after the invoice on its way), then the windows on the file.
    resumeJob_.reset();
    closeKsefWindows();
    if (startupStatus_ == 0) {
        char size[64];
        std::snprintf(size, sizeof size, "%.0f %.0f", static_cast<double>(Bounds().Width()),
                      static_cast<double>(Bounds().Height()));
        kw::set_preference(kSizeKey, size);
    }
    // The tabs go first: nothing may use the connection once it is closed.
    for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) {
        delete *it;
        *it = nullptr;
    }
    currentTab = nullptr;
    if (startupStatus_ == 0) {
        setFileReplacedAlert(nullptr);
        CloseDatabase();
    } else {
        // A refused file is left exactly as it was found.
        db_.reset();
        dbData = nullptr;
    }
}

int KwitoMainWindow::OpenDatabase() {
    OpenedDatabase opened = openDatabase(dbPath_);
    if (!opened.db) {
        startupError_ = opened.error;
        return -1;
    }
    db_ = std::move(opened.db);
    dbData = db_.get();
    readOnly_ = opened.readOnly;
    if (!readOnly_) {
        // What is stored is in the file itself right after, not only in the log.
        db_->foldLogAfterCommits();
    }
    if (!tellAboutTheFile(opened.damagedWalCopy, opened.readOnly)) {
        startupStatus_ = kReadOnlyQuitStatus;
    }
    return opened.rc;
}

void KwitoMainWindow::DoCheckConfig() {
    const ConfigCheck config = checkConfig(*db_);
    if (!config.found) {
        DoConfigFirma(false);
        return;
    }
    // The format is checked before the company dialog opens, so that no dialog is left
    // behind for a file the program refuses.
    if (!config.markerOk) {
        (new kw::Alert(kAppName, wrongVersionText(dbPath_).c_str(), "OK", nullptr, nullptr,
                       kw::B_WIDTH_AS_USUAL, kw::B_STOP_ALERT))
            ->Go();
        startupStatus_ = 2;
        return;
    }
    if (config.nameEmpty) {
        DoConfigFirma(false);
    }
    p_mode = config.p_mode;
    p_typ = config.p_typ;
    p_textcols = config.p_textcols;
    p_texteol = config.p_texteol;
    f_numprosta = config.f_numprosta;
}

void KwitoMainWindow::CloseDatabase() {
    if (db_ && !readOnly_) {
        // A clean close leaves a dated copy; the program is ending, so a failure can only be
        // told on standard error.
        std::string why;
        if (makeClosingCopy(*db_, &why).empty()) {
            std::fprintf(stderr, "Kwitomat: nie zapisano kopii zapasowej w folderze %s: %s\n",
                         backupFolder(dbPath_).c_str(), why.c_str());
        }
    }
    closeDatabase(db_);
    dbData = nullptr;
}

void KwitoMainWindow::buildMenus() {
    auto* file = new kw::Menu("Plik");
    addItem(file, "O programie", kAbout);
    file->AddSeparatorItem();
    addItem(file, "Ustawienia strony", kPageSetup);
    addItem(file, "Podgląd wydruku", kPreview);
    file->AddSeparatorItem();
    addItem(file, "Kopia zapasowa…", kBackup);
    addItem(file, "Przywróć z kopii…", kRestore);
    file->AddSeparatorItem();
    addItem(file, "Zamknij", kw::B_QUIT_REQUESTED, 'Q');
    menuBar_->AddItem(file);

    auto* document = new kw::Menu("Dokument");
    itemOriginal_ = addItem(document, "Oryginał", kOriginal);
    itemCopy_ = addItem(document, "Kopia", kCopy);
    itemDuplicate_ = addItem(document, "Duplikat", kDuplicate);
    itemOriginalCopies_ = addItem(document, "Oryginał+kopie", kOriginalCopies);
    document->AddSeparatorItem();
    addItem(document, "Wyślij do KSeF", kKsefSend, 'K');
    addItem(document, "KSeF…", kKsefWindow);
    addItem(document, "Wystaw offline…", kIssueOffline);
    document->AddSeparatorItem();
    addItem(document, "Wystaw korektę [F7]", kCorrect);
    menuBar_->AddItem(document);

    auto* options = new kw::Menu("Opcje");
    addItem(options, "Dane firmy", kCompany);
    addItem(options, "Stawki VAT", kVatRates);
    addItem(options, "Termin płatności", kPayday);
    addItem(options, "Ustawienia KSeF", kKsefSettings);
    addItem(options, "Certyfikat offline KSeF…", kOfflineCertificate);
    options->AddSeparatorItem();
    auto* output = new kw::Menu("Rodzaj wydruku");
    itemPrinter_ = addItem(output, "Drukarka", kPrinter);
    itemText80_ = addItem(output, "Tekst (80 kol.)", kText80);
    itemText136_ = addItem(output, "Tekst (136 kol.)", kText136);
    itemHtml_ = addItem(output, "HTML", kHtml);
    itemKsef_ = addItem(output, "KSeF (XML)", kKsef);
    options->AddItem(output);
    addItem(options, "Liczba kopii", kCopies);
    options->AddSeparatorItem();
    itemSimpleNumbering_ = addItem(options, "Numeracja uproszczona", kSimpleNumbering);
    menuBar_->AddItem(options);

    auto* summaries = new kw::Menu("Podsumowania");
    addItem(summaries, "Miesięczna sprzedaż", kMonthlySales);
    addItem(summaries, "Należności", kReceivables);
    addItem(summaries, "Faktury zakupu", kPurchases);
    menuBar_->AddItem(summaries);
}

int KwitoMainWindow::updateMenus() {
    itemOriginal_->SetMarked(p_typ == 0);
    itemCopy_->SetMarked(p_typ == 1);
    itemDuplicate_->SetMarked(p_typ == 2);
    itemOriginalCopies_->SetMarked(p_typ == 3);
    itemPrinter_->SetMarked(p_mode == 0);
    itemText80_->SetMarked(p_mode == 1 && p_textcols == 80);
    itemText136_->SetMarked(p_mode == 1 && p_textcols == 136);
    itemHtml_->SetMarked(p_mode == 2);
    itemKsef_->SetMarked(p_mode == 3);
    itemSimpleNumbering_->SetMarked(f_numprosta);
    if (dbData == nullptr) {
        return SQLITE_OK;
    }
    return dbData->run("UPDATE konfiguracja SET p_mode = ?1, p_typ = ?2, p_textcols = ?3, "
                       "p_texteol = ?4, f_numprosta = ?5 WHERE zrobiona = 1",
                       {p_mode, p_typ, p_textcols, p_texteol, f_numprosta ? 1 : 0}, &dbErrMsg);
}

void KwitoMainWindow::settingStored(int rc) {
    // The choice holds for this run (the menus show it), but the user must know that the file
    // did not take it.
    if (rc != SQLITE_OK) {
        alertNotStored(rc, dbErrMsg);
    }
}

void KwitoMainWindow::askNumber(const char* query, const char* title, const char* label,
                                uint32_t reply) {
    const std::string value = tabs_[kInvoices]->execSQL(query);
    new dialNumber(title, label, value.c_str(), reply, this);
}

std::optional<int> KwitoMainWindow::typedNumber(kw::Message* message) {
    std::string typed;
    if (message->FindString(msg::field::kValue, &typed) != kw::B_OK) {
        return std::nullopt;
    }
    // The leading digits of the quoted text; a leading 0 makes "" and "-4" read 0. The cast
    // keeps SQLite from reading "1e3" or "5e-1" as a real number, as ABS alone would.
    return toint(tabs_[kInvoices]->execSQL("SELECT ABS(CAST(?1 AS INTEGER))", {"0" + typed}));
}

void KwitoMainWindow::DoConfigCopies() {
    askNumber("SELECT p_lkopii FROM konfiguracja WHERE zrobiona = 1", "Liczba drukowanych kopii",
              "Liczba kopii", kCopiesReply);
}

void KwitoMainWindow::DoConfigCopiesAfter(kw::Message* message) {
    if (const std::optional<int> copies = typedNumber(message)) {
        settingStored(dbData->run("UPDATE konfiguracja SET p_lkopii = ?1 WHERE zrobiona = 1",
                                  {*copies}, &dbErrMsg));
    }
}

void KwitoMainWindow::DoConfigPayday() {
    askNumber("SELECT paydays FROM konfiguracja WHERE zrobiona = 1", "Domyślny termin płatności",
              "Liczba dni", kPaydayReply);
}

void KwitoMainWindow::DoConfigPaydayAfter(kw::Message* message) {
    if (const std::optional<int> days = typedNumber(message)) {
        settingStored(dbData->run("UPDATE konfiguracja SET paydays = ?1 WHERE zrobiona = 1",
                                  {*days}, &dbErrMsg));
    }
}

void KwitoMainWindow::DoConfigFirma(bool withCancel) {
    companyDialog_ = kw::Messenger(new dialFirma(kAppName, dbData, withCancel, this));
}

void KwitoMainWindow::tabShown(int index) {
    if (index >= 0 && index < static_cast<int>(tabs_.size()) &&
        tabs_[static_cast<std::size_t>(index)] != nullptr) {
        SetTitle(
            (std::string(kAppName) + " : " + titles_[static_cast<std::size_t>(index)]).c_str());
    }
}

void KwitoMainWindow::Present() {
    Show();
    // The invoice list is in date order: it opens on the newest invoices.
    if (tabs_[kInvoices] != nullptr) {
        if (auto* list =
                dynamic_cast<kw::ColumnListView*>(tabs_[kInvoices]->view->FindView("list"))) {
            list->ScrollToItem(list->CountItems() - 1);
        }
    }
    // The first-run dialog, opened before the window was shown, takes the keyboard.
    kw::Looper* looper = nullptr;
    if (auto* dialog = dynamic_cast<kw::Window*>(companyDialog_.Target(&looper))) {
        dialog->Activate();
    } else {
        warnOfflineDue();
    }
}

// One VAT rates window: asked again, the open one comes to the front.
void KwitoMainWindow::DoConfigVAT() {
    kw::Looper* looper = nullptr;
    if (auto* open = dynamic_cast<kw::Window*>(vatDialog_.Target(&looper))) {
        open->Activate();
        return;
    }
    vatDialog_ = kw::Messenger(new dialVat(dbData, this));
}

void KwitoMainWindow::DoKsefSettings() {
    kw::Looper* looper = nullptr;
    if (auto* open = dynamic_cast<kw::Window*>(ksefSettings_.Target(&looper))) {
        open->Activate();
        return;
    }
    ksefSettings_ = kw::Messenger(new dialKsefUstawienia(dbData, ksefui::folderOf(dbPath_)));
}

kw::Window* KwitoMainWindow::DoKsefWindow() {
    kw::Looper* looper = nullptr;
    if (auto* open = dynamic_cast<kw::Window*>(ksefWindow_.Target(&looper))) {
        open->Activate();
        return open;
    }
    auto* w = new winKsef(dbData, ksefui::folderOf(dbPath_), this);
    ksefWindow_ = kw::Messenger(w);
    return w;
}

kw::Window* KwitoMainWindow::DoPurchases() {
    kw::Looper* looper = nullptr;
    if (auto* open = dynamic_cast<kw::Window*>(purchasesWindow_.Target(&looper))) {
        open->Activate();
        return open;
    }
    auto* w = new winZakupy(dbData, ksefui::folderOf(dbPath_));
    purchasesWindow_ = kw::Messenger(w);
    return w;
}

void KwitoMainWindow::closeKsefWindows() {
    for (kw::Messenger* m : {&ksefWindow_, &ksefSettings_, &purchasesWindow_}) {
        kw::Looper* looper = nullptr;
        if (m->Target(&looper) != nullptr && looper->Lock()) {
            looper->Quit();
        }
    }
}

void KwitoMainWindow::resumeKsef() {
    if (readOnly_ || dbData == nullptr || ksef::invoicesInProgress(*dbData).empty()) {
        return;
    }
    resumeJob_ =
        std::make_unique<ksefui::KsefJob>(dbData, ksefui::folderOf(dbPath_), kw::Messenger(this));
    resumeJob_->start({});
}

// The reports may be open several times at once, each window on its own.
void KwitoMainWindow::DoStatMies() {
    new dialStat(dbData, this);
}

void KwitoMainWindow::DoStatNaleznosci() {
    new dialNaleznosci(dbData);
}

void KwitoMainWindow::forwardToTab(int index, kw::Message* message) {
    if (kwitoTab* t = tabAt(index)) {
        t->MessageReceived(message);
    }
}

void KwitoMainWindow::DispatchMessage(kw::Message* message, kw::Handler* handler) {
    kw::turn_function_key_into_command(message);
    kw::Window::DispatchMessage(message, handler);
}

void KwitoMainWindow::MessageReceived(kw::Message* message) {
    // A window that refused its database has no tabs and no settings to change.
    if (startupStatus_ != 0) {
        kw::Window::MessageReceived(message);
        return;
    }
    DisableUpdates();
    switch (message->what) {
    case kAbout:
        if (kw::be_app != nullptr) {
            kw::be_app->AboutRequested();
        }
        break;
    case kOfflineCertificate:
        DoOfflineCertificate();
        break;
    case kIssueOffline:
        DoIssueOffline();
        break;
    case kSimpleNumbering:
        f_numprosta = !f_numprosta;
        settingStored(updateMenus());
        break;
    case kOriginal:
    case kCopy:
    case kDuplicate:
    case kOriginalCopies:
        p_typ = message->what == kOriginal    ? 0
                : message->what == kCopy      ? 1
                : message->what == kDuplicate ? 2
                                              : 3;
        settingStored(updateMenus());
        break;
    case kPrinter:
        p_mode = 0;
        settingStored(updateMenus());
        break;
    case kText80:
        p_mode = 1;
        p_textcols = 80;
        settingStored(updateMenus());
        break;
    case kText136:
        p_mode = 1;
        p_textcols = 136;
        settingStored(updateMenus());
        break;
    case kHtml:
        p_mode = 2;
        settingStored(updateMenus());
        break;
    case kKsef:
        p_mode = 3;
        settingStored(updateMenus());
        break;
    case kCompany:
        DoConfigFirma(true);
        break;
    case kVatRates:
        DoConfigVAT();
        break;
    case kMonthlySales:
        DoStatMies();
        break;
    case kReceivables:
        DoStatNaleznosci();
        break;
    case kPurchases:
        DoPurchases();
        break;
    case kBackup:
        DoBackup();
        break;
    case kKsefSettings:
        DoKsefSettings();
        break;
    case kKsefWindow:
        DoKsefWindow();
        break;
    case kKsefSend: {
        // Ctrl+K: the invoice shown on the invoice tab, whichever tab is selected.
        kw::Message send(msg::faktura::kSendKsef);
        forwardToTab(kInvoices, &send);
        break;
    }
    case kSendToKsef:
        if (kw::Window* w = DoKsefWindow()) {
            w->PostMessage(message);
        }
        break;
    case kKsefChanged:
        forwardToTab(kInvoices, message);
        break;
    case msg::ksefwin::kProgress:
        break;
    case msg::ksefwin::kFinished: {
        // The questions of the start about what was "w toku" are answered.
        if (resumeJob_) {
            resumeJob_->join();
        }
        kw::Message changed(kKsefChanged);
        forwardToTab(kInvoices, &changed);
        break;
    }
    case kRestore:
        DoRestore();
        break;
    case kCopies:
        DoConfigCopies();
        break;
    case kCopiesReply:
        DoConfigCopiesAfter(message);
        break;
    case kPayday:
        DoConfigPayday();
        break;
    case kPaydayReply:
        DoConfigPaydayAfter(message);
        break;
    case kCorrect:
        // The correction is written on the invoice tab.
        tabView->Select(kInvoices);
        forwardToTab(kInvoices, message);
        break;
    case kPageSetup:
    case kPreview:
        forwardToTab(kInvoices, message);
        break;
    case kw::B_F2_KEY:
    case kw::B_F3_KEY:
    case kw::B_F4_KEY:
        tabView->Select(static_cast<kw::int32>(message->what) - kw::B_F2_KEY);
        break;
    case kNewTitle: {
        std::string text;
        kwitoTab* from = nullptr;
        if (message->FindString(msg::field::kTitle, &text) != kw::B_OK) {
            break;
        }
        const auto i = message->FindPointer(msg::field::kTitleTab, &from) == kw::B_OK
                           ? std::find(tabs_.begin(), tabs_.end(), from) - tabs_.begin()
                           : static_cast<std::ptrdiff_t>(tabView->Selection());
        if (i >= 0 && i < static_cast<std::ptrdiff_t>(titles_.size())) {
            titles_[static_cast<std::size_t>(i)] = text;
            // A tab working while another is shown keeps its title for when it is shown.
            if (i == tabView->Selection()) {
                tabShown(static_cast<int>(i));
            }
        }
        break;
    }
    case kCompanyChanged:
    case kPaidElsewhere:
    case kContractorsChanged:
    case kGoodsChanged:
    case kLinesImported:
    case kDatePicked:
        // Meant for the invoice tab, whichever tab is shown.
        forwardToTab(kInvoices, message);
        break;
    case kProductAdded:
        forwardToTab(kGoods, message);
        break;
    case kContractorAdded:
        forwardToTab(kContractors, message);
        break;
    case kVatChanged:
        forwardToTab(kInvoices, message);
        forwardToTab(kGoods, message);
        break;
    default: {
        const kw::int32 selected = tabView->Selection();
        if (selected >= 0 && selected < static_cast<kw::int32>(tabs_.size())) {
            currentTab = tabs_[static_cast<std::size_t>(selected)];
            forwardToTab(selected, message);
        }
        break;
    }
    }
    EnableUpdates();
    kw::Window::MessageReceived(message);
}

bool KwitoMainWindow::QuitRequested() {
    // The user may only store or drop each changed card; when storing was chosen and a check
    // or the engine refused the card, or the question was closed with Escape, the window stays
    // open with the card.
    if (!offerChangedCards()) {
        return false;
    }
    if (kw::be_app != nullptr) {
        kw::be_app->PostMessage(kw::B_QUIT_REQUESTED);
    }
    return true;
}

bool KwitoMainWindow::offerChangedCards() {
    // Every changed card is offered once, the current tab's first, each with its tab shown.
    std::array<kwitoTab*, 3> order = tabs_;
    std::stable_partition(order.begin(), order.end(), [&](kwitoTab* t) { return t == currentTab; });
    for (kwitoTab* t : order) {
        if (t == nullptr || !t->hasChanges()) {
            continue;
        }
        const auto i = std::find(tabs_.begin(), tabs_.end(), t) - tabs_.begin();
        tabView->Select(static_cast<kw::int32>(i));
        currentTab = t;
        if (!t->CommitCurdata(false)) {
            return false;
        }
    }
    return true;
}
