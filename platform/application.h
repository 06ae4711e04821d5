#pragma once

// The application object: one per process, with its signature and the process's message loop.
//
// In the program, main() creates the application (which creates the GUI toolkit when nothing
// has yet) and calls Run(), which returns after B_QUIT_REQUESTED was accepted. Tests create the
// toolkit in their own main; they may create an Application too, or construct windows without
// any, and let kwt::ProcessMessages() (platform/testing/gui.h) drain the queues.

#include "platform/looper.h"

namespace kw {

class Window;

class Application : public Looper {
public:
    explicit Application(const char* signature);
    // Quits the windows that are still open.
    ~Application() override;

    // Runs the message loop until the application quits. Posts B_READY_TO_RUN first.
    int32 Run() override;
    // Ends the message loop (outside Run it only marks the application as quitting).
    void Quit() override;
    // The default asks every window (QuitRequested, then Quit) and refuses when one refuses.
    bool QuitRequested() override;

    virtual void ReadyToRun();
    virtual void AboutRequested();
    void MessageReceived(Message* message) override;
    void DispatchMessage(Message* message, Handler* handler) override;

    const char* Signature() const;
    int32 CountWindows() const;
    // Open windows in the order they were created; null past the end.
    Window* WindowAt(int32 index) const;
    bool IsRunning() const;
    // True once a quit request was accepted (also when Run was never called).
    bool HasQuit() const;

private:
    std::string signature_;
    bool running_ = false;
    bool quit_ = false;
};

// The one application object, or null.
extern Application* be_app;

// The open windows, as CountWindows and WindowAt give them, also where no application object
// exists (windows of a dialog or a test).
int32 count_windows();
Window* window_at(int32 index);

// Whether an assistive technology (a screen reader) is being served the windows through the
// desktop's accessibility bridge.
bool accessibility_active();

// The toolkit's start-up: Polish translations of the standard dialogs, the Polish locale,
// the panel colours and keyboard routing for windows. Called by Application and Window; safe
// to call again.
void init_kit();

// Where Qt keeps what it remembers by itself (the file dialogs' last folders, history, view
// and column sizes): <folder>/QtProject.conf instead of ~/.config/QtProject.conf. The folder is
// made when missing, the user's alone (0700). Call before the first file panel opens.
void set_settings_folder(const char* folder);

class Bitmap;

// Who the program is to the desktop: the name of its desktop entry (without ".desktop"; a
// Wayland compositor finds the menu entry and its icon by it) and the icon its windows carry in
// their title bars and the task bar (copied; null keeps the toolkit's).
void set_desktop_identity(const char* desktopEntry, const Bitmap* icon);

} // namespace kw
