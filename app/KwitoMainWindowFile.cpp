// The main window's care of the file itself: what the start found, copies made by hand, putting
// a copy back, and a file removed under the running program.

#include <algorithm>
#include <ctime>
#include <unistd.h>

#include "app/KwitoMainWindow.h"

#include "data/backup.h"
#include "data/clock.h"
#include "data/database.h"
#include "data/lifecycle.h"
#include "data/paths.h"
#include "dialogs/dialFile.h"
#include "ksefui/ksefjob.h"
#include "tabbase/kwitoTab.h"

namespace {

// The title shown by both ask and tell.
constexpr const char* kAppName = "Kwitomat";

std::string today() {
    return kwClock::today();
}

// The result is the index of the button pressed, counted from 0. Callers go on only when it is 1,
// the second button, so any other result takes the careful path and changes nothing.
int32_t ask(const std::string& text, const char* first, const char* second, kw::alert_type type) {
    auto* alert =
        new kw::Alert(kAppName, text.c_str(), first, second, nullptr, kw::B_WIDTH_AS_USUAL, type);
    // Escape takes the first, careful answer; Enter the second.
    alert->SetShortcut(0, kw::B_ESCAPE);
    return alert->Go();
}

// For messages with nothing to decide: the result of Go is dropped.
void tell(const std::string& text, kw::alert_type type) {
    (new kw::Alert(kAppName, text.c_str(), "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL, type))
        ->Go();
}

} // namespace

// False means one thing only: the file can't be written and the user chose to end. A damaged
// journal gives a warning and never stops the start by itself; both messages can appear in one
// start, the journal's first.
bool KwitoMainWindow::tellAboutTheFile(const std::string& damagedWalCopy, bool readOnly) {
    if (!damagedWalCopy.empty()) {
        tell("Dziennik zapisu bazy danych:\n" + walPath(dbPath_) +
                 "\njest uszkodzony. Dane zapisane ostatnio (od ostatniego zamknięcia programu) "
                 "mogą nie zostać odczytane.\n\nDziennik zachowano w pliku:\n" +
                 damagedWalCopy +
                 "\n\nNie usuwaj tego pliku: pozwala odzyskać te dane. Sprawdź ostatnie faktury; "
                 "starsze dane są też w kopiach zapasowych w folderze:\n" +
                 backupFolder(dbPath_),
             kw::B_WARNING_ALERT);
    }
    if (!readOnly) {
        return true;
    }
    const int32_t answer =
        ask("Plik bazy danych można tylko odczytać, nie można go zapisać:\n" + dbPath_ +
                "\n\nPowód: brak uprawnień do zapisu pliku albo jego folderu.\n\nCzy pracować "
                "dalej tylko do odczytu? Żadne zmiany nie zostaną wtedy zapisane.",
            "Zakończ", "Tylko do odczytu", kw::B_STOP_ALERT);
    return answer == 1;
}

// True only after writeCopy has succeeded. A cancelled dialog gives false without a message, while
// a refused place or a failed write is explained first. It copies from the open connection, which
// is why alertFileReplaced can offer it when the file on disk is gone.
bool KwitoMainWindow::saveCopy(const char* title, const std::string& proposedName) {
    const std::string start = copyFolder_.empty() ? homeFolder() : copyFolder_;
    const std::string chosen = dialFile::SaveDialog(title, start.c_str(), proposedName.c_str());
    if (chosen.empty()) {
        return false;
    }
    // The file itself and the engine's companions are not a place for a copy.
    if (chosen == dbPath_ || chosen == walPath(dbPath_) || chosen == shmPath(dbPath_) ||
        chosen == dbPath_ + ".lock") {
        tell("Kopii nie można zapisać w miejscu pliku bazy danych:\n" + chosen +
                 "\n\nWybierz inny plik.",
             kw::B_WARNING_ALERT);
        return false;
    }
    std::string why;
    if (writeCopy(*db_, chosen, &why) != SQLITE_OK) {
        tell("Nie zapisano kopii danych w pliku:\n" + chosen + "\n\nPowód: " + why,
             kw::B_WARNING_ALERT);
        return false;
    }
    // Remembered only after a success, with its closing slash: "/a/b.db" leaves "/a/" as the next
    // starting folder. A name without a slash leaves it empty (npos + 1 is 0), and the next dialog
    // starts in the home folder again.
    copyFolder_ = chosen.substr(0, chosen.find_last_of('/') + 1);
    tell("Zapisano kopię danych w pliku:\n" + chosen, kw::B_INFO_ALERT);
    return true;
}

void KwitoMainWindow::DoBackup() {
    saveCopy("Kopia zapasowa", "kwitomat-kopia-" + today() + ".db");
}

// Also the way out of DoRestore when the file was exchanged meanwhile. The proposed name carries
// the day, as in DoBackup.
void KwitoMainWindow::alertFileReplaced() {
    const int32_t answer =
        ask("Nie zapisano danych.\nPlik bazy danych:\n" + dbPath_ +
                "\nzostał usunięty albo zastąpiony innym plikiem, gdy program był uruchomiony. "
                "Nic więcej nie zostanie w nim zapisane.\n\n„Zapisz kopię…” zapisze dane "
                "otwarte w programie do wybranego pliku; potem zamknij program i umieść kopię "
                "w miejscu pliku bazy danych.",
            "OK", "Zapisz kopię…", kw::B_STOP_ALERT);
    if (answer == 1) {
        saveCopy("Zapisz kopię", "kwitomat-kopia-" + today() + ".db");
    }
}

// Afterwards each entry of tabs_ and currentTab is null and tabView is empty, the state DoRestore
// needs before it calls buildTabs.
void KwitoMainWindow::dropTabs() {
    // Sending works on the file too: it ends, and its windows close, before the file changes.
    resumeJob_.reset();
    closeKsefWindows();
    for (auto it = tabs_.rbegin(); it != tabs_.rend(); ++it) {
        delete *it;
        *it = nullptr;
    }
    currentTab = nullptr;
    while (tabView->CountTabs() > 0) {
        // Taken from the end, so the indexes of the remaining tabs don't move. The view is fetched
        // while its tab still exists, then both are deleted.
        kw::Tab* tab = tabView->RemoveTab(tabView->CountTabs() - 1);
        kw::View* view = tab->View();
        delete tab;
        delete view;
    }
}

// The data stays untouched until restoreStaged near the end. Before that come the refusals, the
// staged copy, the question and the copy of the present data; from a successful staging up to
// there, each early return removes the staged file.
void KwitoMainWindow::DoRestore() {
    if (readOnly_) {
        tell("Plik bazy danych jest otwarty tylko do odczytu: nie można przywrócić w nim danych "
             "z kopii.",
             kw::B_WARNING_ALERT);
        return;
    }
    // This window counts as one, so anything above 1 means another is open.
    if (kw::count_windows() > 1) {
        tell("Przed przywróceniem danych z kopii zamknij pozostałe okna programu.",
             kw::B_INFO_ALERT);
        return;
    }
    // What is typed and not stored would be lost with the data it belongs to.
    if (!offerChangedCards()) {
        return;
    }
    const std::string copies = backupFolder(dbPath_);
    const std::string chosen = dialFile::OpenDialog("Przywróć z kopii", copies.c_str());
    if (chosen.empty()) {
        return;
    }
    const std::string staged = dbPath_ + ".przywracana";
    std::string why;
    // If the user picked the open file itself, stageCopy isn't called and why stays empty, so the
    // reason is filled in below.
    if (chosen == dbPath_ || !stageCopy(chosen, staged, &why)) {
        if (why.empty()) {
            why = "to jest plik bazy danych otwarty w programie";
        }
        tell("Nie można przywrócić danych z pliku:\n" + chosen + "\n\nPowód: " + why +
                 "\n\nDane programu pozostały bez zmian.",
             kw::B_STOP_ALERT);
        return;
    }
    const int32_t answer =
        ask("Przywrócić dane z kopii:\n" + chosen +
                "\n\nWszystkie obecne dane programu zostaną zastąpione danymi z kopii. Obecne "
                "dane zostaną zachowane jako kopia w folderze:\n" +
                copies,
            "Anuluj", "Przywróć", kw::B_WARNING_ALERT);
    if (answer != 1) {
        ::unlink(staged.c_str());
        return;
    }
    // Asked only now because the dialogs above can stay open for long, and the file may have been
    // exchanged in that time.
    if (db_->fileReplaced()) {
        ::unlink(staged.c_str());
        alertFileReplaced();
        return;
    }
    // Gives the path of the copy it made, shown in the closing messages; an empty path means
    // failure, and without this copy nothing is restored.
    const std::string kept = keepBeforeRestore(*db_, &why);
    if (kept.empty()) {
        ::unlink(staged.c_str());
        tell("Nie udało się zachować obecnych danych jako kopii (" + why +
                 "), więc kopii nie przywrócono.\n\nDane programu pozostały bez zmian.",
             kw::B_STOP_ALERT);
        return;
    }
    // The tabs hold records of the old content: they go before it changes and come back
    // built on the new one, at the size they were built at first.
    const kw::Rect shown = Bounds();
    dropTabs();
    // The result is kept and reported only at the end: the tabs are gone by now and must be
    // rebuilt whether the restore worked or not.
    const int rc = restoreStaged(*db_, staged, &why);
    ResizeTo(builtBounds_.Width(), builtBounds_.Height());
    DoCheckConfig();
    buildTabs();
    // Each side takes the larger of the user's size and the size after building: 1000 shown and
    // 800 built gives 1000, so the window never comes back smaller than it was.
    ResizeTo(std::max(shown.Width(), Bounds().Width()),
             std::max(shown.Height(), Bounds().Height()));
    updateMenus();
    if (rc != SQLITE_OK) {
        tell("Nie przywrócono danych z pliku:\n" + chosen + "\n\nPowód: " + why +
                 "\n\nDane programu pozostały bez zmian; zachowano je też w pliku:\n" + kept,
             kw::B_STOP_ALERT);
        return;
    }
    tell("Przywrócono dane z kopii:\n" + chosen + "\n\nPoprzednie dane zachowano w pliku:\n" + kept,
         kw::B_INFO_ALERT);
}
