/*
 * Sets up the Qt application and runs the program's message loop on top of it. init_kit does the
 * one-time setup and is called by whatever needs Qt first, here the Application and Screen
 * constructors, ui_color and set_desktop_identity. Application receives its system messages
 * through DispatchMessage, which turns them into the virtual calls, and closes windows through the
 * shared window list. A filter on the whole Qt application turns function keys and Escape into
 * messages for the window they were pressed in.
 */
#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTranslator>
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>

#include "platform/src/private.h"

namespace kw {

Application* be_app = nullptr;

namespace {

// Function keys pressed anywhere in one of our windows become key-down messages to that
// window, whichever child has the focus.
class KeyRouter : public QObject {
protected:
    // Sees the events of every object in the application. Returning true swallows the key, false
    // lets Qt deliver it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // Escape counts only without modifiers; function keys are taken with any.
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (!escape && (key->key() < Qt::Key_F1 || key->key() > Qt::Key_F12)) {
            return false;
        }
        // Qt hands a key press to the native window object before the widget. That first pass is
        // let through here, so one press gives one message.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr) {
            return false;
        }
        Window* window = detail::window_for_widget(widget->window());
        if (window == nullptr || window->IsQuitting()) {
            return false;
        }
        if (escape) {
            // Escape closes a dialog as its close box does; a document window ignores it.
            if (window->Feel() == B_NORMAL_WINDOW_FEEL) {
                return false;
            }
            // Text still being edited is committed before the message is queued, so the order of
            // these two calls matters.
            detail::commit_focused_text(widget);
            window->PostMessage(B_QUIT_REQUESTED);
            return true;
        }
        detail::commit_focused_text(widget);
        Message m(B_KEY_DOWN);
        m.AddInt8("byte", B_FUNCTION_KEY);
        // For F5 the Qt codes differ by 4, and 2 + 4 gives 6, which is B_F5_KEY.
        m.AddInt32("key", B_F1_KEY + (key->key() - Qt::Key_F1));
        int32 modifiers = 0;
        if ((key->modifiers() & Qt::ShiftModifier) != 0) {
            modifiers |= static_cast<int32>(B_SHIFT_KEY);
        }
        // Qt's Ctrl is reported as the command key; B_CONTROL_KEY is not set here.
        if ((key->modifiers() & Qt::ControlModifier) != 0) {
            modifiers |= static_cast<int32>(B_COMMAND_KEY);
        }
        if ((key->modifiers() & Qt::AltModifier) != 0) {
            modifiers |= static_cast<int32>(B_OPTION_KEY);
        }
        m.AddInt32("modifiers", modifiers);
        m.AddInt64("when", system_time());
        window->PostMessage(&m);
        return true;
    }
};

// QApplication keeps references to the argument count and array, so both must live as long as it
// does, hence globals.
int g_argc = 1;
char g_arg0[] = "kwitomat";
char* g_argv[] = {g_arg0, nullptr};
QApplication* g_ownApp = nullptr;

} // namespace

bool accessibility_active() {
    return QAccessible::isActive();
}

// Call it before any QSettings object is made: Qt does not apply a new path to objects that exist
// already. An empty name changes nothing.
void set_settings_folder(const char* folder) {
    const std::string f = detail::str(folder);
    if (f.empty()) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(f, ec);
    ::chmod(f.c_str(), 0700);
    // Every settings object Qt makes for the user without a file of its own goes there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, detail::qs(f));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, detail::qs(f));
}

// Cheap to call repeatedly. It makes a QApplication only if no Qt application object exists yet,
// so a host program may create its own first.
void init_kit() {
    if (QCoreApplication::instance() == nullptr) {
        g_ownApp = new QApplication(g_argc, g_argv);
    }
    static bool done = false;
    if (done) {
        return;
    }
    // Set before the console check, so setup is not tried again even if that check ends it early.
    done = true;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return; // a console application: no windows to set up
    }
    // Closing the last window must not end the loop; that is left to Application::Quit.
    app->setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    // Standard dialogs and buttons in Polish.
    static QTranslator qtbase;
    // Qt keeps only a pointer to an installed translator, which is why it is static. Without the
    // translation file the dialogs keep their built-in texts.
    if (qtbase.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtbase);
    }
    static KeyRouter router;
    app->installEventFilter(&router);
    detail::install_accessibility();
}

// Several names share one palette entry. A name outside the switch leaves the colour unset, which
// comes out as opaque black.
rgb_color ui_color(color_which which) {
    init_kit();
    const QPalette pal = QApplication::palette();
    QColor c;
    switch (which) {
    case B_PANEL_BACKGROUND_COLOR:
    case B_CONTROL_BACKGROUND_COLOR:
        c = pal.color(QPalette::Window);
        break;
    case B_PANEL_TEXT_COLOR:
    case B_CONTROL_TEXT_COLOR:
        c = pal.color(QPalette::WindowText);
        break;
    case B_DOCUMENT_BACKGROUND_COLOR:
        c = pal.color(QPalette::Base);
        break;
    case B_DOCUMENT_TEXT_COLOR:
        c = pal.color(QPalette::Text);
        break;
    case B_MENU_BACKGROUND_COLOR:
        c = pal.color(QPalette::Button);
        break;
    case B_MENU_ITEM_TEXT_COLOR:
        c = pal.color(QPalette::ButtonText);
        break;
    case B_MENU_SELECTION_BACKGROUND_COLOR:
    case B_WINDOW_TAB_COLOR:
        c = pal.color(QPalette::Highlight);
        break;
    case B_SHADOW_COLOR:
        c = pal.color(QPalette::Dark);
        break;
    case B_SHINE_COLOR:
        c = pal.color(QPalette::Light);
        break;
    }
    return {static_cast<uint8>(c.red()), static_cast<uint8>(c.green()),
            static_cast<uint8>(c.blue()), 255};
}

// ---- Application ----

Application::Application(const char* signature)
    : Looper("application"), signature_(detail::str(signature)) {
    init_kit();
    be_app = this;
    StartDispatching();
}

Application::~Application() {
    // Windows still open now are closed without asking.
    // A window may close others as it goes: each is looked for in the list again.
    std::vector<Window*> windows = detail::window_list();
    for (Window* w : windows) {
        auto& list = detail::window_list();
        // Only the pointer value is compared, so a window already destroyed by an earlier one is
        // skipped without being touched.
        if (std::find(list.begin(), list.end(), w) == list.end()) {
            continue;
        }
        if (!w->IsQuitting() && w->Lock()) {
            w->Quit();
        }
    }
    if (be_app == this) {
        be_app = nullptr;
    }
}

// A Quit made before this call is remembered in quit_, and the loop is then not entered at all.
int32 Application::Run() {
    running_ = true;
    PostMessage(B_READY_TO_RUN);
    if (!quit_) {
        QApplication::exec();
    }
    running_ = false;
    return 0;
}

void Application::Quit() {
    quit_ = true;
    if (running_) {
        QCoreApplication::exit(0);
    }
}

// Asks the windows one by one and closes each as soon as it agrees. If the second of three
// refuses, the first is already gone, the other two stay and the result is false.
bool Application::QuitRequested() {
    std::vector<Window*> windows = detail::window_list();
    for (Window* w : windows) {
        auto& list = detail::window_list();
        if (std::find(list.begin(), list.end(), w) == list.end() || w->IsQuitting()) {
            continue;
        }
        if (!w->Lock()) {
            continue;
        }
        if (!w->QuitRequested()) {
            // The lock is given back only on refusal; an agreeing window goes into Quit still
            // locked.
            w->Unlock();
            return false;
        }
        w->Quit();
    }
    return true;
}

void Application::ReadyToRun() {}

void Application::AboutRequested() {}

void Application::MessageReceived(Message* message) {
    Looper::MessageReceived(message);
}

// System codes are handled here only when addressed to the application itself. Those for other
// handlers, and all other codes, take the Looper's normal route.
void Application::DispatchMessage(Message* message, Handler* handler) {
    if (message != nullptr && handler == this) {
        switch (message->what) {
        case B_QUIT_REQUESTED:
            if (QuitRequested()) {
                Quit();
            }
            return;
        case B_READY_TO_RUN:
            ReadyToRun();
            return;
        case B_ABOUT_REQUESTED:
            AboutRequested();
            return;
        default:
            break;
        }
    }
    Looper::DispatchMessage(message, handler);
}

const char* Application::Signature() const {
    return signature_.c_str();
}

int32 count_windows() {
    return static_cast<int32>(detail::window_list().size());
}

// Null for an index outside the list. Indexes shift as windows open and close, so do not keep one.
Window* window_at(int32 index) {
    auto& list = detail::window_list();
    if (index < 0 || index >= static_cast<int32>(list.size())) {
        return nullptr;
    }
    return list[static_cast<size_t>(index)];
}

int32 Application::CountWindows() const {
    return count_windows();
}

Window* Application::WindowAt(int32 index) const {
    return window_at(index);
}

bool Application::IsRunning() const {
    return running_;
}

bool Application::HasQuit() const {
    return quit_;
}

// ---- Screen ----

Screen::Screen(const Window*) {
    init_kit();
}

bool Screen::IsValid() const {
    return QGuiApplication::primaryScreen() != nullptr;
}

// Right and bottom are left + width and top + height, because QRect::right() is one less: a 1920
// wide screen at 0 gives 1920, not 1919. Without a screen a 1024 by 768 frame is returned.
Rect Screen::Frame() const {
    QScreen* s = QGuiApplication::primaryScreen();
    if (s == nullptr) {
        return Rect(0, 0, 1024, 768);
    }
    const QRect g = s->geometry();
    return Rect(static_cast<float>(g.left()), static_cast<float>(g.top()),
                static_cast<float>(g.left() + g.width()), static_cast<float>(g.top() + g.height()));
}

void set_desktop_identity(const char* desktopEntry, const Bitmap* icon) {
    init_kit();
    if (desktopEntry != nullptr) {
        QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopEntry));
    }
    if (icon != nullptr && icon->Width() > 0 && icon->Height() > 0) {
        // This image only borrows the bitmap's pixels; the copy below gives the icon its own, so
        // the caller may free the bitmap afterwards.
        const QImage image(icon->Bits(), icon->Width(), icon->Height(), icon->BytesPerRow(),
                           QImage::Format_RGBA8888);
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image.copy())));
    }
}

} // namespace kw
