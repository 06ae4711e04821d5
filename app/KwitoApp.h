#pragma once

// The application object: creates the main window, ends the process when the database cannot
// be used, and opens the about box.

#include <memory>
#include <string>

#include "platform/kit.h"

class KwitoMainWindow;
class WriterLock;
class dialAbout;

// The process result: -1 until something decides otherwise; main returns it.
extern kw::int32 AppReturnValue;

class KwitoApp : public kw::Application {
public:
    // Creates the main window and shows it. When another copy of the program has the file
    // (its writer lock), says so and quits with kAlreadyRunningStatus instead. When the
    // database cannot be used, sets AppReturnValue to the window's start-up status and asks
    // the application to quit.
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
    // Held for the whole run; released after the window has closed the database.
    std::unique_ptr<WriterLock> writerLock_;
};

// The exit status of a start refused because the program already runs with the file.
constexpr kw::int32 kAlreadyRunningStatus = 3;
// The text of the alert for that case.
std::string alreadyRunningText(const std::string& path);

// The line written to standard error when the database file cannot be opened.
std::string cannotOpenMessage(const std::string& path, const std::string& reason);
// The stop alert for the same case: started from a desktop menu, nobody sees standard error.
std::string cannotOpenAlertText(const std::string& path, const std::string& reason);

// The exit status for the value main ends with: -1 (nobody set it) is a normal end.
int exitStatus(kw::int32 appReturnValue);
