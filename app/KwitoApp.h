#pragma once

// The application object: creates the main window, ends the process when the database cannot
// be used, and opens the about box.

#include <string>

#include "platform/kit.h"

class KwitoMainWindow;
class dialAbout;

// The process result: -1 until something decides otherwise; main returns it.
extern kw::int32 AppReturnValue;

class KwitoApp : public kw::Application {
public:
    // Creates the main window and shows it. When the database cannot be used, sets
    // AppReturnValue to the window's start-up status and asks the application to quit.
    KwitoApp();
    // Quits the main window (closing the database) if it is still open.
    ~KwitoApp() override;

    void ReadyToRun() override;
    void MessageReceived(kw::Message* message) override;
    // Opens a new about window each time.
    void AboutRequested() override;

    // The main window while it is open, else null.
    KwitoMainWindow* MainWindow() const;

private:
    KwitoMainWindow* mainWindow_ = nullptr;
    kw::uint64 mainWindowToken_ = 0;
    dialAbout* aboutWindow_ = nullptr;
};

// The line written to standard error when the database file cannot be opened.
std::string cannotOpenMessage(const std::string& path, const std::string& reason);
// The stop alert for the same case: started from a desktop menu, nobody sees standard error.
std::string cannotOpenAlertText(const std::string& path, const std::string& reason);

// The exit status for the value main ends with: -1 (nobody set it) is a normal end.
int exitStatus(kw::int32 appReturnValue);
