#pragma once

// The program's main window: the menu bar, the tab view with the three editing tabs, the one
// database connection, and the routing of every message to the right tab.

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "platform/kit.h"

class Database;
class kwitoTab;
namespace ksefui {
class KsefJob;
}

class KwitoMainWindow : public kw::Window {
public:
    // Builds the window, opens and checks the database, creates the tabs and marks the menus.
    // When the database cannot be used the window stays hidden and empty and startupStatus()
    // says why; the caller ends the process with that status.
    explicit KwitoMainWindow(const char* title);
    // Compacts and closes the database.
    ~KwitoMainWindow() override;

    // 0: ready; 1: the database cannot be opened (startupError() says why); 2: the file has
    // another format and the user has been told; 4: the file cannot be written and the user
    // chose to quit rather than go on reading only.
    int startupStatus() const { return startupStatus_; }
    const std::string& startupError() const { return startupError_; }
    const std::string& databasePath() const { return dbPath_; }
    // The file could not be written and the user chose to go on reading only.
    bool readOnly() const { return readOnly_; }

    // Shows the window; a company dialog opened during start-up stays in front of it.
    void Present();
    // The tab at index is shown: the title says its card.
    void tabShown(int index);

    void MessageReceived(kw::Message* message) override;
    void DispatchMessage(kw::Message* message, kw::Handler* handler) override;
    bool QuitRequested() override;

    // Database steps: negative when it cannot be opened, else the result of the compaction.
    int OpenDatabase();
    void DoCheckConfig();
    void CloseDatabase();

    // Marks the menus from the settings and writes the settings to the configuration row; the
    // engine's result code of the write.
    int updateMenus();
    void DoConfigCopies();
    void DoConfigCopiesAfter(kw::Message* message);
    void DoConfigPayday();
    void DoConfigPaydayAfter(kw::Message* message);
    void DoConfigFirma(bool withCancel);
    void DoConfigVAT();
    // "Opcje" → "Ustawienia KSeF".
    void DoKsefSettings();
    // "Dokument" → "KSeF…": the one KSeF window, opened or brought to the front.
    kw::Window* DoKsefWindow();
    void DoStatMies();
    void DoStatNaleznosci();
    // "Podsumowania" → "Faktury zakupu": the one window, opened or brought to the front.
    kw::Window* DoPurchases();
    // "Plik" → "Kopia zapasowa…": a copy of the file where the user chooses.
    void DoBackup();
    // "Plik" → "Przywróć z kopii…": checks a chosen copy, asks, keeps the current file as a
    // copy and puts the chosen one in its place.
    void DoRestore();
    // The offline certificate's section of "Ustawienia KSeF"; the shown invoice issued offline
    // in the mode chosen (KwitoMainWindowOffline.cpp).
    void DoOfflineCertificate();
    void DoIssueOffline();
    // At start: the offline invoices whose deadline is today or past.
    void warnOfflineDue();

    static constexpr int kReadOnlyQuitStatus = 4;

    // Tab indexes, in the order of the tab view.
    static constexpr int kInvoices = 0;
    static constexpr int kGoods = 1;
    static constexpr int kContractors = 2;
    kwitoTab* tabAt(int index) const { return tabs_[static_cast<std::size_t>(index)]; }

    Database* dbData = nullptr;
    std::string dbErrMsg;
    int p_mode = 0;
    int p_typ = 0;
    int p_textcols = 80;
    int p_texteol = 0;
    bool f_numprosta = false;

    kw::TabView* tabView = nullptr;
    kwitoTab* currentTab = nullptr;

protected:
    // Hands a message to one tab's own handler.
    virtual void forwardToTab(int index, kw::Message* message);

private:
    void buildMenus();
    // The three tabs at the window's size, grown to what their forms need.
    void buildTabs();
    // Takes the tabs out (before the file's content changes under them).
    void dropTabs();
    // Offers every changed card for storing, the current tab's first; false when the user
    // kept one unstored (Escape, or a store refused).
    bool offerChangedCards();
    // The start-up questions and alerts about the file: a damaged log kept, a file that can
    // only be read. False when the user chose to quit.
    bool tellAboutTheFile(const std::string& damagedWalCopy, bool readOnly);
    // A copy of what is open, written where the user chooses; false when nothing was written.
    bool saveCopy(const char* title, const std::string& proposedName);
    // The file was removed or replaced under the program: says so and offers a copy.
    void alertFileReplaced();
    // Tells the user when a setting was not written (rc is the engine's result code).
    void settingStored(int rc);
    // The number prompt's reply: the integer formed by the leading digits of the typed text.
    std::optional<int> typedNumber(kw::Message* message);
    void askNumber(const char* query, const char* title, const char* label, uint32_t reply);

    std::unique_ptr<Database> db_;
    std::string dbPath_;
    int startupStatus_ = 0;
    std::string startupError_;
    bool readOnly_ = false;
    // Where the last copy chosen by the user was written, for the next one.
    std::string copyFolder_;

    // The last company dialog opened from here, while it lives.
    kw::Messenger companyDialog_;
    // The VAT rates window, while it is open.
    kw::Messenger vatDialog_;
    // The KSeF windows, while they are open.
    kw::Messenger ksefSettings_;
    kw::Messenger ksefWindow_;
    kw::Messenger purchasesWindow_;
    // At start, what was "w toku" is asked about on a thread of its own.
    std::unique_ptr<ksefui::KsefJob> resumeJob_;
    void resumeKsef();
    void closeKsefWindows();

    kw::View* mainView_ = nullptr;
    kw::MenuBar* menuBar_ = nullptr;
    std::array<kwitoTab*, 3> tabs_{};
    // What each tab last said its card is called, for the title while it is shown.
    std::array<std::string, 3> titles_{};
    // The window's size when the tabs were built: they are built again at it.
    kw::Rect builtBounds_;

    // The items whose marks follow the settings.
    kw::MenuItem* itemOriginal_ = nullptr;
    kw::MenuItem* itemCopy_ = nullptr;
    kw::MenuItem* itemDuplicate_ = nullptr;
    kw::MenuItem* itemOriginalCopies_ = nullptr;
    kw::MenuItem* itemPrinter_ = nullptr;
    kw::MenuItem* itemText80_ = nullptr;
    kw::MenuItem* itemText136_ = nullptr;
    kw::MenuItem* itemHtml_ = nullptr;
    kw::MenuItem* itemKsef_ = nullptr;
    kw::MenuItem* itemSimpleNumbering_ = nullptr;
};
