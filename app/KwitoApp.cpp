/*
 * Start-up runs entirely in the constructor: it takes the writer lock for the database path, then
 * builds the main window, which opens and checks the file. The window is then either shown, or a
 * status goes into AppReturnValue and a quit request is posted to the application. From then on
 * the window is reached through MainWindow(), which also copes with a window that has already
 * gone. At the end exitStatus() turns the stored value into a process status.
 */
#include "app/KwitoApp.h"

#include <cstdio>

#include "app/KwitoMainWindow.h"
#include "data/paths.h"
#include "data/writerlock.h"
#include "dialogs/dialAbout.h"

kw::int32 AppReturnValue = -1;

namespace {

constexpr const char* kSignature = "application/x-vnd.generic-Kwitomat";
constexpr kw::bigtime_t kQuitLockTimeout = 30 * 1000 * 1000;

constexpr const char* kCopyright = "Copyright © 2026 autorzy programu Kwitomat";
constexpr const char* kContact =
    "Kwitomat wystawia faktury VAT małej firmie.\n"
    "Uwagi, pytania i zgłoszenia błędów prosimy kierować do autorów programu Kwitomat "
    "przez ich system zgłoszeń.";

} // namespace

KwitoApp::KwitoApp() : kw::Application(kSignature) {
    // The same name and icon as the installed desktop entry (app/desktop/).
    kw::set_desktop_identity("pl.kwitomat.Kwitomat", kwitomatIcon().get());
    // What Qt's dialogs remember goes to the program's own folder, not ~/.config/QtProject.conf.
    kw::set_settings_folder(settingsFolder().c_str());
    // A second copy on the same file would draw the same next keys as the first.
    const std::string path = ::databasePath();
    writerLock_ = std::make_unique<WriterLock>(path);
    if (writerLock_->state() == WriterLock::State::HeldElsewhere) {
        (new kw::Alert("Kwitomat", alreadyRunningText(path).c_str(), "OK", nullptr, nullptr,
                       kw::B_WIDTH_AS_USUAL, kw::B_STOP_ALERT))
            ->Go();
        // The window's own failure statuses are 1, 2 and 4, so 3 keeps this case distinct.
        // mainWindow_ stays null here, and the destructor then finds nothing to quit.
        AppReturnValue = kAlreadyRunningStatus;
        PostMessage(kw::B_QUIT_REQUESTED);
        return;
    }
    mainWindow_ = new KwitoMainWindow("Kwitomat");
    const int status = mainWindow_->startupStatus();
    if (status == 0) {
        mainWindowToken_ = mainWindow_->Token();
        mainWindow_->Present();
        return;
    }
    // Only status 1 still needs telling: for 2 the window has already shown its alert, and 4 was
    // the user's own choice.
    if (status == 1) {
        std::fprintf(
            stderr, "%s\n",
            cannotOpenMessage(mainWindow_->databasePath(), mainWindow_->startupError()).c_str());
        (new kw::Alert(
             "Kwitomat",
             cannotOpenAlertText(mainWindow_->databasePath(), mainWindow_->startupError()).c_str(),
             "OK", nullptr, nullptr, kw::B_WIDTH_AS_USUAL, kw::B_STOP_ALERT))
            ->Go();
    }
    AppReturnValue = status;
    // The texts above read the path and the error from the window, so it may go only now. The
    // pointer is cleared because Quit() ends the window.
    mainWindow_->Lock();
    mainWindow_->Quit();
    mainWindow_ = nullptr;
    PostMessage(kw::B_QUIT_REQUESTED);
}

// The body runs before the members are destroyed, so writerLock_ is still held while the window
// quits and closes the file.
KwitoApp::~KwitoApp() {
    if (KwitoMainWindow* window = MainWindow()) {
        if (window->LockWithTimeout(kQuitLockTimeout) == kw::B_OK) {
            window->Quit();
        }
    }
}

KwitoMainWindow* KwitoApp::MainWindow() const {
    // A window the user closed leaves mainWindow_ non-null but stale, so the token is looked up
    // and the pointer is not followed.
    if (mainWindow_ == nullptr || kw::handler_for_token(mainWindowToken_) == nullptr) {
        return nullptr;
    }
    return mainWindow_;
}

void KwitoApp::ReadyToRun() {}

void KwitoApp::MessageReceived(kw::Message* message) {
    kw::Application::MessageReceived(message);
}

void KwitoApp::AboutRequested() {
    aboutWindow_ = new dialAbout("O programie");
    aboutWindow_->SetApplicationName("Kwitomat");
    aboutWindow_->SetVersionNumber("0.5");
    aboutWindow_->SetCopyrightString(kCopyright);
    aboutWindow_->SetText(kContact);
    aboutWindow_->Show();
}

std::string cannotOpenMessage(const std::string& path, const std::string& reason) {
    return "Kwitomat: nie można otworzyć bazy danych " + path + ": " + reason;
}

std::string cannotOpenAlertText(const std::string& path, const std::string& reason) {
    return "Nie można otworzyć pliku bazy danych:\n" + path + "\n\nPowód: " + reason +
           "\n\nProgram zostanie zamknięty.";
}

std::string alreadyRunningText(const std::string& path) {
    return "Program Kwitomat jest już uruchomiony z plikiem bazy danych:\n" + path +
           "\n\nDrugiej kopii programu nie można uruchomić z tym samym plikiem.";
}

int exitStatus(kw::int32 appReturnValue) {
    // Tested before the range check, which would turn -1 into 1. So -1 gives 0, 3 stays 3, and 256
    // gives 1.
    if (appReturnValue == -1) {
        return 0;
    }
    // Only 0..255 survive as a process status; anything else (the out-of-memory code) would
    // read as success.
    if (appReturnValue < 0 || appReturnValue > 255) {
        return 1;
    }
    return appReturnValue;
}
